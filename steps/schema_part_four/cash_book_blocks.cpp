// Blocks 5 and 6 of step five: the purchases cash book.
//
// Step three has already used both table objects. Where a table was
// missing, its object is detached and holds step three's one column, so the
// table created here begins with that column. Where the table exists, the
// object is still bound to it: the columns and indexes it lacks are added
// through that binding, and the creation fails.
#include "steps/schema_part_four/block_groups.h"

namespace vx {
namespace {

constexpr ColumnDef kHeaderColumns[] = {
    {"PurchasesCashBookNo", adWChar, 20, kNullable},
    {"PurchaseDate", adDate, 0, kNullable},
    {"LastRow", adInteger, 0, kNullable},
    {"TotalSalesTax", adCurrency, 0, kNullable},
    {"PurchaseTotal", adCurrency, 0, kNullable},
    {"BalanceDue", adCurrency, 0, kNullable},
    {"PaymentMethod", adWChar, 25, kNullable},
    {"PurchaseAmount", adCurrency, 0, kNullable},
    {"Deposit", adCurrency, 0, kNullable},
    {"BankAccountName", adWChar, 40, kNullable},
    {"BankBalance", adCurrency, 0, kNullable},
    {"ChequeNo", adWChar, 20, kNullable},
    {"TaxInclusive", adSmallInt, 0, kNullable},
};

constexpr ColumnDef kDetailColumns[] = {
    {"PurchasesCashBookNo", adWChar, 20, kNullable},
    {"LineNo", adInteger, 0, kNullable},
    {"Description", adLongVarWChar, 1000, kNullable},
    {"Price", adCurrency, 0, kNullable},
    {"Amount", adCurrency, 0, kNullable},
    {"TaxAmount", adCurrency, 0, kNullable},
    {"ExpenseAccnt", adWChar, 8, kNullable},
    {"ExpenseAccntName", adWChar, 40, kNullable},
    {"Project", adWChar, 40, kNullable},
    {"TaxCode", adWChar, 3, kNullable},
};

}  // namespace

std::vector<Block> CashBookBlocks() {
  return {
      {.actions = CreateTableWith("PurchasesCashBookHeaderTable", {kHeaderColumns},
                                  {PrimaryKeyIndex("PurchasesCashBookNo_Index", {"PurchasesCashBookNo"})})},
      {.actions = CreateTableWith(
           "PurchasesCashBookDetailTable", {kDetailColumns},
           {PrimaryKeyIndex("PurchasesCashBookNoLineNo_Index", {"PurchasesCashBookNo", "LineNo"}),
            PlainIndex("PurchasesCashBookNo_Index", {"PurchasesCashBookNo"})})},
  };
}

}  // namespace vx
