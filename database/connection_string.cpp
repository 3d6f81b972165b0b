// Building and reading connection strings (see connection_string.h).
#include "connection_string.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "error.h"
#include "names.h"

namespace vx {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trimmed(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string Folded(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), FoldCase);
  return text;
}

bool NeedsQuotes(const std::string& value) {
  if (value.empty()) return false;
  if (IsBlank(value.front()) || IsBlank(value.back())) return true;
  return value.find_first_of(";=\"'") != std::string::npos;
}

}  // namespace

std::string QuoteConnectionValue(const std::string& value) {
  if (!NeedsQuotes(value)) return value;
  const char quote = value.find('"') == std::string::npos ? '"' : '\'';
  std::string quoted(1, quote);
  for (char c : value) {
    if (c == quote) quoted += quote;
    quoted += c;
  }
  return quoted + quote;
}

std::string BuildConnectionString(const std::string& dataSource, const std::string& password) {
  return std::string("Provider=") + kProviderName + ";Data Source=" + QuoteConnectionValue(dataSource) +
         "; Jet OLEDB:Database Password=" + QuoteConnectionValue(password) + ";Mode=" + kShareMode + ";";
}

ConnectionSettings ParseConnectionString(const std::string& text) {
  ConnectionSettings settings;
  std::set<std::string> seen;
  bool provider = false;
  std::size_t i = 0;
  while (i < text.size()) {
    if (IsBlank(text[i]) || text[i] == ';') {  // blanks between entries, or an empty entry
      ++i;
      continue;
    }
    const std::size_t equals = text.find('=', i);
    const std::size_t semicolon = text.find(';', i);
    if (equals == std::string::npos || (semicolon != std::string::npos && semicolon < equals))
      Fail("The connection string has an entry without a value");
    const std::string key = Folded(Trimmed(text.substr(i, equals - i)));
    i = equals + 1;
    while (i < text.size() && IsBlank(text[i])) ++i;
    std::string value;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
      const char quote = text[i++];
      for (;;) {
        if (i >= text.size()) Fail("The connection string has an unclosed quote");
        if (text[i] == quote) {
          if (i + 1 < text.size() && text[i + 1] == quote) {
            value += quote;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += text[i++];
      }
      while (i < text.size() && IsBlank(text[i])) ++i;
      if (i < text.size() && text[i] != ';') Fail("The connection string has text after a quoted value");
    } else {
      std::size_t end = text.find(';', i);
      value = Trimmed(text.substr(i, end == std::string::npos ? std::string::npos : end - i));
      i = end == std::string::npos ? text.size() : end;
    }
    if (i < text.size()) ++i;  // the ';'

    if (!seen.insert(key).second) Fail("The connection string names a key twice");
    if (key == "provider") {
      if (Folded(value) != Folded(kProviderName)) Fail("The connection string names another provider");
      provider = true;
    } else if (key == "data source") {
      settings.dataSource = value;
    } else if (key == "jet oledb:database password") {
      settings.password = value;
    } else if (key == "mode") {
      if (Folded(value) != Folded(kShareMode)) Fail("The connection string asks for another mode");
    } else {
      Fail("The connection string has an unknown key");
    }
  }
  if (!provider) Fail("The connection string names no provider");
  return settings;
}

}  // namespace vx
