// Step one on real accounts databases: the two server columns land after the
// existing ones, nullable, 50 characters, SQLServerName first, rows kept; a
// second run, a column already present, a database that does not open or
// lacks OptionsTable, and a missing file each change nothing more; a name
// too long for the journal stops the run only where a column is missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "database/database_file.h"
#include "database/upgrade_session.h"
#include "steps/steps.h"
#include "tools/fixture.h"
#include "tools/tests/scratch_dir.h"

namespace vx {
namespace {

using nlohmann::json;

const std::string kPassword = "accounts password";

json AccountsFixture() {
  std::ifstream input(VX_FIXTURES_DIR "/accounts.json");
  return json::parse(input);
}

json& OptionsTable(json& description) {
  for (json& table : description["tables"])
    if (table["name"] == "OptionsTable") return table;
  throw std::runtime_error("the fixture has no OptionsTable");
}

json TextColumn(const char* name, int size, bool nullable) {
  return {{"name", name}, {"type", 130}, {"size", size}, {"nullable", nullable}};
}

// Appends a column to a description, Null in every row.
void AppendColumn(json& table, const json& column) {
  table["columns"].push_back(column);
  for (json& row : table["rows"]) row.push_back(nullptr);
}

const json kServerName = TextColumn("SQLServerName", 50, true);
const json kServerDatabaseName = TextColumn("SQLServerDatabaseName", 50, true);

struct Case {
  const char* name;
  std::function<void(json&)> before;    // the accounts database as found
  std::function<void(json&)> expected;  // what step one makes of it
};

void PrintTo(const Case& testCase, std::ostream* out) { *out << testCase.name; }

void Unchanged(json&) {}

const Case kCases[] = {
    {"BothColumnsMissing", Unchanged,
     [](json& d) {
       AppendColumn(OptionsTable(d), kServerName);
       AppendColumn(OptionsTable(d), kServerDatabaseName);
     }},
    {"ServerNamePresent",
     [](json& d) { AppendColumn(OptionsTable(d), TextColumn("SQLServerName", 30, true)); },
     [](json& d) {
       AppendColumn(OptionsTable(d), TextColumn("SQLServerName", 30, true));
       AppendColumn(OptionsTable(d), kServerDatabaseName);
     }},
    {"DatabaseNamePresent", [](json& d) { AppendColumn(OptionsTable(d), kServerDatabaseName); },
     [](json& d) {
       AppendColumn(OptionsTable(d), kServerDatabaseName);
       AppendColumn(OptionsTable(d), kServerName);
     }},
    {"BothPresent",
     [](json& d) {
       AppendColumn(OptionsTable(d), kServerName);
       AppendColumn(OptionsTable(d), kServerDatabaseName);
     },
     [](json& d) {
       AppendColumn(OptionsTable(d), kServerName);
       AppendColumn(OptionsTable(d), kServerDatabaseName);
     }},
    {"NoOptionsTable", [](json& d) { OptionsTable(d)["name"] = "SettingsTable"; },
     [](json& d) { OptionsTable(d)["name"] = "SettingsTable"; }},
};

class AccountsStepTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    ResetUpgradeState();
    SetDatabasePassword(kPassword);
    SetAccountsDatabasePath(path_);
  }
  void TearDown() override { ResetUpgradeState(); }

  json Dump() const { return DumpDatabase(*DatabaseFile::Open(path_, kPassword), true); }

  // One run of step one, as one program run makes it.
  static void RunStepOne() {
    ResetUpgradeState();
    UpgradeAccountsDatabase();
  }

  tests::ScratchDir dir_;
  const std::string path_ = dir_ / "Accounts.mdb";
};

TEST_P(AccountsStepTest, AddsWhatIsMissingAndNothingOnASecondRun) {
  json before = AccountsFixture();
  GetParam().before(before);
  BuildDatabase(before, path_, kPassword);
  json expected = AccountsFixture();
  GetParam().expected(expected);
  const json expectedDump = DumpDatabase(
      *[&] {
        const std::string expectedPath = dir_ / "Expected.mdb";
        BuildDatabase(expected, expectedPath, kPassword);
        return DatabaseFile::Open(expectedPath, kPassword);
      }(),
      true);

  RunStepOne();
  EXPECT_EQ(Dump(), expectedDump);
  RunStepOne();
  EXPECT_EQ(Dump(), expectedDump);
}

INSTANTIATE_TEST_SUITE_P(Accounts, AccountsStepTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// An accounts database whose name leaves no room for its journal's (246
// letters and ".mdb", 250 bytes, where "-journal" leaves room for 247)
// opens all the same: step one that finds both columns there has nothing to
// write, and the run goes on; one that must add them stops the run for the
// name's length where SQLite fails to make the journal, before the file has
// changed.
TEST_F(AccountsStepTest, ANameTooLongForItsJournalStopsTheRunOnlyWhereStepOneWrites) {
  const std::string named = dir_ / (std::string(246, 'n') + ".mdb");
  const struct {
    const char* what;
    bool columnsThere;
    std::optional<std::string> stop;
  } cases[] = {
      {"both columns there", true, std::nullopt},
      {"both columns missing", false,
       "the file's name is 250 bytes long, more than the 247 that the database engine can change in that "
       "folder (the journal it keeps beside the file adds \"-journal\" to the name) (" +
           named + ")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json before = AccountsFixture();
    if (c.columnsThere) {
      AppendColumn(OptionsTable(before), kServerName);
      AppendColumn(OptionsTable(before), kServerDatabaseName);
    }
    BuildDatabase(before, path_, kPassword);
    std::filesystem::rename(path_, named);
    SetAccountsDatabasePath(named);
    const std::string bytes = tests::ReadWholeFile(named);

    RunStepOne();
    EXPECT_EQ(UpgradeStopReason(), c.stop);
    EXPECT_EQ(tests::ReadWholeFile(named), bytes);
    ResetUpgradeState();
    std::filesystem::remove(named);
  }
}

TEST_F(AccountsStepTest, AnotherPasswordChangesNothing) {
  BuildDatabase(AccountsFixture(), path_, "someone else's");
  const std::string bytes = tests::ReadWholeFile(path_);
  RunStepOne();
  EXPECT_EQ(tests::ReadWholeFile(path_), bytes);
}

TEST_F(AccountsStepTest, NoFileAtThePathCreatesNone) {
  RunStepOne();
  EXPECT_FALSE(std::filesystem::exists(path_));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(path_).parent_path()),
                          std::filesystem::directory_iterator()),
            0);
}

}  // namespace
}  // namespace vx
