// The index lists shared by the schedule tables (shared_columns.h).
#include "steps/common/shared_columns.h"

namespace vx {

const std::vector<IndexDef>& ScheduleIndexes() {
  static const std::vector<IndexDef> indexes = {
      PrimaryKeyIndex("EmployeeName_AppointmentDate_AppointmentTime_Index",
                      {"EmployeeNo", "AppointmentDate", "AppointmentTime"}),
      PlainIndex("AppointmentDate_AppointmentTime_Index", {"AppointmentDate", "AppointmentTime"}),
      PlainIndex("AppointmentDate_Index", {"AppointmentDate"}),
  };
  return indexes;
}

const std::vector<IndexDef>& ScheduleDetailIndexes() {
  static const std::vector<IndexDef> indexes = [] {
    std::vector<IndexDef> all = ScheduleIndexes();
    all.push_back(PlainIndex("CustomerNo_Index", {"CustomerNo"}));
    all.push_back(PlainIndex("CustSurname_Index", {"CustSurname"}));
    return all;
  }();
  return indexes;
}

}  // namespace vx
