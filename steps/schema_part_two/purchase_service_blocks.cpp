// Blocks 18 to 25 of step three: purchase refunds, purchases, the settings
// table ControlTable, invoice lines, the journal and the services. Each binds
// an existing table and appends to it.
#include "steps/schema_part_two/block_groups.h"

namespace vx {
namespace {

constexpr ColumnDef kPurchaseRefundDetailColumns[] = {
    {"PurchaseRefundNoIsAVariation", adWChar, 20, kNullable},
    {"JobCardLineNo", adDouble, 0, kNullable},
};

// The header's column ends in "No", the lines' does not.
constexpr ColumnDef kPurchaseRefundHeaderColumns[] = {
    {"PurchaseRefundNoIsAVariationNo", adWChar, 20, kNullable},
    {"VariationNo", adWChar, 20, kNullable},
    {"JobNumber", adWChar, 40, kNullable},
    {"PurchaseRefundSequenceNo", adInteger, 0, kNullable},
    {"ReasonForReturn", adWChar, 100, kNullable},
    {"OrderNo", adWChar, 20, kNullable},
};

constexpr ColumnDef kPurchaseHeaderColumns[] = {
    {"Discount", adCurrency, 0, kNullable},
    {"PurchaseSequenceNo", adInteger, 0, kNullable},
    {"PurchaseNoWithoutJobNo", adWChar, 20, kNullable},
    {"PaymentIsDue", adWChar, 20, kNullable},
    {"TaxInclusive", adSmallInt, 0, kNullable},
    {"NotCurrentYearFlag", adBoolean, 0, kNotNullable},
    {"EndOfYearDate", adDate, 0, kNullable},
};

// HidePOSAccountColumn alone is required: old rows read 0.
constexpr ColumnDef kControlColumns[] = {
    {"RoundingError", adWChar, 40, kNullable},
    {"HideTaxAmountColumn", adSmallInt, 0, kNullable},
    {"HideTaxColumn", adSmallInt, 0, kNullable},
    {"HideUnitColumn", adSmallInt, 0, kNullable},
    {"HidePOSAccountColumn", adSmallInt, 0, kNotNullable},
    {"HidePOSJobColumn", adSmallInt, 0, kNullable},
    {"HidePOSTaxAmountColumn", adSmallInt, 0, kNullable},
    {"HidePOSTaxColumn", adSmallInt, 0, kNullable},
    {"HidePOSUnitColumn", adSmallInt, 0, kNullable},
    {"HidePOSCostPriceColumn", adSmallInt, 0, kNullable},
    {"HidePOSProfitColumn", adSmallInt, 0, kNullable},
    {"PurchaseComment", adLongVarWChar, 4000, kNullable},
    {"DepositsTaken", adWChar, 40, kNullable},
    {"LastMechJobCardKitNo", adWChar, 20, kNullable},
    {"LastBookingNo", adWChar, 20, kNullable},
    {"EstimateType", adInteger, 0, kNullable},
    {"EstimateStartDate", adDate, 0, kNullable},
    {"EstimateEndDate", adDate, 0, kNullable},
    {"LastEstimateNo", adWChar, 20, kNullable},
};

constexpr ColumnDef kPurchaseDetailColumns[] = {
    {"JobCardLineNo", adDouble, 0, kNullable},    {"OrderLineNo", adInteger, 0, kNullable},
    {"QuantityOrdered", adInteger, 0, kNullable}, {"PetrolCalcBackwards", adWChar, 10, kNullable},
    {"CostCentre", adWChar, 120, kNullable},
};

constexpr ColumnDef kInvoiceDetailColumns[] = {
    {"LineColor", adWChar, 10, kNullable},
};

constexpr ColumnDef kJournalColumns[] = {
    {"PastYearsEntry", adWChar, 1, kNullable},
    {"NotCurrentYearFlag", adBoolean, 0, kNotNullable},
    {"EndOfYearDate", adDate, 0, kNullable},
};

// The services' supplier columns come before the index on SupplierName, the
// price and unit after it.
constexpr ColumnDef kServiceSupplierColumns[] = {
    {"Notes", adLongVarWChar, 8000, kNullable},
    {"SupplierName", adWChar, 40, kNullable},
    {"SupplierNo", adWChar, 40, kNullable},
};

constexpr ColumnDef kServicePriceColumns[] = {
    {"CostPrice", adCurrency, 0, kNullable},
    {"UnitOfMeasure", adWChar, 10, kNullable},
};

Block PurchaseHeaderBlock() {
  constexpr std::string_view kTable = "PurchaseHeaderTable";
  // The number without job number need not be unique: its index goes for
  // good. Surname is set back to 60 after step two's widening.
  Actions actions = BindAndAddColumns(kTable, {kPurchaseHeaderColumns});
  actions.push_back(DropIndex(kTable, "PurchaseNoWithoutJobNo_Index"));
  actions.push_back(ExecuteSql("ALTER Table PurchaseHeaderTable ALTER COLUMN Surname Text(60)"));
  return {.actions = std::move(actions)};
}

Block ServiceBlock() {
  constexpr std::string_view kTable = "ServiceTable";
  // Many services may share a supplier.
  Actions actions = BindAndAddColumns(kTable, {kServiceSupplierColumns});
  actions.push_back(AddIndex(kTable, PlainIndex("SupplierName_Index", {"SupplierName"})));
  return {.actions = std::move(actions) + AddColumns(kTable, kServicePriceColumns)};
}

}  // namespace

std::vector<Block> PurchaseAndServiceBlocks() {
  return {
      {.actions = BindAndAddColumns("PurchaseRefundDetailTable",
                                    {kLocationAndCustomFields, kPurchaseRefundDetailColumns})},
      {.actions = BindAndAddColumns("PurchaseRefundHeaderTable", {kPurchaseRefundHeaderColumns})},
      PurchaseHeaderBlock(),
      {.actions = BindAndAddColumns("ControlTable", {kControlColumns})},
      {.actions =
           BindAndAddColumns("PurchaseDetailTable", {kLocationAndCustomFields, kPurchaseDetailColumns})},
      {.actions = BindAndAddColumns("InvoiceDetailTable", {kLocationAndCustomFields, kInvoiceDetailColumns})},
      {.actions = BindAndAddColumns("JournalTable", {kLocationAndCustomFields, kJournalColumns})},
      ServiceBlock(),
  };
}

}  // namespace vx
