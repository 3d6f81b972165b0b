// Column and index lists that more than one table takes.
//
// Where several tables carry the same columns (the vehicle particulars of
// the sales documents, the location and custom fields of the line tables,
// the mechanics' daily schedule and its later twins), the definitions live
// here once, so every table that takes them gets the same names, types,
// sizes and attributes in the same order. Every step takes its shared lists
// from here.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "steps/common/block_shapes.h"

namespace vx {

// A vehicle's particulars: body columns first, then note columns. CarsTable
// takes all nine in a row; some document headers put columns of their own
// between the two runs.
inline constexpr ColumnDef kVehicleColumns[] = {
    {"BodyType", adWChar, 15, kNullable},      {"NoOfCylinders", adWChar, 3, kNullable},
    {"FuelType", adWChar, 25, kNullable},      {"EngineSize", adWChar, 10, kNullable},
    {"FleetNo", adWChar, 15, kNullable},       {"Filters", adWChar, 255, kNullable},
    {"Comments", adWChar, 255, kNullable},     {"CommentsNextInvoice", adWChar, 255, kNullable},
    {"FleetManager", adWChar, 150, kNullable},
};
inline constexpr std::size_t kVehicleBodyColumnCount = 5;

constexpr std::span<const ColumnDef> VehicleBodyColumns() {
  return std::span(kVehicleColumns).first(kVehicleBodyColumnCount);
}
constexpr std::span<const ColumnDef> VehicleNoteColumns() {
  return std::span(kVehicleColumns).subspan(kVehicleBodyColumnCount);
}

// The second vehicle of a sales document, from RegoNo2 to EngineType2.
inline constexpr ColumnDef kSecondVehicleColumns[] = {
    {"RegoNo2", adWChar, 15, kNullable},
    {"Make2", adWChar, 25, kNullable},
    {"Model2", adWChar, 25, kNullable},
    {"VinNumber2", adWChar, 40, kNullable},
    {"LastServiceDate2", adDate, 0, kNullable},
    {"NextServiceDate2", adDate, 0, kNullable},
    {"Color2", adWChar, 15, kNullable},
    {"AirConditioning2", adWChar, 3, kNullable},
    {"EFI2", adWChar, 3, kNullable},
    {"PowerSteer2", adWChar, 3, kNullable},
    {"AutoTransmission2", adWChar, 3, kNullable},
    {"EngineType2", adWChar, 25, kNullable},
};

// A document line's item: quantities, prices, tax, status and supplier.
inline constexpr ColumnDef kLineItemColumns[] = {
    {"Item", adWChar, 40, kNullable},
    {"Quantity", adDouble, 0, kNullable},
    {"BalanceQty", adDouble, 0, kNullable},
    {"CommittedQty", adDouble, 0, kNullable},
    {"Unit", adWChar, 20, kNullable},
    {"Description", adLongVarWChar, 4000, kNullable},
    {"Price", adCurrency, 0, kNullable},
    {"CostPrice", adCurrency, 0, kNullable},
    {"ItemMargin", adCurrency, 0, kNullable},
    {"Amount", adCurrency, 0, kNullable},
    {"TaxAmount", adCurrency, 0, kNullable},
    {"RevenueAccnt", adWChar, 8, kNullable},
    {"Project", adWChar, 40, kNullable},
    {"Discount", adCurrency, 0, kNullable},
    {"BackOrder", adDouble, 0, kNullable},
    {"TaxCode", adWChar, 3, kNullable},
    {"Shipped", adDouble, 0, kNullable},
    {"PercentageTax", adCurrency, 0, kNullable},
    {"PercentageDiscount", adCurrency, 0, kNullable},
    {"Status", adWChar, 15, kNullable},
    {"ProductOrService", adWChar, 1, kNullable},
    {"Supplier", adWChar, 40, kNullable},
};

// Where a line's goods are kept, and five free fields. Line tables take all
// six together, in this order.
inline constexpr ColumnDef kLocationAndCustomFields[] = {
    {"Location", adWChar, 40, kNullable},     {"CustomField1", adWChar, 40, kNullable},
    {"CustomField2", adWChar, 40, kNullable}, {"CustomField3", adWChar, 40, kNullable},
    {"CustomField4", adWChar, 40, kNullable}, {"CustomField5", adWChar, 40, kNullable},
};

// The five free fields alone.
constexpr std::span<const ColumnDef> CustomFieldColumns() {
  return std::span(kLocationAndCustomFields).subspan(1);
}

// The location and the first three free fields, for tables that keep no more.
constexpr std::span<const ColumnDef> LocationAndFirstCustomFields() {
  return std::span(kLocationAndCustomFields).first(4);
}

// Mech_Jobs_All_Index of the job tables: the primary key over a job's
// vehicle, its line and its structure. The header table's key has no line.
enum class JobLines { Keyed, Unkeyed };
IndexDef MechJobsAllIndex(JobLines lines);

// The mechanics' daily schedule. An older schedule table gains the status
// column first; a new one begins with it.
inline constexpr ColumnDef kVehicleStatusColumn[] = {
    {"VehicleStatus", adWChar, 10, kNullable},
};

inline constexpr ColumnDef kScheduleColumns[] = {
    {"LineNo", adInteger, 0, kNullable},
    {"ColumnNo", adInteger, 0, kNullable},
    {"EmployeeName", adWChar, 40, kNullable},
    {"AppointmentDate", adDate, 0, kNullable},
    {"AppointmentTime", adDate, 0, kNullable},
    {"FromAppointmentDate", adDate, 0, kNullable},
    {"ToAppointmentDate", adDate, 0, kNullable},
    {"FromAppointmentTime", adDate, 0, kNullable},
    {"ToAppointmentTime", adDate, 0, kNullable},
    {"CellColor", adWChar, 15, kNullable},
    {"AppointmentText", adLongVarWChar, 500, kNullable},
    {"ServiceCode", adWChar, 40, kNullable},
    {"SupplierName", adWChar, 40, kNullable},
    {"RevenueAccount", adWChar, 40, kNullable},
    {"Hours", adCurrency, 0, kNullable},
    {"EmployeeSurname", adWChar, 20, kNullable},
    {"EmployeeInitials", adWChar, 2, kNullable},
    {"EmployeeNo", adWChar, 40, kNullable},
    {"JobCardRowNo", adInteger, 0, kNullable},
    {"JobCardNo", adWChar, 20, kNullable},
    {"Fixed", adBoolean, 0, kNotNullable},
};

// The schedule's detail lines: most of the schedule's columns, partly in
// another order, and the customer's and the vehicle's particulars.
inline constexpr ColumnDef kScheduleDetailColumns[] = {
    {"LineNo", adInteger, 0, kNullable},
    {"ColumnNo", adInteger, 0, kNullable},
    {"EmployeeName", adWChar, 40, kNullable},
    {"AppointmentDate", adDate, 0, kNullable},
    {"AppointmentTime", adDate, 0, kNullable},
    {"FromAppointmentTime", adDate, 0, kNullable},
    {"ToAppointmentTime", adDate, 0, kNullable},
    {"FromAppointmentDate", adDate, 0, kNullable},
    {"ToAppointmentDate", adDate, 0, kNullable},
    {"Arrived", adWChar, 1, kNullable},
    {"CustomerNo", adWChar, 40, kNullable},
    {"CustomerFirstName", adWChar, 40, kNullable},
    {"CustInitials", adWChar, 2, kNullable},
    {"CustSurname", adWChar, 20, kNullable},
    {"Kilometres", adWChar, 20, kNullable},
    {"Make", adWChar, 25, kNullable},
    {"Model", adWChar, 25, kNullable},
    {"NextService", adDate, 0, kNullable},
    {"NextServiceKilometres", adWChar, 20, kNullable},
    {"RegoNo", adWChar, 15, kNullable},
    {"VechicleColour", adWChar, 15, kNullable},
    {"ServiceDescription", adLongVarWChar, 4000, kNullable},
    {"JobCardNo", adWChar, 20, kNullable},
    {"EmployeeSurname", adWChar, 20, kNullable},
    {"EmployeeInitials", adWChar, 2, kNullable},
    {"EmployeeNo", adWChar, 40, kNullable},
    {"JobCardRowNo", adInteger, 0, kNullable},
    {"Fixed", adBoolean, 0, kNotNullable},
    {"ServiceCode", adWChar, 40, kNullable},
    {"SupplierName", adWChar, 40, kNullable},
    {"RevenueAccount", adWChar, 40, kNullable},
    {"Hours", adCurrency, 0, kNullable},
};

// A line's place in the mechanics' daily schedule: the schedule's line and
// column, the appointment's date and time, its span, and the mechanic.
// Document lines take all nine; the schedule's detail table takes the span.
inline constexpr ColumnDef kScheduleReferenceColumns[] = {
    {"ScheduleLineNo", adInteger, 0, kNullable},
    {"ScheduleColumnNo", adInteger, 0, kNullable},
    {"ScheduleAppointmentDate", adDate, 0, kNullable},
    {"ScheduleAppointmentTime", adDate, 0, kNullable},
    {"ScheduleFromAppointmentDate", adDate, 0, kNullable},
    {"ScheduleToAppointmentDate", adDate, 0, kNullable},
    {"ScheduleFromAppointmentTime", adDate, 0, kNullable},
    {"ScheduleToAppointmentTime", adDate, 0, kNullable},
    {"EmployeeNo", adWChar, 40, kNullable},
};

// The appointment's span alone, from ScheduleFromAppointmentDate to
// ScheduleToAppointmentTime.
constexpr std::span<const ColumnDef> ScheduleSpanColumns() {
  return std::span(kScheduleReferenceColumns).subspan(4, 4);
}

// The schedule's indexes: the primary key (keyed on EmployeeNo, whatever
// its name says) and two plain ones.
const std::vector<IndexDef>& ScheduleIndexes();

// The schedule's indexes followed by the detail table's two of its own.
const std::vector<IndexDef>& ScheduleDetailIndexes();

// The job-card document tables (purchase orders, deliveries, returns) share
// one layout: a job-card line, the document's number, the item and where it
// is kept. Only the number column differs; it comes third and keys the third
// index, named after it.
inline constexpr ColumnDef kJobCardDocumentLineColumns[] = {
    {"JobCardNo", adWChar, 20, kNullable},
    {"LineNo", adInteger, 0, kNullable},
};
inline constexpr ColumnDef kJobCardDocumentItemColumns[] = {
    {"Quantity", adCurrency, 0, kNullable},
    {"Item", adWChar, 40, kNullable},
    {"Supplier", adWChar, 40, kNullable},
};

// The actions that create a job-card document table: name it, append its
// columns and indexes, append it to the catalog.
Actions CreateJobCardDocumentTable(std::string_view table, std::string_view numberColumn);

}  // namespace vx
