// The floor of an upgrade run: what plain SQLite must do at the least to
// make the same changes.
//
// From the upgrade log of one run (which actions succeeded) and the block
// data (what each action holds), FloorChanges() writes every change that the
// run made as the plain SQLite statements that make it: ALTER TABLE ... ADD
// COLUMN, CREATE TABLE with its columns and CREATE INDEX, DROP INDEX, the
// UPDATEs, the rows written, and for a new text size the one edit of the
// table's text that records it. Applying them one change per transaction
// through SQLite's C API is what the upgrade is measured against.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

namespace vx::bench {

// One change of the run: run as one transaction. `make` returns the
// statements at the moment they run, since some depend on the schema that
// earlier changes left (a table's text to edit, an UPDATE's translation).
struct FloorChange {
  std::string what;  // for messages: "2 14 3 AddColumn"
  std::function<std::vector<std::string>(sqlite3*)> make;
};

// The changes of the run whose log is at `logPath`, in run order.
std::vector<FloorChange> FloorChanges(const std::string& logPath);

// Prepares the statements of each change (not timed) and runs them, one
// transaction per change (timed); returns the seconds spent running.
double ApplyFloor(sqlite3* db, const std::vector<FloorChange>& changes);

}  // namespace vx::bench
