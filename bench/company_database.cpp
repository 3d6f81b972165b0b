// Generating the large company database of vx-bench (see company_database.h).
#include "bench/company_database.h"

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "database/database_file.h"
#include "database/upgrade_session.h"
#include "tools/fixture.h"

namespace vx::bench {
namespace {

// Text as long as a name or an address line: a column's values fill half of
// its width, as stored documents do, with the row number to keep keys unique.
std::string TextFor(const ColumnInfo& column, std::int64_t row) {
  const int limit = column.definedSize > 0 ? column.definedSize : 255;
  std::string text = std::to_string(row);
  const std::size_t wanted = static_cast<std::size_t>(std::min(limit / 2, 60));
  if (text.size() < wanted) text += std::string(wanted - text.size(), column.name[0]);
  return text.substr(0, static_cast<std::size_t>(limit));
}

std::int64_t RowsFor(const std::string& table, std::int64_t largestRows) {
  if (table == kLargestTable) return largestRows;
  if (table == "CustomerTable" || table == "CarsTable" || table == "InventoryTable" ||
      table == "MechTimeKeepHeaderTable" || table == "MechTimeKeepDetailTable")
    return largestRows / 10;
  return 1000;
}

// A value of the column's type.
void BindValue(sqlite3_stmt* insert, int position, const ColumnInfo& column, std::int64_t row) {
  switch (column.type) {
    case adBoolean:
      sqlite3_bind_int(insert, position, 0);
      return;
    case adSmallInt:
      sqlite3_bind_int64(insert, position, row % 30000);
      return;
    case adInteger:
    case adDouble:
    case adCurrency:
      sqlite3_bind_int64(insert, position, row);
      return;
    case adDate:
      sqlite3_bind_text(insert, position, "2020-01-01 00:00:00", -1, SQLITE_STATIC);
      return;
    case adLongVarBinary:
      sqlite3_bind_zeroblob(insert, position, 0);
      return;
    default:
      sqlite3_bind_text(insert, position, TextFor(column, row).c_str(), -1, SQLITE_TRANSIENT);
  }
}

// Rows go in through SQLite directly, in one transaction: a layer call per
// row would take longer than everything measured.
void Fill(DatabaseFile& file, const TableInfo& table, std::int64_t rows) {
  sqlite3* db = file.handle();
  std::string sql = "INSERT INTO \"" + table.name + "\" VALUES (";
  for (std::size_t i = 0; i < table.columns.size(); ++i) sql += i ? ", ?" : "?";
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, (sql + ")").c_str(), -1, &insert, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db));
  for (std::int64_t row = 1; row <= rows; ++row) {
    for (std::size_t i = 0; i < table.columns.size(); ++i)
      BindValue(insert, static_cast<int>(i + 1), table.columns[i], row);
    if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db));
}

}  // namespace

void GenerateCompanyDatabase(const std::string& path,
                             const std::function<std::int64_t(const std::string& table)>& rowsFor) {
  std::ifstream in(VX_COMPANY_FIXTURE);
  nlohmann::json description = nlohmann::json::parse(in);
  for (auto& table : description["tables"]) {
    table.erase("rows");
    table.erase("rowCount");
  }
  BuildDatabase(description, path, DatabasePassword());
  auto file = DatabaseFile::Open(path, DatabasePassword());
  for (const auto& name : file->TableNames()) {
    const TableInfo table = file->Table(name);
    Fill(*file, table, rowsFor(name));
  }
}

void GenerateCompanyDatabase(const std::string& path, std::int64_t largestRows) {
  GenerateCompanyDatabase(path, [=](const std::string& table) { return RowsFor(table, largestRows); });
}

}  // namespace vx::bench
