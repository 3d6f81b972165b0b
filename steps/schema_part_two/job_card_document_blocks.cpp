// Blocks 26 to 29 of step three: the job-card item validation table and the
// job-card purchase order, delivery and return tables, each created where
// the database lacks it and left as it is where it has it.
#include "steps/schema_part_two/block_groups.h"

namespace vx {
namespace {

constexpr std::string_view kValidationTable = "JobCardItemValidationTable";

constexpr ColumnDef kValidationItemColumns[] = {
    {"JobNo", adWChar, 20, kNullable},
    {"PurchaseOrderOrVariation", adWChar, 15, kNullable},
    {"Item", adWChar, 40, kNullable},
    {"Supplier", adWChar, 40, kNullable},
};

// After the location and free fields.
constexpr ColumnDef kValidationQuantityColumns[] = {
    {"QtyOnJobCard", adCurrency, 0, kNullable},
    {"QtyDelivered", adCurrency, 0, kNullable},
    {"QtyOnVariations", adCurrency, 0, kNullable},
    {"QtyOnPurchaseOrders", adCurrency, 0, kNullable},
    {"QtyReturnedOnPurchaseOrders", adCurrency, 0, kNullable},
    {"JobCardLineNo", adInteger, 0, kNullable},
};

// Every service is taxed and priced tax-inclusive, set on every run over
// whatever the rows held.
constexpr std::string_view kServiceTaxStatements[] = {
    "UPDATE ServiceTable SET ServiceTable.BoughtTaxCode = 'GST';",
    "UPDATE ServiceTable SET ServiceTable.SoldTaxCode = 'GST';",
    "UPDATE ServiceTable SET ServiceTable.SalePriceIncludesGST = -1;",
    "UPDATE ServiceTable SET ServiceTable.CostPriceIncludesGST = -1;",
};

Block ItemValidationBlock() {
  // The statements stand between the columns and the indexes; they do not
  // depend on the new table and run whether it is created or not. The key
  // takes only the first three free fields; the job-card line is unique on
  // its own.
  Actions actions = Actions{NameTable(kValidationTable)} +
                    AddColumnLists(kValidationTable, {kValidationItemColumns, kLocationAndCustomFields,
                                                      kValidationQuantityColumns}) +
                    ExecuteSql(kServiceTaxStatements);
  actions.push_back(AddIndex(
      kValidationTable, PrimaryKeyIndex("ItemValidationTable_Index",
                                        {"JobNo", "PurchaseOrderOrVariation", "Item", "Supplier", "Location",
                                         "CustomField1", "CustomField2", "CustomField3", "JobCardLineNo"})));
  actions.push_back(AddIndex(kValidationTable, UniqueIndex("JobCardLineNo_Index", {"JobCardLineNo"})));
  actions.push_back(CreateTable(kValidationTable));
  return {.actions = std::move(actions)};
}

}  // namespace

std::vector<Block> JobCardDocumentBlocks() {
  return {
      ItemValidationBlock(),
      {.actions = CreateJobCardDocumentTable("MechJobCardPurchaseOrderTable", "PurchaseOrderNo")},
      {.actions = CreateJobCardDocumentTable("MechJobCardDeliveryTable", "DeliveryNoteNo")},
      {.actions = CreateJobCardDocumentTable("MechJobCardReturnTable", "ReturnNo")},
  };
}

}  // namespace vx
