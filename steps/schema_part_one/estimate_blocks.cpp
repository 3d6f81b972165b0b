// Blocks 26 and 27 of step two: the estimate header and detail tables.
//
// Both are built whole on detached table objects and offered to the
// catalog once; an existing estimate table is left as it is, except that
// its Surname is set to 60 characters on every run.
#include "steps/common/shared_columns.h"
#include "steps/schema_part_one/block_groups.h"

namespace vx {
namespace {

constexpr std::string_view kHeaderTable = "EstimateHeaderTable";
constexpr std::string_view kDetailTable = "EstimateDetailTable";

// Appended by name; the nullable ones are then made nullable by name, each
// before the next column is appended.
constexpr ColumnDef kHeaderColumnsByName[] = {
    {"EstimateNo", adWChar, 20, kNullable},
    {"EstimateNoWithoutJobNo", adWChar, 20, kNullable},
    {"CustomerNo", adWChar, 40, kNullable},
    {"CustomerFirstName", adWChar, 40, kNullable},
    {"EstimateDate", adDate, 0, kNullable},
    {"OrderNo", adWChar, 20, kNullable},
    {"LastRow", adInteger, 0, kNullable},
    {"TransNo", adDouble, 0, kNullable},
    {"Freight", adCurrency, 0, kNullable},
    {"TotalSalesTax", adCurrency, 0, kNullable},
    {"EstimateTotal", adCurrency, 0, kNullable},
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
    {"EstimateType", adInteger, 0, kNullable},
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
    {"EstimateAmount", adCurrency, 0, kNullable},
    {"Recurring", adBoolean, 0, kNotNullable},
    {"RecurringFrequency", adWChar, 1, kNullable},
    {"RecurringDate", adDate, 0, kNullable},
    {"Pending", adBoolean, 0, kNotNullable},
    {"TransName", adWChar, 70, kNotNullable},
    {"Comment", adLongVarWChar, 4000, kNotNullable},
    {"Printed", adBoolean, 0, kNotNullable},
};

// Appended as column definitions, after every column appended by name.
constexpr ColumnDef kHeaderColumns[] = {
    {"WorkshopNotes", adLongVarWChar, 6000, kNullable},
    {"JobDescription", adLongVarWChar, 4000, kNullable},
    {"Surname", adWChar, 20, kNullable},
    {"ShortDescription", adWChar, 200, kNullable},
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
};

constexpr ColumnDef kDetailKeyColumns[] = {
    {"EstimateNo", adWChar, 20, kNullable},
    {"LineNo", adInteger, 0, kNullable},
};

Actions AppendHeaderColumnsByName() {
  Actions actions;
  for (const ColumnDef& column : kHeaderColumnsByName) {
    actions.push_back(AddColumnByName(kHeaderTable, column));
    if (column.nullable) {
      actions.push_back(SetColumnAttributes(kHeaderTable, column.name));
    }
  }
  return actions;
}

Block HeaderBlock() {
  // Surname is made with 20 characters and set to 60 at once; on a table
  // that exists, this undoes the 150 that the widening statements gave it.
  Actions actions = Actions{NameTable(kHeaderTable)} + AppendHeaderColumnsByName() +
                    AddColumns(kHeaderTable, kHeaderColumns);
  const std::vector<IndexDef> indexes = {
      PrimaryKeyIndex("EstimateNo_Index", {"EstimateNo"}),
      PlainIndex("CustomerNo_Index", {"CustomerNo"}),
      PlainIndex("JobNumber_Index", {"JobNumber"}),
      PlainIndex("CustomerFirstName_Index", {"CustomerFirstName"}),
      PlainIndex("EstimateDate_Index", {"EstimateDate"}),
      PlainIndex("OrderNo_Index", {"OrderNo"}),
      PlainIndex("PostedFlag_Index", {"PostedFlag"}),
      UniqueIndex("TransName_Index", {"TransName"}),
  };
  for (const IndexDef& index : indexes) {
    actions.push_back(AddIndex(kHeaderTable, index));
  }
  actions.push_back(CreateTable(kHeaderTable));
  actions.push_back(ExecuteSql("ALTER Table EstimateHeaderTable ALTER COLUMN Surname Text(60)"));
  return {.actions = std::move(actions)};
}

Block DetailBlock() {
  const std::vector<IndexDef> indexes = {
      PrimaryKeyIndex("EstimateNoLineNo_Index", {"EstimateNo", "LineNo"}),
      PlainIndex("EstimateNo_Index", {"EstimateNo"}),
  };
  return {.actions = CreateTableWith(
              kDetailTable, {kDetailKeyColumns, kLineItemColumns, kLocationAndCustomFields}, indexes)};
}

}  // namespace

std::vector<Block> EstimateBlocks() {
  return {
      HeaderBlock(),
      DetailBlock(),
  };
}

}  // namespace vx
