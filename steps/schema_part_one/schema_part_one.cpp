// Step two: the upgrade blocks of UpgradeSchemaPartOne, the themed groups
// joined in run order.
#include "steps/schema_part_one/block_groups.h"
#include "steps/steps.h"

namespace vx {

std::span<const Block> SchemaPartOneBlocks() {
  static const std::vector<Block> blocks =
      JoinBlockGroups({LedgerAndCustomerBlocks, VehicleAndDetailBlocks, SettingsBlocks,
                       CaptionAndLocationBlocks, DocumentHeaderBlocks, EstimateBlocks, DailyScheduleBlocks});
  return blocks;
}

void UpgradeSchemaPartOne() { RunUpgradeStep(2); }

}  // namespace vx
