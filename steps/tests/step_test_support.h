// Helpers for the tests of the upgrade steps: company databases built from JSON
// fixtures in a scratch folder, runs of the steps as a fresh program start
// would make them, and reading the results back.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "database/database_file.h"
#include "database/error.h"
#include "database/names.h"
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

inline json IndexOn(const std::string& name, const std::vector<std::string>& keys, bool primaryKey = false,
                    bool unique = false) {
  return {{"name", name}, {"keys", keys}, {"primaryKey", primaryKey}, {"unique", unique}, {"nulls", 2}};
}

inline json TableOf(const std::string& name, const json& columns, const json& indexes, const json& rows) {
  return {{"name", name}, {"columns", columns}, {"indexes", indexes}, {"rows", rows}};
}

inline json Tables(const std::vector<json>& tables) { return json{{"tables", tables}}; }

inline const json kNoTables = json{{"tables", json::array()}};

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

// The five steps as the driver runs them, in one program run; step one
// finds no accounts database at `accounts` (by default) and changes nothing.
inline void RunAllSteps(const std::string& company,
                        const std::string& accounts = "/nonexistent/Accounts.mdb") {
  SetAccountsDatabasePath(accounts);
  RunAsProgram(company, [] {
    UpgradeAccountsDatabase();
    UpgradeSchemaPartOne();
    UpgradeSchemaPartTwo();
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

// A company database and an accounts database, fresh from their fixtures.
struct DatabasePair {
  DatabasePair()
      : company(LoadFixture("older_company.json")),
        accounts(LoadJson(std::string(VX_FIXTURES_DIR) + "/accounts.json"), "accounts.vxd") {}

  // The whole upgrade in one program run; why it stopped part-way, where
  // it did.
  std::optional<std::string> RunUpgrade() const { return RunSteps(UpgradeSteps()); }
  std::optional<std::string> RunStepsOneAndTwo() const { return RunSteps(UpgradeSteps().first(2)); }

  std::optional<std::string> RunSteps(std::span<const UpgradeStep> steps) const {
    SetAccountsDatabasePath(accounts.path());
    std::optional<std::string> stopped;
    RunAsProgram(company.path(), [&] {
      for (const UpgradeStep& step : steps) step.run();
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

// Yes/No values as stored.
constexpr std::int64_t kYes = -1;
constexpr std::int64_t kNo = 0;

// The table of that name in a description or a dump.
inline const json& TableIn(const json& tables, const std::string& name) {
  for (const json& table : tables["tables"]) {
    if (table["name"] == name) return table;
  }
  throw std::runtime_error("no table " + name);
}

// A fixture value as the database gives it back: Yes/No as -1 and 0.
inline json AsStored(const json& value) {
  if (value.is_boolean()) return value.get<bool>() ? kYes : kNo;
  return value;
}

// Every table of the fixture `before` is in the dump `after` with its
// columns first, of the same types, and with its rows in order; their values
// are compared too, except in the tables that a step corrects on purpose.
inline void ExpectTablesKeptWithTheirRows(const json& before, const json& after,
                                          const std::set<std::string>& correctedTables) {
  for (const json& tableBefore : before["tables"]) {
    const std::string name = tableBefore["name"];
    SCOPED_TRACE(name);
    const auto found = std::find_if(after["tables"].begin(), after["tables"].end(),
                                    [&](const json& table) { return table["name"] == name; });
    ASSERT_NE(found, after["tables"].end());
    const json& columnsBefore = tableBefore["columns"];
    const json& columnsAfter = (*found)["columns"];
    ASSERT_GE(columnsAfter.size(), columnsBefore.size());
    for (std::size_t i = 0; i < columnsBefore.size(); ++i) {
      EXPECT_EQ(columnsAfter[i]["name"], columnsBefore[i]["name"]);
      EXPECT_EQ(columnsAfter[i]["type"], columnsBefore[i]["type"]);
    }
    const json& rowsBefore = tableBefore["rows"];
    const json& rowsAfter = (*found)["rows"];
    ASSERT_EQ(rowsAfter.size(), rowsBefore.size());
    if (correctedTables.count(name)) continue;
    for (std::size_t row = 0; row < rowsBefore.size(); ++row) {
      for (std::size_t i = 0; i < columnsBefore.size(); ++i) {
        EXPECT_EQ(rowsAfter[row][i], AsStored(rowsBefore[row][i]))
            << "row " << row << ", " << columnsBefore[i]["name"];
      }
    }
  }
}

// Columns appended behind a table's own: how many, the first and the last.
struct AppendedColumns {
  std::string table;
  std::size_t added;  // the blocks' columns less those the table had
  std::string firstAdded;
  std::string lastAdded;
};

// Each table of `cases` has the columns of the fixture `before` first, then
// the columns appended, no name twice.
inline void ExpectColumnsAppended(const json& before, const ScratchDatabase& company,
                                  std::span<const AppendedColumns> cases) {
  for (const AppendedColumns& c : cases) {
    SCOPED_TRACE(c.table);
    const std::vector<std::string> names = ColumnNames(company.Table(c.table));
    const std::size_t existing = TableIn(before, c.table)["columns"].size();
    ASSERT_EQ(names.size(), existing + c.added);
    EXPECT_EQ(names[existing], c.firstAdded);
    EXPECT_EQ(names.back(), c.lastAdded);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  }
}

// An index of an existing table as a step leaves it, or its absence.
struct ExpectedIndex {
  std::string table;
  std::string index;
  bool present;
  std::vector<std::string> keys;
  bool primaryKey;
  bool unique;
};

inline void ExpectIndexes(const ScratchDatabase& company, std::span<const ExpectedIndex> cases) {
  for (const ExpectedIndex& c : cases) {
    SCOPED_TRACE(c.table + "." + c.index);
    const std::optional<IndexInfo> index = FindIndex(company.Table(c.table), c.index);
    ASSERT_EQ(index.has_value(), c.present);
    if (!index) continue;
    EXPECT_EQ(index->keys, c.keys);
    EXPECT_EQ(index->primaryKey, c.primaryKey);
    EXPECT_EQ(index->unique, c.unique);
    EXPECT_EQ(index->nulls, adIndexNullsIgnore);
  }
}

// A text column's width after one run and after a second one.
struct TextWidths {
  std::string table;
  std::string column;
  int afterFirst;
  int afterSecond;
};

// Checks the widths that one run has left, runs `secondRun`, and checks
// them again.
template <class Run>
void ExpectWidthsAfterTwoRuns(const ScratchDatabase& company, std::span<const TextWidths> cases,
                              Run secondRun) {
  auto width = [&](const TextWidths& c) {
    const std::optional<ColumnInfo> column = FindColumn(company.Table(c.table), c.column);
    return column ? column->definedSize : -1;
  };
  for (const TextWidths& c : cases) {
    EXPECT_EQ(width(c), c.afterFirst) << c.table << "." << c.column << " after one run";
  }
  secondRun();
  for (const TextWidths& c : cases) {
    EXPECT_EQ(width(c), c.afterSecond) << c.table << "." << c.column << " after two runs";
  }
}

// The widths that a second run of step two sets on the older company: the
// second vehicle's options of `vehicleTables`, appended after their widening
// statements on the first run, and the names of the estimate header and the
// schedule details, created after theirs.
inline void SetSecondRunWidths(json& dump, std::initializer_list<const char*> vehicleTables) {
  for (const char* table : vehicleTables) {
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

// ---- Step three's tables ------------------------------------------------

inline void RunStepThree(const ScratchDatabase& company) {
  RunAsProgram(company.path(), UpgradeSchemaPartTwo);
}

// A table as step three creates it on a database that lacks it.
inline TableInfo FreshLayout(const std::string& table) {
  const ScratchDatabase empty(kNoTables);
  RunStepThree(empty);
  return empty.Table(table);
}

// The same as a description, with the rows given, for building a table that
// has that layout already.
inline json FreshTable(const std::string& table, const json& rows) {
  const ScratchDatabase empty(kNoTables);
  RunStepThree(empty);
  json description = TableIn(empty.Dump(false), table);
  description.erase("rowCount");
  description["rows"] = rows;
  return description;
}

inline bool HasTable(const ScratchDatabase& company, const std::string& name) {
  return company.Open()->FindTable(name).has_value();
}

// Runs SQL on the file as another program would, through SQLite alone.
inline void RunSql(const ScratchDatabase& company, const std::string& sql) {
  const auto file = company.Open();
  char* error = nullptr;
  if (sqlite3_exec(file->handle(), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << (error ? error : "");
    sqlite3_free(error);
  }
}

// Each value of a fixture row, by column name, in the row stored at the same
// place: the columns may stand elsewhere now.
inline void ExpectRowsCarried(const json& tableBefore, const std::vector<Row>& rowsAfter) {
  const json& rowsBefore = tableBefore["rows"];
  ASSERT_EQ(rowsAfter.size(), rowsBefore.size());
  for (std::size_t row = 0; row < rowsBefore.size(); ++row) {
    for (std::size_t i = 0; i < tableBefore["columns"].size(); ++i) {
      const std::string column = tableBefore["columns"][i]["name"];
      const json expected = AsStored(rowsBefore[row][i]);
      const Value stored = Field(rowsAfter[row], column);
      if (expected.is_null()) {
        EXPECT_TRUE(IsNull(stored)) << "row " << row << ", " << column;
      } else if (expected.is_number()) {
        EXPECT_EQ(Number(stored), expected.get<double>()) << "row " << row << ", " << column;
      } else {
        EXPECT_EQ(Text(stored), expected.get<std::string>()) << "row " << row << ", " << column;
      }
    }
  }
}

// ---- The upgrade log ---------------------------------------------------

// The item of that name in a dump's list of tables, columns or indexes;
// names compare as the file compares them.
inline const json* FindNamed(const json& items, const std::string& name) {
  for (const json& item : items)
    if (EqualsNoCase(item["name"].get<std::string>(), name)) return &item;
  return nullptr;
}

// Every table, column and index that a line of the upgrade log says an
// action made ("ok") is in the file, and every index it says an action
// deleted is not, the last line on each thing counting; the table of every
// "ok" line is there too. `dump` holds the "company" database and the
// "accounts" database (step one's), the latter with no tables where it does
// not exist.
inline void ExpectEveryOkInTheFile(const std::vector<json>& log, const json& dump) {
  enum class Thing { Table, Column, Index };
  using What = std::tuple<std::string, Thing, std::string, std::string>;  // database, thing, table, name
  std::map<What, bool> made;                                              // -> present
  for (const json& line : log) {
    if (line["outcome"] != "ok" || !line.contains("table")) continue;
    const std::string database = line["step"] == 1 ? "accounts" : "company";
    const std::string kind = line["kind"];
    const std::string table = line["table"];
    const std::string name = line.value("name", "");
    made[{database, Thing::Table, table, ""}] = kind != "DropTable";
    if (kind == "AddColumn" || kind == "AddColumnByName")
      made[{database, Thing::Column, table, name}] = true;
    else if (kind == "AddIndex" || kind == "ReplaceIndex")
      made[{database, Thing::Index, table, name}] = true;
    else if (kind == "DropIndex")
      made[{database, Thing::Index, table, name}] = false;
  }
  for (const auto& [what, present] : made) {
    const auto& [database, thing, table, name] = what;
    SCOPED_TRACE(database + " " + table + " " + name);
    const json* stored = FindNamed(dump[database]["tables"], table);
    if (thing == Thing::Table) {
      EXPECT_EQ(stored != nullptr, present);
      continue;
    }
    ASSERT_TRUE(stored);
    const json& items = (*stored)[thing == Thing::Column ? "columns" : "indexes"];
    EXPECT_EQ(FindNamed(items, name) != nullptr, present);
  }
}

}  // namespace vx::tests
