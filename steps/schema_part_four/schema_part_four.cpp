// Step five: the upgrade blocks of UpgradeSchemaPartFour, in run order.
#include <vector>

#include "steps/schema_part_four/block_groups.h"
#include "steps/steps.h"

namespace vx {
namespace {

std::vector<Block> JoinBlocks() {
  std::vector<Block> blocks = {KitHeaderBlock(), KitDetailBlock(), BookingHeaderBlock(),
                               BookingDetailBlock()};
  for (Block& block : CashBookBlocks()) blocks.push_back(std::move(block));
  blocks.push_back(VehicleNumbersBlock());
  return blocks;
}

}  // namespace

std::span<const Block> SchemaPartFourBlocks() {
  static const std::vector<Block> blocks = JoinBlocks();
  return blocks;
}

void UpgradeSchemaPartFour() { RunUpgradeStep(5); }

}  // namespace vx
