// The floor of an upgrade run (see upgrade_floor.h).
//
// The table objects of the run are followed as the interpreter keeps them:
// a column or index that succeeds on a detached object waits there until the
// object's table is created, and then belongs to its CREATE TABLE; on a bound
// object it is an ALTER TABLE or CREATE INDEX of its own. Only the log's
// outcomes decide, so the floor makes exactly the changes that the run made.
#include "bench/upgrade_floor.h"

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <stdexcept>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "database/column_types.h"
#include "database/names.h"
#include "database/sql_dialect.h"
#include "database/types.h"
#include "steps/steps.h"

namespace vx::bench {
namespace {

std::string Quote(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string Literal(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

struct PendingColumn {
  std::string name;
  int type;
  int size;
  bool nullable;
};

std::string ColumnDefinition(const PendingColumn& column) {
  std::string sql = Quote(column.name) + " " + DeclaredType(column.type, column.size);
  if (!column.nullable || column.type == adBoolean) sql += " NOT NULL DEFAULT " + ZeroValueSql(column.type);
  return sql;
}

std::string IndexStatement(const std::string& table, const IndexDef& index) {
  const bool unique = index.primaryKey.value_or(false) || index.unique.value_or(false);
  std::string sql = std::string(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                    Quote(table + "." + index.name) + " ON " + Quote(table) + " (";
  std::string where;
  for (std::size_t i = 0; i < index.keys.size(); ++i) {
    sql += (i ? ", " : "") + Quote(index.keys[i]);
    where += (i ? " AND " : "") + Quote(index.keys[i]) + " IS NOT NULL";
  }
  return sql + ") WHERE " + where;
}

// What a detached table object holds.
struct Detached {
  std::vector<PendingColumn> columns;
  std::vector<IndexDef> indexes;
};

struct TableObject {
  bool bound = false;
  Detached content;
};

std::optional<TableInfo> ReadTable(sqlite3* db, const std::string& name) {
  sqlite3_stmt* read = nullptr;
  sqlite3_prepare_v2(db, "SELECT name, type, \"notnull\" FROM pragma_table_xinfo(?1)", -1, &read, nullptr);
  sqlite3_bind_text(read, 1, name.c_str(), -1, SQLITE_TRANSIENT);
  TableInfo table{.name = name, .columns = {}, .indexes = {}};
  while (sqlite3_step(read) == SQLITE_ROW) {
    const std::string declared = reinterpret_cast<const char*>(sqlite3_column_text(read, 1));
    const auto type = ParseDeclaredType(declared).value_or(std::pair{adWChar, 255});
    table.columns.push_back({.name = reinterpret_cast<const char*>(sqlite3_column_text(read, 0)),
                             .type = type.first,
                             .definedSize = type.second,
                             .nullable = sqlite3_column_int(read, 2) == 0});
  }
  sqlite3_finalize(read);
  if (table.columns.empty()) return std::nullopt;
  return table;
}

std::string TableText(sqlite3* db, const std::string& table) {
  sqlite3_stmt* read = nullptr;
  sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE",
                     -1, &read, nullptr);
  sqlite3_bind_text(read, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  std::string text;
  if (sqlite3_step(read) == SQLITE_ROW) text = reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
  sqlite3_finalize(read);
  return text;
}

std::int64_t SchemaVersion(sqlite3* db) {
  sqlite3_stmt* read = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA schema_version", -1, &read, nullptr);
  sqlite3_step(read);
  const std::int64_t version = sqlite3_column_int64(read, 0);
  sqlite3_finalize(read);
  return version;
}

// The least that records a new text size: the declared type (and the
// length check, where the table has one) edited in the table's text.
std::vector<std::string> NewTextSize(sqlite3* db, const std::string& table, const std::string& column,
                                     int size) {
  const std::string text = TableText(db, table);
  const std::string quoted =
      std::regex_replace(Quote(column), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  std::string edited = std::regex_replace(text, std::regex(quoted + R"( \w+(\(\d+\))?)", std::regex::icase),
                                          Quote(column) + " WCHAR(" + std::to_string(size) + ")");
  edited = std::regex_replace(edited, std::regex("length\\(" + quoted + R"(\) <= \d+)", std::regex::icase),
                              "length(" + Quote(column) + ") <= " + std::to_string(size));
  if (edited == text) return {};
  return {"PRAGMA writable_schema = ON",
          "UPDATE sqlite_schema SET sql = " + Literal(edited) +
              " WHERE type = 'table' AND name = " + Literal(table),
          "PRAGMA schema_version = " + std::to_string(SchemaVersion(db) + 1), "PRAGMA writable_schema = OFF"};
}

std::vector<std::string> CreateStatements(const std::string& table, const Detached& content,
                                          const std::string& sqlName) {
  std::string create = "CREATE TABLE " + Quote(sqlName) + " (";
  for (std::size_t i = 0; i < content.columns.size(); ++i)
    create += (i ? ", " : "") + ColumnDefinition(content.columns[i]);
  std::vector<std::string> statements{create + ")"};
  for (const IndexDef& index : content.indexes) statements.push_back(IndexStatement(table, index));
  return statements;
}

bool SameLayout(const TableInfo& stored, const Detached& content) {
  if (stored.columns.size() != content.columns.size()) return false;
  for (std::size_t i = 0; i < content.columns.size(); ++i)
    if (!EqualsNoCase(stored.columns[i].name, content.columns[i].name) ||
        stored.columns[i].type != content.columns[i].type)
      return false;
  return true;
}

// A table in a new layout keeping its rows: a new table, the rows copied,
// the old one dropped and the new one renamed.
std::vector<std::string> RebuildStatements(sqlite3* db, const std::string& table, const Detached& content) {
  const std::optional<TableInfo> stored = ReadTable(db, table);
  if (!stored) return CreateStatements(table, content, table);
  if (SameLayout(*stored, content)) return {};
  const std::string building = table + "_rebuilt";
  std::vector<std::string> statements = {CreateStatements(table, {content.columns, {}}, building)[0]};
  std::string common;
  for (const PendingColumn& column : content.columns)
    if (FindPointerByName(stored->columns, column.name, [](const ColumnInfo& c) { return c.name; }))
      common += (common.empty() ? "" : ", ") + Quote(column.name);
  if (!common.empty())
    statements.push_back("INSERT INTO " + Quote(building) + " (" + common + ") SELECT " + common + " FROM " +
                         Quote(table));
  statements.push_back("DROP TABLE " + Quote(table));
  statements.push_back("ALTER TABLE " + Quote(building) + " RENAME TO " + Quote(table));
  for (const IndexDef& index : content.indexes) statements.push_back(IndexStatement(table, index));
  return statements;
}

// A field's value as the column stores it: Yes/No as -1 or 0.
std::string RowValue(const FieldValue& field, const ColumnInfo& column) {
  if (const auto* number = std::get_if<std::int16_t>(&field.value))
    return std::to_string(column.type == adBoolean ? (*number != 0 ? -1 : 0) : *number);
  return Literal(std::get<std::string>(field.value));
}

// The row write as the upgrade makes it: the fields that the table has, a
// row added only where its key is new, the first row changed where there is
// one. The log cannot tell: a field the table lacks fails the action while
// the rest of the row is written.
std::vector<std::string> RowStatements(sqlite3* db, const act::WriteRow& row) {
  const std::optional<TableInfo> table = ReadTable(db, row.table);
  if (!table) return {};
  std::vector<std::pair<std::string, std::string>> values;  // column, value
  for (const FieldValue& field : row.fields)
    if (const auto* column =
            FindPointerByName(table->columns, field.field, [](const auto& c) { return c.name; }))
      values.emplace_back(Quote(column->name), RowValue(field, *column));
  if (values.empty()) return {};
  if (row.mode == RowMode::AddNew) {
    std::string names, literals, key;
    for (const auto& [name, value] : values) {
      names += (names.empty() ? "" : ", ") + name;
      literals += (literals.empty() ? "" : ", ") + value;
      if (EqualsNoCase(name, Quote(row.onlyIfNewKey))) key = name + " = " + value;
    }
    if (!row.onlyIfNewKey.empty() && key.empty()) return {};
    std::string sql = "INSERT INTO " + Quote(row.table) + " (" + names + ") SELECT " + literals;
    if (!key.empty()) sql += " WHERE NOT EXISTS (SELECT 1 FROM " + Quote(row.table) + " WHERE " + key + ")";
    return {sql};
  }
  std::string sets;
  for (const auto& [name, value] : values) sets += (sets.empty() ? "" : ", ") + name + " = " + value;
  return {"UPDATE " + Quote(row.table) + " SET " + sets + " WHERE rowid = (SELECT rowid FROM " +
          Quote(row.table) + " ORDER BY rowid LIMIT 1)"};
}

std::vector<std::string> StatementFor(sqlite3* db, const std::string& sql) {
  auto translated = TranslateDialect(sql, [db](const std::string& name) { return ReadTable(db, name); });
  if (const auto* alter = std::get_if<AlterTextStatement>(&translated))
    return NewTextSize(db, alter->table, alter->column, alter->size);
  return std::get<UpdateStatements>(translated).statements;
}

// (step, block, action) -> succeeded. "no effect" is a success on a table
// object that no database held: the object keeps it, for a later creation.
using Outcomes = std::map<std::tuple<int, int, int>, bool>;

Outcomes ReadOutcomes(const std::string& logPath) {
  std::ifstream input(logPath);
  if (!input) throw std::runtime_error("cannot read the upgrade log " + logPath);
  Outcomes outcomes;
  for (std::string line; std::getline(input, line);) {
    const auto entry = nlohmann::json::parse(line);
    outcomes[{entry["step"].get<int>(), entry["block"].get<int>(), entry["action"].get<int>()}] =
        entry["outcome"] == "ok" || entry["outcome"] == "no effect";
  }
  return outcomes;
}

// Follows the table objects through the run and collects the changes.
class FloorBuilder {
 public:
  void Step(const UpgradeStep& step, const Outcomes& outcomes) {
    stepObjects_.clear();
    const auto blocks = step.blocks();
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      const auto& actions = blocks[b].actions;
      for (std::size_t a = 0; a < actions.size(); ++a) {
        const auto found = outcomes.find({step.number, static_cast<int>(b + 1), static_cast<int>(a + 1)});
        if (found == outcomes.end()) continue;  // not attempted
        place_ =
            std::to_string(step.number) + " " + std::to_string(b + 1) + " " + std::to_string(a + 1) + " ";
        scope_ = actions[a].scope;
        std::visit([&](const auto& body) { Apply(body, found->second); }, actions[a].body);
      }
    }
  }

  std::vector<FloorChange> Take() { return std::move(changes_); }

 private:
  TableObject& Object(const std::string& table) {
    auto& objects = scope_ == TableScope::Step ? stepObjects_ : moduleObjects_;
    return objects[table];
  }

  void Emit(std::string kind, std::function<std::vector<std::string>(sqlite3*)> make) {
    changes_.push_back({place_ + kind, std::move(make)});
  }
  void Emit(std::string kind, std::vector<std::string> statements) {
    Emit(std::move(kind), [statements](sqlite3*) { return statements; });
  }

  void Apply(const act::BindTable& a, bool ok) {
    if (ok) Object(a.table) = {.bound = true, .content = {}};
  }
  void Apply(const act::NameTable&, bool) {}
  void Apply(const act::SetParentCatalog&, bool) {}
  void Apply(const act::AddColumn& a, bool ok) {
    AddColumn({a.column, a.type, a.size, a.nullable}, a.table, ok);
  }
  void Apply(const act::AddColumnByName& a, bool ok) {
    AddColumn({a.column, a.type, a.size, false}, a.table, ok);
  }
  void AddColumn(const PendingColumn& column, const std::string& table, bool ok) {
    if (!ok) return;
    TableObject& object = Object(table);
    if (!object.bound) {
      object.content.columns.push_back(column);
      return;
    }
    Emit("AddColumn", {"ALTER TABLE " + Quote(table) + " ADD COLUMN " + ColumnDefinition(column)});
  }
  void Apply(const act::SetColumnAttributes& a, bool ok) {
    if (!ok) return;
    TableObject& object = Object(a.table);
    if (object.bound) return;  // the steps make a stored column nullable nowhere
    if (auto* column =
            FindPointerByName(object.content.columns, a.column, [](const auto& c) { return c.name; }))
      column->nullable = true;
  }
  void Apply(const act::AddIndex& a, bool ok) {
    if (!ok) return;
    TableObject& object = Object(a.table);
    if (!object.bound) {
      object.content.indexes.push_back(a.index);
      return;
    }
    Emit("AddIndex", {IndexStatement(a.table, a.index)});
  }
  void Apply(const act::DropIndex& a, bool ok) {
    if (ok) Emit("DropIndex", {"DROP INDEX " + Quote(a.table + "." + a.index)});
  }
  void Apply(const act::ReplaceIndex& a, bool ok) {
    if (!ok) return;
    const std::string table = a.table, dropped = a.dropped;
    const IndexDef index = a.index;
    Emit("ReplaceIndex",
         {"DROP INDEX IF EXISTS " + Quote(table + "." + dropped), IndexStatement(table, index)});
  }
  void Apply(const act::CreateTable& a, bool ok) {
    if (!ok) return;
    TableObject& object = Object(a.table);
    Emit("CreateTable", CreateStatements(a.table, object.content, a.table));
    object = {.bound = true, .content = {}};
  }
  void Apply(const act::ReplaceTable& a, bool ok) {
    if (!ok) return;
    TableObject& object = Object(a.table);
    const std::string table = a.table;
    const Detached content = object.content;
    Emit("ReplaceTable", [table, content](sqlite3* db) { return RebuildStatements(db, table, content); });
    object = {.bound = true, .content = {}};
  }
  void Apply(const act::DropTable& a, bool ok) {
    if (ok) Emit("DropTable", {"DROP TABLE " + Quote(a.table)});
  }
  void Apply(const act::ExecuteSql& a, bool ok) {
    if (!ok) return;
    const std::string sql = a.sql;
    Emit("ExecuteSql", [sql](sqlite3* db) { return StatementFor(db, sql); });
  }
  void Apply(const act::WriteRow& a, bool) {
    const act::WriteRow row = a;
    Emit("WriteRow", [row](sqlite3* db) { return RowStatements(db, row); });
  }

  std::map<std::string, TableObject, NoCaseLess> moduleObjects_, stepObjects_;
  std::vector<FloorChange> changes_;
  std::string place_;
  TableScope scope_ = TableScope::Module;
};

void Exec(sqlite3* db, const std::string& sql, const std::string& what) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error(what + ": " + message + "\n  in: " + sql);
  }
}

}  // namespace

std::vector<FloorChange> FloorChanges(const std::string& logPath) {
  const Outcomes outcomes = ReadOutcomes(logPath);
  FloorBuilder builder;
  for (const UpgradeStep& step : UpgradeSteps()) {
    if (step.number == 1) continue;  // the accounts database is another file
    builder.Step(step, outcomes);
  }
  return builder.Take();
}

double ApplyFloor(sqlite3* db, const std::vector<FloorChange>& changes) {
  using Clock = std::chrono::steady_clock;
  Clock::duration spent{};
  for (const FloorChange& change : changes) {
    const std::vector<std::string> statements = change.make(db);
    if (statements.empty()) continue;
    const auto start = Clock::now();
    Exec(db, "BEGIN IMMEDIATE", change.what);
    for (const std::string& sql : statements) Exec(db, sql, change.what);
    Exec(db, "COMMIT", change.what);
    spent += Clock::now() - start;
  }
  return std::chrono::duration<double>(spent).count();
}

}  // namespace vx::bench
