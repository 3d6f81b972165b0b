// Replacing a table by a new layout without losing its rows (see
// DatabaseFile::ReplaceTable in database_file.h).
//
// The old table's indexes are dropped and the table is moved aside under a
// reserved name; the new table is created under the real name from the same
// text that creating it would write; every row is copied over, each value
// converted as an assignment converts it; the old table is dropped and the
// new indexes are built. All of it is one transaction: a value that the new
// column refuses, a key that a new index refuses, or a kill part-way leaves
// the old table, its rows and its indexes exactly as they were.
#include <sqlite3.h>

#include <algorithm>

#include "database_file.h"
#include "error.h"
#include "sqlite_util.h"
#include "stored_values.h"
#include "table_text.h"

namespace vx {

using sqlite::QuoteName;
using sqlite::Statement;
using sqlite::Transaction;

namespace {

// Where the old table waits while its rows are copied; reserved, so no
// table of the catalog can have this name.
constexpr std::string_view kAsideTable = "vx_replaced_table";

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

// A column of the new table and the old column of the same name whose
// values it takes.
struct CopiedColumn {
  const ColumnInfo* to;
  const ColumnInfo* from;
};

// Runs one statement of the copy; a row that the new table refuses is
// reported in the engine's words.
void RunCopy(sqlite3* db, Statement& statement, const std::string& table) {
  try {
    statement.Run();
  } catch (const DbError&) {
    Fail(DescribeRefusal(db, table));
  }
}

// Copies every row of the aside table into the new one under its rowid, so
// the rows keep their stored order. Where every column keeps its type, the
// stored values are what the new columns store and SQLite copies them in
// one statement; otherwise each value is converted on its way.
void CopyRows(sqlite3* db, const NewTable& table, const std::vector<PhysicalColumn>& oldColumns) {
  std::vector<CopiedColumn> copied;
  for (const PhysicalColumn& column : table.columns)
    if (const PhysicalColumn* old = FindColumn(oldColumns, column.info.name))
      copied.push_back({&column.info, &old->info});
  std::string from = "rowid";
  std::string to = "rowid";
  std::string values = "?1";
  for (std::size_t i = 0; i < copied.size(); ++i) {
    from += ", " + QuoteName(copied[i].from->name);
    to += ", " + QuoteName(copied[i].to->name);
    values += ", ?" + std::to_string(i + 2);
  }
  const std::string select = "SELECT " + from + " FROM " + QuoteName(kAsideTable) + " ORDER BY rowid";
  const std::string insert = "INSERT INTO " + QuoteName(table.name) + " (" + to + ") ";
  const bool sameTypes = std::all_of(copied.begin(), copied.end(),
                                     [](const CopiedColumn& c) { return c.to->type == c.from->type; });
  if (sameTypes) {
    Statement copy(db, insert + select);
    RunCopy(db, copy, table.name);
    return;
  }
  Statement read(db, select);
  Statement write(db, insert + "VALUES (" + values + ")");
  while (read.Step()) {
    write.Reset();
    write.Bind(1, read.Int(0));
    for (std::size_t i = 0; i < copied.size(); ++i) {
      const int position = static_cast<int>(i) + 1;
      write.BindValue(position + 1, StoredValue(*copied[i].to, read.ValueAt(position)));
    }
    RunCopy(db, write, table.name);
  }
}

}  // namespace

void DatabaseFile::ReplaceTable(const TableInfo& table) {
  FlushSchema();
  const std::optional<std::string> stored = FindTable(table.name);
  if (!stored) {
    CreateTable(table);
    return;
  }
  const NewTable wanted = CheckNewTable(table);
  Transaction transaction(db_);
  const std::vector<PhysicalColumn> oldColumns = ReadColumns(db_, *stored);
  const std::vector<IndexInfo> oldIndexes = ReadIndexes(db_, *stored);
  if (SameLayout(wanted, oldColumns, oldIndexes)) return;

  for (const IndexInfo& index : oldIndexes) RemoveIndex(db_, *stored, index);
  sqlite::Execute(db_, "ALTER TABLE " + QuoteName(*stored) + " RENAME TO " + QuoteName(kAsideTable));
  sqlite::Execute(db_, CreateTableSql(wanted.name, wanted.columns));
  CopyRows(db_, wanted, oldColumns);
  sqlite::Execute(db_, "DROP TABLE " + QuoteName(kAsideTable));
  for (const IndexInfo& index : wanted.indexes) WriteIndex(db_, wanted.name, index);
  transaction.Commit();
}

}  // namespace vx
