// Many stock items in a company database's description: enough that a
// change of every item, made twice in one block, keeps more than SQLite's
// 64 KiB of a statement's journal in memory and writes the rest to a
// temporary file.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace vx::tests {

// `company` (with the older company's InventoryTable) with `items` stock
// items in place of its own.
inline nlohmann::json WithStockItems(nlohmann::json company, int items) {
  for (nlohmann::json& table : company["tables"]) {
    if (table["name"] != "InventoryTable") continue;
    nlohmann::json rows = nlohmann::json::array();
    for (int i = 0; i < items; ++i)
      rows.push_back(
          nlohmann::json::array({"P" + std::to_string(i), "Oil filter " + std::to_string(i), nullptr, 12.5,
                                 "S" + std::to_string(i % 7), "Shelf", "FRE", "FRE", false, false}));
    table["rows"] = rows;
  }
  return company;
}

}  // namespace vx::tests
