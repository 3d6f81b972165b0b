// The upgrade when the environment fails part-way, for a moment: a disk that
// fills or fails, a commit whose sync fails, an allocation that fails, or
// another program's trigger that makes the file undo the block in progress.
// The run stops at the first such failure and attempts nothing more; its
// ending says so; every "ok" of its log is in the file; and two later runs
// end exactly as two clean runs, column order included. Skipping the failed
// changes and going on would let later columns land before the skipped
// ones, an order that no later run restores, and report an upgrade that did
// not happen.
#include <cstdlib>
#include <fstream>

#include "database/tests/fault_vfs.h"
#include "database/tests/long_path.h"
#include "database/upgrade_log.h"
#include "steps/tests/step_test_support.h"

namespace vx::tests {
namespace {

using vx::testing::FaultVfs;

TEST(StepsOneAndTwoStopped, AFailingDiskStopsTheRunAndTwoLaterRunsEndAsTwoCleanRuns) {
  FaultVfs::Install();  // before any connection opens
  const DatabasePair clean;
  FaultVfs::Heal();
  ASSERT_EQ(clean.RunStepsOneAndTwo(), std::nullopt);
  const long writes = FaultVfs::Writes();
  clean.RunStepsOneAndTwo();
  const json expected = clean.Dump();

  struct Failure {
    int code;
    std::string reason;
  };
  const Failure failures[] = {{SQLITE_FULL, "the disk is full ("},
                              {SQLITE_IOERR_WRITE, "the disk could not be read or written ("}};
  constexpr int kPoints = 4;
  for (int point = 1; point <= kPoints; ++point) {
    const Failure& failure = failures[point % 2];
    const long after = writes * point / (kPoints + 1);
    SCOPED_TRACE("three writes fail after " + std::to_string(after) + " of " + std::to_string(writes));
    const DatabasePair databases;
    FaultVfs::FailWrites(after, 3, failure.code);
    const std::optional<std::string> stopped = databases.RunStepsOneAndTwo();
    FaultVfs::Heal();
    ASSERT_TRUE(stopped.has_value());
    EXPECT_TRUE(stopped->starts_with(failure.reason)) << *stopped;

    EXPECT_EQ(databases.RunStepsOneAndTwo(), std::nullopt);
    EXPECT_EQ(databases.RunStepsOneAndTwo(), std::nullopt);
    for (const ScratchDatabase* file : {&databases.company, &databases.accounts})
      EXPECT_EQ(IntegrityCheck(*file->Open()), "ok");
    EXPECT_EQ(databases.Dump().dump(1), expected.dump(1));
  }
}

// The whole upgrade of the two databases with the upgrade log on: why it
// stopped, where it did, and the log's lines.
struct LoggedRun {
  std::optional<std::string> stopped;
  std::vector<json> log;
};

LoggedRun RunLogged(const DatabasePair& databases) {
  const ScratchDir dir;
  const std::string path = dir / "upgrade.log";
  setenv(kUpgradeLogVariable, path.c_str(), 1);
  LoggedRun run{databases.RunUpgrade(), {}};
  unsetenv(kUpgradeLogVariable);
  std::ifstream input(path);
  for (std::string line; std::getline(input, line);) run.log.push_back(json::parse(line));
  return run;
}

// One line says that the run stopped where it did, and only then.
void ExpectStopsInTheLog(const LoggedRun& run) {
  std::size_t stops = 0;
  for (const json& line : run.log) stops += line.value("stopsTheRun", false) ? 1 : 0;
  EXPECT_EQ(stops, run.stopped ? 1u : 0u);
}

// A run that met the failure in `arm`: it stops and says so, or, where the
// failure did no harm, says it upgraded and did; every "ok" of its log is
// in the file; and two later runs end as two clean runs.
class WholeUpgradeStopped : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    allocationsCanFail_ = FaultVfs::Install();
    const DatabasePair clean;
    FaultVfs::Heal();
    const LoggedRun first = RunLogged(clean);
    ASSERT_EQ(first.stopped, std::nullopt);
    oneRun_ = new json(clean.Dump());
    ExpectEveryOkInTheFile(first.log, *oneRun_);
    clean.RunUpgrade();
    twoRuns_ = new json(clean.Dump());
  }
  static void TearDownTestSuite() {
    delete oneRun_;
    delete twoRuns_;
  }

  // The calls of `kind` that each step of a clean run makes, counted from
  // the start of the run: where each step begins and ends.
  static std::vector<std::pair<long, long>> StepSpans(FaultVfs::Kind kind) {
    const DatabasePair clean;
    std::vector<std::pair<long, long>> spans;
    SetAccountsDatabasePath(clean.accounts.path());
    RunAsProgram(clean.company.path(), [&] {
      FaultVfs::Heal();
      for (const UpgradeStep& step : UpgradeSteps()) {
        const long begin = FaultVfs::Count(kind);
        step.run();
        spans.emplace_back(begin, FaultVfs::Count(kind));
      }
    });
    return spans;
  }

  // Arms the failure in the middle of each step in turn, and checks the run.
  void ExpectEachStepsFailureHandled(FaultVfs::Kind kind, long count, int code) {
    for (const auto& [begin, end] : StepSpans(kind)) {
      const long after = begin + (end - begin) / 2;
      SCOPED_TRACE("calls " + std::to_string(after + 1) + " to " + std::to_string(after + count) + " of " +
                   std::to_string(begin) + " to " + std::to_string(end) + " fail");
      const DatabasePair databases;
      FaultVfs::Fail(kind, after, count, code);
      const LoggedRun run = RunLogged(databases);
      FaultVfs::Heal();
      ExpectStopsInTheLog(run);
      const json dump = databases.Dump();
      ExpectEveryOkInTheFile(run.log, dump);
      if (!run.stopped) {
        EXPECT_EQ(dump.dump(1), oneRun_->dump(1)) << "it says it upgraded: so it did";
      }
      EXPECT_EQ(databases.RunUpgrade(), std::nullopt);
      EXPECT_EQ(databases.RunUpgrade(), std::nullopt);
      EXPECT_EQ(databases.Dump().dump(1), twoRuns_->dump(1));
    }
  }

  static inline bool allocationsCanFail_ = false;
  static inline json* oneRun_ = nullptr;
  static inline json* twoRuns_ = nullptr;
};

TEST_F(WholeUpgradeStopped, WhereAWriteFails) {
  ExpectEachStepsFailureHandled(FaultVfs::Kind::Writes, 3, SQLITE_FULL);
}

TEST_F(WholeUpgradeStopped, WhereACommitFails) {
  ExpectEachStepsFailureHandled(FaultVfs::Kind::Syncs, 1, SQLITE_IOERR_FSYNC);
}

TEST_F(WholeUpgradeStopped, WhereAnAllocationFails) {
  ASSERT_TRUE(allocationsCanFail_) << "SQLite was in use before the allocator shim";
  ExpectEachStepsFailureHandled(FaultVfs::Kind::Allocations, 1, SQLITE_NOMEM);
}

// Another program's trigger that rolls back makes the file undo the block
// in progress, with the columns it had appended: that is no refusal of one
// statement to skip. The run stops there, none of the block's actions is
// "ok" in the log, and once the trigger is gone two runs end as two clean
// runs.
TEST_F(WholeUpgradeStopped, WhereAnotherProgramsTriggerRollsBack) {
  const DatabasePair databases;
  RunSql(databases.company,
         "CREATE TRIGGER PricesLocked BEFORE UPDATE ON InventoryTable "
         "BEGIN SELECT RAISE(ROLLBACK, 'prices are locked'); END");
  const LoggedRun run = RunLogged(databases);
  ASSERT_TRUE(run.stopped.has_value());
  EXPECT_EQ(*run.stopped,
            "a rule that another program keeps in the file (a trigger) refused a change, so the changes in "
            "progress were undone; its message: prices are locked (" +
                databases.company.path() + ")");
  ExpectStopsInTheLog(run);
  const json* stop = nullptr;
  for (const json& line : run.log)
    if (line.value("stopsTheRun", false)) stop = &line;
  ASSERT_TRUE(stop);
  EXPECT_EQ((*stop)["step"], 4);
  EXPECT_EQ((*stop)["kind"], "ExecuteSql");
  for (const json& line : run.log)
    if (line["step"] == (*stop)["step"] && line["block"] == (*stop)["block"]) {
      EXPECT_NE(line["outcome"], "ok") << line;
    }
  ExpectEveryOkInTheFile(run.log, databases.Dump());

  RunSql(databases.company, "DROP TRIGGER PricesLocked");
  EXPECT_EQ(databases.RunUpgrade(), std::nullopt);
  EXPECT_EQ(databases.RunUpgrade(), std::nullopt);
  EXPECT_EQ(databases.Dump().dump(1), twoRuns_->dump(1));
}

// The driver's opening check of the company database, as one program run
// makes it: why it refused the file, or nothing.
std::optional<std::string> OpeningCheckRefusal(const std::string& company) {
  std::optional<std::string> refused;
  RunAsProgram(company, [&] {
    try {
      UpgradeConnection().Open(CompanyConnectionString(), "", "", -1);
      CheckCompanyDatabaseForUpgrade();
    } catch (const DbError& error) {
      refused = error.what();
    }
  });
  return refused;
}

// The whole upgrade in one program run: why it stopped, or nothing.
std::optional<std::string> UpgradeStop(const std::string& company) {
  std::optional<std::string> stopped;
  SetAccountsDatabasePath("/nonexistent/Accounts.mdb");
  RunAsProgram(company, [&] {
    for (const UpgradeStep& step : UpgradeSteps()) step.run();
    stopped = UpgradeStopReason();
  });
  return stopped;
}

// A small company database with every kind of page that the opening check
// reads: tables, an index, a value on overflow pages, and free pages.
json SmallCompany() {
  return Tables({TableOf(
      "CustomerTable", json::array({Column("Surname", adWChar, 20), Column("Notes", adLongVarWChar)}),
      json::array({IndexOn("Surname", {"Surname"})}),
      json::array({json::array({"Smith", std::string(9000, 'n')}), json::array({"Jones", nullptr})}))});
}

// A read that fails once while the opening check reads the file, whichever
// read it is, is the disk's failure and never damage: the check refuses the
// file for the disk, changes nothing, and the next run upgrades it.
TEST(OpeningCheck, OneFailedReadIsTheDisksFailureAtEveryRead) {
  FaultVfs::Install();
  const auto freshCompany = [] {
    auto company = std::make_unique<ScratchDatabase>(SmallCompany());
    RunSql(*company,
           "CREATE TABLE Scratch (x); INSERT INTO Scratch VALUES (zeroblob(20000)); DROP TABLE Scratch");
    return company;
  };
  const auto clean = freshCompany();
  FaultVfs::Heal();
  ASSERT_EQ(OpeningCheckRefusal(clean->path()), std::nullopt);
  const long reads = FaultVfs::Count(FaultVfs::Kind::Reads);
  ASSERT_EQ(UpgradeStop(clean->path()), std::nullopt);
  const json upgraded = clean->Dump(true);

  for (long read = 1; read <= reads; ++read) {
    SCOPED_TRACE("read " + std::to_string(read) + " of " + std::to_string(reads) + " fails");
    const auto company = freshCompany();
    const std::string before = ReadWholeFile(company->path());
    FaultVfs::Fail(FaultVfs::Kind::Reads, read - 1, 1, SQLITE_IOERR_READ);
    const std::optional<std::string> refused = OpeningCheckRefusal(company->path());
    FaultVfs::Heal();
    EXPECT_EQ(refused, "the disk could not be read or written");
    EXPECT_EQ(ReadWholeFile(company->path()), before);
    EXPECT_EQ(UpgradeStop(company->path()), std::nullopt);
    EXPECT_EQ(company->Dump(true).dump(1), upgraded.dump(1));
  }
}

// The longest path that the engine opens upgrades, for either database; an
// accounts database at a longer path stops the run at step one for its
// length, with neither file changed.
TEST(PathLength, TheLongestPathUpgradesAndALongerAccountsDatabaseStopsTheRunForItsLength) {
  const std::size_t longest = vx::testing::LongestOpenablePath();
  const struct {
    std::size_t companyBytes;  // 0: where it was made
    std::size_t accountsBytes;
    std::optional<std::string> stop;  // before the accounts database's path
  } cases[] = {
      {longest, 0, std::nullopt},
      {0, longest, std::nullopt},
      {0, 600,
       "the file's full path is 600 bytes long, more than the " + std::to_string(longest) +
           " that the database engine can open ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.companyBytes) + " and " + std::to_string(c.accountsBytes) + " bytes");
    const ScratchDatabase company(SmallCompany());
    const ScratchDatabase accounts(LoadJson(std::string(VX_FIXTURES_DIR) + "/accounts.json"), "accounts.vxd");
    const auto moved = [](const ScratchDatabase& file, std::size_t bytes) {
      return bytes ? vx::testing::MoveToPathOfLength(file.path(), bytes) : file.path();
    };
    const std::string companyPath = moved(company, c.companyBytes);
    const std::string accountsPath = moved(accounts, c.accountsBytes);
    const std::string companyBefore = ReadWholeFile(companyPath);
    const std::string accountsBefore = ReadWholeFile(accountsPath);

    SetAccountsDatabasePath(accountsPath);
    std::optional<std::string> stopped;
    RunAsProgram(companyPath, [&] {
      for (const UpgradeStep& step : UpgradeSteps()) step.run();
      stopped = UpgradeStopReason();
    });
    if (c.stop) {
      EXPECT_EQ(stopped, *c.stop + accountsPath + ")");
      EXPECT_EQ(ReadWholeFile(companyPath), companyBefore);
      EXPECT_EQ(ReadWholeFile(accountsPath), accountsBefore);
      continue;
    }
    EXPECT_EQ(stopped, std::nullopt);
    EXPECT_TRUE(DatabaseFile::Open(companyPath, DatabasePassword())->FindTable("ListItemsTable"));
    const TableInfo options = DatabaseFile::Open(accountsPath, DatabasePassword())->Table("OptionsTable");
    EXPECT_EQ(options.columns.back().name, "SQLServerDatabaseName");
  }
}

}  // namespace
}  // namespace vx::tests
