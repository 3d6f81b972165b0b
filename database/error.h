// The one error type of the database layer.
//
// Every failing operation of the layer throws DbError, as a COM call of the
// original platform returned a failing HRESULT. Callers in resume-next mode
// catch it and go on (see resume_next.h). Messages never carry a connection
// string or a password.
//
// A DbError is either a refusal (a column that exists, a missing table, a
// key that a row would duplicate: what the upgrade blocks expect and skip)
// or a failure of the environment: the file is in use by another program,
// read-only, damaged, the disk is full or cannot be read or written. The
// upgrade does not skip the latter; it stops the run (resume_next.h).
//
// A third kind is a refusal that the file's own contents cause and only the
// operator can mend: a table rebuilt with its rows keeps its old layout
// while one of its rows does not fit the new one. The upgrade skips it and
// goes on, and its ending says that the upgrade did not complete.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vx {

enum class FailureKind { Refusal, Environment, Unfinished };

// What leaves the upgrade unfinished until the operator mends it: the table
// and what it keeps ("keeps its old layout until these rows are mended"),
// then each thing to mend in a sentence of its own, in the table's order.
struct ToMend {
  std::string table;
  std::string what;
  std::vector<std::string> items;

  // One line for the upgrade log: everything, in order.
  std::string Text() const {
    std::string text = table + " " + what;
    for (std::size_t i = 0; i < items.size(); ++i) text += (i ? "; " : ": ") + items[i];
    return text;
  }
};

class DbError : public std::runtime_error {
 public:
  explicit DbError(const std::string& message, FailureKind kind = FailureKind::Refusal)
      : std::runtime_error(message), kind_(kind) {}
  explicit DbError(const ToMend& toMend)
      : std::runtime_error(toMend.Text()),
        kind_(FailureKind::Unfinished),
        toMend_(std::make_shared<const ToMend>(toMend)) {}

  bool IsEnvironmentFailure() const { return kind_ == FailureKind::Environment; }
  bool LeavesUpgradeUnfinished() const { return kind_ == FailureKind::Unfinished; }
  // What to mend, where the upgrade is left unfinished.
  const ToMend* toMend() const { return toMend_.get(); }

 private:
  FailureKind kind_;
  std::shared_ptr<const ToMend> toMend_;  // shared: an exception is copied
};

// The reason for an allocation that failed, in the operator's words.
inline constexpr const char* kOutOfMemory = "there is not enough memory";

[[noreturn]] inline void Fail(const std::string& message) { throw DbError(message); }

[[noreturn]] inline void FailEnvironment(const std::string& message) {
  throw DbError(message, FailureKind::Environment);
}

[[noreturn]] inline void FailUnfinished(const ToMend& toMend) { throw DbError(toMend); }

}  // namespace vx
