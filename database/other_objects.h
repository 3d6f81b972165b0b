// What other programs made that a table rebuilt in a new layout
// (DatabaseFile::ReplaceTable, table_rebuild.cpp) may break: the indexes and
// triggers on the table itself, which go with the old table and are made
// again on the new one, and every view and every trigger of the file, which
// stay and may stop working on the new layout.
//
// What they are is read before the old table goes, with the texts of the
// file's tables, indexes and views, and checked once the new one is in
// place under its name, inside the rebuild's transaction. A view is checked
// by preparing a select of it; a trigger by preparing the statements that
// fire it, since SQLite compiles a trigger's body only then. Nothing is
// fired or written.
//
// A statement that fails in the file after the rebuild may fail for any of
// the triggers that it fires, some of them broken before the run. Which of
// them is at fault is found without touching the file's schema (making and
// dropping triggers there, even in a savepoint that is undone, makes SQLite
// read the file's whole schema again each time): each trigger is made alone
// in a database in memory of its own, a copy without rows of the tables and
// views that its text names (and those that these views name in turn), and
// the statements prepared there. Its text is read for names as SQLite reads
// them. One copy per trigger, rather than one of the whole file, keeps the
// check linear in the number of objects: SQLite walks every table of a
// schema at each change of it. A trigger at fault alone after the rebuild
// is named unless it was at fault alone in a copy of the file as it was
// before, made the same way; so a trigger that the rebuild breaks is named
// whatever else fails beside it, and what was broken before is not. Copies
// are made only where a statement fails: a file whose views and triggers
// all work pays for the prepares alone.
//
// A copy may not hold all that a trigger's text names: a table, view or
// index whose text the copy cannot make (a table of SQLite's own, a virtual
// table whose module is missing), or a name that the reading of the text
// missed (the copy then says it has no such table, which the file has).
// Its fault there tells nothing of the file, and the trigger is judged by
// the file itself instead, on each side: by what the statements that fire
// its table or view gave there, prepared only. Those of the file before
// the rebuild are prepared when the objects are read, since the old layout
// is gone by the check. Such a statement fires every trigger of its table
// and reports the first fault that it meets, so a fault that another
// trigger of the same table shows alone in a copy that holds all it names
// is taken for that one's; any other is this trigger's. It is broken before
// where the file showed it such a fault before, and broken by the rebuild
// where it shows one after only. Where another trigger's fault comes first
// after the rebuild, this one cannot be told apart and is kept.
//
// The indexes of the table are made again before its triggers, so that a
// trigger is checked against all of them. The triggers are all made again
// before the statements that fire them are prepared, once: each prepare
// compiles every trigger of the table, so checking after each would cost
// the square of their number. Only where a statement fails is each tried
// alone as above. A view that no longer works is named, and so are its
// INSTEAD OF triggers that worked before: making the view again drops
// them. A trigger on the table itself that was broken before the run is
// made again as it was, after the others and unchecked, so that nothing
// the user had is lost.
#pragma once

#include <sqlite3.h>

#include <memory>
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

// A trigger that another program made elsewhere in the file.
struct OtherTrigger {
  std::string name;
  std::string target;  // the table or view it is on
  std::string sql;
};

// The file as it was before the rebuild (other_objects.cpp).
class Before;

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
  std::string table_;  // as stored
  std::vector<std::string> oldColumns_;
  std::vector<OtherObject> onTable_;
  std::vector<std::string> views_;      // those that worked
  std::vector<OtherTrigger> triggers_;  // elsewhere, in the file's order
  std::shared_ptr<const Before> before_;
};

}  // namespace vx
