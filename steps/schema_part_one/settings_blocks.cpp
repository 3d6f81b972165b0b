// Blocks 12 to 16 of step two: the settings tables ControlTable2 and
// ControlTable3, the settings row of ControlTable3 and the values of the
// first ControlTable2 row.
#include <cstdint>

#include "steps/schema_part_one/block_groups.h"

namespace vx {
namespace {

constexpr ColumnDef kControl2Columns[] = {
    {"HideLocation", adSmallInt, 0, kNullable},
    {"HideCustomField1", adSmallInt, 0, kNullable},
    {"HideCustomField2", adSmallInt, 0, kNullable},
    {"HideCustomField3", adSmallInt, 0, kNullable},
    {"HideCustomField4", adSmallInt, 0, kNullable},
    {"HideCustomField5", adSmallInt, 0, kNullable},
    {"DoNotRecordAPurchaseWithoutAJobNo", adSmallInt, 0, kNullable},
    {"NeedSupplierInQuickAdd", adSmallInt, 0, kNullable},
    {"DeliveryAddress", adWChar, 150, kNullable},
    {"DeliveryInstructions", adLongVarWChar, 300, kNullable},
    {"MarkupServiceRetailPrice", adCurrency, 0, kNullable},
    {"MarkupServiceTradePrice", adCurrency, 0, kNullable},
    {"MarkupServiceWholesalePrice", adCurrency, 0, kNullable},
    {"MarkupServiceSpecialPrice", adCurrency, 0, kNullable},
    {"MarkupServiceOtherPrice", adCurrency, 0, kNullable},
    {"MarkupServiceLastPrice", adCurrency, 0, kNullable},
    {"PromptToUpdateServiceSalesMarkupPrices", adSmallInt, 0, kNullable},
    {"DefaultInvoicingTaxCode", adWChar, 3, kNullable},
    {"DefaultPurchasingTaxCode", adWChar, 3, kNullable},
    {"AutoCalculateOrder", adSmallInt, 0, kNullable},
    {"AutoCalculateInvoice", adSmallInt, 0, kNullable},
    {"DoNotPrintPartNoRetailUnitGSTOnInvoice", adSmallInt, 0, kNullable},
    {"DoNotPrintUnitandTaxCodeOnInvoice", adSmallInt, 0, kNullable},
    {"DoNotPrintPartNoRetailAndAmountUnitGSTOnInvoice", adSmallInt, 0, kNullable},
    {"MustEnterJobOnInvoice", adSmallInt, 0, kNullable},
    {"NoNeedForPurchaseOrder", adSmallInt, 0, kNullable},
    {"PrintInvoiceHeadingsOnlyOnEmail", adSmallInt, 0, kNullable},
    {"RodeduridReceivablesAccount", adWChar, 40, kNullable},
    {"GSTInclusive", adSmallInt, 0, kNullable},
    {"EmailText", adLongVarWChar, 1000, kNullable},
    {"PrintPreviewInvoice", adSmallInt, 0, kNullable},
    {"InterfaceToMYOB", adSmallInt, 0, kNullable},
    {"ShowMechanicSalesScreen", adSmallInt, 0, kNullable},
    {"chkPurchaseHasBeenPaidFor", adBoolean, 0, kNotNullable},
    {"chkMustEnterKilometres", adBoolean, 0, kNotNullable},
    {"TheNumberOfInvoiceToPrintPerSale", adCurrency, 0, kNullable},
    {"TheNumberOfInvoiceToPrintPerPointOfSale", adCurrency, 0, kNullable},
    {"chkHideDiscountColumn", adBoolean, 0, kNotNullable},
    {"CalculateQtyFromRetailPrice", adBoolean, 0, kNotNullable},
    {"CostPriceIsFourDecimalPlaces", adBoolean, 0, kNotNullable},
    {"MYOBInventoryAssetAccountNo", adWChar, 10, kNullable},
    {"MYOBInventoryIncomeAccountNo", adWChar, 10, kNullable},
    {"MYOBInventoryExpenseAccountNo", adWChar, 10, kNullable},
    {"TheNumberOfUsersCurrentlyLoggedOn", adCurrency, 0, kNullable},
    {"MYOBDepositAccountNo", adWChar, 10, kNullable},
    {"RodeduridPayablesAccount", adWChar, 40, kNullable},
    {"SortInventoryInNumericOrder", adBoolean, 0, kNotNullable},
    {"InvoiceLayout1", adBoolean, 0, kNotNullable},
    {"InvoiceLayout2", adBoolean, 0, kNotNullable},
    {"InvoiceLayout3", adBoolean, 0, kNotNullable},
    {"InvoiceLayout4", adBoolean, 0, kNotNullable},
    {"InvoiceLayout5", adBoolean, 0, kNotNullable},
    {"InvoiceLayout6", adBoolean, 0, kNotNullable},
    {"InvoiceLayout7", adBoolean, 0, kNotNullable},
    {"InvoiceLayout8", adBoolean, 0, kNotNullable},
    {"InvoiceLayout9", adBoolean, 0, kNotNullable},
    {"InvoiceLayout10", adBoolean, 0, kNotNullable},
};

constexpr ColumnDef kControl3Columns[] = {
    {"ControlKey", adWChar, 4, kNullable},
    {"InvoiceLogo", adLongVarBinary, 0, kNullable},
    {"UseThisLogo", adSmallInt, 0, kNullable},
    {"PrintPaidLogo", adSmallInt, 0, kNullable},
    {"RoundInvoiceAmountToTheNearest", adWChar, 10, kNullable},
};

// Appended after the table is bound; RoundInvoiceAmountToTheNearest is in
// both lists, for a ControlTable3 that an older version made without it.
constexpr ColumnDef kControl3LaterColumns[] = {
    {"SMSAPI_SECRET", adWChar, 50, kNullable},
    {"SMSAPI_KEY", adWChar, 50, kNullable},
    {"SMSContact_list", adWChar, 50, kNullable},
    {"SMSMyMobile", adWChar, 20, kNullable},
    {"RoundInvoiceAmountToTheNearest", adWChar, 10, kNullable},
};

Block Control3Block() {
  const IndexDef key = PrimaryKeyIndex("ControlKey_Index", {"ControlKey"});
  return {.actions = CreateTableWith("ControlTable3", {kControl3Columns}, {key})};
}

Block Control3RowBlock() {
  // The row is added only where no row holds its key: a table from an older
  // version may lack the unique key that would refuse a second one.
  return {.actions = {WriteRow({.table = "ControlTable3",
                                .options = adCmdTable,
                                .setCursorTypeFirst = true,
                                .mode = RowMode::AddNew,
                                .fields = {{"ControlKey", std::string("Cont")}},
                                .onlyIfNewKey = "ControlKey"})}};
}

Block Control2ValuesBlock() {
  // Written on every run over whatever the first row holds.
  // AllowDeletionOfInvoicesAndRefunds is set only where the table has it.
  using Small = std::int16_t;
  return {.actions = {
              WriteRow({.table = "ControlTable2",
                        .options = adCmdTableDirect,
                        .setCursorTypeFirst = false,
                        .mode = RowMode::MoveFirst,
                        .fields =
                            {
                                {"PrintInvoiceHeadingsOnlyOnEmail", Small{0}},
                                {"InterfaceToMYOB", Small{0}},
                                {"ShowMechanicSalesScreen", Small{0}},
                                {"chkPurchaseHasBeenPaidFor", Small{1}},
                                {"chkMustEnterKilometres", Small{0}},
                                {"TheNumberOfInvoiceToPrintPerSale", Small{1}},
                                {"TheNumberOfInvoiceToPrintPerPointOfSale", Small{1}},
                                {"chkHideDiscountColumn", Small{1}},
                                {"CalculateQtyFromRetailPrice", Small{0}},
                                {"CostPriceIsFourDecimalPlaces", Small{0}},
                                {"TheNumberOfUsersCurrentlyLoggedOn", Small{0}},
                                {"AllowDeletionOfInvoicesAndRefunds", Small{1}},
                                {"RodeduridReceivablesAccount", std::string("Rodedurid Accounts Receivable")},
                                {"RodeduridPayablesAccount", std::string("Rodedurid Accounts Payable")},
                            },
                        .onlyIfNewKey = {}})}};
}

}  // namespace

std::vector<Block> SettingsBlocks() {
  return {
      {.actions = BindAndAddColumns("ControlTable2", {kControl2Columns})},
      Control3Block(),
      Control3RowBlock(),
      {.actions = BindAndAddColumns("ControlTable3", {kControl3LaterColumns})},
      Control2ValuesBlock(),
  };
}

}  // namespace vx
