// Blocks 19 to 25 of step two: the sales-document headers (invoices,
// recurring documents, orders, variations, quotes) and the table of
// documents to print.
#include "steps/common/shared_columns.h"
#include "steps/schema_part_one/block_groups.h"

namespace vx {
namespace {

constexpr ColumnDef kInvoiceColumns[] = {
    {"InvoiceSequenceNo", adInteger, 0, kNullable},
    {"RetentionDue", adCurrency, 0, kNullable},
    {"ShortDescription", adWChar, 200, kNullable},
    {"DepositsTaken", adCurrency, 0, kNullable},
    {"PaymentIsDue", adWChar, 20, kNullable},
    {"WorkShopNotes", adLongVarWChar, 6000, kNullable},
    {"JobDescription", adLongVarWChar, 4000, kNullable},
    {"DeliveryInspection", adLongVarWChar, 4000, kNullable},
    {"AmountPaidOnJob", adCurrency, 0, kNullable},
    {"TotalAmountReceivedForThisJob", adCurrency, 0, kNullable},
    {"BalanceOwingOnJob", adCurrency, 0, kNullable},
    {"TaxInclusive", adSmallInt, 0, kNullable},
    {"DatePaidInFull", adDate, 0, kNullable},
    {"RodeduridNo", adWChar, 15, kNullable},
};

// Between the vehicle's body and note columns in the invoice header only.
constexpr ColumnDef kInvoiceYearColumns[] = {
    {"ReferralSource", adWChar, 80, kNullable},
    {"NotCurrentYearFlag", adBoolean, 0, kNotNullable},
    {"EndOfYearDate", adDate, 0, kNullable},
};

// Every invoice carries a RodeduridNo, the empty text where it had none.
constexpr std::string_view kInvoiceRodeduridFix =
    "UPDATE InvoiceHeaderTable SET InvoiceHeaderTable.RodeduridNo = '' where RodeduridNo is Null;";

constexpr ColumnDef kRecurringColumns[] = {
    {"RodeduridNo", adWChar, 15, kNullable},
    {"EngineNo", adWChar, 25, kNullable},
    {"DepositsTaken", adCurrency, 0, kNullable},
};

constexpr ColumnDef kOrderColumns[] = {
    {"OrderSequenceNo", adInteger, 0, kNullable},  {"ShortDescription", adWChar, 200, kNullable},
    {"Discount", adCurrency, 0, kNullable},        {"DeliveryInstructions", adLongVarWChar, 300, kNullable},
    {"VendorSalesPerson", adWChar, 40, kNullable}, {"OrderNoWithoutJobNo", adWChar, 20, kNullable},
    {"Delivered", adWChar, 1, kNullable},          {"TaxInclusive", adSmallInt, 0, kNullable},
    {"DeliveryDate", adDate, 0, kNullable},        {"DeliveryAddress", adWChar, 150, kNullable},
};

constexpr ColumnDef kDocumentsToPrintColumns[] = {
    {"DocumentType", adWChar, 20, kNullable},
    {"DocumentNo", adWChar, 20, kNullable},
};

constexpr ColumnDef kVariationColumns[] = {
    {"ShortDescription", adWChar, 200, kNullable}, {"VariationNoWithoutJobNo", adWChar, 20, kNullable},
    {"AmountPaid", adCurrency, 0, kNullable},      {"PercentageComplete", adCurrency, 0, kNullable},
    {"BalanceDue", adCurrency, 0, kNullable},      {"JobDescription", adLongVarWChar, 4000, kNullable},
    {"TaxInclusive", adSmallInt, 0, kNullable},
};

constexpr ColumnDef kQuoteColumns[] = {
    {"ShortDescription", adWChar, 200, kNullable},      {"QuoteNoWithoutJobNo", adWChar, 20, kNullable},
    {"WorkshopNotes", adLongVarWChar, 6000, kNullable}, {"JobDescription", adLongVarWChar, 4000, kNullable},
    {"TaxInclusive", adSmallInt, 0, kNullable},
};

// Between the second vehicle and the vehicle columns in the quote header.
constexpr ColumnDef kQuoteDueDateColumn[] = {
    {"DueDate", adDate, 0, kNullable},
};

Block InvoiceBlock() {
  // The widening statements have just set Surname to 150; invoices keep 60.
  return {.actions = BindAndAddColumns("InvoiceHeaderTable",
                                       {kInvoiceColumns, kSecondVehicleColumns, VehicleBodyColumns(),
                                        kInvoiceYearColumns, VehicleNoteColumns()}) +
                     Actions{ExecuteSql(kInvoiceRodeduridFix),
                             ExecuteSql("ALTER Table InvoiceHeaderTable ALTER COLUMN Surname Text(60)")}};
}

// Appends the columns, then drops the index named after the document number
// without job number: that number need not be unique.
Block HeaderWithoutJobNoIndex(std::string_view table, ColumnLists lists, std::string_view index) {
  Actions actions = BindAndAddColumns(table, lists);
  actions.push_back(DropIndex(table, index));
  return {.actions = std::move(actions)};
}

Block DocumentsToPrintKeyBlock() {
  constexpr std::string_view kTable = "DocumentsToPrintTable";
  const IndexDef key = PrimaryKeyIndex("DocumentType_DocumentNo_Index", {"DocumentType", "DocumentNo"});
  return {.actions = {BindTable(kTable), AddIndex(kTable, key)}};
}

Block QuoteBlock() {
  Block block = HeaderWithoutJobNoIndex(
      "QuoteHeaderTable", {kQuoteColumns, kSecondVehicleColumns, kQuoteDueDateColumn, kVehicleColumns},
      "QuoteNoWithoutJobNo_Index");
  block.actions.push_back(ExecuteSql("ALTER Table QuoteHeaderTable ALTER COLUMN Surname Text(60)"));
  return block;
}

}  // namespace

std::vector<Block> DocumentHeaderBlocks() {
  return {
      InvoiceBlock(),
      {.actions = BindAndAddColumns("RecurringHeaderTable",
                                    {kRecurringColumns, kSecondVehicleColumns, kVehicleColumns})},
      HeaderWithoutJobNoIndex("OrderHeaderTable", {kOrderColumns}, "OrderNoWithoutJobNo_Index"),
      // Created without a key; the next block gives it one, also to a table
      // that an older version made without it.
      {.actions = CreateTableWith("DocumentsToPrintTable", {kDocumentsToPrintColumns})},
      DocumentsToPrintKeyBlock(),
      HeaderWithoutJobNoIndex("VariationHeaderTable", {kVariationColumns}, "VariationNoWithoutJobNo_Index"),
      QuoteBlock(),
  };
}

}  // namespace vx
