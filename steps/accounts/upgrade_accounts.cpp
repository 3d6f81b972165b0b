// Step one: two columns for a database server's and a database's names in
// the accounts database's OptionsTable.
#include "database/schema_actions.h"
#include "steps/steps.h"

namespace vx {
namespace {

constexpr ColumnDef kOptionsColumns[] = {
    {"SQLServerName", adWChar, 50, kNullable},
    {"SQLServerDatabaseName", adWChar, 50, kNullable},
};

}  // namespace

void UpgradeAccountsDatabase() {
  static const Block block{
      .actions = Actions{BindTable("OptionsTable")} + AddColumns("OptionsTable", kOptionsColumns),
      .target = BlockTarget::Accounts,
  };
  RunBlock(block);
}

}  // namespace vx
