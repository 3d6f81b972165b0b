// What other programs made that a table rebuilt in a new layout
// (DatabaseFile::ReplaceTable, table_rebuild.cpp) may break: the indexes and
// triggers on the table itself, which go with the old table and are made
// again on the new one, and every view and every trigger of the file, which
// stay and may stop working on the new layout.
//
// All of it is read before the old table goes and checked once the new one
// is in place under its name, inside the rebuild's transaction. A view is
// checked by preparing a select of it; a trigger by preparing the
// statements that fire it, since SQLite compiles a trigger's body only
// then. Only what worked before is checked, so that what was broken already
// is not put down to the upgrade.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "table_text.h"

namespace vx {

// An index or trigger that another program made on the rebuilt table.
struct OtherObject {
  std::string type;  // "index" or "trigger"
  std::string name;
  std::string sql;
};

// A statement that fires the triggers of a table or view, and prepared
// before the rebuild.
struct FiringStatement {
  std::string target;  // the table or view
  std::string sql;
};

class OtherObjects {
 public:
  // Reads what other programs made, while `table` (as stored) still has its
  // old columns (their names) and `ownIndexes`.
  OtherObjects(sqlite3* db, const std::string& table, const std::vector<std::string>& oldColumns,
               const std::vector<IndexInfo>& ownIndexes);

  // Makes the table's indexes and triggers of other programs again on
  // `wanted`, which is in place under its name, and checks the file's views
  // and triggers; returns what was not kept or no longer works, one
  // sentence each, in the operator's words: kind, name and why.
  std::vector<std::string> KeepOn(sqlite3* db, const NewTable& wanted) const;

 private:
  std::vector<std::string> oldColumns_;
  std::vector<OtherObject> onTable_;
  std::vector<std::string> views_;
  std::vector<FiringStatement> firing_;
};

}  // namespace vx
