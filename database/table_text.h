// The text of a table: how the file declares each column and index of the
// catalog, how that text is read back, and how it is rewritten in place.
// Private to the database layer; docs/file-format.md describes the result.
#pragma once

#include <sqlite3.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database_file.h"
#include "names.h"
#include "types.h"

namespace vx {

// A column as the file declares it, with the default that rows stored before
// the column was added read for it.
struct PhysicalColumn {
  ColumnInfo info;
  std::optional<std::string> defaultSql;
};

inline bool IsYesNo(const ColumnInfo& c) { return c.type == adBoolean; }

// Yes/No columns are never Null, as in the original engine.
inline bool StoresNotNull(const ColumnInfo& c) { return !c.nullable || IsYesNo(c); }

// The SQLite name of an index of the catalog: "<table>.<index>".
std::string PhysicalIndexName(std::string_view table, std::string_view index);

// A column's definition in CREATE TABLE or ADD COLUMN, with or without its
// CHECK constraints.
std::string ColumnSql(const PhysicalColumn& column, bool withCheck);
std::string CreateTableSql(std::string_view table, const std::vector<PhysicalColumn>& columns);
std::string CreateIndexSql(std::string_view table, const IndexInfo& index);

std::vector<PhysicalColumn> ReadColumns(sqlite3* db, const std::string& table);
std::vector<IndexInfo> ReadIndexes(sqlite3* db, const std::string& table);

const PhysicalColumn* FindColumn(const std::vector<PhysicalColumn>& columns, std::string_view name);
const IndexInfo* FindIndex(const std::vector<IndexInfo>& indexes, std::string_view name);

// Creates the index and records its flags in vx_index; and the reverse.
void WriteIndex(sqlite3* db, const std::string& table, const IndexInfo& index);
void RemoveIndex(sqlite3* db, const std::string& table, const IndexInfo& index);

// A new table's definition as the file will declare it.
struct NewTable {
  std::string name;
  std::vector<PhysicalColumn> columns;
  std::vector<IndexInfo> indexes;  // keys spelt as the columns
};

// Checks a definition as creating a table does (names, types, sizes, every
// index against the columns); fails on the first fault.
NewTable CheckNewTable(const TableInfo& table);

// Fails, changing nothing, unless the table's stored CREATE text is the one
// that this layer writes for `columns` (the table's columns as read). A
// table that another program made or changed may hold what the catalog
// does not know (WITHOUT ROWID, an INTEGER PRIMARY KEY, generated or hidden
// columns, table constraints, text compared without NOCASE); a text built
// from the catalog would lose it. Called before every rewrite.
void RequireOwnTableText(sqlite3* db, const std::string& table, const std::vector<PhysicalColumn>& columns);

// Replaces the table's CREATE text in sqlite_schema by one built from
// `columns`, which differ from the stored ones in the one column changed;
// only where every stored row already satisfies the new text.
void RewriteTableSql(sqlite3* db, const std::string& table, const std::vector<PhysicalColumn>& columns);

// Builds again every index of the table that vx_index does not record.
void ReindexOtherIndexes(sqlite3* db, const std::string& table);

// The two halves of RewriteTableSql: the text written (CreateTableSql's),
// which this connection's SQLite does not know of until the bump, and the
// bump, after which every connection reads the schema again (this one at
// once, reading `table`).
void WriteTableText(sqlite3* db, const std::string& table, const std::string& text);
void BumpSchemaVersion(sqlite3* db, const std::string& table);

// Fails unless SQLite, on its own apart from the file, takes `text` (what
// CreateTableSql writes for the table) as one table definition: the check
// of a text that is written before SQLite reads it in the file.
void RequireTextParses(const std::string& table, const std::string& text);

// Tables whose text a group of changes has written and SQLite has not read
// yet, with their columns as written.
struct EditedTables {
  std::map<std::string, std::vector<PhysicalColumn>, NoCaseLess> columns;
};

// Fails where the columns that SQLite reads from the table's text are not
// `columns` (names, declared types, nullability, defaults): after an edit
// that cannot touch a stored row (a new column whose rows read its default,
// a wider text limit, a dropped NOT NULL), this is what the edit could get
// wrong, found without reading the table's rows.
void RequireColumnsAsWritten(sqlite3* db, const std::string& table,
                             const std::vector<PhysicalColumn>& columns);

}  // namespace vx
