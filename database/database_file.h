// One open database file: the engine that stands in for the Jet provider.
//
// A database is a plain SQLite 3 file (docs/file-format.md describes it).
// DatabaseFile owns one SQLite connection to it and offers the schema and row
// operations that the ADO/ADOX-like objects need. Every operation that
// changes the file runs in its own transaction, so it applies fully or not at
// all, even when the process is killed; and none leaves a statement pending
// once it returns, so two DatabaseFile objects on one file never block each
// other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;

namespace vx {

struct ColumnInfo {
  std::string name;
  int type = 0;         // a DataType code
  int definedSize = 0;  // characters; 0 for types without a size
  bool nullable = true;
  bool operator==(const ColumnInfo&) const = default;
};

struct IndexInfo {
  std::string name{};
  std::vector<std::string> keys{};
  bool primaryKey = false;
  bool unique = false;
  int nulls = 0;  // an IndexNulls value
  bool operator==(const IndexInfo&) const = default;
};

struct TableInfo {
  std::string name{};
  std::vector<ColumnInfo> columns{};
  std::vector<IndexInfo> indexes{};
};

// A field value as the layer passes it: Null, a whole number, a real number,
// a text, or bytes.
using Blob = std::vector<std::uint8_t>;
using Value = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;
using Row = std::vector<std::pair<std::string, Value>>;  // field name, value

enum class Access { ReadWrite, ReadOnly };

// What a rebuild (DatabaseFile::ReplaceTable) broke of other programs'
// objects, and, where they could not be kept in the file for a later run,
// why, in the words of the upgrade log's note.
struct ReplacedTable {
  std::vector<std::string> lost{};
  std::optional<std::string> notKept{};
};

// Whether `path` can name a database file: not empty, not SQLite's
// ":memory:", not a name that ends in a folder ("dir/", "dir/..").
bool IsDatabaseFileName(const std::string& path);

// The longest name, in bytes, that the file system of `folder` takes for
// one file; 255 where it does not say.
std::size_t LongestFileName(const std::string& folder);

class DatabaseFile {
 public:
  // Opens an existing database, for reading and writing unless asked for
  // reading only. Fails on a missing path, anything that is not one of our
  // databases, or a password that does not match the file's; for writing
  // also, as a failure of the environment, on a file that cannot be written
  // (the file, or the folder of the file that the path leads to, read-only);
  // and, as one too, on a path longer than SQLite opens, with its length. Never creates a file; changes one
  // only where SQLite rolls back a change that a killed writer left behind.
  //
  // A name too long for the files that SQLite keeps beside the file (see
  // CheckReadyForChanges) fails, as a failure of the environment with the
  // lengths, only where SQLite tries to make one: at the first change that
  // writes the file, or, in WAL journal mode, at the first reading.
  static std::shared_ptr<DatabaseFile> Open(const std::string& path, const std::string& password,
                                            Access access = Access::ReadWrite);

  // The same for the upgrade's connections: every opening of one file with
  // one password during a run shares one SQLite connection, kept open until
  // ReleaseSharedFiles(). The checks that need no reading of the file (a
  // regular file, writable, in its folder) are made at every opening; a
  // file that is no longer the one opened (replaced, renamed) is opened
  // anew. Sharing saves the opening of the file at every block, and lets
  // the changes of a block run as one group (BeginGroup).
  static std::shared_ptr<DatabaseFile> OpenShared(const std::string& path, const std::string& password);
  static void ReleaseSharedFiles();

  // Creates a new, empty database; fails where anything exists at the path,
  // and on a path that names no file (":memory:", a folder). An empty
  // password makes a file that opens with any password.
  static std::shared_ptr<DatabaseFile> Create(const std::string& path, const std::string& password);

  // Fails, as a failure of the environment, where a change could not be
  // made to the end: the file's own name (links resolved) leaves no room
  // for the names of the files that SQLite keeps beside it ("-journal"
  // added, or "-wal" and "-shm" in WAL journal mode), SQLite could make no
  // temporary file (temporary_folder.h), another program holds
  // the file for writing (after the usual wait), the file is damaged (its
  // size is not a whole number of pages, or SQLite's quick_check finds a
  // fault), or the disk could not read a page of it (never called damage).
  // Changes nothing.
  void CheckReadyForChanges() const;

  // Groups the changes that follow into one transaction until EndGroup(),
  // which commits them. Each change stays all or nothing on its own (a
  // savepoint inside the group), and what a failing change leaves out does
  // not undo the changes before it; a kill loses the whole group, which the
  // next run makes again. One commit, and one sync, for many changes.
  void BeginGroup();
  // Commits the group; where the commit fails, rolls it back and fails.
  // Where SQLite has undone the group on its own (GroupLost()), fails.
  // True where the group wrote the file: one whose changes were all
  // refused before they wrote, or changed no stored value, commits without
  // writing it.
  bool EndGroup();
  // Undoes the group.
  void AbandonGroup();
  // Whether SQLite has undone the group on its own: a failure of the disk,
  // or another program's trigger or constraint that rolls back.
  bool GroupLost() const;
  // Why a change of the group could not be undone (the disk failed while it
  // was), where one could not since the group began; asked once.
  std::optional<std::string> TakeUndoFailure() const;

  ~DatabaseFile();
  DatabaseFile(const DatabaseFile&) = delete;
  DatabaseFile& operator=(const DatabaseFile&) = delete;

  const std::string& path() const { return path_; }

  // Schema, as the catalog reports it. Names match case-insensitively; the
  // results carry the names as stored.
  std::vector<std::string> TableNames() const;
  std::optional<std::string> FindTable(const std::string& name) const;
  TableInfo Table(const std::string& name) const;  // fails on a missing table
  std::int64_t RowCount(const std::string& table) const;

  // Schema changes; each is atomic.
  void CreateTable(const TableInfo& table);
  // Creates the table, or, where a table of that name exists in another
  // layout (columns in order with their types, sizes and nullability;
  // indexes in order with their keys and flags), rebuilds it in this layout
  // and copies every row's values of the same-named columns into it, in
  // their stored order. Other programs' views, triggers, indexes and
  // foreign keys on the table go on naming it; the triggers and indexes
  // that the new layout cannot hold are returned, each with its reason.
  // Where a row does not fit (a value the new column refuses, a key the new
  // indexes refuse), the table stays exactly as it was, and the failure
  // (FailureKind::Unfinished) names the row and the column. A table in this
  // layout already is left as it is. What it returns is kept in the file
  // too, in the same transaction (OtherProgramsLostKept); where that is
  // refused, the rebuild stays all the same, and notKept says why.
  ReplacedTable ReplaceTable(const TableInfo& table);
  // What rebuilt tables broke of other programs' objects, kept in the file
  // with the rebuild until an ending has shown it: a run killed between the
  // two would lose it otherwise. In the order kept; only rows that the
  // upgrade wrote in its own form (docs/file-format.md), whatever else
  // other programs wrote beside them. The upgrade reads and forgets these
  // of the company database only, the one whose tables it rebuilds.
  std::vector<std::string> OtherProgramsLostKept() const;
  // Forgets those of `shown`, once an ending has shown them; rows of other
  // programs stay.
  void ForgetOtherProgramsLost(const std::vector<std::string>& shown);
  void DropTable(const std::string& table);
  void AddColumn(const std::string& table, const ColumnInfo& column);
  void SetColumnNullable(const std::string& table, const std::string& column);
  void AddIndex(const std::string& table, const IndexInfo& index);
  void DropIndex(const std::string& table, const std::string& index);
  // Drops `dropped` where it exists and adds `index`, in one step: when the
  // new index is refused, the old one stays.
  void ReplaceIndex(const std::string& table, const std::string& dropped, const IndexInfo& index);
  // Sets a column to text of `size` characters (the ALTER COLUMN ... Text(n)
  // of the provider's SQL).
  void AlterColumnToText(const std::string& table, const std::string& column, int size);

  // Runs one SQLite statement on its own, as one transaction.
  void Execute(const std::string& sql);
  // Runs the statements in order, as one change: all of them or none.
  void Execute(const std::vector<std::string>& statements);

  // Rows, for the recordset. Values are converted to the column's type;
  // fields left out of an insert get Null, or No in a Yes/No column. Text
  // is valid UTF-8 without NUL characters, or refused.
  //
  // With `onlyIfNewKey`, the row is added only where no stored row holds
  // the same value in that field, checked and written in one statement;
  // false where one does.
  bool InsertRow(const std::string& table, const Row& fields, const std::string& onlyIfNewKey = {});
  // Adds the rows in order, as one change: all of them, or none where one
  // is refused. The table is read and the INSERT prepared once for all.
  void InsertRows(const std::string& table, const std::vector<Row>& rows);
  // A table with a column named like SQLite's row id (rowid, oid, _rowid_)
  // has no first row to write to: the row id is hidden by the column.
  std::optional<std::int64_t> FirstRowId(const std::string& table) const;
  void UpdateRow(const std::string& table, std::int64_t rowId, const Row& fields);
  std::vector<Row> ReadRows(const std::string& table) const;  // in stored order

  // The raw connection, for tests and tools; the schema SQLite holds is
  // current (see Db()).
  sqlite3* handle() const { return Db(); }

 private:
  DatabaseFile(sqlite3* db, std::string path);
  // The table's name as stored; fails on a missing table.
  std::string RequireTable(const std::string& name) const;

  // Inside a group, the edits of a table's text that touch no stored row
  // (a new text or Yes/No column, a wider size, a dropped NOT NULL) are
  // written without making SQLite read the schema again after each: that
  // is done once, by FlushSchema(), before anything else reads or changes
  // the file, and before the group commits.
  //
  // So every statement reaches the connection through Db(), which does it
  // first. Only those edits themselves, and what reads no table text that
  // may wait (the rows of sqlite_schema, the columns as written, the text
  // of a table that has none waiting), go around it, through
  // DbWithTextsWaiting().
  sqlite3* Db() const;
  sqlite3* DbWithTextsWaiting() const;
  void FlushSchema() const;

  std::vector<struct PhysicalColumn> ColumnsOf(const std::string& table) const;
  // True where the table has the column, found cheaply; false where it has
  // not, or where that would take reading all its columns.
  bool SurelyHasColumn(const std::string& table, const std::string& column) const;
  void WriteTableEdit(const std::string& table, std::vector<struct PhysicalColumn> columns, bool grouped);

  struct Connection;
  std::unique_ptr<Connection> connection_;
  std::string path_;
};

}  // namespace vx
