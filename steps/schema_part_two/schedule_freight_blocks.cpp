// Blocks 32 to 34 of step three: the temporary twins of the mechanics' daily
// schedule tables, and the job-card freight lines. Each table is created
// where the database lacks it and left as it is where it has it.
#include "steps/schema_part_two/block_groups.h"

namespace vx {
namespace {

constexpr ColumnDef kFreightColumns[] = {
    {"MechJobCardNo", adWChar, 20, kNullable},  {"LineNo", adInteger, 0, kNullable},
    {"FreightCompany", adWChar, 50, kNullable}, {"BookingNo", adWChar, 50, kNullable},
    {"ConNoteNo", adWChar, 50, kNullable},      {"CostPrice", adCurrency, 0, kNullable},
    {"SellPrice", adCurrency, 0, kNullable},
};

}  // namespace

std::vector<Block> ScheduleAndFreightBlocks() {
  // The twins take step two's lists as they are: the schedule without its
  // status column, the detail table as step two creates it.
  return {
      {.actions = CreateTableWith("TempMechanicDailyScheduleTable", {kScheduleColumns}, ScheduleIndexes())},
      {.actions = CreateTableWith("TempMechanicDailyScheduleDetailTable", {kScheduleDetailColumns},
                                  ScheduleDetailIndexes())},
      {.actions =
           CreateTableWith("MechJobCardFreightDetailTable", {kFreightColumns},
                           {
                               PrimaryKeyIndex("MechJobCardNoLineNo_Index", {"MechJobCardNo", "LineNo"}),
                               PlainIndex("MechJobCardNo_Index", {"MechJobCardNo"}),
                           })},
  };
}

}  // namespace vx
