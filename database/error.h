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
#pragma once

#include <stdexcept>
#include <string>

namespace vx {

enum class FailureKind { Refusal, Environment };

class DbError : public std::runtime_error {
 public:
  explicit DbError(const std::string& message, FailureKind kind = FailureKind::Refusal)
      : std::runtime_error(message), kind_(kind) {}

  bool IsEnvironmentFailure() const { return kind_ == FailureKind::Environment; }

 private:
  FailureKind kind_;
};

[[noreturn]] inline void Fail(const std::string& message) { throw DbError(message); }

[[noreturn]] inline void FailEnvironment(const std::string& message) {
  throw DbError(message, FailureKind::Environment);
}

}  // namespace vx
