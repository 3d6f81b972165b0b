// The blocks of step two by theme.
//
// Each group returns its blocks in run order; SchemaPartOneBlocks() joins
// the groups in the step's order.
#pragma once

#include <string>
#include <vector>

#include "steps/common/block_shapes.h"
#include "steps/common/shared_columns.h"

namespace vx {

std::vector<Block> LedgerAndCustomerBlocks();
std::vector<Block> VehicleAndDetailBlocks();
std::vector<Block> SettingsBlocks();
std::vector<Block> CaptionAndLocationBlocks();
std::vector<Block> DocumentHeaderBlocks();
std::vector<Block> EstimateBlocks();
std::vector<Block> DailyScheduleBlocks();

// The statements that set name, address, e-mail and vehicle text columns of
// many tables to their widths, in run order.
std::vector<std::string> WideningStatements();

}  // namespace vx
