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
// This file holds the opening and the schema operations; table_text.cpp how
// a table's text is written and edited in place (the engine tricks that keep
// schema changes cheap on large tables), stored_values.cpp the rows.
#include "database_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

#include "column_types.h"
#include "error.h"
#include "isolated_text.h"
#include "names.h"
#include "password.h"
#include "sqlite_util.h"
#include "table_text.h"
#include "temporary_folder.h"
#include "text.h"
#include "types.h"

namespace vx {

using sqlite::QuoteName;
using sqlite::Statement;
using sqlite::Transaction;

namespace {

constexpr std::string_view kFormatMark = "vx-company-database-1";
constexpr int kApplicationId = 0x56583731;  // "VX71"
constexpr int kBusyTimeoutMs = 5000;        // how long a file locked by another program is waited for

// The C0 controls, DEL and the C1 controls (U+0080 to U+009F, in valid
// UTF-8 the byte 0xC2 before 0x80 to 0x9F).
bool HoldsControlCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return true;
  }
  return false;
}

// Names follow the original engine's rules: 1 to 64 characters, no leading
// blank, none of . ! ` [ ] and no control characters. The dot matters here:
// it separates table and index in the names of SQLite's indexes.
bool IsValidName(std::string_view name) {
  const auto characters = CharacterCount(name);
  if (!characters || *characters < 1 || *characters > 64 || name.front() == ' ') return false;
  if (HoldsControlCharacter(name)) return false;
  return std::none_of(name.begin(), name.end(),
                      [](char c) { return c == '.' || c == '!' || c == '`' || c == '[' || c == ']'; });
}

bool IsReservedTableName(std::string_view name) {
  return StartsWithNoCase(name, "vx_") || StartsWithNoCase(name, "sqlite_");
}

void RequireValidName(std::string_view name, std::string_view what) {
  if (!IsValidName(name)) Fail("'" + std::string(name) + "' is not a valid " + std::string(what) + " name");
}

void Configure(sqlite3* db) {
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // Without this, a misspelt column in double quotes silently becomes a
  // string constant: CREATE INDEX i ON t("nope") would succeed.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
}

// SQLite reads "file:..." names as URIs when URI handling is on, and
// ":memory:" as a database in memory; a leading "./" keeps such a relative
// name an ordinary file name.
std::string SqliteFileName(const std::string& path) {
  if (path.rfind("file:", 0) == 0 || path == ":memory:") return "./" + path;
  return path;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether this process may write `path`. A file or folder that nobody may
// write (no write permission bit: the read-only attribute of other systems)
// counts as read-only for the administrator too, who could write it anyway.
bool MayWrite(const std::string& path, int mode) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  return access(path.c_str(), mode) == 0;
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

void RequireRegularFile(const std::string& path) {
  if (path.empty()) Fail("No database file was given");
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) Fail("Could not find file '" + path + "'");
  if (S_ISDIR(st.st_mode)) Fail("'" + path + "' is a folder, not a database file");
  if (!S_ISREG(st.st_mode)) Fail("'" + path + "' is not a database file");
}

// SQLite names the files that it keeps beside a database so: the rollback
// journal, or in WAL journal mode the log and its index ("-shm", as long).
constexpr std::string_view kJournalSuffix = "-journal";
constexpr std::string_view kWalSuffix = "-wal";

// The full path that SQLite opens for `name`, as the file system layer
// `vfs` makes it (from the working folder where relative, links resolved),
// however long; nothing where it cannot be made.
std::optional<std::string> FullPathAsSqliteMakesIt(sqlite3_vfs* vfs, const std::string& name) {
  std::string full(4 * PATH_MAX, '\0');  // room for a path far past the limit
  const int rc = vfs->xFullPathname(vfs, name.c_str(), static_cast<int>(full.size()), full.data());
  if (rc != SQLITE_OK && rc != SQLITE_OK_SYMLINK) return std::nullopt;
  full.resize(std::char_traits<char>::length(full.c_str()));
  return full;
}

// The same with the file system layer that opens the file. Finding it
// starts SQLite, which must be configured first.
std::optional<std::string> FullPathAsSqliteMakesIt(const std::string& path) {
  sqlite::ConfigureLibrary();
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  if (!vfs) return std::nullopt;
  return FullPathAsSqliteMakesIt(vfs, SqliteFileName(path));
}

// SQLite refuses a file whose full path, or its journal's, is longer than
// its file system layer takes a name (in bytes), with no reason but that it
// could not open the file. Refused here with the lengths instead.
void RequireOpenablePathLength(const std::string& path) {
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  if (!vfs) return;
  const std::optional<std::string> full = FullPathAsSqliteMakesIt(vfs, SqliteFileName(path));
  if (!full) return;  // SQLite's own opening tells why
  const std::size_t longest = static_cast<std::size_t>(vfs->mxPathname) - kJournalSuffix.size();
  if (full->size() <= longest) return;
  FailEnvironment("the file's full path is " + std::to_string(full->size()) + " bytes long, more than the " +
                  std::to_string(longest) + " that the database engine can open");
}

std::string NameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// A change writes the file and makes its journal beside it: in the folder
// of the file that the path leads to, links resolved as SQLite resolves
// them, which need not be the link's own.
void RequireWritable(const std::string& path) {
  if (!MayWrite(path, W_OK)) FailEnvironment(sqlite::kReadOnly);
  const std::optional<std::string> full = FullPathAsSqliteMakesIt(path);
  const std::string folder = FolderOf(full ? *full : path);
  if (MayWrite(folder, W_OK | X_OK)) return;
  if (!IsLink(path)) FailEnvironment("the file's folder is read-only");
  FailEnvironment("the file is a link to a file whose folder is read-only: '" + Isolated(folder) + "'");
}

// Whether SQLite keeps the file in WAL journal mode: it does wherever the
// file's header gives 2 as the version that reads it (byte 19), as another
// program's "PRAGMA journal_mode = WAL" leaves it.
bool InWalMode(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  unsigned char readVersion = 0;
  const bool read = pread(descriptor, &readVersion, 1, 19) == 1;
  close(descriptor);
  return read && readVersion == 2;
}

// Why SQLite could not make the files that it keeps beside the file at
// `path`, with the lengths; nothing where their names fit. Each is named as
// the file and a suffix, and the file system refuses a name longer than a
// name may be in the folder; SQLite then tells only that it could not open
// a file: in rollback mode at the first change, which makes the journal, in
// WAL mode at the first reading, which makes the log's index.
std::optional<std::string> NameTooLongBeside(const std::string& path) {
  const std::optional<std::string> full = FullPathAsSqliteMakesIt(path);
  if (!full) return std::nullopt;
  const bool wal = InWalMode(*full);
  const std::string name = NameOf(*full);
  const std::size_t longest = LongestFileName(FolderOf(*full)) - (wal ? kWalSuffix : kJournalSuffix).size();
  if (name.size() <= longest) return std::nullopt;
  const std::string lengths =
      std::to_string(name.size()) + " bytes long, more than the " + std::to_string(longest) +
      (wal ? " that the database engine can open in that folder (the files it keeps beside the file in its "
             "WAL journal mode add \"-wal\" and \"-shm\" to the name)"
           : " that the database engine can change in that folder (the journal it keeps beside the file adds "
             "\"-journal\" to the name)");
  // Renaming a link would change nothing: the name is its target's.
  if (!IsLink(path)) return "the file's name is " + lengths;
  return "the file is a link to a file whose name is " + lengths + ": '" + Isolated(*full) + "'";
}

// The SQLite connection while a file is being opened or created; closed
// unless handed over to the DatabaseFile.
struct OpeningHandle {
  sqlite3* db = nullptr;
  ~OpeningHandle() {
    if (!db) return;
    sqlite::ForgetStatements(db);
    sqlite3_close_v2(db);
  }
  sqlite3* release() { return std::exchange(db, nullptr); }
};

// Why quick_check could not read a page, where its fault `row` says it
// could not (the disk failed, or memory ran out); null for a fault that the
// file holds. SQLite tells a tree page that it could not get with the
// result code, a page of a list (free pages, a value's overflow pages) with
// no code: a page in the file's range that only the reading refused.
const char* UnreadablePageReason(std::string_view row) {
  constexpr std::string_view kTreePage = "unable to get the page. error code=";
  if (const std::size_t at = row.find(kTreePage); at != std::string_view::npos) {
    const int code = std::atoi(std::string(row.substr(at + kTreePage.size())).c_str());
    if ((code & 0xff) == SQLITE_CORRUPT) return nullptr;
    return sqlite::EnvironmentReasonText(code);
  }
  if (row.find("failed to get page ") != std::string_view::npos)
    return sqlite::EnvironmentReasonText(SQLITE_IOERR);
  return nullptr;
}

}  // namespace

// --- Opening and creating ---------------------------------------------------

std::size_t LongestFileName(const std::string& folder) {
  const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
  return longest > 0 ? static_cast<std::size_t>(longest) : 255;
}

bool IsDatabaseFileName(const std::string& path) {
  const std::string last = path.substr(path.find_last_of('/') + 1);
  return path != ":memory:" && !last.empty() && last != "." && last != "..";
}

// The SQLite connection, and the table texts that a group of changes has
// written and SQLite has not read yet, with their columns as written. Only
// Db(), DbWithTextsWaiting() and FlushSchema() touch it.
struct DatabaseFile::Connection {
  sqlite3* const db;
  EditedTables edited;
  int pagesWrittenBeforeGroup = 0;
};

DatabaseFile::DatabaseFile(sqlite3* db, std::string path)
    : connection_(std::make_unique<Connection>(Connection{db, {}, 0})), path_(std::move(path)) {}

DatabaseFile::~DatabaseFile() {
  sqlite::ForgetStatements(connection_->db);
  sqlite3_close_v2(connection_->db);
}

sqlite3* DatabaseFile::Db() const {
  FlushSchema();
  return connection_->db;
}

sqlite3* DatabaseFile::DbWithTextsWaiting() const { return connection_->db; }

void DatabaseFile::FlushSchema() const {
  auto& edited = connection_->edited.columns;
  if (edited.empty()) return;
  const std::string table = edited.begin()->first;
  edited.clear();
  BumpSchemaVersion(connection_->db, table);
}

std::shared_ptr<DatabaseFile> DatabaseFile::Open(const std::string& path, const std::string& password,
                                                 Access access) {
  RequireRegularFile(path);
  const bool writing = access == Access::ReadWrite;
  if (writing) RequireWritable(path);
  sqlite::ConfigureLibrary();
  RequireOpenablePathLength(path);
  OpeningHandle opening;
  const int flags = (writing ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
  if (const int rc = sqlite3_open_v2(SqliteFileName(path).c_str(), &opening.db, flags, nullptr);
      rc != SQLITE_OK) {
    if (auto reason = sqlite::EnvironmentReason(rc)) FailEnvironment(*reason);
    Fail("'" + path +
         "' could not be opened: " + (opening.db ? sqlite3_errmsg(opening.db) : "out of memory"));
  }
  // SQLite opens a file that it may not write for reading only, silently.
  if (writing && sqlite3_db_readonly(opening.db, "main") == 1) FailEnvironment(sqlite::kReadOnly);
  Configure(opening.db);
  // Refused only where SQLite fails to make a file beside it: a change that
  // the file does not need, or a reading in rollback mode, makes none.
  if (std::optional<std::string> reason = NameTooLongBeside(path))
    sqlite::NoteNameTooLong(opening.db, std::move(*reason));

  std::optional<std::string> storedHash;
  try {
    if (sqlite::QueryInt(opening.db, "PRAGMA application_id") != kApplicationId) throw DbError("");
    Statement read(opening.db, "SELECT key, value FROM vx_database");
    bool marked = false;
    while (read.Step()) {
      if (read.Text(0) == "format") marked = read.Text(1) == kFormatMark;
      if (read.Text(0) == "password") storedHash = read.Text(1);
    }
    if (!marked) throw DbError("");
  } catch (const DbError& error) {
    // A file that is locked, damaged or unreadable is not called foreign.
    if (error.IsEnvironmentFailure()) throw;
    Fail("'" + path + "' is not a database of this program");
  }
  if (storedHash && !PasswordMatches(*storedHash, password)) Fail("Not a valid password");
  return std::shared_ptr<DatabaseFile>(new DatabaseFile(opening.release(), path));
}

namespace {

struct SharedFile {
  std::string password;
  dev_t device = 0;
  ino_t inode = 0;
  std::shared_ptr<DatabaseFile> file;
};

std::map<std::string, SharedFile>& SharedFiles() {
  static std::map<std::string, SharedFile> files;
  return files;
}

}  // namespace

std::shared_ptr<DatabaseFile> DatabaseFile::OpenShared(const std::string& path, const std::string& password) {
  RequireRegularFile(path);
  RequireWritable(path);
  struct stat st {};
  stat(path.c_str(), &st);
  auto& shared = SharedFiles()[path];
  if (shared.file && shared.password == password && shared.device == st.st_dev && shared.inode == st.st_ino)
    return shared.file;
  shared = {};
  auto file = Open(path, password);
  shared = {password, st.st_dev, st.st_ino, file};
  return file;
}

void DatabaseFile::ReleaseSharedFiles() { SharedFiles().clear(); }

namespace {
// The pages that `db` has written to its files since it opened.
int PagesWritten(sqlite3* db) {
  int written = 0;
  int highest = 0;
  sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_WRITE, &written, &highest, 0);
  return written;
}
}  // namespace

void DatabaseFile::BeginGroup() {
  sqlite3* db = Db();
  sqlite::TakeUndoFailure(db);  // of an earlier group, told already
  sqlite::Execute(db, "BEGIN IMMEDIATE");
  connection_->pagesWrittenBeforeGroup = PagesWritten(db);
}

bool DatabaseFile::EndGroup() {
  if (GroupLost()) {
    AbandonGroup();
    FailEnvironment("the database undid the changes in progress");
  }
  try {
    sqlite::Execute(Db(), "COMMIT");
  } catch (...) {
    AbandonGroup();
    throw;
  }
  return PagesWritten(DbWithTextsWaiting()) != connection_->pagesWrittenBeforeGroup;
}

void DatabaseFile::AbandonGroup() {
  connection_->edited.columns.clear();
  sqlite3* db = DbWithTextsWaiting();
  // Where SQLite has rolled the group back on its own, there is nothing left.
  if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool DatabaseFile::GroupLost() const { return sqlite3_get_autocommit(DbWithTextsWaiting()) != 0; }

std::optional<std::string> DatabaseFile::TakeUndoFailure() const {
  return sqlite::TakeUndoFailure(DbWithTextsWaiting());
}

std::shared_ptr<DatabaseFile> DatabaseFile::Create(const std::string& path, const std::string& password) {
  if (path.empty()) Fail("No database file was given");
  if (!IsDatabaseFileName(path)) Fail("'" + path + "' does not name a database file");
  if (PathExists(path)) Fail("'" + path + "' exists already");
  sqlite::ConfigureLibrary();
  OpeningHandle opening;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(SqliteFileName(path).c_str(), &opening.db, flags, nullptr) != SQLITE_OK)
    Fail("'" + path + "' could not be created");
  Configure(opening.db);
  sqlite::Execute(opening.db, "PRAGMA application_id = " + std::to_string(kApplicationId));
  Transaction transaction(opening.db);
  sqlite::Execute(opening.db, "CREATE TABLE vx_database (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
  sqlite::Execute(opening.db,
                  "CREATE TABLE vx_index (table_name TEXT NOT NULL COLLATE NOCASE, "
                  "index_name TEXT NOT NULL COLLATE NOCASE, primary_key INTEGER NOT NULL, "
                  "is_unique INTEGER NOT NULL, index_nulls INTEGER NOT NULL, "
                  "PRIMARY KEY (table_name, index_name))");
  // At most one primary key per table, kept by the file itself.
  sqlite::Execute(opening.db,
                  "CREATE UNIQUE INDEX vx_index_primary_key ON vx_index (table_name) "
                  "WHERE primary_key <> 0");
  Statement(opening.db, "INSERT INTO vx_database VALUES ('format', ?1)").Bind(1, kFormatMark).Run();
  if (!password.empty())
    Statement(opening.db, "INSERT INTO vx_database VALUES ('password', ?1)")
        .Bind(1, HashPassword(password))
        .Run();
  transaction.Commit();
  return std::shared_ptr<DatabaseFile>(new DatabaseFile(opening.release(), path));
}

void DatabaseFile::CheckReadyForChanges() const {
  if (std::optional<std::string> reason = NameTooLongBeside(path_)) FailEnvironment(*reason);
  // Where SQLite could make no temporary file, a large change would fail
  // part-way, with no reason that tells it from the change's own refusal.
  if (std::optional<std::string> reason = TemporaryFolderUnusable()) FailEnvironment(*reason);
  sqlite3* db = Db();
  // Taking the write lock shows whether another program holds it; it is
  // given back unused.
  Transaction hold(db);
  const std::int64_t pageSize = sqlite::QueryInt(db, "PRAGMA page_size");
  struct stat st {};
  if (stat(path_.c_str(), &st) != 0 || pageSize <= 0 || st.st_size % pageSize != 0)
    FailEnvironment(sqlite::kDamaged);
  Statement check(db, "PRAGMA quick_check");
  if (!check.Step()) FailEnvironment(sqlite::kDamaged);
  if (check.Text(0) == "ok") return;
  // One page that cannot be read leaves the pages it leads to unchecked,
  // and may account for every other fault found: a file is called damaged
  // only where every page could be read.
  do {
    if (const char* unreadable = UnreadablePageReason(check.Text(0))) FailEnvironment(unreadable);
  } while (check.Step());
  FailEnvironment(sqlite::kDamaged);
}

// --- Reading the schema -----------------------------------------------------

namespace {

constexpr std::string_view kUserTables =
    "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
    "AND name NOT LIKE 'vx\\_%' ESCAPE '\\'";

bool HasPrimaryKey(const std::vector<IndexInfo>& indexes) {
  return std::any_of(indexes.begin(), indexes.end(), [](const IndexInfo& i) { return i.primaryKey; });
}

void RequireValidColumn(const ColumnInfo& column) {
  RequireValidName(column.name, "column");
  if (IsRowIdName(column.name)) Fail("'" + column.name + "' is a reserved column name");
  if (!IsKnownType(column.type)) Fail("Column '" + column.name + "' has an unknown type");
  if (column.definedSize < 0) Fail("Column '" + column.name + "' has a negative size");
  if (TextLimit(column.type, column.definedSize) > 255)
    Fail("Column '" + column.name + "' is wider than 255 characters");
}

// Checks an index against the table's columns and indexes and returns it
// with its keys spelt as the columns are stored.
IndexInfo CheckedIndex(const std::string& table, const IndexInfo& index,
                       const std::vector<PhysicalColumn>& columns, const std::vector<IndexInfo>& indexes) {
  RequireValidName(index.name, "index");
  if (FindIndex(indexes, index.name)) Fail("Table '" + table + "' has an index '" + index.name + "' already");
  if (index.primaryKey && HasPrimaryKey(indexes)) Fail("Table '" + table + "' has a primary key already");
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

}  // namespace

std::vector<std::string> DatabaseFile::TableNames() const {
  std::vector<std::string> names;
  Statement read(Db(), std::string(kUserTables) + " ORDER BY name COLLATE NOCASE");
  while (read.Step()) names.push_back(read.Text(0));
  return names;
}

std::optional<std::string> DatabaseFile::FindTable(const std::string& name) const {
  if (IsReservedTableName(name)) return std::nullopt;
  // A name that is not reserved matches no reserved table, so kUserTables'
  // two LIKEs would only slow the scan of the schema. The rows of
  // sqlite_schema name the tables whatever texts wait to be read.
  Statement read(DbWithTextsWaiting(),
                 "SELECT name FROM sqlite_schema WHERE name = ?1 COLLATE NOCASE AND type = 'table'");
  read.Bind(1, name);
  if (!read.Step()) return std::nullopt;
  return read.Text(0);
}

std::string DatabaseFile::RequireTable(const std::string& name) const {
  auto stored = FindTable(name);
  if (!stored) Fail("Table '" + name + "' does not exist");
  return *stored;
}

TableInfo DatabaseFile::Table(const std::string& name) const {
  sqlite3* db = Db();
  TableInfo info;
  info.name = RequireTable(name);
  for (auto& column : ReadColumns(db, info.name)) info.columns.push_back(column.info);
  for (auto& column : info.columns)
    if (IsYesNo(column)) column.nullable = false;
  info.indexes = ReadIndexes(db, info.name);
  return info;
}

std::int64_t DatabaseFile::RowCount(const std::string& table) const {
  return sqlite::QueryInt(Db(), "SELECT count(*) FROM " + QuoteName(RequireTable(table)));
}

// --- Changing the schema ----------------------------------------------------

NewTable CheckNewTable(const TableInfo& table) {
  RequireValidName(table.name, "table");
  if (IsReservedTableName(table.name)) Fail("'" + table.name + "' is a reserved name");
  if (table.columns.empty()) Fail("Table '" + table.name + "' has no columns");
  NewTable checked{.name = table.name, .columns = {}, .indexes = {}};
  for (const auto& column : table.columns) {
    RequireValidColumn(column);
    if (FindColumn(checked.columns, column.name))
      Fail("Table '" + table.name + "' defines '" + column.name + "' twice");
    checked.columns.push_back(PhysicalColumn{column, std::nullopt});
  }
  for (const auto& index : table.indexes)
    checked.indexes.push_back(CheckedIndex(table.name, index, checked.columns, checked.indexes));
  return checked;
}

void DatabaseFile::CreateTable(const TableInfo& table) {
  if (FindTable(table.name)) Fail("Table '" + table.name + "' exists already");
  const NewTable checked = CheckNewTable(table);

  sqlite3* db = Db();
  Transaction transaction(db);
  sqlite::Execute(db, CreateTableSql(checked.name, checked.columns));
  for (const auto& index : checked.indexes) WriteIndex(db, checked.name, index);
  transaction.Commit();
}

void DatabaseFile::DropTable(const std::string& name) {
  const std::string table = RequireTable(name);
  sqlite3* db = Db();
  Transaction transaction(db);
  sqlite::Execute(db, "DROP TABLE " + QuoteName(table));
  Statement(db, "DELETE FROM vx_index WHERE table_name = ?1").Bind(1, table).Run();
  transaction.Commit();
}

void DatabaseFile::AddColumn(const std::string& name, const ColumnInfo& column) {
  const std::string table = RequireTable(name);
  RequireValidColumn(column);
  const auto refuseAsThere = [&] {
    Fail("Table '" + table + "' has a column '" + column.name + "' already");
  };
  // A second run meets every column it added before: known without reading
  // the whole column list.
  if (SurelyHasColumn(table, column.name)) refuseAsThere();
  auto columns = ColumnsOf(table);
  if (FindColumn(columns, column.name)) refuseAsThere();
  PhysicalColumn added{column, std::nullopt};
  const bool withCheck = TextLimit(column.type, column.definedSize) || IsYesNo(column);
  if (!withCheck) {
    sqlite3* db = Db();  // SQLite's ADD COLUMN edits the text that SQLite has read
    Transaction transaction(db);
    sqlite::Execute(db, "ALTER TABLE " + QuoteName(table) + " ADD COLUMN " + ColumnSql(added, false));
    transaction.Commit();
    return;
  }
  // A column with a CHECK is written into the table's text directly, as
  // SQLite's ADD COLUMN itself does, but with its CHECK: ADD COLUMN would
  // test that CHECK on every stored row, which reads the column's default
  // and so meets it. One edit of the text, where ADD COLUMN and then the
  // CHECK would make two, each of which SQLite follows by reading the whole
  // schema again. Our files are in SQLite's file format 4, which reads a row
  // stored before a column was added with that column's default.
  sqlite3* db = DbWithTextsWaiting();
  Transaction transaction(db);
  RequireOwnTableText(db, table, columns);
  columns.push_back(added);
  WriteTableEdit(table, std::move(columns), transaction.nested());
  transaction.Commit();
}

void DatabaseFile::SetColumnNullable(const std::string& name, const std::string& columnName) {
  const std::string table = RequireTable(name);
  auto columns = ColumnsOf(table);
  auto it = FindByName(columns, columnName, [](const PhysicalColumn& c) { return c.info.name; });
  if (it == columns.end()) Fail("Table '" + table + "' has no column '" + columnName + "'");
  if (it->info.nullable || IsYesNo(it->info)) return;  // nothing to change
  sqlite3* db = DbWithTextsWaiting();
  Transaction transaction(db);
  RequireOwnTableText(db, table, columns);
  // The default stays: rows stored before the column was added read it.
  if (!it->defaultSql) it->defaultSql = ZeroValueSql(it->info.type);
  it->info.nullable = true;
  WriteTableEdit(table, std::move(columns), transaction.nested());
  transaction.Commit();
}

void DatabaseFile::AddIndex(const std::string& name, const IndexInfo& index) {
  const std::string table = RequireTable(name);
  sqlite3* db = Db();
  Transaction transaction(db);
  IndexInfo checked = CheckedIndex(table, index, ReadColumns(db, table), ReadIndexes(db, table));
  WriteIndex(db, table, checked);
  transaction.Commit();
}

void DatabaseFile::DropIndex(const std::string& name, const std::string& indexName) {
  const std::string table = RequireTable(name);
  sqlite3* db = Db();
  Transaction transaction(db);
  auto indexes = ReadIndexes(db, table);
  const IndexInfo* index = FindIndex(indexes, indexName);
  if (!index) Fail("Table '" + table + "' has no index '" + indexName + "'");
  RemoveIndex(db, table, *index);
  transaction.Commit();
}

void DatabaseFile::ReplaceIndex(const std::string& name, const std::string& dropped, const IndexInfo& index) {
  const std::string table = RequireTable(name);
  sqlite3* db = Db();
  Transaction transaction(db);
  auto indexes = ReadIndexes(db, table);
  std::optional<IndexInfo> old;
  if (const IndexInfo* found = FindIndex(indexes, dropped)) {
    old = *found;
    indexes.erase(indexes.begin() + (found - indexes.data()));
  }
  // Checked against the indexes that stay before anything is dropped: a
  // second run meets the new index in place, and a drop undone by the
  // savepoint would make SQLite read the whole schema again.
  const IndexInfo checked = CheckedIndex(table, index, ReadColumns(db, table), indexes);
  if (old) RemoveIndex(db, table, *old);
  WriteIndex(db, table, checked);
  transaction.Commit();
}

void DatabaseFile::AlterColumnToText(const std::string& name, const std::string& columnName, int size) {
  const std::string table = RequireTable(name);
  if (size < 1 || size > 255) Fail("A text column holds 1 to 255 characters");
  auto columns = ColumnsOf(table);
  auto it = FindByName(columns, columnName, [](const PhysicalColumn& c) { return c.info.name; });
  if (it == columns.end()) Fail("Table '" + table + "' has no column '" + columnName + "'");
  // Setting a text column to the size it has changes nothing; a second run
  // of the upgrade meets this for every width it set before.
  const bool wasText = it->info.type == adWChar || it->info.type == adVarWChar;
  if (wasText && it->info.definedSize == size) return;
  const bool widening = wasText && size >= TextLimit(it->info.type, it->info.definedSize);
  if (widening) {
    sqlite3* db = DbWithTextsWaiting();
    Transaction transaction(db);
    RequireOwnTableText(db, table, columns);
    it->info.definedSize = size;
    WriteTableEdit(table, std::move(columns), transaction.nested());
    transaction.Commit();
    return;
  }

  // Narrowing and converting read the stored values, through the text that
  // SQLite has read.
  sqlite3* db = Db();
  Transaction transaction(db);
  columns = ReadColumns(db, table);
  it = FindByName(columns, columnName, [](const PhysicalColumn& c) { return c.info.name; });
  if (it == columns.end()) Fail("Table '" + table + "' has no column '" + columnName + "'");
  ColumnInfo& column = it->info;
  RequireOwnTableText(db, table, columns);
  const std::string quoted = QuoteName(column.name);

  {
    if (column.type == adLongVarBinary) Fail("A binary column cannot become text");
    Statement tooLong(
        db, "SELECT 1 FROM " + QuoteName(table) + " WHERE length(CAST(" + quoted + " AS TEXT)) > ?1 LIMIT 1");
    tooLong.Bind(1, std::int64_t{size});
    if (tooLong.Step())
      Fail("Column '" + column.name + "' holds values longer than " + std::to_string(size) + " characters");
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
    for (const auto& index : ReadIndexes(db, table)) {
      bool covers = std::any_of(index.keys.begin(), index.keys.end(),
                                [&](const std::string& k) { return EqualsNoCase(k, column.name); });
      if (!covers) continue;
      RemoveIndex(db, table, index);
      rebuilt.push_back(index);
    }
  }
  RewriteTableSql(db, table, columns);
  // Indexes that another program made are not ours to drop: built again in
  // place, before the values change under them.
  if (collationChanges) ReindexOtherIndexes(db, table);
  if (converting)
    sqlite::Execute(db, "UPDATE " + QuoteName(table) + " SET " + quoted + " = CAST(" + quoted +
                            " AS TEXT) WHERE " + quoted + " IS NOT NULL");
  for (const auto& index : rebuilt) WriteIndex(db, table, index);
  // The stored values fit: a narrower limit was checked above, and
  // converted values were written through the new text's CHECK.
  RequireColumnsAsWritten(db, table, columns);
  transaction.Commit();
}

std::vector<PhysicalColumn> DatabaseFile::ColumnsOf(const std::string& table) const {
  const auto& waiting = connection_->edited.columns;
  if (auto edited = waiting.find(table); edited != waiting.end()) return edited->second;
  // SQLite has read this table's text: no other text of the group touches it.
  return ReadColumns(DbWithTextsWaiting(), table);
}

bool DatabaseFile::SurelyHasColumn(const std::string& table, const std::string& column) const {
  const auto& waiting = connection_->edited.columns;
  if (auto edited = waiting.find(table); edited != waiting.end())
    return FindColumn(edited->second, column) != nullptr;
  // SQLite's own lookup in the schema it holds, which compares names as
  // FindColumn does; it also answers yes for a row id name without a column
  // of that name, so those are left to the full read.
  if (IsRowIdName(column)) return false;
  return sqlite3_table_column_metadata(DbWithTextsWaiting(), "main", table.c_str(), column.c_str(), nullptr,
                                       nullptr, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void DatabaseFile::WriteTableEdit(const std::string& table, std::vector<PhysicalColumn> columns,
                                  bool grouped) {
  const std::string text = CreateTableSql(table, columns);
  RequireTextParses(table, text);
  sqlite3* db = DbWithTextsWaiting();
  WriteTableText(db, table, text);
  if (!grouped) {
    BumpSchemaVersion(db, table);
    return;
  }
  connection_->edited.columns[table] = std::move(columns);
}

void DatabaseFile::Execute(const std::string& sql) {
  // One statement: SQLite applies it fully or not at all.
  sqlite::Execute(Db(), sql);
}

void DatabaseFile::Execute(const std::vector<std::string>& statements) {
  if (statements.size() == 1) return Execute(statements.front());
  sqlite3* db = Db();
  Transaction transaction(db);
  for (const std::string& sql : statements) sqlite::Execute(db, sql);
  transaction.Commit();
}

}  // namespace vx
