// The text of a table (see table_text.h).
//
// SQLite has no ALTER COLUMN, and its ADD COLUMN tests a CHECK constraint
// against every stored row. Both are met here by editing the table's text in
// sqlite_schema (RewriteTableSql): a column with a CHECK is added by writing
// it into the text, and a text column's size is changed the same way.
// Neither edit touches a stored row: every stored value already satisfies
// the new text.
#include "table_text.h"

#include <algorithm>

#include "column_types.h"
#include "error.h"
#include "names.h"
#include "sqlite_util.h"
#include "types.h"

namespace vx {

using sqlite::QuoteName;
using sqlite::Statement;

std::string PhysicalIndexName(std::string_view table, std::string_view index) {
  return std::string(table) + "." + std::string(index);
}

namespace {

// Appends what ColumnSql returns: a table's text is built for every edit of
// it, a hundred columns at a time, so without a string per piece.
void AppendColumnSql(std::string& sql, const PhysicalColumn& column, bool withCheck) {
  const ColumnInfo& c = column.info;
  const std::string name = QuoteName(c.name);
  sql += name;
  sql += ' ';
  sql += DeclaredType(c.type, c.definedSize);
  if (IsTextType(c.type)) sql += " COLLATE NOCASE";
  if (StoresNotNull(c)) sql += " NOT NULL";
  if (column.defaultSql) {
    sql += " DEFAULT ";
    sql += *column.defaultSql;
  } else if (StoresNotNull(c)) {
    sql += " DEFAULT ";
    sql += ZeroValueSql(c.type);
  }
  if (!withCheck) return;
  if (int limit = TextLimit(c.type, c.definedSize)) {
    sql += " CHECK(length(";
    sql += name;
    sql += ") <= ";
    sql += std::to_string(limit);
    sql += ')';
  }
  if (IsYesNo(c)) {
    sql += " CHECK(";
    sql += name;
    sql += " IN (0, -1))";
  }
}

}  // namespace

std::string ColumnSql(const PhysicalColumn& column, bool withCheck) {
  std::string sql;
  AppendColumnSql(sql, column, withCheck);
  return sql;
}

std::string CreateTableSql(std::string_view table, const std::vector<PhysicalColumn>& columns) {
  std::string sql;
  sql.reserve(64 + 96 * columns.size());
  sql += "CREATE TABLE ";
  sql += QuoteName(table);
  sql += " (";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i) sql += ", ";
    AppendColumnSql(sql, columns[i], true);
  }
  sql += ')';
  return sql;
}

std::string CreateIndexSql(std::string_view table, const IndexInfo& index) {
  const bool unique = index.primaryKey || index.unique;
  std::string sql = std::string(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                    QuoteName(PhysicalIndexName(table, index.name)) + " ON " + QuoteName(table) + " (";
  std::string where;
  for (std::size_t i = 0; i < index.keys.size(); ++i) {
    if (i) sql += ", ";
    sql += QuoteName(index.keys[i]);
    if (i) where += " AND ";
    where += QuoteName(index.keys[i]) + " IS NOT NULL";
  }
  sql += ")";
  if (index.nulls == adIndexNullsIgnore || index.nulls == adIndexNullsIgnoreAny) sql += " WHERE " + where;
  return sql;
}

std::vector<PhysicalColumn> ReadColumns(sqlite3* db, const std::string& table) {
  std::vector<PhysicalColumn> columns;
  Statement read(db, "SELECT name, type, \"notnull\", dflt_value FROM pragma_table_xinfo(?1)");
  read.Bind(1, table);
  while (read.Step()) {
    auto declared = ParseDeclaredType(read.Text(1));
    if (!declared) Fail("Column '" + read.Text(0) + "' of '" + table + "' has an unknown type");
    PhysicalColumn column;
    column.info = ColumnInfo{.name = read.Text(0),
                             .type = declared->first,
                             .definedSize = declared->second,
                             .nullable = read.Int(2) == 0};
    if (!read.IsNull(3)) column.defaultSql = read.Text(3);
    columns.push_back(std::move(column));
  }
  return columns;
}

std::vector<IndexInfo> ReadIndexes(sqlite3* db, const std::string& table) {
  std::vector<IndexInfo> indexes;
  {
    Statement read(db,
                   "SELECT index_name, primary_key, is_unique, index_nulls FROM vx_index "
                   "WHERE table_name = ?1 ORDER BY rowid");
    read.Bind(1, table);
    while (read.Step())
      indexes.push_back(IndexInfo{.name = read.Text(0),
                                  .keys = {},
                                  .primaryKey = read.Int(1) != 0,
                                  .unique = read.Int(2) != 0,
                                  .nulls = static_cast<int>(read.Int(3))});
  }
  for (auto& index : indexes) {
    Statement keys(db, "SELECT name FROM pragma_index_info(?1) ORDER BY seqno");
    keys.Bind(1, PhysicalIndexName(table, index.name));
    while (keys.Step()) index.keys.push_back(keys.Text(0));
  }
  return indexes;
}

const PhysicalColumn* FindColumn(const std::vector<PhysicalColumn>& columns, std::string_view name) {
  return FindPointerByName(columns, name, [](const PhysicalColumn& c) { return c.info.name; });
}

const IndexInfo* FindIndex(const std::vector<IndexInfo>& indexes, std::string_view name) {
  return FindPointerByName(indexes, name, [](const IndexInfo& i) { return i.name; });
}

void WriteIndex(sqlite3* db, const std::string& table, const IndexInfo& index) {
  sqlite::Execute(db, CreateIndexSql(table, index));
  Statement(db, "INSERT INTO vx_index VALUES (?1, ?2, ?3, ?4, ?5)")
      .Bind(1, table)
      .Bind(2, index.name)
      .Bind(3, std::int64_t{index.primaryKey})
      .Bind(4, std::int64_t{index.unique})
      .Bind(5, std::int64_t{index.nulls})
      .Run();
}

void RemoveIndex(sqlite3* db, const std::string& table, const IndexInfo& index) {
  sqlite::Execute(db, "DROP INDEX " + QuoteName(PhysicalIndexName(table, index.name)));
  Statement(db, "DELETE FROM vx_index WHERE table_name = ?1 AND index_name = ?2")
      .Bind(1, table)
      .Bind(2, index.name)
      .Run();
}

void RequireOwnTableText(sqlite3* db, const std::string& table, const std::vector<PhysicalColumn>& columns) {
  Statement read(db, "SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = ?1");
  read.Bind(1, table);
  if (!read.Step() || read.Text(0) != CreateTableSql(table, columns))
    Fail("Table '" + table + "' was not made by this program as it stands; its columns are not changed");
}

// Replaces the text of a table's CREATE statement in sqlite_schema. Allowed
// only where every stored row already satisfies the new text: a wider text
// limit, a CHECK that the rows' values or defaults meet, a dropped NOT NULL.
// The schema_version bump makes every connection reload the schema; the
// test read afterwards makes a bad text fail here, inside the transaction,
// rather than leave a file that no longer opens. The caller checks the
// columns that SQLite then reads (RequireColumnsAsWritten).
//
// A group of changes (DatabaseFile::BeginGroup) may write several texts
// first and bump the version once (WriteTableText, BumpSchemaVersion): each
// bump makes SQLite read the whole schema again, which for a file of a
// hundred wide tables costs more than the edit itself.
void RewriteTableSql(sqlite3* db, const std::string& table, const std::vector<PhysicalColumn>& columns) {
  WriteTableText(db, table, CreateTableSql(table, columns));
  BumpSchemaVersion(db, table);
}

void WriteTableText(sqlite3* db, const std::string& table, const std::string& text) {
  sqlite::Execute(db, "PRAGMA writable_schema = ON");
  try {
    Statement(db, "UPDATE sqlite_schema SET sql = ?1 WHERE type = 'table' AND name = ?2")
        .Bind(1, text)
        .Bind(2, table)
        .Run();
  } catch (...) {
    sqlite::Execute(db, "PRAGMA writable_schema = OFF");
    throw;
  }
  sqlite::Execute(db, "PRAGMA writable_schema = OFF");
}

void BumpSchemaVersion(sqlite3* db, const std::string& table) {
  const std::int64_t version = sqlite::QueryInt(db, "PRAGMA schema_version");
  sqlite::Execute(db, "PRAGMA schema_version = " + std::to_string(version + 1));
  sqlite::Execute(db, "SELECT * FROM " + QuoteName(table) + " LIMIT 0");
}

namespace {

// A connection to an empty database in memory, for parsing a table's text
// apart from the file's schema.
class ScratchSchema {
 public:
  ScratchSchema() {
    sqlite::ConfigureLibrary();
    if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) != SQLITE_OK)
      FailEnvironment(kOutOfMemory);
  }
  ~ScratchSchema() { sqlite3_close_v2(db_); }
  sqlite3* db() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace

void RequireTextParses(const std::string& table, const std::string& text) {
  thread_local ScratchSchema scratch;
  // Preparing a CREATE TABLE builds the whole table definition, which is
  // where a text that SQLite would not load fails; running it would parse
  // the text a second time and change the scratch schema twice.
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(scratch.db(), text.c_str(), static_cast<int>(text.size()), &stmt, &tail);
  const bool oneDefinition = rc == SQLITE_OK && stmt && tail == text.c_str() + text.size();
  sqlite3_finalize(stmt);
  if (auto reason = sqlite::EnvironmentReason(rc)) FailEnvironment(*reason);
  if (!oneDefinition) Fail("Changing table '" + table + "' would damage it; nothing was changed");
}

void ReindexOtherIndexes(sqlite3* db, const std::string& table) {
  std::vector<std::string> names;
  {
    Statement read(db, "SELECT name FROM pragma_index_list(?1)");
    read.Bind(1, table);
    while (read.Step()) names.push_back(read.Text(0));
  }
  const auto ours = ReadIndexes(db, table);
  for (const auto& name : names) {
    const bool own = std::any_of(ours.begin(), ours.end(), [&](const IndexInfo& index) {
      return PhysicalIndexName(table, index.name) == name;
    });
    if (!own) sqlite::Execute(db, "REINDEX " + QuoteName(name));
  }
}

void RequireColumnsAsWritten(sqlite3* db, const std::string& table,
                             const std::vector<PhysicalColumn>& columns) {
  // Compared as the text each gives: a column without a default of its own
  // reads back with the one that its text carries.
  if (CreateTableSql(table, ReadColumns(db, table)) != CreateTableSql(table, columns))
    Fail("Changing table '" + table + "' would damage it; nothing was changed");
}

}  // namespace vx
