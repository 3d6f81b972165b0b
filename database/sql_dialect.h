// The SQL dialect of the original provider, as far as the upgrade uses it.
//
// Two statement forms are understood and nothing else:
//   ALTER Table T ALTER COLUMN C Text(n) [;]
//   UPDATE T [INNER JOIN U ON cond] SET [T.]c = expr {, ...} [WHERE cond] [;]
// Expressions hold column names (bare or table-qualified), text and number
// literals, Null, arithmetic, comparisons, Is [Not] Null, And, Or, Not and
// parentheses. Every table and column named must exist. An UPDATE becomes a
// single SQLite statement; writes to Yes/No columns store -1 for any non-zero
// value. A joined UPDATE sets a row only where every joined row that matches
// it gives the same values. A value taken from the rows that is too long for
// its text column leaves that row as it was. Identifiers are checked against
// the schema and quoted, and literals are re-quoted, so the SQLite text holds
// nothing that was not understood.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "database_file.h"

namespace vx {

struct AlterTextStatement {
  std::string table;
  std::string column;
  int size = 0;
};

// The SQLite statements that make an UPDATE, to be run in order as one
// change: one for a plain UPDATE, a few for a joined one.
struct UpdateStatements {
  std::vector<std::string> statements;
};

using TableLookup = std::function<std::optional<TableInfo>(const std::string&)>;

// The ALTER to apply, or the SQLite statements of an UPDATE. Throws DbError
// on any statement outside the dialect, naming what was not understood.
std::variant<AlterTextStatement, UpdateStatements> TranslateDialect(const std::string& sql,
                                                                    const TableLookup& findTable);

// Translates one statement of the dialect against the file's schema and
// applies it; each statement applies fully or not at all.
void ExecuteDialect(DatabaseFile& file, const std::string& sql);

}  // namespace vx
