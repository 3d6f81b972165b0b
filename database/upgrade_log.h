// The upgrade log: an account of every action that a run attempted.
//
// Off unless the environment variable VX_UPGRADE_LOG names a file. Then each
// action attempted is appended to that file as one JSON line, in run order:
//   {"step":2,"block":14,"action":3,"kind":"AddColumn","table":"ControlTable3",
//    "name":"ControlKey","outcome":"ok"}
// or with "outcome":"failed" and the database layer's "reason"; an action
// that succeeded with something to say (what a rebuilt table could not keep)
// also carries a "note". A failure that stopped the run (resume_next.h) also
// carries "stopsTheRun":true, and every action after it "outcome":"not
// attempted"; where a block's opening or the start of its transaction
// stopped the run, a line with "action":0 and the kind of what failed
// (OpenCompanyDatabase, OpenAccountsDatabase, Begin) says so.
//
// A block's lines are written once its outcome is known: a block is one
// transaction, so where the run stopped in it, or the file undid it, or its
// commit failed, none of its changes is in the file, and each action that
// had succeeded says "outcome":"rolled back". A failed commit has a line of
// its own, kind "Commit", numbered after the block's last action, with
// "stopsTheRun":true.
//
// An action that succeeded on a table object that no database holds (its
// binding failed, its database did not open or does not exist, its
// creation failed) changed that object only. Where the block's end finds
// the object still held by no database, its line says "outcome":"no effect"
// and a "reason" that names the table and why: "LedgerTable is not in the
// file, so the column was not added". Where the block put the object's
// table into the file (CreateTable), what was appended to it is there, and
// "ok" stays. The object keeps what was appended to it, though: where a
// later block creates its table, those columns and indexes come with it,
// and that CreateTable's "note" names each with the place of its line. So
// every "ok" in the log is in the file.
//
// The lines carry names, SQL texts and reasons only; the layer's messages
// never hold a password or a connection string.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "schema_actions.h"

namespace vx {

inline constexpr const char* kUpgradeLogVariable = "VX_UPGRADE_LOG";

// What a line adds to an action's outcome.
enum class LogMark { None, StopsTheRun, NotAttempted, RolledBack, NoEffect };

class UpgradeLog {
 public:
  // The log that the environment asks for, or nothing when it is off or its
  // file cannot be opened (the upgrade runs the same either way).
  static std::unique_ptr<UpgradeLog> FromEnvironment();
  ~UpgradeLog();
  UpgradeLog(const UpgradeLog&) = delete;
  UpgradeLog& operator=(const UpgradeLog&) = delete;

  void Write(const std::vector<std::string>& lines);

 private:
  explicit UpgradeLog(std::FILE* file) : file_(file) {}
  std::FILE* file_;
};

// The lines of one block, kept until the block's outcome is known.
class BlockLog {
 public:
  explicit BlockLog(BlockPlace place) : place_(place) {}

  void Add(int position, const Action& action, const std::optional<std::string>& failure,
           LogMark mark = LogMark::None, std::vector<std::string> notes = {});
  // The action at `position` succeeded on a table object that no database
  // holds: its line says "no effect", `cause` and what was not done
  // ("LedgerTable is not in the file" + ", so the column was not added").
  // Only an "ok" line changes; it says whether this one did.
  bool NoEffect(int position, const std::string& cause);
  // What the block did before its first action stopped the run: its
  // opening (`kind` OpenCompanyDatabase or OpenAccountsDatabase) or the
  // start of its transaction ("Begin").
  void AddStoppedStart(std::string_view kind, const std::string& reason);
  // None of the block's changes is in the file: the actions that had
  // succeeded are rolled back.
  void RollBack();
  // The block's commit failed, which stops the run; RollBack() as well.
  void AddFailedCommit(const std::string& reason);

  std::vector<std::string> Lines() const;

 private:
  struct Entry {
    int position;
    const Action* action;               // null for the block's start and its commit
    std::string kind;                   // of those
    std::optional<std::string> reason;  // the failure, or why there was no effect
    LogMark mark;
    std::vector<std::string> notes;
  };
  BlockPlace place_;
  std::vector<Entry> entries_;
  int lastPosition_ = 0;
};

// One line of the log, without its line end. `reason` is the failure, or
// with LogMark::NoEffect why the action had none.
std::string LogLine(BlockPlace place, int position, const Action& action,
                    const std::optional<std::string>& reason, LogMark mark = LogMark::None,
                    const std::vector<std::string>& notes = {});

// `text` as a JSON string, quotes included.
std::string JsonString(std::string_view text);

}  // namespace vx
