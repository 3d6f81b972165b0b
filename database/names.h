// Names of tables, columns and indexes compare case-insensitively, as in the
// original engine (ASCII letters only, as SQLite's NOCASE does).
#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace vx {

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace vx
