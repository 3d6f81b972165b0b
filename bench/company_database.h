// A large company database of an older version for vx-bench: the tables of
// the older-company test fixture, filled with many generated rows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vx::bench {

inline constexpr const char* kLargestTable = "InvoiceHeaderTable";

// Creates the database at `path`; `largestRows` rows go into kLargestTable,
// a tenth of that into the customer, vehicle, inventory and time-keeping
// tables, and a thousand into every other table.
void GenerateCompanyDatabase(const std::string& path, std::int64_t largestRows);

// The same tables with `rowsFor(table)` rows each.
void GenerateCompanyDatabase(const std::string& path,
                             const std::function<std::int64_t(const std::string& table)>& rowsFor);

}  // namespace vx::bench
