// Step two: the upgrade blocks of UpgradeSchemaPartOne, the themed groups
// joined in run order.
#include <vector>

#include "steps/schema_part_one/block_groups.h"
#include "steps/steps.h"

namespace vx {
namespace {

std::vector<Block> JoinGroups() {
  std::vector<Block> blocks;
  for (auto group : {LedgerAndCustomerBlocks, VehicleAndDetailBlocks, SettingsBlocks,
                     CaptionAndLocationBlocks, DocumentHeaderBlocks, EstimateBlocks, DailyScheduleBlocks}) {
    for (Block& block : group()) blocks.push_back(std::move(block));
  }
  return blocks;
}

}  // namespace

std::span<const Block> SchemaPartOneBlocks() {
  static const std::vector<Block> blocks = JoinGroups();
  return blocks;
}

void UpgradeSchemaPartOne() { RunUpgradeStep(2); }

}  // namespace vx
