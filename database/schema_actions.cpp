// The block interpreter and the objects it keeps between blocks (see
// schema_actions.h).
//
// Each action is split into the single operations of the original code, and
// each operation is attempted on its own: a failing append does not stop the
// next one, and a table object keeps whatever its earlier operations left.
#include "schema_actions.h"

#include <map>

#include "ado.h"
#include "adox.h"
#include "names.h"
#include "resume_next.h"
#include "upgrade_session.h"

namespace vx {
namespace {

struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
  }
};

// One table object per table name; a null pointer holds nothing.
using TableObjects = std::map<std::string, std::shared_ptr<Table>, NoCaseLess>;

struct ModuleObjects {
  TableObjects tables;
  std::unique_ptr<Column> newColumn;
  std::unique_ptr<Index> newIndex;
  std::map<std::string, Recordset, NoCaseLess> recordsets;
};

ModuleObjects& Module() {
  static ModuleObjects objects;
  return objects;
}

}  // namespace

struct StepTables::Objects {
  TableObjects tables;
};

StepTables::StepTables() : objects_(std::make_unique<Objects>()) {}
StepTables::~StepTables() = default;

struct BlockRunner {
  TableObjects& stepTables;

  std::shared_ptr<Table>& Slot(const Action& action) {
    auto& tables = action.scope == TableScope::Step ? stepTables : Module().tables;
    return tables[std::string(action.table)];
  }

  // Any use of a table object that holds nothing gives it a new, empty table.
  Table& Use(const Action& action) {
    auto& slot = Slot(action);
    if (!slot) slot = Table::New();
    return *slot;
  }

  static Index& DefineIndex(const IndexDef& def) {
    auto& index = Module().newIndex;
    index = std::make_unique<Index>();
    index->SetName(std::string(def.name));
    for (auto key : def.keys) index->AppendColumn(std::string(key));
    if (def.primaryKey) index->SetPrimaryKey(*def.primaryKey);
    if (def.unique) index->SetUnique(*def.unique);
    index->SetIndexNulls(adIndexNullsIgnore);
    return *index;
  }

  void Run(const Action& action) {
    const std::string table(action.table);
    switch (action.kind) {
      case ActionKind::BindTable:
        Attempt([&] { Slot(action) = UpgradeCatalog().TableItem(table); });
        break;
      case ActionKind::NameTable:
        Attempt([&] { Use(action).SetName(table); });
        break;
      case ActionKind::AddColumn: {
        auto& column = Module().newColumn;
        column = std::make_unique<Column>();
        column->SetName(std::string(action.column.name));
        column->SetType(action.column.type);
        if (HasDefinedSize(action.column.type)) column->SetDefinedSize(action.column.size);
        if (action.column.nullable) column->SetAttributes(adColNullable);
        Attempt([&] { Use(action).AppendColumn(*column); });
        break;
      }
      case ActionKind::AddColumnByName:
        Attempt([&] {
          Use(action).AppendColumn(std::string(action.column.name), action.column.type, action.column.size);
        });
        break;
      case ActionKind::SetColumnAttributes:
        Attempt([&] { Use(action).ColumnItem(std::string(action.text))->SetAttributes(adColNullable); });
        break;
      case ActionKind::AddIndex: {
        Index& index = DefineIndex(action.index);
        Attempt([&] { Use(action).AppendIndex(index); });
        break;
      }
      case ActionKind::DropIndex:
        Attempt([&] { Use(action).DeleteIndex(std::string(action.text)); });
        break;
      case ActionKind::ReplaceIndex: {
        Index& index = DefineIndex(action.index);
        Attempt([&] { Use(action).ReplaceIndex(std::string(action.text), index); });
        break;
      }
      case ActionKind::CreateTable:
        Attempt([&] {
          auto& slot = Slot(action);
          if (!slot) slot = Table::New();
          UpgradeCatalog().AppendTable(slot);
        });
        break;
      case ActionKind::DropTable:
        Attempt([&] { UpgradeCatalog().DeleteTable(table); });
        break;
      case ActionKind::SetParentCatalog:
        Attempt([&] { Use(action).SetParentCatalog(UpgradeCatalog()); });
        break;
      case ActionKind::ExecuteSql:
        Attempt([&] { UpgradeConnection().Execute(std::string(action.text), adCmdUnspecified); });
        break;
      case ActionKind::WriteRow:
        WriteRow(action.row);
        break;
    }
  }

  static Value ToValue(const FieldValue& field) {
    if (auto* number = std::get_if<std::int16_t>(&field.value)) return std::int64_t{*number};
    return std::string(std::get<std::string_view>(field.value));
  }

  // True where the row to add carries a key value that a stored row holds.
  static bool KeyExists(const WriteRowDef& row) {
    if (row.mode != RowMode::AddNew || row.onlyIfNewKey.empty()) return false;
    for (const auto& field : row.fields) {
      if (!EqualsNoCase(field.field, row.onlyIfNewKey)) continue;
      bool exists = false;
      Attempt([&] {
        exists = UpgradeConnection().file().HasRowWithValue(std::string(row.table),
                                                            std::string(field.field), ToValue(field));
      });
      return exists;
    }
    return false;
  }

  static void WriteRow(const WriteRowDef& row) {
    Recordset& recordset = Module().recordsets[std::string(row.table)];
    if (row.setCursorTypeFirst) recordset.SetCursorType(adOpenDynamic);
    Attempt([&] {
      recordset.Open(std::string(row.table), UpgradeConnection(), adOpenDynamic, adLockOptimistic, row.options);
    });
    if (KeyExists(row)) {
      Attempt([&] { recordset.Close(); });
      return;
    }
    Attempt([&] {
      if (row.mode == RowMode::AddNew)
        recordset.AddNew();
      else
        recordset.MoveFirst();
    });
    for (const auto& field : row.fields)
      Attempt([&] { recordset.SetField(std::string(field.field), ToValue(field)); });
    Attempt([&] { recordset.Update(); });
    Attempt([&] { recordset.Close(); });
  }
};

void RunBlock(const Block& block, StepTables* stepTables) noexcept {
  StepTables ownTables;
  BlockRunner runner{(stepTables ? stepTables : &ownTables)->objects_->tables};
  if (block.target == BlockTarget::Accounts)
    OpenAccountsDatabase();
  else
    OpenCompanyDatabase();
  for (const auto& action : block.actions) runner.Run(action);
  if (block.closeConnection) Attempt([] { UpgradeConnection().Close(); });
}

void RunBlocks(std::span<const Block> blocks) noexcept {
  StepTables stepTables;
  for (const auto& block : blocks) RunBlock(block, &stepTables);
}

void ResetSchemaObjects() { Module() = ModuleObjects{}; }

// --- Building actions -------------------------------------------------------

Actions operator+(Actions first, const Actions& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

Action BindTable(std::string_view table) { return {.kind = ActionKind::BindTable, .table = table}; }
Action NameTable(std::string_view table) { return {.kind = ActionKind::NameTable, .table = table}; }

Action AddColumn(std::string_view table, const ColumnDef& column) {
  return {.kind = ActionKind::AddColumn, .table = table, .column = column};
}

Actions AddColumns(std::string_view table, std::span<const ColumnDef> columns) {
  Actions actions;
  for (const auto& column : columns) actions.push_back(AddColumn(table, column));
  return actions;
}

Action AddColumnByName(std::string_view table, const ColumnDef& column) {
  return {.kind = ActionKind::AddColumnByName, .table = table, .column = column};
}

Action SetColumnAttributes(std::string_view table, std::string_view column) {
  return {.kind = ActionKind::SetColumnAttributes, .table = table, .text = column};
}

Action AddIndex(std::string_view table, IndexDef index) {
  return {.kind = ActionKind::AddIndex, .table = table, .index = std::move(index)};
}

Action DropIndex(std::string_view table, std::string_view index) {
  return {.kind = ActionKind::DropIndex, .table = table, .text = index};
}

Action ReplaceIndex(std::string_view table, std::string_view dropped, IndexDef index) {
  return {.kind = ActionKind::ReplaceIndex, .table = table, .text = dropped, .index = std::move(index)};
}

Action CreateTable(std::string_view table) { return {.kind = ActionKind::CreateTable, .table = table}; }
Action DropTable(std::string_view table) { return {.kind = ActionKind::DropTable, .table = table}; }

Action SetParentCatalog(std::string_view table) {
  return {.kind = ActionKind::SetParentCatalog, .table = table};
}

Action ExecuteSql(std::string_view sql) { return {.kind = ActionKind::ExecuteSql, .text = sql}; }

Actions ExecuteSql(std::span<const std::string_view> statements) {
  Actions actions;
  for (auto sql : statements) actions.push_back(ExecuteSql(sql));
  return actions;
}

Action WriteRow(WriteRowDef row) {
  return {.kind = ActionKind::WriteRow, .table = row.table, .row = std::move(row)};
}

Action StepLocal(Action action) {
  action.scope = TableScope::Step;
  return action;
}

}  // namespace vx
