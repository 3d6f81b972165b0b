// Declared types of columns (see column_types.h).
#include "column_types.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "types.h"

namespace vx {
namespace {

struct TypeName {
  int type;
  std::string_view name;
};

constexpr std::array kTypeNames{
    TypeName{adSmallInt, "SMALLINT"},
    TypeName{adInteger, "INTEGER"},
    TypeName{adDouble, "DOUBLE"},
    TypeName{adCurrency, "CURRENCY"},
    TypeName{adDate, "DATETIME"},
    TypeName{adBoolean, "BIT"},
    TypeName{adWChar, "WCHAR"},
    TypeName{adVarWChar, "VARWCHAR"},
    TypeName{adLongVarWChar, "LONGWCHAR"},
    TypeName{adLongVarBinary, "LONGBLOB"},
};

// The original engine's text columns hold at most 255 characters; a size of
// 0 stands for that maximum.
constexpr int kMaxTextSize = 255;

}  // namespace

bool IsKnownType(int type) {
  for (const auto& t : kTypeNames)
    if (t.type == type) return true;
  return false;
}

std::string DeclaredType(int type, int definedSize) {
  for (const auto& t : kTypeNames) {
    if (t.type != type) continue;
    std::string declared(t.name);
    if (HasDefinedSize(type)) declared += "(" + std::to_string(definedSize) + ")";
    return declared;
  }
  return {};
}

std::optional<std::pair<int, int>> ParseDeclaredType(const std::string& declared) {
  std::string_view text = declared;
  std::string_view name = text.substr(0, text.find('('));
  int size = 0;
  if (name.size() != text.size()) {
    if (text.back() != ')') return std::nullopt;
    std::string digits(text.substr(name.size() + 1, text.size() - name.size() - 2));
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    for (char c : digits)
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    size = std::atoi(digits.c_str());
  }
  for (const auto& t : kTypeNames) {
    if (t.name != name) continue;
    if (HasDefinedSize(t.type) != (name.size() != text.size())) return std::nullopt;
    return std::pair{t.type, size};
  }
  return std::nullopt;
}

int TextLimit(int type, int definedSize) {
  if (type != adWChar && type != adVarWChar) return 0;
  return definedSize > 0 ? definedSize : kMaxTextSize;
}

std::string ZeroValueSql(int type) {
  switch (type) {
    case adDate:
      return "'1899-12-30 00:00:00'";  // day zero of the original engine's calendar
    case adWChar:
    case adVarWChar:
    case adLongVarWChar:
      return "''";
    case adLongVarBinary:
      return "X''";
    default:
      return "0";
  }
}

}  // namespace vx
