// Stored values: how a field value is converted to what its column stores,
// as the original engine converts on assignment. Private to the layer.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database_file.h"

namespace vx {

// The value as the column stores it; a value that does not convert is
// refused (DbError).
Value StoredValue(const ColumnInfo& column, const Value& value);

// Why the column refuses a value as StoredValue returned it, in words that
// follow the column's name ("holds 300 characters; at most 40 fit"): text
// longer than the column holds, or Null where a value is required. The file
// refuses both too; this says what to change. Nothing where it fits.
std::optional<std::string> WhyItDoesNotFit(const ColumnInfo& column, const Value& stored);

// Why StoredValue refuses the value, in the same words ("holds 'soon',
// which is not a date").
std::string WhyNotStored(const ColumnInfo& column, const Value& value);

// A value as a message shows it: text quoted and cut to a few dozen
// characters, and never anything that is not valid text.
std::string ValueForMessage(const Value& value);

// The column of that field name; fails where the table has none.
const ColumnInfo& RequireField(const std::vector<ColumnInfo>& columns, const std::string& table,
                               std::string_view field);

// The reason, in the engine's words, that the file refused a row.
std::string DescribeRefusal(sqlite3* db, const std::string& table);

}  // namespace vx
