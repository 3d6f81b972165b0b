// The one error type of the database layer.
//
// Every failing operation of the layer throws DbError, as a COM call of the
// original platform returned a failing HRESULT. Callers in resume-next mode
// catch it and go on (see resume_next.h); nothing else inspects its kind
// beyond tests. Messages never carry a connection string or a password.
#pragma once

#include <stdexcept>
#include <string>

namespace vx {

class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] inline void Fail(const std::string& message) { throw DbError(message); }

}  // namespace vx
