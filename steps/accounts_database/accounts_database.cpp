// Step one: two columns for a database server's and a database's names in
// the accounts database's OptionsTable.
#include "steps/common/block_shapes.h"
#include "steps/steps.h"

namespace vx {
namespace {

constexpr ColumnDef kOptionsColumns[] = {
    {"SQLServerName", adWChar, 50, kNullable},
    {"SQLServerDatabaseName", adWChar, 50, kNullable},
};

}  // namespace

std::span<const Block> AccountsDatabaseBlocks() {
  static const Block blocks[] = {{
      .actions = BindAndAddColumns("OptionsTable", {kOptionsColumns}),
      .target = BlockTarget::Accounts,
  }};
  return blocks;
}

void UpgradeAccountsDatabase() { RunUpgradeStep(1); }

}  // namespace vx
