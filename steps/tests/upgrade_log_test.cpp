// The upgrade log: with VX_UPGRADE_LOG set, every action of the listing is
// one JSON line with its outcome, in the listing's order, failures with the
// database layer's reason; without it, no file is written. Every "ok" is in
// the file: an action on a table object that no database holds says "no
// effect", and why.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "database/upgrade_log.h"
#include "steps/tests/step_test_support.h"

namespace vx::tests {
namespace {

// An older company database where some of steps one and two must fail:
// CustomerTable has EmailCC already, LedgerTable is missing, and an invoice
// surname is longer than the 60 characters that step two narrows it to.
json CompanyWithSnags() {
  return json::parse(R"({"tables": [
    {"name": "CustomerTable",
     "columns": [{"name": "CustomerNo", "type": 130, "size": 40, "nullable": false},
                 {"name": "Surname", "type": 130, "size": 50},
                 {"name": "EmailCC", "type": 130, "size": 50}],
     "rows": [["C1", "Smith", null]]},
    {"name": "InvoiceHeaderTable",
     "columns": [{"name": "InvoiceNo", "type": 130, "size": 20, "nullable": false},
                 {"name": "Surname", "type": 130, "size": 150}],
     "rows": [["I1", "A surname of seventy characters, far more than the sixty it may keep.."]]}
  ]})");
}

std::vector<json> ReadLog(const std::string& path) {
  std::vector<json> lines;
  std::ifstream input(path);
  for (std::string line; std::getline(input, line);) lines.push_back(json::parse(line));
  return lines;
}

struct Place {
  int step, block, action;
};

// Where the action of that description stands in the step's blocks.
Place Find(int step, const std::string& description) {
  const auto blocks = UpgradeSteps()[step - 1].blocks();
  for (std::size_t b = 0; b < blocks.size(); ++b)
    for (std::size_t a = 0; a < blocks[b].actions.size(); ++a)
      if (blocks[b].actions[a].Describe().starts_with(description))
        return {step, static_cast<int>(b + 1), static_cast<int>(a + 1)};
  ADD_FAILURE() << "no action " << description;
  return {};
}

const json& LineAt(const std::vector<json>& log, Place place) {
  for (const json& line : log)
    if (line["step"] == place.step && line["block"] == place.block && line["action"] == place.action)
      return line;
  static const json kNone;
  ADD_FAILURE() << "no line for " << place.step << " " << place.block << " " << place.action;
  return kNone;
}

class UpgradeLogTest : public ::testing::Test {
 protected:
  void TearDown() override { unsetenv(kUpgradeLogVariable); }

  void RunStepsOneAndTwo() {
    SetAccountsDatabasePath(dir_ / "no such folder/Accounts.mdb");
    RunAsProgram(company_.path(), [] {
      UpgradeAccountsDatabase();
      UpgradeSchemaPartOne();
    });
  }

  ScratchDir dir_;
  ScratchDatabase company_{CompanyWithSnags()};
};

TEST_F(UpgradeLogTest, HasOneLinePerActionOfTheListingWithItsOutcome) {
  const std::string logPath = dir_ / "upgrade.log";
  setenv(kUpgradeLogVariable, logPath.c_str(), 1);
  RunStepsOneAndTwo();
  const std::vector<json> log = ReadLog(logPath);

  std::vector<Place> listed;
  for (int step : {1, 2}) {
    const auto blocks = UpgradeSteps()[step - 1].blocks();
    for (std::size_t b = 0; b < blocks.size(); ++b)
      for (std::size_t a = 0; a < blocks[b].actions.size(); ++a)
        listed.push_back({step, static_cast<int>(b + 1), static_cast<int>(a + 1)});
  }
  ASSERT_EQ(log.size(), listed.size());
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(log[i]["step"], listed[i].step) << i;
    EXPECT_EQ(log[i]["block"], listed[i].block) << i;
    EXPECT_EQ(log[i]["action"], listed[i].action) << i;
    const bool explained = log[i]["outcome"] == "failed" || log[i]["outcome"] == "no effect";
    EXPECT_TRUE(explained || log[i]["outcome"] == "ok") << log[i];
    EXPECT_EQ(log[i].contains("reason"), explained) << log[i];
  }

  struct Case {
    int step;
    std::string action;
    std::string outcome;
    std::string reasonHolds;  // for a failure
  };
  const Case cases[] = {
      // The accounts database does not exist: its table cannot be bound.
      {1, "BindTable OptionsTable", "failed", "no open connection"},
      {2, "BindTable LedgerTable", "failed", "cannot be found in the collection"},
      {2, "AddColumn CustomerTable.EmailCC", "failed", "has a column 'EmailCC' already"},
      {2, "AddColumn CustomerTable.ContractType", "ok", ""},
      {2, "ExecuteSql ALTER Table InvoiceHeaderTable ALTER COLUMN Surname Text(60)", "failed",
       "longer than 60 characters"},
      {2, "ExecuteSql ALTER Table CustomerTable ALTER COLUMN Surname Text(150)", "ok", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    const json& line = LineAt(log, Find(c.step, c.action));
    EXPECT_EQ(line["outcome"], c.outcome);
    if (!c.reasonHolds.empty()) {
      ASSERT_TRUE(line.contains("reason")) << line;
      EXPECT_NE(line["reason"].get<std::string>().find(c.reasonHolds), std::string::npos) << line;
    }
  }
  const json& widening =
      LineAt(log, Find(2, "ExecuteSql ALTER Table CustomerTable ALTER COLUMN Surname Text(150)"));
  EXPECT_EQ(widening["kind"], "ExecuteSql");
  EXPECT_EQ(widening["sql"], "ALTER Table CustomerTable ALTER COLUMN Surname Text(150)");
  const json& column = LineAt(log, Find(2, "AddColumn CustomerTable.ContractType"));
  EXPECT_EQ(column["table"], "CustomerTable");
  EXPECT_EQ(column["name"], "ContractType");

  // The log names things; it never holds the password.
  std::ifstream raw(logPath);
  const std::string text((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find(DatabasePassword()), std::string::npos);
  EXPECT_EQ(text.find("Password"), std::string::npos);
}

// The demo company database lacks many tables, and no accounts database is
// there: run 1 appends columns and indexes to many table objects that no
// database holds. Where no later CreateTable in the block puts the table
// into the file, the line says "no effect" and why, never "ok"; and run 2,
// whose creations fail on the tables that run 1 made, says so too.
TEST_F(UpgradeLogTest, SaysNoEffectWhereNoDatabaseHoldsTheTableObject) {
  const ScratchDatabase demo(LoadJson(VX_DEMO_COMPANY));
  const std::string logPath = dir_ / "upgrade.log";
  setenv(kUpgradeLogVariable, logPath.c_str(), 1);
  const auto logOfARun = [&] {
    std::filesystem::remove(logPath);
    RunAllSteps(demo.path(), dir_ / "no such folder/Accounts.mdb");
    return ReadLog(logPath);
  };
  const std::vector<json> first = logOfARun();
  const json files{{"company", demo.Dump(false)}, {"accounts", kNoTables}};
  ExpectEveryOkInTheFile(first, files);
  const std::vector<json> second = logOfARun();
  ExpectEveryOkInTheFile(second, files);

  struct Case {
    const std::vector<json>& log;
    int step;
    std::string action;
    std::string reason;
  };
  const Case cases[] = {
      {first, 1, "AddColumn OptionsTable.SQLServerName",
       "there is no accounts database to hold OptionsTable, so the column was not added"},
      {first, 2, "AddColumn LedgerTable.Linked_Account",
       "LedgerTable is not in the file, so the column was not added"},
      {first, 2, "AddColumn MechanicDailyScheduleTable.VehicleStatus",
       "MechanicDailyScheduleTable is not in the file, so the column was not added"},
      {second, 2, "AddColumn ListItemsTable.ListItemType",
       "ListItemsTable was not created, so the column was not added"},
      {second, 2, "AddIndex ListItemsTable.ListItemType_Index",
       "ListItemsTable was not created, so the index was not added"},
      {second, 2, "NameTable ListItemsTable",
       "ListItemsTable was not created, so naming it changed nothing in the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    const json& line = LineAt(c.log, Find(c.step, c.action));
    EXPECT_EQ(line["outcome"], "no effect");
    EXPECT_EQ(line.value("reason", ""), c.reason);
  }

  // The column that block 28 appended to the table object while its table
  // was missing comes into the file with the table that block 29 creates
  // from that object, and that line says so.
  const json& creation = LineAt(first, Find(2, "CreateTable MechanicDailyScheduleTable"));
  EXPECT_EQ(creation["outcome"], "ok");
  const Place appended = Find(2, "AddColumn MechanicDailyScheduleTable.VehicleStatus");
  EXPECT_EQ(creation.value("note", ""),
            "also made: the column VehicleStatus (step 2, block " + std::to_string(appended.block) +
                ", action " + std::to_string(appended.action) +
                "), appended to MechanicDailyScheduleTable while it was not in the file");
  EXPECT_TRUE(FindColumn(demo.Table("MechanicDailyScheduleTable"), "VehicleStatus"));
}

TEST_F(UpgradeLogTest, IsOffWithoutTheVariable) {
  // Read at each run: a variable set and then removed leaves the log off.
  const std::string logPath = dir_ / "upgrade.log";
  setenv(kUpgradeLogVariable, logPath.c_str(), 1);
  unsetenv(kUpgradeLogVariable);
  RunStepsOneAndTwo();
  EXPECT_FALSE(std::filesystem::exists(logPath));
  setenv(kUpgradeLogVariable, "", 1);
  RunStepsOneAndTwo();
  EXPECT_FALSE(std::filesystem::exists(logPath));
}

TEST(UpgradeLogLine, EscapesWhatJsonNeeds) {
  const Action sql = ExecuteSql("UPDATE T SET T.A = 'say \"hi\"\\\n'");
  const json line = json::parse(LogLine({.step = 3, .block = 2}, 1, sql, std::string("bad\tthing")));
  EXPECT_EQ(line["sql"], "UPDATE T SET T.A = 'say \"hi\"\\\n'");
  EXPECT_EQ(line["reason"], "bad\tthing");
  EXPECT_EQ(line["step"], 3);
}

}  // namespace
}  // namespace vx::tests
