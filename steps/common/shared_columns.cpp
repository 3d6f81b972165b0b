// The index lists and table shapes that several tables share
// (shared_columns.h).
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

IndexDef MechJobsAllIndex(JobLines lines) {
  if (lines == JobLines::Unkeyed) {
    return PrimaryKeyIndex("Mech_Jobs_All_Index",
                           {"ServiceType", "Model", "Make", "EngineType", "Year", "Month", "StructureName"});
  }
  return PrimaryKeyIndex("Mech_Jobs_All_Index", {"ServiceType", "Model", "Make", "EngineType", "Year",
                                                 "Month", "LineNo", "StructureName"});
}

Actions CreateJobCardDocumentTable(std::string_view table, std::string_view numberColumn) {
  const ColumnDef number[] = {{numberColumn, adWChar, 20, kNullable}};
  const std::string numberIndex = std::string(numberColumn) + "_Index";
  return CreateTableWith(
      table,
      {kJobCardDocumentLineColumns, number, kJobCardDocumentItemColumns, LocationAndFirstCustomFields()},
      {
          PlainIndex("JobCardNoLineNo_Index", {"JobCardNo", "LineNo"}),
          PlainIndex("JobCardNo_Index", {"JobCardNo"}),
          PlainIndex(numberIndex, {numberColumn}),
      });
}

}  // namespace vx
