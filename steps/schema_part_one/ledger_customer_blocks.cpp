// Blocks 1 to 4 of step two: the list-item table, one column each for the
// two ledger tables, the customer columns, and the widening statements.
#include "steps/schema_part_one/block_groups.h"

namespace vx {
namespace {

constexpr ColumnDef kListItemColumns[] = {
    {"ListItemType", adWChar, 80, kNullable},
    {"ListItemText", adLongVarWChar, 1024, kNullable},
};

constexpr ColumnDef kLedgerColumns[] = {
    {"Linked_Account", adBoolean, 0, kNotNullable},
};

constexpr ColumnDef kOpeningBalanceLedgerColumns[] = {
    {"AccountDesc1", adWChar, 50, kNullable},
};

constexpr ColumnDef kCustomerColumns[] = {
    {"ContractType", adWChar, 20, kNullable},
    {"RodeduridNo", adWChar, 15, kNullable},
    {"EmailCC", adWChar, 50, kNullable},
};

Block ListItemsBlock() {
  // A plain index: many items may share a type.
  const IndexDef typeIndex = NonPrimaryIndex("ListItemType_Index", {"ListItemType"});
  return {.actions = CreateTableWith("ListItemsTable", {kListItemColumns}, {typeIndex})};
}

Block CustomerBlock() {
  // The widening statements do not depend on the binding: they run even
  // where CustomerTable is missing.
  return {.actions =
              BindAndAddColumns("CustomerTable", {kCustomerColumns}) + ExecuteSql(WideningStatements())};
}

}  // namespace

std::vector<Block> LedgerAndCustomerBlocks() {
  return {
      ListItemsBlock(),
      {.actions = BindAndAddColumns("LedgerTable", {kLedgerColumns})},
      {.actions = BindAndAddColumns("OpenningBalLedgerTable", {kOpeningBalanceLedgerColumns})},
      CustomerBlock(),
  };
}

}  // namespace vx
