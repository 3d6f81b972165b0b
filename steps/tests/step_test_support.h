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

// A company database and an accounts database, fresh from their fixtures.
struct DatabasePair {
  DatabasePair()
      : company(LoadFixture("older_company.json")),
        accounts(LoadJson(std::string(VX_FIXTURES_DIR) + "/accounts.json"), "accounts.vxd") {}

  // Why the run stopped part-way, where it did.
  std::optional<std::string> RunStepsOneAndTwo() const {
    SetAccountsDatabasePath(accounts.path());
    std::optional<std::string> stopped;
    RunAsProgram(company.path(), [&] {
      UpgradeAccountsDatabase();
      UpgradeSchemaPartOne();
      stopped = UpgradeStopReason();
    });
    return stopped;
  }

  json Dump() const { return {{"company", company.Dump(true)}, {"accounts", accounts.Dump(true)}}; }

  ScratchDatabase company;
  ScratchDatabase accounts;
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
