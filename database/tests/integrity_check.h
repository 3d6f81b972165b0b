// What SQLite's own check says of a database file: "ok" when sound.
#pragma once

#include <sqlite3.h>

#include <string>

#include "database/database_file.h"

namespace vx::testing {

inline std::string IntegrityCheck(const DatabaseFile& file) {
  std::string result;
  sqlite3_exec(
      file.handle(), "PRAGMA integrity_check",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) += values[0] ? values[0] : "";
        return 0;
      },
      &result, nullptr);
  return result;
}

}  // namespace vx::testing
