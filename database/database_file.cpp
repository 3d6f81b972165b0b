// The engine under the ADO/ADOX-like objects: one SQLite connection to one
// database file, and every schema and row operation the upgrade needs.
//
// Layout of a file (docs/file-format.md has the full account):
//   - each table of the catalog is an SQLite table of the same name; each
//     column's declared type carries its type code and size, NOT NULL its
//     nullability, and a CHECK makes the file itself refuse text longer than
//     the defined size;
//   - each index is an SQLite index named "<table>.<index>" (index names are
//     unique per table only, SQLite's per file), partial on "key IS NOT NULL"
//     where nulls are ignored; vx_index records its flags as appended;
//   - vx_database holds the format mark and the password hash.
//
// Two engine tricks keep schema changes cheap on large tables; both are done
// in RewriteTableSql() below. SQLite's ADD COLUMN tests a CHECK constraint
// against every stored row, so columns are added without their CHECK, which
// is then written into the table's text; and SQLite has no ALTER COLUMN, so
// a text column's size is changed by editing that text too. Both edits touch
// no stored row: every stored value already satisfies the new text.
#include "database_file.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <utility>

#include "column_types.h"
#include "error.h"
#include "names.h"
#include "password.h"
#include "sql_dialect.h"
#include "sqlite_util.h"
#include "types.h"

namespace vx {

using sqlite::QuoteName;
using sqlite::QuoteText;
using sqlite::Statement;
using sqlite::Transaction;

namespace {

constexpr std::string_view kFormatMark = "vx-company-database-1";
constexpr int kApplicationId = 0x56583731;  // "VX71"
constexpr int kBusyTimeoutMs = 5000;        // how long a file locked by another program is waited for

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Names follow the original engine's rules: 1 to 64 characters, no leading
// blank, none of . ! ` [ ] and no control characters. The dot matters here:
// it separates table and index in the names of SQLite's indexes.
bool IsValidName(std::string_view name) {
  if (name.empty() || name.size() > 64 || name.front() == ' ') return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    return c == '.' || c == '!' || c == '`' || c == '[' || c == ']' ||
           static_cast<unsigned char>(c) < 0x20;
  });
}

bool IsReservedTableName(std::string_view name) {
  return StartsWithNoCase(name, "vx_") || StartsWithNoCase(name, "sqlite_");
}

void RequireValidName(std::string_view name, std::string_view what) {
  if (!IsValidName(name)) Fail("'" + std::string(name) + "' is not a valid " + std::string(what) + " name");
}

std::string PhysicalIndexName(std::string_view table, std::string_view index) {
  return std::string(table) + "." + std::string(index);
}

// A column as the file declares it, with the default that rows stored before
// the column was added read for it.
struct PhysicalColumn {
  ColumnInfo info;
  std::optional<std::string> defaultSql;
};

bool IsYesNo(const ColumnInfo& c) { return c.type == adBoolean; }

// Yes/No columns are never Null, as in the original engine.
bool StoresNotNull(const ColumnInfo& c) { return !c.nullable || IsYesNo(c); }

std::string ColumnSql(const PhysicalColumn& column, bool withCheck) {
  const ColumnInfo& c = column.info;
  const std::string name = QuoteName(c.name);
  std::string sql = name + " " + DeclaredType(c.type, c.definedSize);
  if (IsTextType(c.type)) sql += " COLLATE NOCASE";
  if (StoresNotNull(c)) sql += " NOT NULL";
  if (column.defaultSql)
    sql += " DEFAULT " + *column.defaultSql;
  else if (StoresNotNull(c))
    sql += " DEFAULT " + ZeroValueSql(c.type);
  if (!withCheck) return sql;
  if (int limit = TextLimit(c.type, c.definedSize))
    sql += " CHECK(length(" + name + ") <= " + std::to_string(limit) + ")";
  if (IsYesNo(c)) sql += " CHECK(" + name + " IN (0, -1))";
  return sql;
}

std::string CreateTableSql(std::string_view table, const std::vector<PhysicalColumn>& columns) {
  std::string sql = "CREATE TABLE " + QuoteName(table) + " (";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i) sql += ", ";
    sql += ColumnSql(columns[i], true);
  }
  return sql + ")";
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

void Configure(sqlite3* db) {
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // Without this, a misspelt column in double quotes silently becomes a
  // string constant: CREATE INDEX i ON t("nope") would succeed.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
}

// SQLite reads "file:..." names as URIs when URI handling is on; a leading
// "./" keeps such a relative name an ordinary file name.
std::string SqliteFileName(const std::string& path) {
  if (path.rfind("file:", 0) == 0) return "./" + path;
  return path;
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

void RequireRegularFile(const std::string& path) {
  if (path.empty()) Fail("No database file was given");
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) Fail("Could not find file '" + path + "'");
  if (S_ISDIR(st.st_mode)) Fail("'" + path + "' is a folder, not a database file");
  if (!S_ISREG(st.st_mode)) Fail("'" + path + "' is not a database file");
}

struct Connection {
  sqlite3* db = nullptr;
  ~Connection() {
    if (db) sqlite3_close_v2(db);
  }
  sqlite3* release() { return std::exchange(db, nullptr); }
};

}  // namespace

// --- Opening and creating ---------------------------------------------------

DatabaseFile::DatabaseFile(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

DatabaseFile::~DatabaseFile() { sqlite3_close_v2(db_); }

std::shared_ptr<DatabaseFile> DatabaseFile::Open(const std::string& path, const std::string& password) {
  RequireRegularFile(path);
  Connection connection;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(SqliteFileName(path).c_str(), &connection.db, flags, nullptr) != SQLITE_OK)
    Fail("'" + path + "' could not be opened: " +
         (connection.db ? sqlite3_errmsg(connection.db) : "out of memory"));
  Configure(connection.db);

  std::optional<std::string> storedHash;
  try {
    if (sqlite::QueryInt(connection.db, "PRAGMA application_id") != kApplicationId) throw DbError("");
    Statement read(connection.db, "SELECT key, value FROM vx_database");
    bool marked = false;
    while (read.Step()) {
      if (read.Text(0) == "format") marked = read.Text(1) == kFormatMark;
      if (read.Text(0) == "password") storedHash = read.Text(1);
    }
    if (!marked) throw DbError("");
  } catch (const DbError&) {
    Fail("'" + path + "' is not a database of this program");
  }
  if (storedHash && !PasswordMatches(*storedHash, password)) Fail("Not a valid password");
  return std::shared_ptr<DatabaseFile>(new DatabaseFile(connection.release(), path));
}

std::shared_ptr<DatabaseFile> DatabaseFile::Create(const std::string& path, const std::string& password) {
  if (path.empty()) Fail("No database file was given");
  if (PathExists(path)) Fail("'" + path + "' exists already");
  Connection connection;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(SqliteFileName(path).c_str(), &connection.db, flags, nullptr) != SQLITE_OK)
    Fail("'" + path + "' could not be created");
  Configure(connection.db);
  sqlite::Execute(connection.db, "PRAGMA application_id = " + std::to_string(kApplicationId));
  Transaction transaction(connection.db);
  sqlite::Execute(connection.db,
                  "CREATE TABLE vx_database (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
  sqlite::Execute(connection.db,
                  "CREATE TABLE vx_index (table_name TEXT NOT NULL COLLATE NOCASE, "
                  "index_name TEXT NOT NULL COLLATE NOCASE, primary_key INTEGER NOT NULL, "
                  "is_unique INTEGER NOT NULL, index_nulls INTEGER NOT NULL, "
                  "PRIMARY KEY (table_name, index_name))");
  // At most one primary key per table, kept by the file itself.
  sqlite::Execute(connection.db,
                  "CREATE UNIQUE INDEX vx_index_primary_key ON vx_index (table_name) "
                  "WHERE primary_key <> 0");
  Statement(connection.db, "INSERT INTO vx_database VALUES ('format', ?1)").Bind(1, kFormatMark).Run();
  if (!password.empty())
    Statement(connection.db, "INSERT INTO vx_database VALUES ('password', ?1)")
        .Bind(1, HashPassword(password))
        .Run();
  transaction.Commit();
  return std::shared_ptr<DatabaseFile>(new DatabaseFile(connection.release(), path));
}

// --- Reading the schema -----------------------------------------------------

namespace {

constexpr std::string_view kUserTables =
    "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
    "AND name NOT LIKE 'vx\\_%' ESCAPE '\\'";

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
  for (const auto& c : columns)
    if (EqualsNoCase(c.info.name, name)) return &c;
  return nullptr;
}

const IndexInfo* FindIndex(const std::vector<IndexInfo>& indexes, std::string_view name) {
  for (const auto& i : indexes)
    if (EqualsNoCase(i.name, name)) return &i;
  return nullptr;
}

bool HasPrimaryKey(const std::vector<IndexInfo>& indexes) {
  return std::any_of(indexes.begin(), indexes.end(), [](const IndexInfo& i) { return i.primaryKey; });
}

void RequireValidColumn(const ColumnInfo& column) {
  RequireValidName(column.name, "column");
  if (!IsKnownType(column.type)) Fail("Column '" + column.name + "' has an unknown type");
  if (column.definedSize < 0) Fail("Column '" + column.name + "' has a negative size");
  if (TextLimit(column.type, column.definedSize) > 255)
    Fail("Column '" + column.name + "' is wider than 255 characters");
}

// Checks an index against the table's columns and indexes and returns it
// with its keys spelt as the columns are stored.
IndexInfo CheckedIndex(const std::string& table, const IndexInfo& index,
                       const std::vector<PhysicalColumn>& columns,
                       const std::vector<IndexInfo>& indexes) {
  RequireValidName(index.name, "index");
  if (FindIndex(indexes, index.name))
    Fail("Table '" + table + "' has an index '" + index.name + "' already");
  if (index.primaryKey && HasPrimaryKey(indexes))
    Fail("Table '" + table + "' has a primary key already");
  if (index.keys.empty()) Fail("Index '" + index.name + "' has no key column");
  IndexInfo checked = index;
  for (auto& key : checked.keys) {
    const PhysicalColumn* column = FindColumn(columns, key);
    if (!column) Fail("Index '" + index.name + "' names a missing column '" + key + "'");
    key = column->info.name;  // keys are compared below as stored, spelt alike
  }
  for (std::size_t i = 0; i < checked.keys.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (checked.keys[i] == checked.keys[j])
        Fail("Index '" + index.name + "' names '" + checked.keys[i] + "' twice");
  return checked;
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

// Replaces the text of a table's CREATE statement in sqlite_schema. Allowed
// only where every stored row already satisfies the new text: a wider text
// limit, a CHECK that the rows' values or defaults meet, a dropped NOT NULL.
// The schema_version bump makes every connection reload the schema; the
// test read afterwards makes a bad text fail here, inside the transaction,
// rather than leave a file that no longer opens.
void RewriteTableSql(sqlite3* db, const std::string& table, const std::vector<PhysicalColumn>& columns) {
  const std::int64_t version = sqlite::QueryInt(db, "PRAGMA schema_version");
  sqlite::Execute(db, "PRAGMA writable_schema = ON");
  try {
    Statement(db, "UPDATE sqlite_schema SET sql = ?1 WHERE type = 'table' AND name = ?2")
        .Bind(1, CreateTableSql(table, columns))
        .Bind(2, table)
        .Run();
    sqlite::Execute(db, "PRAGMA schema_version = " + std::to_string(version + 1));
  } catch (...) {
    sqlite::Execute(db, "PRAGMA writable_schema = OFF");
    throw;
  }
  sqlite::Execute(db, "PRAGMA writable_schema = OFF");
  sqlite::Execute(db, "SELECT * FROM " + QuoteName(table) + " LIMIT 0");
}

}  // namespace

std::vector<std::string> DatabaseFile::TableNames() const {
  std::vector<std::string> names;
  Statement read(db_, std::string(kUserTables) + " ORDER BY name COLLATE NOCASE");
  while (read.Step()) names.push_back(read.Text(0));
  return names;
}

std::optional<std::string> DatabaseFile::FindTable(const std::string& name) const {
  if (IsReservedTableName(name)) return std::nullopt;
  Statement read(db_, std::string(kUserTables) + " AND name = ?1 COLLATE NOCASE");
  read.Bind(1, name);
  if (!read.Step()) return std::nullopt;
  return read.Text(0);
}

namespace {
std::string RequireTable(const DatabaseFile& file, const std::string& name) {
  auto stored = file.FindTable(name);
  if (!stored) Fail("Table '" + name + "' does not exist");
  return *stored;
}
}  // namespace

TableInfo DatabaseFile::Table(const std::string& name) const {
  TableInfo info;
  info.name = RequireTable(*this, name);
  for (auto& column : ReadColumns(db_, info.name)) info.columns.push_back(column.info);
  for (auto& column : info.columns)
    if (IsYesNo(column)) column.nullable = false;
  info.indexes = ReadIndexes(db_, info.name);
  return info;
}

std::int64_t DatabaseFile::RowCount(const std::string& table) const {
  return sqlite::QueryInt(db_, "SELECT count(*) FROM " + QuoteName(RequireTable(*this, table)));
}

// --- Changing the schema ----------------------------------------------------

void DatabaseFile::CreateTable(const TableInfo& table) {
  RequireValidName(table.name, "table");
  if (IsReservedTableName(table.name)) Fail("'" + table.name + "' is a reserved name");
  if (FindTable(table.name)) Fail("Table '" + table.name + "' exists already");
  if (table.columns.empty()) Fail("Table '" + table.name + "' has no columns");
  std::vector<PhysicalColumn> columns;
  for (const auto& column : table.columns) {
    RequireValidColumn(column);
    if (FindColumn(columns, column.name))
      Fail("Table '" + table.name + "' defines '" + column.name + "' twice");
    columns.push_back(PhysicalColumn{column, std::nullopt});
  }
  std::vector<IndexInfo> indexes;
  for (const auto& index : table.indexes)
    indexes.push_back(CheckedIndex(table.name, index, columns, indexes));

  Transaction transaction(db_);
  sqlite::Execute(db_, CreateTableSql(table.name, columns));
  for (const auto& index : indexes) WriteIndex(db_, table.name, index);
  transaction.Commit();
}

void DatabaseFile::DropTable(const std::string& name) {
  const std::string table = RequireTable(*this, name);
  Transaction transaction(db_);
  sqlite::Execute(db_, "DROP TABLE " + QuoteName(table));
  Statement(db_, "DELETE FROM vx_index WHERE table_name = ?1").Bind(1, table).Run();
  transaction.Commit();
}

void DatabaseFile::AddColumn(const std::string& name, const ColumnInfo& column) {
  const std::string table = RequireTable(*this, name);
  RequireValidColumn(column);
  Transaction transaction(db_);
  auto columns = ReadColumns(db_, table);
  if (FindColumn(columns, column.name))
    Fail("Table '" + table + "' has a column '" + column.name + "' already");
  PhysicalColumn added{column, std::nullopt};
  // Added without its CHECK, which SQLite would test on every stored row;
  // the rows read the column's default, which meets the CHECK.
  sqlite::Execute(db_, "ALTER TABLE " + QuoteName(table) + " ADD COLUMN " + ColumnSql(added, false));
  if (TextLimit(column.type, column.definedSize) || IsYesNo(column)) {
    columns = ReadColumns(db_, table);
    RewriteTableSql(db_, table, columns);
  }
  transaction.Commit();
}

void DatabaseFile::SetColumnNullable(const std::string& name, const std::string& columnName) {
  const std::string table = RequireTable(*this, name);
  Transaction transaction(db_);
  auto columns = ReadColumns(db_, table);
  auto it = std::find_if(columns.begin(), columns.end(),
                         [&](const PhysicalColumn& c) { return EqualsNoCase(c.info.name, columnName); });
  if (it == columns.end()) Fail("Table '" + table + "' has no column '" + columnName + "'");
  if (it->info.nullable || IsYesNo(it->info)) return;  // nothing to change
  // The default stays: rows stored before the column was added read it.
  if (!it->defaultSql) it->defaultSql = ZeroValueSql(it->info.type);
  it->info.nullable = true;
  RewriteTableSql(db_, table, columns);
  transaction.Commit();
}

void DatabaseFile::AddIndex(const std::string& name, const IndexInfo& index) {
  const std::string table = RequireTable(*this, name);
  Transaction transaction(db_);
  IndexInfo checked = CheckedIndex(table, index, ReadColumns(db_, table), ReadIndexes(db_, table));
  WriteIndex(db_, table, checked);
  transaction.Commit();
}

void DatabaseFile::DropIndex(const std::string& name, const std::string& indexName) {
  const std::string table = RequireTable(*this, name);
  Transaction transaction(db_);
  auto indexes = ReadIndexes(db_, table);
  const IndexInfo* index = FindIndex(indexes, indexName);
  if (!index) Fail("Table '" + table + "' has no index '" + indexName + "'");
  RemoveIndex(db_, table, *index);
  transaction.Commit();
}

void DatabaseFile::ReplaceIndex(const std::string& name, const std::string& dropped,
                                const IndexInfo& index) {
  const std::string table = RequireTable(*this, name);
  Transaction transaction(db_);
  auto indexes = ReadIndexes(db_, table);
  if (const IndexInfo* old = FindIndex(indexes, dropped)) {
    RemoveIndex(db_, table, *old);
    indexes = ReadIndexes(db_, table);
  }
  WriteIndex(db_, table, CheckedIndex(table, index, ReadColumns(db_, table), indexes));
  transaction.Commit();
}

void DatabaseFile::AlterColumnToText(const std::string& name, const std::string& columnName, int size) {
  const std::string table = RequireTable(*this, name);
  if (size < 1 || size > 255) Fail("A text column holds 1 to 255 characters");
  Transaction transaction(db_);
  auto columns = ReadColumns(db_, table);
  auto it = std::find_if(columns.begin(), columns.end(),
                         [&](const PhysicalColumn& c) { return EqualsNoCase(c.info.name, columnName); });
  if (it == columns.end()) Fail("Table '" + table + "' has no column '" + columnName + "'");
  ColumnInfo& column = it->info;
  // Setting a text column to the size it has changes nothing; a second run
  // of the upgrade meets this for every width it set before.
  if (column.type == adWChar && column.definedSize == size) return;
  const std::string quoted = QuoteName(column.name);
  const bool wasText = column.type == adWChar || column.type == adVarWChar;
  const bool widening = wasText && size >= TextLimit(column.type, column.definedSize);

  // Narrowing and converting look at the stored values first; widening a
  // text column never needs to, so its cost does not grow with the table.
  if (!widening) {
    if (column.type == adLongVarBinary) Fail("A binary column cannot become text");
    Statement tooLong(db_, "SELECT 1 FROM " + QuoteName(table) + " WHERE length(CAST(" + quoted +
                               " AS TEXT)) > ?1 LIMIT 1");
    tooLong.Bind(1, std::int64_t{size});
    if (tooLong.Step())
      Fail("Column '" + column.name + "' holds values longer than " + std::to_string(size) +
           " characters");
  }
  const bool converting = !wasText && column.type != adLongVarWChar;
  const bool collationChanges = !IsTextType(column.type);
  if (converting && it->defaultSql) it->defaultSql = ZeroValueSql(adWChar);
  if (IsYesNo(column)) column.nullable = false;
  column.type = wasText ? column.type : adWChar;
  column.definedSize = size;

  // Indexes over a column that turns into text change their collation, so
  // they are built again after the change.
  std::vector<IndexInfo> rebuilt;
  if (collationChanges) {
    for (const auto& index : ReadIndexes(db_, table)) {
      bool covers = std::any_of(index.keys.begin(), index.keys.end(),
                                [&](const std::string& k) { return EqualsNoCase(k, column.name); });
      if (!covers) continue;
      RemoveIndex(db_, table, index);
      rebuilt.push_back(index);
    }
  }
  RewriteTableSql(db_, table, columns);
  if (converting)
    sqlite::Execute(db_, "UPDATE " + QuoteName(table) + " SET " + quoted + " = CAST(" + quoted +
                             " AS TEXT) WHERE " + quoted + " IS NOT NULL");
  for (const auto& index : rebuilt) WriteIndex(db_, table, index);
  transaction.Commit();
}

void DatabaseFile::ExecuteDialect(const std::string& sql) {
  auto statement = TranslateDialect(sql, [this](const std::string& name) -> std::optional<TableInfo> {
    if (!FindTable(name)) return std::nullopt;
    return Table(name);
  });
  if (auto* alter = std::get_if<AlterTextStatement>(&statement)) {
    AlterColumnToText(alter->table, alter->column, alter->size);
    return;
  }
  // One statement: SQLite applies it fully or not at all.
  sqlite::Execute(db_, std::get<std::string>(statement));
}

// --- Rows -------------------------------------------------------------------

namespace {

std::optional<double> ParseNumber(const std::string& text) {
  double value = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  while (begin < end && *begin == ' ') ++begin;
  while (end > begin && end[-1] == ' ') --end;
  if (begin == end) return std::nullopt;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::optional<double> AsNumber(const Value& value) {
  if (auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
  if (auto* d = std::get_if<double>(&value)) return *d;
  if (auto* s = std::get_if<std::string>(&value)) return ParseNumber(*s);
  return std::nullopt;
}

std::string AsText(const Value& value) {
  if (auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(&value)) {
    char buffer[32];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, *d);
    return std::string(buffer, ptr);
  }
  if (auto* s = std::get_if<std::string>(&value)) return *s;
  const auto& b = std::get<Blob>(value);
  return std::string(b.begin(), b.end());
}

// Converts a value to what the column stores, as the original engine would
// on assignment; a value that does not convert is refused.
Value StoredValue(const ColumnInfo& column, const Value& value) {
  if (std::holds_alternative<std::monostate>(value)) return value;
  const auto mismatch = [&] { return DbError("Type mismatch in field '" + column.name + "'"); };
  switch (column.type) {
    case adBoolean: {
      auto number = AsNumber(value);
      if (!number) throw mismatch();
      return std::int64_t{*number != 0 ? -1 : 0};  // any non-zero value means Yes
    }
    case adSmallInt:
    case adInteger: {
      auto number = AsNumber(value);
      if (!number) throw mismatch();
      const double rounded = std::nearbyint(*number);
      const double limit = column.type == adSmallInt ? 32768.0 : 2147483648.0;
      if (rounded < -limit || rounded >= limit)
        throw DbError("Value out of range for field '" + column.name + "'");
      return static_cast<std::int64_t>(rounded);
    }
    case adDouble:
    case adCurrency: {
      auto number = AsNumber(value);
      if (!number) throw mismatch();
      return *number;
    }
    case adLongVarBinary:
      if (auto* b = std::get_if<Blob>(&value)) return *b;
      if (auto* s = std::get_if<std::string>(&value)) return Blob(s->begin(), s->end());
      throw mismatch();
    default:  // text, memo and dates, which are stored as text
      return AsText(value);
  }
}

const ColumnInfo& RequireField(const std::vector<ColumnInfo>& columns, const std::string& table,
                               std::string_view field) {
  for (const auto& c : columns)
    if (EqualsNoCase(c.name, field)) return c;
  Fail("Table '" + table + "' has no field '" + std::string(field) + "'");
}

std::string DescribeRefusal(sqlite3* db, const std::string& table) {
  std::string reason = sqlite3_errmsg(db);
  if (reason.find("UNIQUE") != std::string::npos)
    return "The row would duplicate a key of '" + table + "'";
  if (reason.find("CHECK") != std::string::npos)
    return "A value is too long or out of range for '" + table + "'";
  if (reason.find("NOT NULL") != std::string::npos) return "A required field of '" + table + "' is empty";
  return "The row was refused: " + reason;
}

}  // namespace

void DatabaseFile::InsertRow(const std::string& name, const Row& fields) {
  const TableInfo table = Table(name);
  std::vector<Value> values;
  for (const auto& column : table.columns)
    values.push_back(IsYesNo(column) ? Value{std::int64_t{0}} : Value{});
  for (const auto& [field, value] : fields) {
    const ColumnInfo& column = RequireField(table.columns, table.name, field);
    const auto position = static_cast<std::size_t>(&column - table.columns.data());
    values[position] = StoredValue(column, value);
  }
  std::string sql = "INSERT INTO " + QuoteName(table.name) + " (";
  std::string placeholders;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    sql += (i ? ", " : "") + QuoteName(table.columns[i].name);
    placeholders += (i ? ", ?" : "?") + std::to_string(i + 1);
  }
  Statement insert(db_, sql + ") VALUES (" + placeholders + ")");
  for (std::size_t i = 0; i < values.size(); ++i) insert.BindValue(static_cast<int>(i + 1), values[i]);
  try {
    insert.Run();
  } catch (const DbError&) {
    Fail(DescribeRefusal(db_, table.name));
  }
}

std::optional<std::int64_t> DatabaseFile::FirstRowId(const std::string& name) const {
  Statement read(db_, "SELECT rowid FROM " + QuoteName(RequireTable(*this, name)) + " ORDER BY rowid LIMIT 1");
  if (!read.Step()) return std::nullopt;
  return read.Int(0);
}

bool DatabaseFile::HasRowWithValue(const std::string& name, const std::string& field,
                                   const Value& value) const {
  const TableInfo table = Table(name);
  const ColumnInfo& column = RequireField(table.columns, table.name, field);
  Statement read(db_, "SELECT 1 FROM " + QuoteName(table.name) + " WHERE " + QuoteName(column.name) +
                          " = ?1 LIMIT 1");
  read.BindValue(1, StoredValue(column, value));
  return read.Step();
}

void DatabaseFile::UpdateRow(const std::string& name, std::int64_t rowId, const Row& fields) {
  if (fields.empty()) return;
  const TableInfo table = Table(name);
  std::string sql = "UPDATE " + QuoteName(table.name) + " SET ";
  std::vector<Value> values;
  for (const auto& [field, value] : fields) {
    const ColumnInfo& column = RequireField(table.columns, table.name, field);
    sql += (values.empty() ? "" : ", ") + QuoteName(column.name) + " = ?" + std::to_string(values.size() + 1);
    values.push_back(StoredValue(column, value));
  }
  Statement update(db_, sql + " WHERE rowid = ?" + std::to_string(values.size() + 1));
  for (std::size_t i = 0; i < values.size(); ++i) update.BindValue(static_cast<int>(i + 1), values[i]);
  update.Bind(static_cast<int>(values.size() + 1), rowId);
  try {
    update.Run();
  } catch (const DbError&) {
    Fail(DescribeRefusal(db_, table.name));
  }
}

std::vector<Row> DatabaseFile::ReadRows(const std::string& name) const {
  const TableInfo table = Table(name);
  std::string sql = "SELECT ";
  for (std::size_t i = 0; i < table.columns.size(); ++i)
    sql += (i ? ", " : "") + QuoteName(table.columns[i].name);
  Statement read(db_, sql + " FROM " + QuoteName(table.name) + " ORDER BY rowid");
  std::vector<Row> rows;
  while (read.Step()) {
    Row row;
    for (std::size_t i = 0; i < table.columns.size(); ++i)
      row.emplace_back(table.columns[i].name, read.ValueAt(static_cast<int>(i)));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace vx
