// Blocks 28 to 30 of step two: the mechanics' daily schedule and its
// detail table.
//
// Block 28 binds the schedule table and appends VehicleStatus; block 29
// works through the same table object without binding it again, so an
// older table gains the missing columns behind its own, and a new table
// begins with VehicleStatus.
#include "steps/common/shared_columns.h"
#include "steps/schema_part_one/block_groups.h"

namespace vx {
namespace {

constexpr std::string_view kScheduleTable = "MechanicDailyScheduleTable";
constexpr std::string_view kDetailTable = "MechanicDailyScheduleDetailTable";

}  // namespace

std::vector<Block> DailyScheduleBlocks() {
  return {
      {.actions = BindAndAddColumns(kScheduleTable, {kVehicleStatusColumn})},
      {.actions = CreateTableWith(kScheduleTable, {kScheduleColumns}, ScheduleIndexes())},
      {.actions = CreateTableWith(kDetailTable, {kScheduleDetailColumns}, ScheduleDetailIndexes())},
  };
}

}  // namespace vx
