// Replacing a table by a new layout without losing its rows (see
// DatabaseFile::ReplaceTable in database_file.h).
//
// The order is the one that SQLite's documentation gives for changing a
// table's layout (lang_altertable.html, section 7): the new table is
// created under a reserved name, every row is copied into it, the old
// table is dropped and the new one renamed to the real name. Moving the old
// table aside instead would make SQLite rewrite every view, trigger and
// foreign key of other programs that names it to name the aside table, which
// is then dropped. The rename runs with legacy_alter_table on: it then
// changes the table's own text only, and does not check every view and
// trigger of the file, so another program's view that is broken already
// cannot stop it. Views and foreign keys name the table, and find the new one
// under its name. The indexes and triggers that other programs made on the
// table go with the old table; they are made again on the new one where it
// has their columns, and the others are reported, as are views and triggers
// elsewhere that stop working (other_objects.h).
//
// Rows keep their row ids, and so their stored order, and each value is
// converted as an assignment converts it. All of it is one transaction: a
// row that does not fit the new layout, or a kill part-way, leaves the old
// table, its rows, indexes and triggers exactly as they were. A refusal
// names the row and the column, so that the operator can mend it.
#include <sqlite3.h>

#include <algorithm>
#include <optional>

#include "database_file.h"
#include "error.h"
#include "names.h"
#include "other_objects.h"
#include "sqlite_util.h"
#include "stored_values.h"
#include "table_text.h"

namespace vx {

using sqlite::QuoteName;
using sqlite::Statement;
using sqlite::Transaction;

namespace {

// Where the new table is built before it takes the real name; reserved,
// so no table of the catalog can have it.
constexpr std::string_view kNewTable = "vx_rebuilt_table";

// A column as it shapes the layout: Yes/No columns are never Null, whatever
// attribute they were given.
bool SameColumn(const ColumnInfo& a, const ColumnInfo& b) {
  return a.name == b.name && a.type == b.type && a.definedSize == b.definedSize &&
         StoresNotNull(a) == StoresNotNull(b);
}

bool SameLayout(const NewTable& wanted, const std::vector<PhysicalColumn>& columns,
                const std::vector<IndexInfo>& indexes) {
  return std::equal(
             wanted.columns.begin(), wanted.columns.end(), columns.begin(), columns.end(),
             [](const PhysicalColumn& a, const PhysicalColumn& b) { return SameColumn(a.info, b.info); }) &&
         wanted.indexes == indexes;
}

std::string ColumnName(const PhysicalColumn& column) { return column.info.name; }

// A column of the new table and the old column of the same name whose
// values it takes.
struct CopiedColumn {
  const ColumnInfo* to;
  const ColumnInfo* from;
};

// The rows of the old table as the copy reads them, and how a refusal
// names one: its place in stored order and its values of the new primary
// key's columns.
class OldRows {
 public:
  OldRows(const std::string& table, const std::vector<PhysicalColumn>& oldColumns, const NewTable& wanted) {
    const auto rowId = FreeRowIdName(oldColumns, ColumnName);
    if (!rowId)
      Fail(
          "its columns hide all three names of SQLite's row id (rowid, _rowid_, oid), so its rows cannot be "
          "copied in their order");
    for (const PhysicalColumn& column : wanted.columns)
      if (const PhysicalColumn* old = FindColumn(oldColumns, column.info.name))
        copied_.push_back({&column.info, &old->info});
    for (const IndexInfo& index : wanted.indexes) {
      if (!index.primaryKey) continue;
      for (const std::string& key : index.keys)
        for (std::size_t i = 0; i < copied_.size(); ++i)
          if (EqualsNoCase(copied_[i].to->name, key)) keyPlaces_.push_back(i);
    }
    select_ = "SELECT " + std::string(*rowId);
    for (const CopiedColumn& c : copied_) select_ += ", " + QuoteName(c.from->name);
    select_ += " FROM " + QuoteName(table) + " ORDER BY " + std::string(*rowId);
  }

  const std::vector<CopiedColumn>& copied() const { return copied_; }
  const std::string& select() const { return select_; }

  // "in row 2 (EmployeeNo 'E01', ...)": the row that `read` is on, the
  // `position`th in stored order.
  std::string Describe(const Statement& read, std::int64_t position) const {
    std::string text = "in row " + std::to_string(position);
    for (std::size_t i = 0; i < keyPlaces_.size(); ++i) {
      const std::size_t place = keyPlaces_[i];
      text += (i ? ", " : " (") + copied_[place].to->name + " " +
              ValueForMessage(read.ValueAt(static_cast<int>(place) + 1));
    }
    return keyPlaces_.empty() ? text : text + ")";
  }

 private:
  std::vector<CopiedColumn> copied_;
  std::vector<std::size_t> keyPlaces_;  // of the new primary key's columns, in copied_
  std::string select_;                  // the row id, then the copied columns
};

// Copies the old rows into the new table one by one, each value converted
// and checked on its way; a refusal names the row and the column.
void CopyRowByRow(sqlite3* db, const OldRows& rows, const std::string& insertInto) {
  const auto& copied = rows.copied();
  std::string values = "?1";
  for (std::size_t i = 0; i < copied.size(); ++i) values += ", ?" + std::to_string(i + 2);
  Statement read(db, rows.select());
  Statement write(db, insertInto + "VALUES (" + values + ")");
  std::vector<Value> stored(copied.size());
  for (std::int64_t position = 1; read.Step(); ++position) {
    for (std::size_t i = 0; i < copied.size(); ++i) {
      try {
        stored[i] = StoredValue(*copied[i].to, read.ValueAt(static_cast<int>(i) + 1));
        RequireFits(*copied[i].to, stored[i]);
      } catch (const DbError& error) {
        if (error.IsEnvironmentFailure()) throw;
        Fail(rows.Describe(read, position) + ": " + error.what());
      }
    }
    write.Reset();
    write.Bind(1, read.Int(0));
    for (std::size_t i = 0; i < copied.size(); ++i) write.BindValue(static_cast<int>(i) + 2, stored[i]);
    try {
      write.Run();
    } catch (const DbError& error) {
      if (error.IsEnvironmentFailure()) throw;
      Fail(rows.Describe(read, position) + ": " + DescribeRefusal(db, std::string(kNewTable)));
    }
  }
}

// Copies every row of the old table into the new one under its row id.
// Where every column keeps its type, the stored values are what the new
// columns store, and SQLite copies them in one statement; where that is
// refused, or a type changes, the rows go one by one.
void CopyRows(sqlite3* db, const OldRows& rows) {
  std::string to = "rowid";
  for (const CopiedColumn& c : rows.copied()) to += ", " + QuoteName(c.to->name);
  const std::string insertInto = "INSERT INTO " + QuoteName(kNewTable) + " (" + to + ") ";
  const bool sameTypes = std::all_of(rows.copied().begin(), rows.copied().end(),
                                     [](const CopiedColumn& c) { return c.to->type == c.from->type; });
  if (sameTypes) {
    try {
      Statement(db, insertInto + rows.select()).Run();
      return;
    } catch (const DbError& error) {
      // A refused statement is undone whole; the copy row by row finds
      // the row.
      if (error.IsEnvironmentFailure()) throw;
    }
  }
  CopyRowByRow(db, rows, insertInto);
}

// The position in stored order of the row with that row id.
std::int64_t PositionOf(sqlite3* db, const std::string& table, std::int64_t rowId) {
  Statement count(db, "SELECT count(*) FROM " + QuoteName(table) + " WHERE rowid <= ?1");
  count.Bind(1, rowId);
  count.Step();
  return count.Int(0);
}

// Why a unique index or primary key of the new layout is refused: two rows
// that hold the same key, found as the index compares keys.
std::string DescribeDuplicateKey(sqlite3* db, const std::string& table, const IndexInfo& index) {
  std::string keys;
  std::string present;
  for (const std::string& key : index.keys) {
    keys += (keys.empty() ? "" : ", ") + QuoteName(key);
    present += (present.empty() ? " WHERE " : " AND ") + QuoteName(key) + " IS NOT NULL";
  }
  const bool nullsIgnored = index.nulls == adIndexNullsIgnore || index.nulls == adIndexNullsIgnoreAny;
  Statement find(db, "SELECT min(rowid), max(rowid) FROM " + QuoteName(table) +
                         (nullsIgnored ? present : "") + " GROUP BY " + keys +
                         " HAVING count(*) > 1 LIMIT 1");
  if (!find.Step()) return "its key " + index.name + " is refused: " + std::string(sqlite3_errmsg(db));
  const std::int64_t first = find.Int(0);
  const std::int64_t second = find.Int(1);
  find.Reset();
  Statement read(db, "SELECT " + keys + " FROM " + QuoteName(table) + " WHERE rowid = ?1");
  read.Bind(1, first);
  read.Step();
  std::string values;
  for (std::size_t i = 0; i < index.keys.size(); ++i)
    values += (i ? " and " : "") + index.keys[i] + " " + ValueForMessage(read.ValueAt(static_cast<int>(i)));
  read.Reset();
  return "rows " + std::to_string(PositionOf(db, table, first)) + " and " +
         std::to_string(PositionOf(db, table, second)) + " hold the same " + values + ", which its key " +
         index.name + " takes once";
}

// legacy_alter_table on while it lives: see the top of this file.
class LegacyRename {
 public:
  explicit LegacyRename(sqlite3* db) : db_(db) {
    sqlite3_db_config(db_, SQLITE_DBCONFIG_LEGACY_ALTER_TABLE, -1, &was_);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_LEGACY_ALTER_TABLE, 1, nullptr);
  }
  ~LegacyRename() { sqlite3_db_config(db_, SQLITE_DBCONFIG_LEGACY_ALTER_TABLE, was_, nullptr); }
  LegacyRename(const LegacyRename&) = delete;
  LegacyRename& operator=(const LegacyRename&) = delete;

 private:
  sqlite3* db_;
  int was_ = 0;
};

// Rebuilds `stored` in the layout `wanted` (see the top of this file);
// returns what of other programs was not kept or no longer works.
std::vector<std::string> Rebuild(sqlite3* db, const std::string& stored, const NewTable& wanted,
                                 const std::vector<PhysicalColumn>& oldColumns,
                                 const std::vector<IndexInfo>& oldIndexes) {
  const OldRows rows(stored, oldColumns, wanted);
  const OtherObjects others(db, stored, oldColumns, oldIndexes);
  sqlite::Execute(db, CreateTableSql(kNewTable, wanted.columns));
  CopyRows(db, rows);
  Statement(db, "DELETE FROM vx_index WHERE table_name = ?1").Bind(1, stored).Run();
  sqlite::Execute(db, "DROP TABLE " + QuoteName(stored));
  {
    const LegacyRename legacy(db);
    sqlite::Execute(db, "ALTER TABLE " + QuoteName(kNewTable) + " RENAME TO " + QuoteName(wanted.name));
  }
  for (const IndexInfo& index : wanted.indexes) {
    try {
      WriteIndex(db, wanted.name, index);
    } catch (const DbError& error) {
      if (error.IsEnvironmentFailure() || !(index.primaryKey || index.unique)) throw;
      Fail(DescribeDuplicateKey(db, wanted.name, index));
    }
  }
  return others.KeepOn(db, wanted);
}

}  // namespace

std::vector<std::string> DatabaseFile::ReplaceTable(const TableInfo& table) {
  const std::optional<std::string> stored = FindTable(table.name);
  if (!stored) {
    CreateTable(table);
    return {};
  }
  const NewTable wanted = CheckNewTable(table);
  sqlite3* db = Db();
  Transaction transaction(db);
  std::vector<std::string> left;
  try {
    const std::vector<PhysicalColumn> oldColumns = ReadColumns(db, *stored);
    const std::vector<IndexInfo> oldIndexes = ReadIndexes(db, *stored);
    if (SameLayout(wanted, oldColumns, oldIndexes)) return {};
    left = Rebuild(db, *stored, wanted, oldColumns, oldIndexes);
  } catch (const DbError& error) {
    if (error.IsEnvironmentFailure()) throw;
    FailUnfinished(*stored + " keeps its old layout: " + error.what());
  }
  transaction.Commit();
  return left;
}

}  // namespace vx
