// Step three: the upgrade blocks of UpgradeSchemaPartTwo, the themed groups
// joined in run order.
#include "steps/schema_part_two/block_groups.h"
#include "steps/steps.h"

namespace vx {

std::span<const Block> SchemaPartTwoBlocks() {
  static const std::vector<Block> blocks = JoinBlockGroups(
      {CashBookAndJobInventoryBlocks, JobCardBlocks, PurchaseAndServiceBlocks, JobCardDocumentBlocks,
       TimeKeepingBlocks, ScheduleAndFreightBlocks, CustomerSupplierAndTotalsBlocks});
  return blocks;
}

void UpgradeSchemaPartTwo() { RunUpgradeStep(3); }

}  // namespace vx
