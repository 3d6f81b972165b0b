// Step four: the upgrade blocks of UpgradeSchemaPartThree.
//
// Block 1 brings the schedule's detail table up to date, blocks 2 and 3
// rework the inventory and customer tables, and blocks 4 and 5 create the
// inventory movements table and extend an older one. Every block closes the
// connection at its end.
#include <span>
#include <string_view>
#include <vector>

#include "steps/common/block_shapes.h"
#include "steps/common/shared_columns.h"
#include "steps/steps.h"

namespace vx {
namespace {

constexpr std::string_view kScheduleDetailTable = "MechanicDailyScheduleDetailTable";
constexpr std::string_view kInventoryTable = "InventoryTable";
constexpr std::string_view kCustomerTable = "CustomerTable";
constexpr std::string_view kMovementsTable = "InventoryOutTable";

// The schedule's columns up to the appointment's times, and those after.
constexpr auto kScheduleTimeColumns = std::span(kScheduleColumns).first(9);
constexpr auto kScheduleWorkColumns = std::span(kScheduleColumns).subspan(9);
static_assert(kScheduleTimeColumns.back().name == "ToAppointmentTime");

// Step two's detail columns that follow the schedule's own, taken in this
// block's order: Arrived, the customer's surname with the vehicle, then the
// customer's number and names.
constexpr auto kStepTwoDetailColumns = std::span(kScheduleDetailColumns);
constexpr auto kArrivedColumn = kStepTwoDetailColumns.subspan(9, 1);
constexpr auto kCustomerColumnsOfDetail = kStepTwoDetailColumns.subspan(10, 3);
constexpr auto kSurnameAndVehicleColumns = kStepTwoDetailColumns.subspan(13, 9);
static_assert(kArrivedColumn.front().name == "Arrived");
static_assert(kCustomerColumnsOfDetail.front().name == "CustomerNo" &&
              kCustomerColumnsOfDetail.back().name == "CustInitials");
static_assert(kSurnameAndVehicleColumns.front().name == "CustSurname" &&
              kSurnameAndVehicleColumns.back().name == "ServiceDescription");

constexpr ColumnDef kScheduleRateColumn[] = {
    {"Rate", adCurrency, 0, kNullable},
};

constexpr ColumnDef kInventoryTransferColumns[] = {
    {"TransfersOut", adDouble, 0, kNullable},
    {"TransfersIn", adDouble, 0, kNullable},
    {"Notes", adLongVarWChar, 3000, kNullable},
};

// Every item is taxed and priced tax-inclusive, whatever it held before.
constexpr std::string_view kInventoryTaxStatements[] = {
    "UPDATE InventoryTable SET InventoryTable.BoughtTaxCode = 'GST';",
    "UPDATE InventoryTable SET InventoryTable.SoldTaxCode = 'GST';",
    "UPDATE InventoryTable SET InventoryTable.SalePriceIncludesGST = -1;",
    "UPDATE InventoryTable SET InventoryTable.CostPriceIncludesGST = -1;",
};

constexpr ColumnDef kCustomerColumns[] = {
    {"RetentionOwing", adCurrency, 0, kNullable},
    {"State", adWChar, 15, kNullable},
    {"PaymentIsDue", adWChar, 20, kNullable},
    {"WarnOfCustomer", adBoolean, 0, kNotNullable},
};

constexpr ColumnDef kMovementColumns[] = {
    {"InvoiceNo", adWChar, 20, kNullable},
    {"LineNo", adInteger, 0, kNullable},
    {"PurchaseNo", adWChar, 20, kNullable},
    {"ProductNo", adWChar, 40, kNullable},
    {"InvoiceDate", adDate, 0, kNullable},
    {"BarCodeNo", adWChar, 50, kNullable},
    {"ProductName", adWChar, 40, kNullable},
    {"ProductType", adWChar, 40, kNullable},
    {"CurrentQty", adDouble, 0, kNullable},
    {"Description1", adLongVarWChar, 4000, kNullable},
    {"CostPrice", adCurrency, 0, kNullable},
    {"RetailPrice", adCurrency, 0, kNullable},
    {"CostOfSales", adCurrency, 0, kNullable},
    {"Supplier", adWChar, 40, kNullable},
    {"SupplierNo", adWChar, 40, kNullable},
    {"TaxCode", adWChar, 3, kNullable},
    {"TaxCodeNo", adWChar, 8, kNullable},
    {"BoughtTaxCode", adWChar, 3, kNullable},
    {"SoldTaxCode", adWChar, 3, kNullable},
    {"SalePriceIncludesGST", adBoolean, 0, kNotNullable},
    {"CostPriceIncludesGST", adBoolean, 0, kNotNullable},
    {"TaxAmount", adCurrency, 0, kNullable},
};

// The columns that an existing movements table gains; SoldTaxCode repeats
// the new table's column, so an older table that lacks it gets it too.
constexpr ColumnDef kMovementPurchaseColumns[] = {
    {"ItemNo", adWChar, 40, kNullable},     {"PurchaseDate", adDate, 0, kNullable},
    {"Quantity", adDouble, 0, kNullable},   {"chkPurchaseHasBeenPaidFor", adBoolean, 0, kNotNullable},
    {"SoldTaxCode", adWChar, 3, kNullable},
};

// The 32 columns that step two gives the table, in an order of their own,
// with the eight new ones among them, and the schedule's first three
// indexes. Whatever the table has already is refused and left alone.
Block ScheduleDetailBlock() {
  Actions actions = BindAndAddColumns(
      kScheduleDetailTable,
      {kScheduleTimeColumns, ScheduleSpanColumns(), kScheduleWorkColumns, kArrivedColumn,
       kSurnameAndVehicleColumns, kCustomerColumnsOfDetail, kScheduleRateColumn, kVehicleStatusColumn});
  for (const IndexDef& index : ScheduleIndexes()) actions.push_back(AddIndex(kScheduleDetailTable, index));
  return {.actions = std::move(actions)};
}

Block InventoryBlock() {
  // The key widens to the location and the first three custom fields. Where
  // the rows refuse the new key, the old one is put back, so the table
  // never ends without a key; the plain index of the old name then finds
  // its name taken.
  const IndexDef key =
      PrimaryKeyIndex("ProductNo_Supplier_Location_CustomFields123_Index",
                      {"ProductNo", "Supplier", "Location", "CustomField1", "CustomField2", "CustomField3"});
  Actions actions = BindAndAddColumns(kInventoryTable, {CustomFieldColumns(), kInventoryTransferColumns}) +
                    ExecuteSql(kInventoryTaxStatements);
  actions.push_back(ReplaceIndex(kInventoryTable, "ProductNo_Supplier_Index", key));
  actions.push_back(
      AddIndex(kInventoryTable, NonPrimaryIndex("ProductNo_Supplier_Index", {"ProductNo", "Supplier"})));
  return {.actions = std::move(actions)};
}

Block CustomerBlock() {
  // First names repeat: whatever the index was, it comes back neither
  // primary nor unique.
  const IndexDef firstName{
      .name = "CustomerFirstName_Index", .keys = {"CustomerFirstName"}, .primaryKey = false, .unique = false};
  Actions actions = Actions{BindTable(kCustomerTable), DropIndex(kCustomerTable, "CustomerFirstName_Index")} +
                    AddColumns(kCustomerTable, kCustomerColumns);
  actions.push_back(AddIndex(kCustomerTable, firstName));
  return {.actions = std::move(actions)};
}

Block MovementsBlock() {
  // Attached to the catalog before its columns; that creates nothing, only
  // the append at the end does.
  Actions actions = CreateTableWith(kMovementsTable, {kMovementColumns},
                                    {PrimaryKeyIndex("InvoiceNoLineNo_Index", {"InvoiceNo", "LineNo"}),
                                     PlainIndex("InvoiceNo_Index", {"InvoiceNo"})});
  actions.insert(actions.begin() + 1, SetParentCatalog(kMovementsTable));
  return {.actions = std::move(actions)};
}

}  // namespace

std::span<const Block> SchemaPartThreeBlocks() {
  static const std::vector<Block> blocks = {
      ScheduleDetailBlock(),
      InventoryBlock(),
      CustomerBlock(),
      MovementsBlock(),
      {.actions = BindAndAddColumns(kMovementsTable, {kMovementPurchaseColumns})},
  };
  return blocks;
}

void UpgradeSchemaPartThree() { RunUpgradeStep(4); }

}  // namespace vx
