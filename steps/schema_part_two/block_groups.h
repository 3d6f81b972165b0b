// The blocks of step three by theme.
//
// Each group returns its blocks in run order; SchemaPartTwoBlocks() joins
// the groups in the step's order.
#pragma once

#include <vector>

#include "steps/common/block_shapes.h"
#include "steps/common/shared_columns.h"

namespace vx {

std::vector<Block> CashBookAndJobInventoryBlocks();
std::vector<Block> JobCardBlocks();
std::vector<Block> PurchaseAndServiceBlocks();
std::vector<Block> JobCardDocumentBlocks();
std::vector<Block> TimeKeepingBlocks();
std::vector<Block> ScheduleAndFreightBlocks();
std::vector<Block> CustomerSupplierAndTotalsBlocks();

}  // namespace vx
