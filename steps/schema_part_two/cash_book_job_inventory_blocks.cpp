// Blocks 1 to 13 of step three: the purchases cash book, variation lines,
// receivables, pending documents, the mechanics' daily bookings, job cards,
// refunds and job inventory. Each binds an existing table and appends to it.
//
// The two cash-book table objects are the ones step five creates the
// cash-book tables from: where a table is missing, its object stays detached
// holding the one column appended here, which becomes the created table's
// first column.
#include "steps/schema_part_two/block_groups.h"

namespace vx {
namespace {

constexpr ColumnDef kCashBookDetailColumns[] = {
    {"PurchaseDate", adDate, 0, kNullable},
};

constexpr ColumnDef kVariationDetailColumns[] = {
    {"JobCardLineNo", adDouble, 0, kNullable},
};

constexpr ColumnDef kCashBookHeaderColumns[] = {
    {"Completed", adSmallInt, 0, kNullable},
};

constexpr ColumnDef kReceivablesColumns[] = {
    {"RegoNo", adWChar, 15, kNullable},
};

constexpr ColumnDef kPendingDetailColumns[] = {
    {"QuantityOrdered", adInteger, 0, kNullable},
    {"PetrolCalcBackwards", adWChar, 10, kNullable},
};

constexpr ColumnDef kPendingHeaderColumns[] = {
    {"ThisClaim", adCurrency, 0, kNullable},
    {"RodeduridNo", adWChar, 15, kNullable},
    {"EngineNo", adWChar, 25, kNullable},
    {"DepositsTaken", adCurrency, 0, kNullable},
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
    {"BodyType", adWChar, 15, kNullable},
    {"NoOfCylinders", adWChar, 3, kNullable},
    {"FuelType", adWChar, 25, kNullable},
    {"EngineSize", adWChar, 10, kNullable},
    {"FleetNo", adWChar, 15, kNullable},
};

constexpr ColumnDef kBookingDetailColumns[] = {
    {"ServiceCode", adWChar, 40, kNullable},     {"ServiceDescription", adLongVarWChar, 4000, kNullable},
    {"Hours", adCurrency, 0, kNullable},         {"EmployeeSurname", adWChar, 20, kNullable},
    {"EmployeeInitials", adWChar, 2, kNullable}, {"EmployeeNo", adWChar, 40, kNullable},
    {"JobCardRowNo", adInteger, 0, kNullable},   {"Fixed", adBoolean, 0, kNotNullable},
    {"SupplierName", adWChar, 40, kNullable},    {"RevenueAccount", adWChar, 40, kNullable},
};

constexpr ColumnDef kJobCardColumns[] = {
    {"DeliveryInspection", adLongVarWChar, 6000, kNullable},
    {"DeliveryInspectorNo", adWChar, 40, kNullable},
    {"DeliveryInspector", adWChar, 40, kNullable},
    {"WorkshopNotes", adLongVarWChar, 6000, kNullable},
};

constexpr ColumnDef kBookingColumns[] = {
    {"EmployeeSurname", adWChar, 20, kNullable}, {"EmployeeInitials", adWChar, 2, kNullable},
    {"EmployeeNo", adWChar, 40, kNullable},      {"JobCardRowNo", adInteger, 0, kNullable},
    {"JobCardNo", adWChar, 20, kNullable},       {"Fixed", adBoolean, 0, kNotNullable},
};

constexpr ColumnDef kRefundHeaderColumns[] = {
    {"ReasonForReturn", adWChar, 100, kNullable},
};

// The structure is wider on the lines than on the header.
constexpr ColumnDef kJobInventoryDetailColumns[] = {
    {"StructureName", adWChar, 100, kNullable},
};

constexpr ColumnDef kJobInventoryHeaderColumns[] = {
    {"StructureName", adWChar, 40, kNullable},
};

// Narrowed on every run, after step two's widening of the same run; the
// engine refuses it where a stored surname is longer.
constexpr std::string_view kReceivablesSurname =
    "ALTER Table ReceivablesLedgerTable ALTER COLUMN Surname Text(60)";

// The key gains StructureName, appended just before. Rebuilt on every run;
// where the new key is refused the old index is put back, so the table never
// ends without it.
Block JobInventoryBlock(std::string_view table, ColumnLists lists, JobLines lines) {
  Actions actions = BindAndAddColumns(table, lists);
  actions.push_back(ReplaceIndex(table, "Mech_Jobs_All_Index", MechJobsAllIndex(lines)));
  return {.actions = std::move(actions)};
}

}  // namespace

std::vector<Block> CashBookAndJobInventoryBlocks() {
  return {
      {.actions = BindAndAddColumns("PurchasesCashBookDetailTable", {kCashBookDetailColumns})},
      {.actions =
           BindAndAddColumns("VariationDetailTable", {kLocationAndCustomFields, kVariationDetailColumns})},
      {.actions = BindAndAddColumns("PurchasesCashBookHeaderTable", {kCashBookHeaderColumns})},
      {.actions = BindAndAddColumns("ReceivablesLedgerTable", {kReceivablesColumns}) +
                  Actions{ExecuteSql(kReceivablesSurname)}},
      {.actions = BindAndAddColumns("PendingDetailTable", {kLocationAndCustomFields, kPendingDetailColumns})},
      {.actions = BindAndAddColumns("PendingHeaderTable", {kPendingHeaderColumns})},
      {.actions = BindAndAddColumns("MechanicDailyBookingsDetailTable", {kBookingDetailColumns})},
      {.actions = BindAndAddColumns("JobCardTable", {kJobCardColumns})},
      {.actions = BindAndAddColumns("MechanicDailyBookingsTable", {kBookingColumns})},
      {.actions = BindAndAddColumns("RefundHeaderTable", {kRefundHeaderColumns})},
      {.actions = BindAndAddColumns("RefundDetailTable", {kLocationAndCustomFields})},
      JobInventoryBlock("MechJobsInvDetailTable", {kLocationAndCustomFields, kJobInventoryDetailColumns},
                        JobLines::Keyed),
      JobInventoryBlock("MechJobsInvHeaderTable", {kJobInventoryHeaderColumns}, JobLines::Unkeyed),
  };
}

}  // namespace vx
