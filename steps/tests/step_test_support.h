// Helpers for the tests of the upgrade steps: company databases built from JSON
// fixtures in a scratch folder, runs of the steps as a fresh program start
// would make them, and reading the results back.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "database/database_file.h"
#include "database/error.h"
#include "database/tests/integrity_check.h"
#include "database/upgrade_session.h"
#include "steps/steps.h"
#include "tools/fixture.h"
#include "tools/tests/scratch_dir.h"

namespace vx::tests {

using nlohmann::json;

inline json LoadJson(const std::string& path) {
  std::ifstream input(path);
  if (!input) throw std::runtime_error("cannot read " + path);
  return json::parse(input);
}

// A fixture of this folder's fixtures/ subfolder.
inline json LoadFixture(const std::string& name) {
  return LoadJson(std::string(VX_STEPS_FIXTURES_DIR) + "/" + name);
}

// Pieces of a database description.
inline json OneTable(const json& table) { return json{{"tables", json::array({table})}}; }

inline json Column(const std::string& name, int type, int size = 0, bool nullable = true) {
  return {{"name", name}, {"type", type}, {"size", size}, {"nullable", nullable}};
}

inline json IndexOn(const std::string& name, const std::vector<std::string>& keys, bool primaryKey,
                    bool unique = false) {
  return {{"name", name}, {"keys", keys}, {"primaryKey", primaryKey}, {"unique", unique}, {"nulls", 2}};
}

// One database file in a scratch folder of its own, built from a description.
class ScratchDatabase {
 public:
  explicit ScratchDatabase(const json& description, const std::string& name = "company.vxd")
      : path_(dir_ / name) {
    BuildDatabase(description, path_, DatabasePassword());
  }

  const std::string& path() const { return path_; }

  std::shared_ptr<DatabaseFile> Open() const { return DatabaseFile::Open(path_, DatabasePassword()); }
  TableInfo Table(const std::string& name) const { return Open()->Table(name); }
  std::vector<Row> Rows(const std::string& name) const { return Open()->ReadRows(name); }
  json Dump(bool withRows) const { return DumpDatabase(*Open(), withRows); }

 private:
  ScratchDir dir_;
  std::string path_;
};

// One table of a dump.
inline json TableOf(const json& dump, const std::string& name) {
  for (const json& table : dump["tables"]) {
    if (table["name"] == name) return table;
  }
  ADD_FAILURE() << "no table " << name << " in the dump";
  return {};
}

// Sets the size of one column in a dump.
inline void SetSize(json& dump, const std::string& table, const std::string& column, int size) {
  for (json& t : dump["tables"]) {
    if (t["name"] != table) continue;
    for (json& c : t["columns"]) {
      if (c["name"] == column) {
        c["size"] = size;
        return;
      }
    }
  }
  FAIL() << "no column " << table << "." << column << " in the dump";
}

// Sets one value of one row in a dump.
inline void SetValue(json& dump, const std::string& table, std::size_t row, const std::string& column,
                     const json& value) {
  for (json& t : dump["tables"]) {
    if (t["name"] != table) continue;
    for (std::size_t i = 0; i < t["columns"].size(); ++i) {
      if (t["columns"][i]["name"] == column) {
        t["rows"][row][i] = value;
        return;
      }
    }
  }
  FAIL() << "no column " << table << "." << column << " in the dump";
}

// The sizes that step two's widening statements give, on a second run of
// the older-company fixture, to the columns of its own that the first run
// appended or created after them.
inline void SetStepTwoLaterWidenings(json& dump) {
  for (const char* table : {"InvoiceHeaderTable", "QuoteHeaderTable"}) {
    for (const char* column : {"EFI2", "PowerSteer2", "AutoTransmission2"}) {
      SetSize(dump, table, column, 20);
    }
  }
  for (const char* column : {"CustomerFirstName", "ShipAddress1", "ShipAddress2", "ShipAddress3",
                             "SoldAddress1", "SoldAddress2", "SoldAddress3"}) {
    SetSize(dump, "EstimateHeaderTable", column, 150);
  }
  for (const char* column :
       {"EmployeeSurname", "EmployeeName", "SupplierName", "CustSurname", "CustomerFirstName"}) {
    SetSize(dump, "MechanicDailyScheduleDetailTable", column, 150);
  }
}

inline void ExpectSameTables(const json& expected, const json& actual) {
  ASSERT_EQ(expected["tables"].size(), actual["tables"].size());
  for (std::size_t i = 0; i < expected["tables"].size(); ++i) {
    EXPECT_EQ(expected["tables"][i].dump(1), actual["tables"][i].dump(1));
  }
}

// Runs `step` as one program run would: no objects left from an earlier run,
// `company` chosen as the company database.
template <class Step>
void RunAsProgram(const std::string& company, Step step) {
  ResetUpgradeState();
  DatabasePath() = company;
  step();
  ResetUpgradeState();
}

inline void RunStepTwo(const ScratchDatabase& company) { RunAsProgram(company.path(), UpgradeSchemaPartOne); }

// What step three leaves for steps four and five, while step three has no
// blocks of its own: the cash-book table objects bound to their tables, or
// detached, holding Completed and PurchaseDate, and CustomerTable's State.
inline void RunStepThreeStandIn() {
  if (!SchemaPartTwoBlocks().empty()) return;
  static const std::vector<Block> blocks = {
      {.actions = {BindTable("PurchasesCashBookDetailTable"),
                   AddColumn("PurchasesCashBookDetailTable", {"PurchaseDate", adDate, 0, kNullable})}},
      {.actions = {BindTable("PurchasesCashBookHeaderTable"),
                   AddColumn("PurchasesCashBookHeaderTable", {"Completed", adSmallInt, 0, kNullable})}},
      {.actions = {BindTable("CustomerTable"),
                   AddColumn("CustomerTable", {"State", adWChar, 15, kNullable})}},
  };
  RunBlocks(blocks, 3);
}

// The five steps as the driver runs them, in one program run; step one
// finds no accounts database at `accounts` (by default) and changes nothing.
inline void RunAllSteps(const std::string& company,
                        const std::string& accounts = "/nonexistent/Accounts.mdb") {
  SetAccountsDatabasePath(accounts);
  RunAsProgram(company, [] {
    UpgradeAccountsDatabase();
    UpgradeSchemaPartOne();
    UpgradeSchemaPartTwo();
    RunStepThreeStandIn();
    UpgradeSchemaPartThree();
    UpgradeSchemaPartFour();
  });
}

// A database that had none of the tables, upgraded once by the whole
// upgrade and shared by the tests of one suite.
class NewDatabaseUpgradedOnce : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    company_ = new ScratchDatabase(json{{"tables", json::array()}});
    RunAllSteps(company_->path());
  }
  static void TearDownTestSuite() {
    delete company_;
    company_ = nullptr;
  }

  static inline ScratchDatabase* company_ = nullptr;
};

// Copies, so that they may outlive the table read back.
inline std::optional<ColumnInfo> FindColumn(const TableInfo& table, const std::string& name) {
  for (const ColumnInfo& column : table.columns) {
    if (column.name == name) return column;
  }
  return std::nullopt;
}

inline std::optional<IndexInfo> FindIndex(const TableInfo& table, const std::string& name) {
  for (const IndexInfo& index : table.indexes) {
    if (index.name == name) return index;
  }
  return std::nullopt;
}

inline std::optional<IndexInfo> FindPrimaryKey(const TableInfo& table) {
  for (const IndexInfo& index : table.indexes) {
    if (index.primaryKey) return index;
  }
  return std::nullopt;
}

inline std::vector<std::string> ColumnNames(const TableInfo& table) {
  std::vector<std::string> names;
  for (const ColumnInfo& column : table.columns) names.push_back(column.name);
  return names;
}

// The names of the columns that take no Null, in order.
inline std::vector<std::string> RequiredColumns(const TableInfo& table) {
  std::vector<std::string> names;
  for (const ColumnInfo& column : table.columns) {
    if (!column.nullable) names.push_back(column.name);
  }
  return names;
}

inline Value Field(const Row& row, const std::string& name) {
  for (const auto& [field, value] : row) {
    if (field == name) return value;
  }
  ADD_FAILURE() << "no field " << name;
  return {};
}

inline bool IsNull(const Value& value) { return std::holds_alternative<std::monostate>(value); }

// A number as read back, whether stored whole or not; nothing for Null or text.
inline std::optional<double> Number(const Value& value) {
  if (const auto* whole = std::get_if<std::int64_t>(&value)) return static_cast<double>(*whole);
  if (const auto* real = std::get_if<double>(&value)) return *real;
  return std::nullopt;
}

inline std::optional<std::string> Text(const Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return std::nullopt;
}

using vx::testing::IntegrityCheck;

}  // namespace vx::tests
