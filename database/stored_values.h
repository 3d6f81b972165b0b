// Stored values: how a field value is converted to what its column stores,
// as the original engine converts on assignment. Private to the layer.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

#include "database_file.h"

namespace vx {

// The value as the column stores it; a value that does not convert is
// refused (DbError).
Value StoredValue(const ColumnInfo& column, const Value& value);

// The column of that field name; fails where the table has none.
const ColumnInfo& RequireField(const std::vector<ColumnInfo>& columns, const std::string& table,
                               std::string_view field);

// The reason, in the engine's words, that the file refused a row.
std::string DescribeRefusal(sqlite3* db, const std::string& table);

}  // namespace vx
