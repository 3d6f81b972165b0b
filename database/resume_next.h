// Resume-next mode: each operation is attempted on its own, and a failure is
// dropped so that the next operation runs. Nothing is reported to the caller;
// an action's attempts keep the first failure's message for the upgrade log.
//
// A failure of the environment (DbError::IsEnvironmentFailure: the file in
// use by another program, read-only, damaged, a full disk, an I/O error) is
// not dropped: it stops the run. From then on every attempt is skipped, in
// this block and in every later block and step, until the stop is cleared
// by the next run; the driver asks RunStop why the run stopped. Skipping a
// change that the environment refused would let later changes land on a
// half-changed file and report an upgrade that did not happen.
//
// A failure that leaves the upgrade unfinished (DbError::LeavesUpgradeUnfinished:
// a table that keeps its old layout until the operator mends a row) is
// skipped like any refusal, but remembered: the run goes on, and its ending
// says that the upgrade did not complete.
#pragma once

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "error.h"

namespace vx {

// Why a block that the file undid on its own stopped the run.
inline constexpr const char* kRefusedByRule =
    "a rule that another program keeps in the file (a trigger) refused a change, so the changes in "
    "progress were undone";

// Whether, and why, the running upgrade has stopped.
class RunStop {
 public:
  static RunStop& Current() {
    static RunStop stop;
    return stop;
  }

  bool stopped() const { return reason_.has_value(); }
  // The first failure of the environment, naming the file it met.
  const std::optional<std::string>& reason() const { return reason_; }
  // The same without the file's name.
  const std::string& failure() const { return failure_; }

  // The file that the operations from here on work on; after a stop, the
  // file it met.
  void SetFile(std::string file) { file_ = std::move(file); }
  const std::string& file() const { return file_; }
  void Stop(const std::string& failure) noexcept {
    if (reason_) return;
    try {
      failure_ = failure;
      reason_ = file_.empty() ? failure : failure + " (" + file_ + ")";
    } catch (...) {
      reason_.emplace();
    }
  }
  // A rule that another program keeps in the file (a trigger that raises
  // ROLLBACK) refused a change, and the file undid the block in progress:
  // no failure of the environment, but the run cannot go on either.
  // `message` is the rule's own, where it gave one.
  void StopByRule(const std::string& message) noexcept {
    if (reason_) return;
    try {
      Stop(std::string(kRefusedByRule) + (message.empty() ? "" : "; its message: " + message));
      ruleMessage_ = message;
    } catch (...) {
      Stop(kOutOfMemory);
    }
  }
  // The rule's message where such a rule stopped the run.
  const std::optional<std::string>& ruleMessage() const { return ruleMessage_; }

  // Whether a block of this run has changed `file` (committed changes to
  // it); noted for the file that the operations work on. Where the note
  // finds no memory, every file counts as changed.
  void NoteFileChanged() noexcept {
    try {
      if (!changedFile(file_)) changedFiles_.push_back(file_);
    } catch (...) {
      changesUnnoted_ = true;
      Stop(kOutOfMemory);
    }
  }
  bool changedFile(const std::string& file) const {
    return changesUnnoted_ ||
           std::find(changedFiles_.begin(), changedFiles_.end(), file) != changedFiles_.end();
  }

  // What was left unfinished, in run order (see the top of this file).
  const std::vector<ToMend>& unfinished() const { return unfinished_; }
  void NoteUnfinished(const DbError& error) noexcept {
    try {
      unfinished_.push_back(error.toMend() ? *error.toMend()
                                           : ToMend{.table = {}, .what = error.what(), .items = {}});
    } catch (...) {
      Stop(kOutOfMemory);
    }
  }

  // What of other programs' objects the run did not keep, or left not
  // working, each with its reason, in run order (see the top of this file).
  const std::vector<std::string>& otherProgramsLost() const { return otherProgramsLost_; }
  void NoteOtherProgramsLost(const std::vector<std::string>& what) noexcept {
    try {
      otherProgramsLost_.insert(otherProgramsLost_.end(), what.begin(), what.end());
    } catch (...) {
      Stop(kOutOfMemory);
    }
  }

  // Sorts a failure: stops the run, or notes what it leaves unfinished;
  // anything else is a refusal to skip.
  void Sort(const DbError& error) noexcept {
    if (error.IsEnvironmentFailure()) Stop(error.what());
    if (error.LeavesUpgradeUnfinished()) NoteUnfinished(error);
  }

  void Clear() {
    reason_.reset();
    failure_.clear();
    file_.clear();
    ruleMessage_.reset();
    unfinished_.clear();
    otherProgramsLost_.clear();
    changedFiles_.clear();
    changesUnnoted_ = false;
  }

 private:
  std::optional<std::string> reason_;
  std::string failure_;
  std::string file_;
  std::optional<std::string> ruleMessage_;
  std::vector<ToMend> unfinished_;
  std::vector<std::string> otherProgramsLost_;
  std::vector<std::string> changedFiles_;
  bool changesUnnoted_ = false;
};

template <typename Operation>
void Attempt(Operation&& operation) noexcept {
  if (RunStop::Current().stopped()) return;
  try {
    operation();
  } catch (const DbError& error) {
    RunStop::Current().Sort(error);
    // Any other failure is dropped by design: the upgrade skips it.
  } catch (const std::bad_alloc&) {
    RunStop::Current().Stop(kOutOfMemory);
  } catch (const std::exception&) {
    // Dropped by design.
  }
}

// The attempts of one action: each operation runs on its own as Attempt()
// runs it, and the first failure's message is kept; a failure that stops the
// run is the one kept. An operation may also leave remarks on what it did,
// and name what it broke of other programs' objects, which is a remark too.
class Attempts {
 public:
  template <typename Operation>
  void operator()(Operation&& operation) noexcept {
    if (RunStop::Current().stopped()) return;
    try {
      operation();
    } catch (const DbError& error) {
      RunStop::Current().Sort(error);
      if (error.IsEnvironmentFailure()) failure_.reset();
      Note(error.what());
    } catch (const std::bad_alloc&) {
      RunStop::Current().Stop(kOutOfMemory);
      failure_.reset();
      Note(kOutOfMemory);
    } catch (const std::exception& error) {
      Note(error.what());
    }
  }
  // Records a failure that no exception carried.
  void Note(std::string reason) noexcept {
    if (!failure_) failure_ = std::move(reason);
  }
  void Remark(std::string remark) { remarks_.push_back(std::move(remark)); }
  void OtherProgramLost(std::string what) {
    lost_.push_back(what);
    Remark(std::move(what));
  }

  const std::optional<std::string>& failure() const { return failure_; }
  const std::vector<std::string>& remarks() const { return remarks_; }
  const std::vector<std::string>& otherProgramsLost() const { return lost_; }

 private:
  std::optional<std::string> failure_;
  std::vector<std::string> remarks_;
  std::vector<std::string> lost_;
};

}  // namespace vx
