// How a pass ends when the upgrade could not run to its end: the opening
// check refuses a file that cannot be written, is held by another program,
// is damaged, carries a hash of other costs or is being upgraded already,
// with its reason, status 1 and the file untouched; and a run that another
// writer stops part-way says so, with status 1, instead of "Database has
// been upgraded", and two later runs end as two clean runs; so does a run
// that leaves a table in its old layout.
#include <sqlite3.h>
#include <sys/stat.h>

#include <QDir>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/program.h"
#include "app/tests/app_test_support.h"
#include "database/database_file.h"
#include "database/upgrade_log.h"
#include "steps/steps.h"
#include "tools/fixture.h"

namespace vx::app::testing {
namespace {

const std::vector<Answer> kUpgradeAnswers = {Click("BTN_OK"), ClickEntry(), Press(QMessageBox::Yes),
                                             Press(QMessageBox::Ok)};

void Exec(sqlite3* db, const std::string& sql) {
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
}

// What a case does to the company database before the road, and what it
// holds while the road runs (another program's connection, a lock).
struct Held {
  sqlite3* connection = nullptr;
  std::unique_ptr<UpgradeRunLock> lock;
  std::function<void()> undo;
  ~Held() {
    if (connection) sqlite3_close(connection);
    if (undo) undo();
  }
};

struct Refusal {
  const char* name;
  std::function<void(const std::string& path, Held& held)> prepare;
  QString reason;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

void SetMode(const std::string& path, mode_t mode) { ASSERT_EQ(chmod(path.c_str(), mode), 0) << path; }

// Writes `bytes` into the file's header at `offset`.
void Overwrite(const std::string& path, std::streamoff offset, std::initializer_list<char> bytes) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(offset);
  for (char byte : bytes) file.put(byte);
}

std::string FolderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

const Refusal kRefusals[] = {
    {"ReadOnlyFile", [](const std::string& path, Held&) { SetMode(path, 0444); }, "The file is read-only"},
    {"ReadOnlyFolder",
     [](const std::string& path, Held& held) {
       SetMode(FolderOf(path), 0555);
       held.undo = [folder = FolderOf(path)] { chmod(folder.c_str(), 0755); };
     },
     "The file's folder is read-only"},
    {"HeldByAnotherProgramsWriteTransaction",
     [](const std::string& path, Held& held) {
       ASSERT_EQ(sqlite3_open(path.c_str(), &held.connection), SQLITE_OK);
       Exec(held.connection, "BEGIN IMMEDIATE");
     },
     "The file is in use by another program: close it and try again"},
    {"OneByteShort",
     [](const std::string& path, Held&) {
       std::filesystem::resize_file(path, std::filesystem::file_size(path) - 1);
     },
     "The file is damaged"},
    {"BadFreelist",
     [](const std::string& path, Held&) {
       Overwrite(path, 36, {0, 0, 0, 7});
     },  // free pages
     "The file is damaged"},
    {"ReservedBytes",
     [](const std::string& path, Held&) { Overwrite(path, 20, {8}); },  // bytes kept per page
     "The file is damaged"},
    {"HashWithRaisedCosts",
     [](const std::string& path, Held&) {
       sqlite3* db = nullptr;
       ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
       Exec(db,
            "UPDATE vx_database SET value = replace(value, ',t=2,', ',t=4000000,') WHERE key = 'password'");
       EXPECT_EQ(sqlite3_changes(db), 1);
       sqlite3_close(db);
     },
     "Not a valid password"},
    {"SecondUpgradeRunning",
     [](const std::string& path, Held& held) { held.lock = UpgradeRunLock::Acquire(path); },
     "Another upgrade of this file is running: wait for it to end"},
};

class OpeningCheckTest : public AppTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(OpeningCheckTest, RefusesWithItsReasonStatusOneAndTheFileUntouched) {
  const Refusal& refusal = GetParam();
  ASSERT_TRUE(QDir().mkpath(Path("Data")));
  const QString file = Path(QStringLiteral("Data/Company.mdb"));
  {
    auto company = DatabaseFile::Create(file.toStdString(), StartupPassword());
    company->CreateTable({.name = "CustomerTable", .columns = {{"Surname", adWChar, 20, true}}});
    for (const char* name : {"Smith", "Jones"}) company->InsertRow("CustomerTable", {{"Surname", name}});
  }
  Held held;
  refusal.prepare(file.toStdString(), held);
  const QByteArray before = ReadBytes(file);

  int stepsCalled = 0;
  StepList counters;
  for (auto& step : counters) step = [&] { ++stepsCalled; };
  SetUpgradeSteps(counters);
  ModalScript script({kUpgradeAnswers.begin(), kUpgradeAnswers.end()});
  RunRoad(file, script);

  EXPECT_EQ(script.log(), QStringList({"InitVX", "Version", "question", "error"}));
  const QString text = script.messageTexts().value(script.messageTexts().size() - 1);
  EXPECT_TRUE(text.contains(refusal.reason)) << text.toStdString();
  EXPECT_EQ(stepsCalled, 0);
  EXPECT_EQ(ProgramExitStatus(), 1);
  EXPECT_EQ(ReadBytes(file), before);
}

INSTANTIATE_TEST_SUITE_P(Refusals, OpeningCheckTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// The five steps as one program run makes them, without the windows.
void RunTheSteps(const QString& company) {
  ResetUpgradeState();
  DatabasePath() = company.toStdString();
  for (const UpgradeStep& step : UpgradeSteps()) step.run();
  ResetUpgradeState();
}

nlohmann::json Dump(const QString& company) {
  return DumpDatabase(*DatabaseFile::Open(company.toStdString(), StartupPassword()), true);
}

// Another program takes the file for a while once the upgrade has run its
// first two steps; step three meets it past the wait and stops there. (The
// upgrade holds the file for a block at a time, so the other program takes
// it between two steps, where the test can tell that it holds it.)
TEST_F(AppTest, AWriterThatTakesTheFilePartWayStopsTheRunAndTwoLaterRunsMendIt) {
  std::ifstream demo(VX_DEMO_COMPANY);
  const nlohmann::json description = nlohmann::json::parse(demo);
  const QString company = Path(QStringLiteral("Company.mdb"));
  const QString clean = Path(QStringLiteral("Clean.mdb"));
  BuildDatabase(description, company.toStdString(), StartupPassword());
  BuildDatabase(description, clean.toStdString(), StartupPassword());
  RunTheSteps(clean);
  RunTheSteps(clean);

  std::atomic<bool> held = false;
  std::thread writer;
  StepList steps = DatabaseSteps();
  const StepProcedure stepThree = steps[2];
  steps[2] = [&] {
    writer = std::thread([&] {
      sqlite3* db = nullptr;
      sqlite3_open(company.toStdString().c_str(), &db);
      sqlite3_busy_timeout(db, 30000);
      held = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
      std::this_thread::sleep_for(std::chrono::milliseconds(6500));  // longer than the upgrade waits
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(db);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!held && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stepThree();
  };
  SetUpgradeSteps(steps);
  ModalScript script({kUpgradeAnswers.begin(), kUpgradeAnswers.end()});
  RunRoad(company, script);
  if (writer.joinable()) writer.join();

  ASSERT_TRUE(held);
  EXPECT_EQ(script.log(), QStringList({"InitVX", "Version", "question", "error"}));
  EXPECT_EQ(script.messageTexts().value(script.messageTexts().size() - 1),
            "The upgrade did not complete.\n\n" + company +
                "\n\nThe file is in use by another program: close it and try again.\n\nNothing is lost; run "
                "the upgrade again when the cause is removed.");
  EXPECT_EQ(ProgramExitStatus(), 1);

  RunTheSteps(company);
  RunTheSteps(company);
  EXPECT_EQ(Dump(company).dump(1), Dump(clean).dump(1));
}

// Another program's trigger that rolls back makes the file undo the block in
// progress. The box names the rule and its message instead of blaming the
// database, and the log's stop line gives the same reason.
TEST_F(AppTest, ABlockThatAnotherProgramsRuleUndoesEndsWithTheRulesMessage) {
  const QString company = Path(QStringLiteral("Company.mdb"));
  BuildDatabase(nlohmann::json::parse(R"({"tables": [{"name": "InventoryTable",
      "columns": [{"name": "ProductNo", "type": 130, "size": 20, "nullable": true},
                  {"name": "BoughtTaxCode", "type": 130, "size": 10, "nullable": true}],
      "rows": [["OIL-5W30", "FRE"]]}]})"),
                company.toStdString(), StartupPassword());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(company.toStdString().c_str(), &db), SQLITE_OK);
  Exec(db,
       "CREATE TRIGGER StockTake BEFORE UPDATE ON InventoryTable "
       "BEGIN SELECT RAISE(ROLLBACK, 'stock take'); END");
  sqlite3_close(db);
  const std::string log = Path(QStringLiteral("upgrade.log")).toStdString();
  setenv(kUpgradeLogVariable, log.c_str(), 1);
  SetUpgradeSteps(DatabaseSteps());
  ModalScript script({kUpgradeAnswers.begin(), kUpgradeAnswers.end()});
  RunRoad(company, script);
  unsetenv(kUpgradeLogVariable);

  EXPECT_EQ(script.log(), QStringList({"InitVX", "Version", "question", "error"}));
  EXPECT_EQ(script.messageTexts().value(script.messageTexts().size() - 1),
            "The upgrade did not complete.\n\n" + company +
                "\n\nA rule that another program keeps in this file (a trigger) refused one of the upgrade's "
                "changes, with the message \"stock take\".\n\nNothing is lost: the changes in progress were "
                "undone. Once that program allows the change (its message says why it refused), run the "
                "upgrade again.");
  EXPECT_EQ(ProgramExitStatus(), 1);
  std::vector<nlohmann::json> stops;
  std::ifstream lines(log);
  for (std::string line; std::getline(lines, line);)
    if (nlohmann::json entry = nlohmann::json::parse(line); entry.value("stopsTheRun", false))
      stops.push_back(entry);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0]["kind"], "ExecuteSql");
  EXPECT_EQ(stops[0]["reason"],
            "a rule that another program keeps in the file (a trigger) refused a change, so the changes in "
            "progress were undone; its message: stock take");
}

// Rows that the rebuilt time-keeping header cannot hold: the steps run to
// their end, and the pass ends saying, to whoever mends the rows, what to
// change in the first few and how many more there are, the whole list
// behind Show Details, instead of "Database has been upgraded", with status
// 1.
TEST_F(AppTest, RowsThatTheNewLayoutRefusesEndThePassUnfinished) {
  const QString company = Path(QStringLiteral("Company.mdb"));
  nlohmann::json rows = nlohmann::json::array();
  for (int i = 1; i <= 8; ++i)
    rows.push_back({i == 8 ? "e07" : "E0" + std::to_string(i), "2024-03-04 00:00:00",
                    i >= 7 ? "Sam" : std::string(40 + i, 'n')});
  nlohmann::json tables = nlohmann::json::parse(R"({"tables": [{"name": "MechTimeKeepHeaderTable",
      "columns": [{"name": "EmployeeNo", "type": 130, "size": 40, "nullable": true},
                  {"name": "AppointmentDate", "type": 7, "size": 0, "nullable": true},
                  {"name": "EmployeeeName", "type": 203, "size": 0, "nullable": true}]}]})");
  tables["tables"][0]["rows"] = rows;
  BuildDatabase(tables, company.toStdString(), StartupPassword());
  SetUpgradeSteps(DatabaseSteps());
  ModalScript script({kUpgradeAnswers.begin(), kUpgradeAnswers.end()});
  RunRoad(company, script);

  EXPECT_EQ(script.log(), QStringList({"InitVX", "Version", "question", "error"}));
  const QString longer = QStringLiteral(
      "- EmployeeeName in row %1 (EmployeeNo 'E0%1', 2024-03-04) holds %2 characters; at most 40 fit.");
  QStringList lines;
  for (int i = 1; i <= 6; ++i) lines << longer.arg(i).arg(40 + i);
  lines << QStringLiteral(
      "- Row 7 (EmployeeNo 'E07', 2024-03-04) and row 8 (EmployeeNo 'e07', 2024-03-04) hold the same "
      "EmployeeNo and AppointmentDate (capital and small letters count as the same), which the table takes "
      "once; change or delete all but one.");
  const QString heading =
      QStringLiteral("MechTimeKeepHeaderTable keeps its old layout until these rows are mended:\n");
  EXPECT_EQ(
      script.messageTexts().value(script.messageTexts().size() - 1),
      "The upgrade did not complete.\n\n" + company + "\n\n" + heading + lines.mid(0, 5).join('\n') +
          "\n- And 2 more, listed under Show Details.\n\n"
          "Everything else has been upgraded, and nothing is lost. Change what is named (with the program "
          "that keeps these tables, or any database tool), then run the upgrade again.");
  EXPECT_EQ(script.messageDetails().value(script.messageDetails().size() - 1), heading + lines.join('\n'));
  EXPECT_EQ(ProgramExitStatus(), 1);
  const auto file = DatabaseFile::Open(company.toStdString(), StartupPassword());
  EXPECT_EQ(file->Table("MechTimeKeepHeaderTable").columns.size(), 3u);
  EXPECT_EQ(file->RowCount("MechTimeKeepHeaderTable"), 8);
  EXPECT_TRUE(file->FindTable("MechTimeKeepDetailTable").has_value());
}

}  // namespace
}  // namespace vx::app::testing
