// Blocks 5 to 11 of step two: vehicles, the custom-field table, inventory,
// and the detail tables of recurring documents, labour jobs, orders and
// quotes.
#include "steps/common/shared_columns.h"
#include "steps/schema_part_one/block_groups.h"

namespace vx {
namespace {

constexpr ColumnDef kFieldCustomKeyColumns[] = {
    {"TableNo", adWChar, 20, kNullable},
    {"TableName", adWChar, 40, kNullable},
};

constexpr ColumnDef kInventoryColumns[] = {
    {"CostPricePetrol", adCurrency, 0, kNullable},
    {"CalculateQtyFromRetailPrice", adBoolean, 0, kNotNullable},
    {"CostPriceIsFourDecimalPlaces", adBoolean, 0, kNotNullable},
    {"Photo", adLongVarBinary, 0, kNullable},
};

constexpr ColumnDef kRecurringDetailColumns[] = {
    {"QuantityOrdered", adInteger, 0, kNullable},
    {"PetrolCalcBackwards", adWChar, 10, kNullable},
};

constexpr ColumnDef kLabourDetailColumns[] = {
    {"SupplierName", adWChar, 40, kNullable},
    {"StructureName", adWChar, 100, kNullable},
};

constexpr ColumnDef kOrderDetailColumns[] = {
    {"OrderedQty", adDouble, 0, kNullable},
    {"JobCardLineNo", adDouble, 0, kNullable},
    {"CostCentre", adWChar, 120, kNullable},
};

// A quantity received can never exceed the quantity ordered; rows where it
// does, or where nothing was recorded, start again from zero.
constexpr std::string_view kOrderQuantityFixes[] = {
    "UPDATE OrderDetailTable SET OrderDetailTable.OrderedQty = 0 where OrderedQty is Null;",
    "UPDATE OrderDetailTable SET OrderDetailTable.Quantity = 0, OrderDetailTable.OrderedQty = 0 "
    "where (Quantity - OrderedQty) < 0;",
};

Block FieldCustomBlock() {
  // Keyed on the table's name and first field, not on its number.
  const IndexDef key = PrimaryKeyIndex("TableName_CustomField1_Index", {"TableName", "CustomField1"});
  return {.actions =
              CreateTableWith("FieldCustomTable1", {kFieldCustomKeyColumns, CustomFieldColumns()}, {key})};
}

Block InventoryBlock() {
  constexpr std::string_view kTable = "InventoryTable";
  // Many items may share a bar code.
  const IndexDef barCode = PlainIndex("BarCodeNo_Index", {"BarCodeNo"});
  Actions actions = BindAndAddColumns(kTable, {kInventoryColumns});
  actions.push_back(AddIndex(kTable, barCode));
  return {.actions = std::move(actions)};
}

Block LabourDetailBlock() {
  constexpr std::string_view kTable = "MechJobsLabourDetailTable";
  // The key gains StructureName as its last column. Rebuilt on every run;
  // where the new key is refused the old one is put back, so the table never
  // ends without it.
  Actions actions = BindAndAddColumns(kTable, {kLabourDetailColumns});
  actions.push_back(ReplaceIndex(kTable, "Mech_Jobs_All_Index", MechJobsAllIndex(JobLines::Keyed)));
  return {.actions = std::move(actions)};
}

Block OrderDetailBlock() {
  return {.actions = BindAndAddColumns("OrderDetailTable", {kLocationAndCustomFields, kOrderDetailColumns}) +
                     ExecuteSql(kOrderQuantityFixes)};
}

}  // namespace

std::vector<Block> VehicleAndDetailBlocks() {
  return {
      {.actions = BindAndAddColumns("CarsTable", {kVehicleColumns})},
      FieldCustomBlock(),
      InventoryBlock(),
      {.actions =
           BindAndAddColumns("RecurringDetailTable", {kLocationAndCustomFields, kRecurringDetailColumns})},
      LabourDetailBlock(),
      OrderDetailBlock(),
      {.actions = BindAndAddColumns("QuoteDetailTable", {kLocationAndCustomFields})},
  };
}

}  // namespace vx
