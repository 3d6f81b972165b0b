// Blocks 1 and 3 of step five: the job-card kit header and the booking
// header. Both carry the same 98 header columns, the kit header behind its
// own twelve and the booking header between its key and its own ten; four of
// them are named after their table.
//
// Each block creates its table where it is missing and changes nothing in
// one that exists, whatever its layout.
#include <array>
#include <string_view>

#include "steps/schema_part_four/block_groups.h"

namespace vx {
namespace {

// The names of the four header columns that are named after their table.
struct HeaderNames {
  std::string_view date;
  std::string_view total;
  std::string_view type;
  std::string_view amount;
};

constexpr std::size_t kSharedHeaderCount = 98;

// The customer, the vehicle, the totals and the job's progress; the eight
// job totals alone among the currency columns are required.
constexpr std::array<ColumnDef, kSharedHeaderCount> SharedHeaderColumns(HeaderNames names) {
  return {{
      {"JobName", adWChar, 40, kNullable},
      {"CustomerNo", adWChar, 40, kNullable},
      {"CustomerFirstName", adWChar, 40, kNullable},
      {"ShortDescription", adWChar, 200, kNullable},
      {names.date, adDate, 0, kNullable},
      {"OrderNo", adWChar, 20, kNullable},
      {"PurchaseNoIsAVariation", adWChar, 20, kNullable},
      {"PurchaseOrVariation", adWChar, 20, kNullable},
      {"VariationNo", adWChar, 20, kNullable},
      {"LastRow", adInteger, 0, kNullable},
      {"TransNo", adDouble, 0, kNullable},
      {"Freight", adCurrency, 0, kNullable},
      {"TotalSalesTax", adCurrency, 0, kNullable},
      {names.total, adCurrency, 0, kNullable},
      {"Profit", adCurrency, 0, kNullable},
      {"TotalCOGS", adCurrency, 0, kNullable},
      {"Deposits", adCurrency, 0, kNullable},
      {"TotalTime", adCurrency, 0, kNullable},
      {"Comment1", adWChar, 40, kNullable},
      {"Comment2", adWChar, 40, kNullable},
      {"Comment3", adWChar, 40, kNullable},
      {"Comment4", adWChar, 40, kNullable},
      {"ShipAddress1", adWChar, 40, kNullable},
      {"ShipAddress2", adWChar, 40, kNullable},
      {"ShipAddress3", adWChar, 40, kNullable},
      {"SoldAddress1", adWChar, 40, kNullable},
      {"SoldAddress2", adWChar, 40, kNullable},
      {"SoldAddress3", adWChar, 40, kNullable},
      {"PostedFlag", adWChar, 1, kNullable},
      {"SalesTaxNo", adWChar, 20, kNullable},
      {names.type, adInteger, 0, kNullable},
      {"JobType", adWChar, 30, kNullable},
      {"RegoNo", adWChar, 15, kNullable},
      {"ServiceType", adWChar, 40, kNullable},
      {"EngineNo", adWChar, 25, kNullable},
      {"EngineType", adWChar, 25, kNullable},
      {"Kilometres", adWChar, 20, kNullable},
      {"NextServiceKilometres", adWChar, 20, kNullable},
      {"Make", adWChar, 25, kNullable},
      {"Model", adWChar, 25, kNullable},
      {"Year", adInteger, 0, kNullable},
      {"Month", adInteger, 0, kNullable},
      {"NextService", adDate, 0, kNullable},
      {"ShipVia", adWChar, 80, kNullable},
      {"ShipDate", adDate, 0, kNullable},
      {"Terms", adWChar, 80, kNullable},
      {"PaymentMethod", adWChar, 25, kNullable},
      {"JournalMemo", adWChar, 80, kNullable},
      {"SalesPersonName", adWChar, 40, kNullable},
      {"SalesPersonNo", adWChar, 40, kNullable},
      {"YourComment", adWChar, 40, kNullable},
      {names.amount, adCurrency, 0, kNullable},
      {"Recurring", adBoolean, 0, kNotNullable},
      {"RecurringFrequency", adWChar, 1, kNullable},
      {"RecurringDate", adDate, 0, kNullable},
      {"Pending", adBoolean, 0, kNotNullable},
      {"TransName", adWChar, 70, kNullable},
      {"Comment", adLongVarWChar, 4000, kNullable},
      {"Printed", adBoolean, 0, kNotNullable},
      {"Surname", adWChar, 20, kNullable},
      {"Initials", adWChar, 2, kNullable},
      {"PercentageDiscount", adCurrency, 0, kNullable},
      {"FreightTaxCode", adWChar, 3, kNullable},
      {"FreightTaxAmount", adCurrency, 0, kNullable},
      {"PromisedDate", adDate, 0, kNullable},
      {"Status", adWChar, 15, kNullable},
      {"Discount", adCurrency, 0, kNullable},
      {"OriginalAmount", adCurrency, 0, kNullable},
      {"JobNumber", adWChar, 40, kNullable},
      {"ACN", adWChar, 20, kNullable},
      {"ABN", adWChar, 20, kNullable},
      {"Color", adWChar, 15, kNullable},
      {"KindOfCar", adWChar, 20, kNullable},
      {"ItemPriceLevel", adWChar, 20, kNullable},
      {"TaxInclusive", adSmallInt, 0, kNullable},
      {"ReferralSource", adWChar, 80, kNullable},
      {"ChasisNo", adWChar, 25, kNullable},
      {"VinNumber", adWChar, 40, kNullable},
      {"RegoDueDate", adDate, 0, kNullable},
      {"JobDescription", adLongVarWChar, 4000, kNullable},
      {"DeliveryInspection", adLongVarWChar, 6000, kNullable},
      {"DeliveryInspectorNo", adWChar, 40, kNullable},
      {"DeliveryInspector", adWChar, 40, kNullable},
      {"WorkshopNotes", adLongVarWChar, 6000, kNullable},
      {"StartDate", adDate, 0, kNullable},
      {"DueFinishDate", adDate, 0, kNullable},
      {"TotalIncome", adCurrency, 0, kNotNullable},
      {"TotalExpenses", adCurrency, 0, kNotNullable},
      {"GrossProfit", adCurrency, 0, kNotNullable},
      {"PlannedLabourCost", adCurrency, 0, kNotNullable},
      {"ActualLabourCost", adCurrency, 0, kNotNullable},
      {"PlannedMaterialCost", adCurrency, 0, kNotNullable},
      {"ActualMaterialCost", adCurrency, 0, kNotNullable},
      {"ContractValue", adCurrency, 0, kNotNullable},
      {"JobFinished", adBoolean, 0, kNotNullable},
      {"Contact", adWChar, 40, kNullable},
      {"Manager", adWChar, 40, kNullable},
      {"PaymentIsDue", adWChar, 20, kNullable},
  }};
}

constexpr auto kKitHeaderColumns =
    SharedHeaderColumns({"MechJobCardDate", "MechJobCardTotal", "MechJobCardType", "MechJobCardAmount"});
constexpr auto kBookingHeaderColumns =
    SharedHeaderColumns({"MechBookingsDate", "MechBookingsTotal", "MechBookingsType", "MechBookingsAmount"});

// The kit's name and its ten groups, after its number.
constexpr ColumnDef kKitNameColumns[] = {
    {"KitName", adWChar, 100, kNullable}, {"Group1", adWChar, 100, kNullable},
    {"Group2", adWChar, 100, kNullable},  {"Group3", adWChar, 100, kNullable},
    {"Group4", adWChar, 100, kNullable},  {"Group5", adWChar, 100, kNullable},
    {"Group6", adWChar, 100, kNullable},  {"Group7", adWChar, 100, kNullable},
    {"Group8", adWChar, 100, kNullable},  {"Group9", adWChar, 100, kNullable},
    {"Group10", adWChar, 100, kNullable},
};

constexpr ColumnDef kBookingOwnColumns[] = {
    {"IncomeExpense", adWChar, 1, kNullable},       {"JobDesc1", adWChar, 50, kNullable},
    {"JobOpenningBal", adCurrency, 0, kNullable},   {"ThisMonthBal", adCurrency, 0, kNullable},
    {"YTDBalance", adCurrency, 0, kNullable},       {"Section_Header", adBoolean, 0, kNotNullable},
    {"LevelNo", adInteger, 0, kNotNullable},        {"Active", adSmallInt, 0, kNotNullable},
    {"TotalCostOfGoods", adCurrency, 0, kNullable}, {"ContactPhone", adWChar, 20, kNullable},
};

}  // namespace

Block KitHeaderBlock() {
  return {.actions =
              CreateTableWith("MechJobCardKitHeaderTable", {kKitNoColumn, kKitNameColumns, kKitHeaderColumns},
                              {PrimaryKeyIndex("MechJobCardKitNo_Index", {"MechJobCardKitNo"}),
                               PlainIndex("KitName_Index", {"KitName"})})};
}

Block BookingHeaderBlock() {
  // Only the booking's number and its transaction name are unique.
  return {
      .actions = CreateTableWith(
          "MechBookingsHeaderTable", {kBookingNoColumn, kBookingHeaderColumns, kBookingOwnColumns},
          {PrimaryKeyIndex("BookingNo_Index", {"BookingNo"}), PlainIndex("CustomerNo_Index", {"CustomerNo"}),
           PlainIndex("CustomerFirstName_Index", {"CustomerFirstName"}),
           PlainIndex("MechBookingsDate_Index", {"MechBookingsDate"}),
           PlainIndex("OrderNo_Index", {"OrderNo"}), PlainIndex("PostedFlag_Index", {"PostedFlag"}),
           UniqueIndex("TransName_Index", {"TransName"})})};
}

}  // namespace vx
