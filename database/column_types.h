// How a column of the catalog is declared in the file, and back.
//
// The declared type of each SQLite column carries the type code and defined
// size (WCHAR(40) is adWChar of 40 characters); docs/file-format.md lists the
// names. Each name was chosen for the SQLite type affinity it gives: text
// types contain CHAR, so '00123' stays text; LONGBLOB keeps bytes as bytes.
#pragma once

#include <optional>
#include <string>

#include "database_file.h"

namespace vx {

bool IsKnownType(int type);
std::string DeclaredType(int type, int definedSize);
// The type code and size of a declared type; nullopt for a foreign one.
std::optional<std::pair<int, int>> ParseDeclaredType(const std::string& declared);

// The longest text a column of this type and size may hold, or 0 for none.
int TextLimit(int type, int definedSize);
// SQL literal of the value that rows take in a not-nullable column they lack.
std::string ZeroValueSql(int type);

}  // namespace vx
