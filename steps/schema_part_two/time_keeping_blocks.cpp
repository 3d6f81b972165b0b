// Blocks 30 and 31 of step three: the time-keeping header and detail tables.
//
// Each is created where the database lacks it. Where it exists in another
// layout it is rebuilt in this one with every row's values carried over, in
// one step: the recorded attendance and job times must survive every run of
// the upgrade. Where a row does not fit the new layout, the table stays as it
// was and a later run tries again.
#include "steps/schema_part_two/block_groups.h"

namespace vx {
namespace {

constexpr ColumnDef kHeaderColumns[] = {
    {"EmployeeNo", adWChar, 40, kNullable},      {"AppointmentDate", adDate, 0, kNullable},
    {"EmployeeeName", adWChar, 40, kNullable},   {"EmployeeeInitials", adWChar, 2, kNullable},
    {"EmployeeSurname", adWChar, 20, kNullable}, {"EnteredBuilding", adWChar, 20, kNullable},
    {"EndOfDay", adWChar, 20, kNullable},        {"TotalTimeInBuilding", adDouble, 0, kNullable},
};

// Times of day are kept as text, flags as short text.
constexpr ColumnDef kDetailColumns[] = {
    {"LineNo", adInteger, 0, kNullable},
    {"EmployeeNo", adWChar, 40, kNullable},
    {"AppointmentDate", adDate, 0, kNullable},
    {"InProgress", adWChar, 10, kNullable},
    {"JobCardLineNo", adInteger, 0, kNullable},
    {"Item", adWChar, 40, kNullable},
    {"Description", adLongVarWChar, 4000, kNullable},
    {"JobNo", adWChar, 20, kNullable},
    {"BudgetedHours", adDouble, 0, kNullable},
    {"ActualHours", adDouble, 0, kNullable},
    {"ActualMinutes", adDouble, 0, kNullable},
    {"MealTime", adDouble, 0, kNullable},
    {"TotalBreak", adDouble, 0, kNullable},
    {"MinutesSinceLastWorked", adDouble, 0, kNullable},
    {"IsVariation", adWChar, 1, kNullable},
    {"StartTime", adWChar, 20, kNullable},
    {"EndTime", adWChar, 20, kNullable},
    {"Finished", adWChar, 10, kNullable},
};

Block TimeKeepingBlock(std::string_view table, std::span<const ColumnDef> columns,
                       const std::vector<IndexDef>& indexes) {
  return {.actions = ReplaceTableWith(table, {columns}, indexes)};
}

}  // namespace

std::vector<Block> TimeKeepingBlocks() {
  // One row per employee and day in the header, several in the detail.
  return {
      TimeKeepingBlock(
          "MechTimeKeepHeaderTable", kHeaderColumns,
          {
              PrimaryKeyIndex("EmployeeeNo_AppointmentDate_Index", {"EmployeeNo", "AppointmentDate"}),
              PlainIndex("EmployeeNo_Index", {"EmployeeNo"}),
              PlainIndex("AppointmentDate_Index", {"AppointmentDate"}),
          }),
      TimeKeepingBlock("MechTimeKeepDetailTable", kDetailColumns,
                       {
                           PrimaryKeyIndex("LineNo_EmployeeNo_AppointmentDate_Index",
                                           {"LineNo", "EmployeeNo", "AppointmentDate"}),
                           PlainIndex("EmployeeNo_Index", {"EmployeeNo"}),
                           PlainIndex("AppointmentDate_Index", {"AppointmentDate"}),
                       }),
  };
}

}  // namespace vx
