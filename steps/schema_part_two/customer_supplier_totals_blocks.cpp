// Blocks 35 to 38 of step three: the customers' state, the suppliers'
// additions and the supplier row for purchases from Rodedurid, and the
// account-totals table.
#include <cstdint>

#include "steps/schema_part_two/block_groups.h"

namespace vx {
namespace {

// Step four appends the same column again; that append fails.
constexpr ColumnDef kCustomerColumns[] = {
    {"State", adWChar, 15, kNullable},
};

constexpr ColumnDef kSupplierColumns[] = {
    {"State", adWChar, 15, kNullable},
    {"PaymentIsDue", adWChar, 20, kNullable},
    {"RodeduridSupplier", adBoolean, 0, kNotNullable},
};

constexpr ColumnDef kAccountsTotalsColumns[] = {
    {"UserID", adWChar, 40, kNullable},
    {"CustomerFirstName", adWChar, 40, kNullable},
    {"AccountType", adWChar, 20, kNullable},
    {"AccountNo", adWChar, 20, kNullable},
    {"AccountName", adWChar, 40, kNullable},
    {"AccountTotal", adCurrency, 0, kNullable},
    {"Tax", adCurrency, 0, kNullable},
    {"IncomeExpense", adWChar, 1, kNullable},
    {"Job", adWChar, 40, kNullable},
    {"Tag", adWChar, 20, kNullable},
    {"AccountDesc", adWChar, 30, kNullable},
    {"Descripton", adWChar, 70, kNullable},
    {"InvoiceNo", adWChar, 20, kNullable},
    {"ReceiptNo", adWChar, 20, kNullable},
    {"BalanceSheetSortOrder", adWChar, 1, kNullable},
    {"ProfitLossSortOrder", adWChar, 1, kNullable},
    {"ItemCode", adWChar, 40, kNullable},
    {"Quantity", adCurrency, 0, kNullable},
    {"SubJournal2", adWChar, 20, kNullable},
    {"ProductOrService", adWChar, 1, kNullable},
    {"PaymentMethod", adWChar, 30, kNullable},
    {"UndepositedFunds", adBoolean, 0, kNotNullable},
    {"Supplier", adWChar, 40, kNullable},
    {"TransactionType", adWChar, 20, kNullable},
};

Block SupplierRowBlock() {
  // Added only where the table has SupplierNo and no row holds "Rodedurid":
  // an older table may lack the unique key that would refuse a second one.
  // RodeduridSupplier keeps its default, No.
  return {.actions = {WriteRow({.table = "SupplierTable",
                                .options = adCmdTableDirect,
                                .setCursorTypeFirst = false,
                                .mode = RowMode::AddNew,
                                .fields =
                                    {
                                        {"SupplierNo", std::string("Rodedurid")},
                                        {"SupplierName", std::string("Rodedurid Purchase")},
                                        {"SuppBalOwing", std::int16_t{0}},
                                    },
                                .onlyIfNewKey = "SupplierNo"})}};
}

}  // namespace

std::vector<Block> CustomerSupplierAndTotalsBlocks() {
  return {
      {.actions = BindAndAddColumns("CustomerTable", {kCustomerColumns})},
      {.actions = BindAndAddColumns("SupplierTable", {kSupplierColumns})},
      SupplierRowBlock(),
      {.actions = CreateTableWith("AccountsTotalsArraysTable", {kAccountsTotalsColumns},
                                  {PlainIndex("UserID_Index", {"UserID"})})},
  };
}

}  // namespace vx
