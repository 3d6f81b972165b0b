// Names of tables, columns, indexes and fields compare case-insensitively,
// as in the original engine (ASCII letters only, as SQLite's NOCASE does).
// Every such comparison and lookup of the layer goes through these helpers.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

constexpr char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}

constexpr bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// SQLite's names for a table's row id; a column of one of them hides it.
constexpr bool IsRowIdName(std::string_view name) {
  return EqualsNoCase(name, "rowid") || EqualsNoCase(name, "oid") || EqualsNoCase(name, "_rowid_");
}

// A name by which SQLite finds the row id of a table whose columns are
// `items` (named as `nameOf` gives them): the first of its three names that
// no column hides; nothing where all three are hidden.
template <typename Range, typename NameOf>
std::optional<std::string_view> FreeRowIdName(const Range& items, NameOf nameOf) {
  for (std::string_view alias : {"rowid", "_rowid_", "oid"}) {
    const bool hidden = std::any_of(std::begin(items), std::end(items),
                                    [&](const auto& item) { return EqualsNoCase(nameOf(item), alias); });
    if (!hidden) return alias;
  }
  return std::nullopt;
}

// Orders names as the engine compares them, for maps keyed by name.
struct NoCaseLess {
  using is_transparent = void;
  constexpr bool operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return FoldCase(x) < FoldCase(y); });
  }
};

// The first item whose name, as `nameOf` gives it, matches `name`; the
// range's end where none does.
template <typename Range, typename NameOf>
auto FindByName(Range& items, std::string_view name, NameOf nameOf) {
  return std::find_if(std::begin(items), std::end(items),
                      [&](const auto& item) { return EqualsNoCase(nameOf(item), name); });
}

// The same, as a pointer: null where no item matches.
template <typename Range, typename NameOf>
auto FindPointerByName(Range& items, std::string_view name, NameOf nameOf) {
  auto found = FindByName(items, name, nameOf);
  return found == std::end(items) ? nullptr : &*found;
}

// Names listed in a message: "A, B and C".
inline std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return text;
}

}  // namespace vx
