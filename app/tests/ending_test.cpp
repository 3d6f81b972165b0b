// How a pass ends when the upgrade could not run to its end: the opening
// check refuses a file that is missing, no database of ours, cannot be
// written, is held by another program, is damaged, has another password, is
// at a path or under a name too long for the files kept beside it (naming,
// through a link, the file to rename) or is being upgraded already, with its
// reason, that nothing was changed and what to do, status 1 and the file
// untouched; an accounts database under such a name stops the run where
// step one must change it; and a run that another writer stops part-way
// says so, and where that leaves the file, with status 1, instead of
// "Database has been upgraded", and two later runs end as two clean runs;
// so does a run that leaves a table in its old layout.
#include <sqlite3.h>
#include <sys/stat.h>

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <tuple>

#include "app/program.h"
#include "app/quoted_text.h"
#include "app/tests/app_test_support.h"
#include "database/database_file.h"
#include "database/isolated_text.h"
#include "database/resume_next.h"
#include "database/sqlite_util.h"
#include "database/tests/fault_vfs.h"
#include "database/tests/integrity_check.h"
#include "database/tests/long_path.h"
#include "database/tests/surroundings.h"
#include "database/upgrade_log.h"
#include "steps/steps.h"
#include "steps/tests/stock_items.h"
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

// What the box says after the file's path: the reason, then that nothing
// was changed and what to do.
struct Refusal {
  const char* name;
  std::function<void(const std::string& path, Held& held)> prepare;
  QString reasonAndStep;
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

void Remove(const std::string& path) { ASSERT_TRUE(std::filesystem::remove(path)) << path; }

QString NothingChanged(const char* reason, const QString& step) {
  return QString::fromUtf8(reason) + "\n\nThis run changed nothing in the file. " + step;
}

const QString kChooseTheDatabase =
    QStringLiteral("Run the upgrade again and choose the Vantorix company database.");
// Stands for the settings file's path, which each test has in a folder of its own.
const QString kSettingsFile = QStringLiteral("<settings file>");
// Each test starts without a settings file.
const QString kWrongPassword =
    NothingChanged("Not a valid password.", "Create the settings file " + kSettingsFile +
                                                " with the file's database password as Password under "
                                                "[Database], then run the upgrade again.");

const Refusal kRefusals[] = {
    {"MissingFile", [](const std::string& path, Held&) { Remove(path); },
     NothingChanged(
         "Could not find the file.",
         "It may have been moved, renamed or deleted: run the upgrade again and choose it where it "
         "is now.")},
    {"AFolder",
     [](const std::string& path, Held&) {
       Remove(path);
       std::filesystem::create_directory(path);
     },
     NothingChanged("It is a folder, not a database file.", kChooseTheDatabase)},
    {"NotADatabase",
     [](const std::string& path, Held&) { std::ofstream(path, std::ios::trunc) << "Customers\n"; },
     NothingChanged("It is not a database of this program.", kChooseTheDatabase)},
    {"AnotherProgramsDatabase",
     [](const std::string& path, Held&) {
       Remove(path);
       sqlite3* db = nullptr;
       ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
       Exec(db, "CREATE TABLE Customers (Name TEXT)");
       sqlite3_close(db);
     },
     NothingChanged("It is not a database of this program.", kChooseTheDatabase)},
    {"ReadOnlyFile", [](const std::string& path, Held&) { SetMode(path, 0444); },
     NothingChanged("The file is read-only.",
                    "Allow changes to the file (its permissions, or its read-only attribute), then run the "
                    "upgrade again.")},
    {"ReadOnlyFolder",
     [](const std::string& path, Held& held) {
       SetMode(FolderOf(path), 0555);
       held.undo = [folder = FolderOf(path)] { chmod(folder.c_str(), 0755); };
     },
     NothingChanged("The file's folder is read-only.",
                    "Allow changes in that folder (the upgrade keeps a journal beside the file while it "
                    "works), then run the upgrade again.")},
    {"HeldByAnotherProgramsWriteTransaction",
     [](const std::string& path, Held& held) {
       ASSERT_EQ(sqlite3_open(path.c_str(), &held.connection), SQLITE_OK);
       Exec(held.connection, "BEGIN IMMEDIATE");
     },
     NothingChanged("The file is in use by another program.",
                    "Close the file in that program, or wait until that program is done with it, then run "
                    "the upgrade again.")},
    {"OneByteShort",
     [](const std::string& path, Held&) {
       std::filesystem::resize_file(path, std::filesystem::file_size(path) - 1);
     },
     NothingChanged("The file is damaged.",
                    "Restore the file from a backup, or have it repaired, then run the upgrade again.")},
    {"BadFreelist",
     [](const std::string& path, Held&) {
       Overwrite(path, 36, {0, 0, 0, 7});
     },  // free pages
     NothingChanged("The file is damaged.",
                    "Restore the file from a backup, or have it repaired, then run the upgrade again.")},
    {"ReservedBytes",
     [](const std::string& path, Held&) { Overwrite(path, 20, {8}); },  // bytes kept per page
     NothingChanged("The file is damaged.",
                    "Restore the file from a backup, or have it repaired, then run the upgrade again.")},
    {"AnotherPassword",
     [](const std::string& path, Held&) {
       Remove(path);
       DatabaseFile::Create(path, "Another one");
     },
     kWrongPassword},
    {"HashWithRaisedCosts",
     [](const std::string& path, Held&) {
       sqlite3* db = nullptr;
       ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
       Exec(db,
            "UPDATE vx_database SET value = replace(value, ',t=2,', ',t=4000000,') WHERE key = 'password'");
       EXPECT_EQ(sqlite3_changes(db), 1);
       sqlite3_close(db);
     },
     kWrongPassword},
    {"SecondUpgradeRunning",
     [](const std::string& path, Held& held) { held.lock = UpgradeRunLock::Acquire(path); },
     NothingChanged("Another upgrade of this file is running.",
                    "Let that upgrade finish: its own ending says whether the file needs anything more.")},
};

class OpeningCheckTest : public AppTest, public ::testing::WithParamInterface<Refusal> {};

// Runs the road on `file` with stand-in steps; how many of them ran.
int StepsRunOnTheRoad(const QString& file, ModalScript& script) {
  const auto ran = std::make_shared<int>(0);
  StepList counters;
  for (auto& step : counters) step = [ran] { ++*ran; };
  SetUpgradeSteps(counters);
  RunRoad(file, script);
  return *ran;
}

TEST_P(OpeningCheckTest, RefusesWithItsReasonWhatToDoStatusOneAndTheFileUntouched) {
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

  ModalScript script({kUpgradeAnswers.begin(), kUpgradeAnswers.end()});
  const int stepsRun = StepsRunOnTheRoad(file, script);

  EXPECT_EQ(script.log(), QStringList({"InitVX", "Version", "question", "error"}));
  EXPECT_EQ(script.messageTexts().value(1),
            "The database could not be opened.\n\n" + file + "\n\n" +
                QString(refusal.reasonAndStep)
                    .replace(kSettingsFile, QDir::toNativeSeparators(SettingsFilePath())));
  EXPECT_EQ(script.messageDetails().value(1), "");  // the box says it all
  EXPECT_EQ(stepsRun, 0);
  EXPECT_EQ(ProgramExitStatus(), 1);
  EXPECT_EQ(ReadBytes(file), before);
}

INSTANTIATE_TEST_SUITE_P(Refusals, OpeningCheckTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// A file at a path longer than the database engine opens is refused for
// its length, and the step is to move it, not to check permissions.
TEST_F(AppTest, APathTooLongToOpenIsRefusedForItsLength) {
  const QString made = Path(QStringLiteral("Company.mdb"));
  DatabaseFile::Create(made.toStdString(), StartupPassword());
  const QString file = QString::fromStdString(vx::testing::MoveToPathOfLength(made.toStdString(), 600));
  const QByteArray before = ReadBytes(file);
  SetUpgradeSteps(DatabaseSteps());
  ModalScript script({kUpgradeAnswers.begin(), kUpgradeAnswers.end()});
  RunRoad(file, script);

  EXPECT_EQ(script.log(), QStringList({"InitVX", "Version", "question", "error"}));
  const QString reasonAndStep =
      QStringLiteral(
          "\n\nThe file's full path is 600 bytes long, more than the %1 that the database "
          "engine can open.\n\nThis run changed nothing in the file. Move the file, or its "
          "folder, to a shorter path, then run the upgrade again.")
          .arg(vx::testing::LongestOpenablePath());
  // The box cuts the path in its middle, keeping the file's own name; its
  // details hold it whole.
  const QString shownPath = file.left(124) + QChar(0x2026) + file.right(125);
  EXPECT_EQ(script.messageTexts().value(1),
            "The database could not be opened.\n\n" + shownPath + reasonAndStep);
  EXPECT_EQ(script.messageDetails().value(1), "The database could not be opened.\n\n" + file + reasonAndStep);
  EXPECT_EQ(ProgramExitStatus(), 1);
  EXPECT_EQ(ReadBytes(file), before);
}

// Starts another pass of a test as a new program would start it.
void StartAfresh() {
  CloseAllWindows();
  ResetDriverState();
  ResetUpgradeState();
}

// Sets the file to WAL journal mode, as another program may leave it.
void SetWalMode(const QString& file) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
  Exec(db, "PRAGMA journal_mode = WAL");
  sqlite3_close(db);
}

// A company database under a name of `letters` letters and ".mdb" in
// `folder`, made under a short name first: SQLite cannot make a file whose
// journal's name is too long for the file system. With `inWalMode`, in WAL
// journal mode, as another program may have left it.
QString CompanyNamedWith(const QString& folder, int letters, bool inWalMode = false) {
  const QString made = folder + QStringLiteral("/Company.mdb");
  DatabaseFile::Create(made.toStdString(), StartupPassword());
  if (inWalMode) SetWalMode(made);
  const QString file =
      folder + QLatin1Char('/') + QString(letters, QLatin1Char('n')) + QStringLiteral(".mdb");
  std::filesystem::rename(made.toStdString(), file.toStdString());
  return file;
}

// A file whose journal's name, its own and "-journal", would be longer than
// the file system takes (255 bytes) is refused for its name's length before
// any step runs, and the step is to rename it, not to check permissions.
TEST_F(AppTest, ANameTooLongForItsJournalIsRefusedForItsLength) {
  const QString file = CompanyNamedWith(dir_.path(), 247);
  const QByteArray before = ReadBytes(file);
  ModalScript script({kUpgradeAnswers.begin(), kUpgradeAnswers.end()});
  const int stepsRun = StepsRunOnTheRoad(file, script);

  EXPECT_EQ(script.log(), QStringList({"InitVX", "Version", "question", "error"}));
  const QString reasonAndStep = QStringLiteral(
      "\n\nThe file's name is 251 bytes long, more than the 247 that the database engine can change in that "
      "folder (the journal it keeps beside the file adds \"-journal\" to the name).\n\nThis run changed "
      "nothing in the file. Rename the file to a shorter name (a letter outside ASCII counts as two or more "
      "bytes), then run the upgrade again.");
  const QString shownPath = file.left(124) + QChar(0x2026) + file.right(125);
  EXPECT_EQ(script.messageTexts().value(1),
            "The database could not be opened.\n\n" + shownPath + reasonAndStep);
  EXPECT_EQ(script.messageDetails().value(1), "The database could not be opened.\n\n" + file + reasonAndStep);
  EXPECT_EQ(stepsRun, 0);
  EXPECT_EQ(ProgramExitStatus(), 1);
  EXPECT_EQ(ReadBytes(file), before);
}

// Chosen through a link of a short name, such a file is refused with a
// reason that names it, the link's target, on a line of its own and cut in
// its middle as the chosen path is; the step is to rename that file, since
// renaming the link would change nothing.
TEST_F(AppTest, ALinkToANameTooLongForItsJournalIsRefusedNamingTheFileToRename) {
  const QString file = CompanyNamedWith(dir_.path(), 247);
  const QString link = Path(QStringLiteral("short.mdb"));
  std::filesystem::create_symlink(file.toStdString(), link.toStdString());
  const QString target = QFileInfo(file).canonicalFilePath();
  const QByteArray before = ReadBytes(file);
  ModalScript script({kUpgradeAnswers.begin(), kUpgradeAnswers.end()});
  const int stepsRun = StepsRunOnTheRoad(link, script);

  EXPECT_EQ(script.log(), QStringList({"InitVX", "Version", "question", "error"}));
  const auto ending = [&](const QString& shownTarget) {
    return "The database could not be opened.\n\n" + link +
           "\n\nThe file is a link to a file whose name is 251 bytes long, more than the 247 that the "
           "database engine can change in that folder (the journal it keeps beside the file adds "
           "\"-journal\" "
           "to the name):\n" +
           shownTarget +
           "\n\nThis run changed nothing in the file. Rename that file to a shorter name (a letter outside "
           "ASCII "
           "counts as two or more bytes) and make the link lead to its new name, then run the upgrade again.";
  };
  EXPECT_EQ(script.messageTexts().value(1), ending(target.left(124) + QChar(0x2026) + target.right(125)));
  EXPECT_EQ(script.messageDetails().value(1), ending(target));
  EXPECT_EQ(stepsRun, 0);
  EXPECT_EQ(ProgramExitStatus(), 1);
  EXPECT_EQ(ReadBytes(file), before);
}

// A long name that leaves room for the files that SQLite keeps beside the
// file is upgraded as any other: in WAL journal mode they add "-wal" and
// "-shm", so a name too long for a journal's fits.
TEST_F(AppTest, ANameWithRoomForTheFilesBesideItIsUpgraded) {
  const struct {
    const char* what;
    int letters;
    bool inWalMode;
  } cases[] = {
      {"rollback mode", 240, false},
      {"WAL mode, a name too long for a journal", 247, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartAfresh();
    QTemporaryDir folder;
    const QString file = CompanyNamedWith(folder.path(), c.letters, c.inWalMode);
    SetUpgradeSteps(DatabaseSteps());
    ModalScript script({kUpgradeAnswers.begin(), kUpgradeAnswers.end()});
    RunRoad(file, script);

    EXPECT_EQ(script.log(),
              QStringList({"InitVX", "Version", "question", "message: Database has been upgraded"}));
    EXPECT_EQ(ProgramExitStatus(), 0);
    EXPECT_EQ(ReadBytes(file).at(19) == 2, c.inWalMode);  // the version that reads it
    const auto upgraded = DatabaseFile::Open(file.toStdString(), StartupPassword());
    EXPECT_TRUE(upgraded->FindTable("MechTimeKeepDetailTable").has_value());
    EXPECT_EQ(vx::testing::IntegrityCheck(*upgraded), "ok");
  }
}

// An accounts database named with 246 letters and ".mdb" (250 bytes: too
// long for its journal's name) opens for step one all the same. Where its
// two columns are there already, step one has nothing to write, the run
// finishes and the file stays as it was; where they are missing, the run
// stops at step one's first change, before anything has changed, with the
// name's length and the step to rename the file, and neither file changes.
TEST_F(AppTest, AnAccountsDatabaseNamedTooLongForItsJournalStopsTheRunOnlyWhereItMustChange) {
  const QString withoutColumns = QStringLiteral(
      "The file's name is 250 bytes long, more than the 247 that the database engine can change in that "
      "folder (the journal it keeps beside the file adds \"-journal\" to the name).\n\nThis run changed "
      "nothing in the file. Rename the file to a shorter name (a letter outside ASCII counts as two or more "
      "bytes), then run the upgrade again.");
  const struct {
    const char* what;
    bool columnsThere;
    std::optional<QString> stop;  // what the box says after the file
  } cases[] = {
      {"both columns there", true, std::nullopt},
      {"both columns missing", false, withoutColumns},
  };
  std::ifstream demo(VX_DEMO_COMPANY);
  const nlohmann::json company = nlohmann::json::parse(demo);
  std::ifstream accountsFixture(VX_ACCOUNTS_FIXTURE);
  const nlohmann::json accounts = nlohmann::json::parse(accountsFixture);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartAfresh();
    QTemporaryDir folder;
    const QString companyFile = folder.filePath(QStringLiteral("Demo Company.mdb"));
    BuildDatabase(company, companyFile.toStdString(), StartupPassword());
    const QString made = folder.filePath(QStringLiteral("Accounts.mdb"));
    BuildDatabase(accounts, made.toStdString(), StartupPassword());
    if (c.columnsThere) {
      const auto file = DatabaseFile::Open(made.toStdString(), StartupPassword());
      for (const char* column : {"SQLServerName", "SQLServerDatabaseName"})
        file->AddColumn("OptionsTable", {column, adWChar, 50, true});
    }
    const QString accountsFile = folder.filePath(QString(246, QLatin1Char('n')) + QStringLiteral(".mdb"));
    std::filesystem::rename(made.toStdString(), accountsFile.toStdString());
    UseSettings([&](QSettings& settings) { settings.setValue("Database/AccountsDatabase", accountsFile); });
    const QByteArray companyBefore = ReadBytes(companyFile);
    const QByteArray accountsBefore = ReadBytes(accountsFile);
    SetUpgradeSteps(DatabaseSteps());
    ModalScript script({kUpgradeAnswers.begin(), kUpgradeAnswers.end()});
    RunRoad(companyFile, script);

    EXPECT_EQ(ReadBytes(accountsFile), accountsBefore);
    if (!c.stop) {
      EXPECT_EQ(script.log(),
                QStringList({"InitVX", "Version", "question", "message: Database has been upgraded"}));
      EXPECT_EQ(ProgramExitStatus(), 0);
      continue;
    }
    EXPECT_EQ(script.log(), QStringList({"InitVX", "Version", "question", "error"}));
    const QString shownPath = accountsFile.left(124) + QChar(0x2026) + accountsFile.right(125);
    EXPECT_EQ(script.messageTexts().value(1),
              "The upgrade did not complete.\n\n" + shownPath + "\n\n" + *c.stop);
    EXPECT_EQ(script.messageDetails().value(1),
              "The upgrade did not complete.\n\n" + accountsFile + "\n\n" + *c.stop);
    EXPECT_EQ(ProgramExitStatus(), 1);
    EXPECT_EQ(ReadBytes(companyFile), companyBefore);
  }
}

// What a stopped run's box says of the file, which is neither as it was
// nor upgraded.
const QString kWhereTheStopLeavesTheFile = QStringLiteral(
    "The upgrade stopped part-way: the parts of it done before the stop are kept in the file, and only the "
    "changes it was making when it stopped were undone.");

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

// The demo company database at `company`, and at `clean` the same upgraded
// by two clean runs, which a run that stopped part-way must come to.
void BuildDemoAndItsCleanUpgrade(const QString& company, const QString& clean) {
  std::ifstream demo(VX_DEMO_COMPANY);
  const nlohmann::json description = nlohmann::json::parse(demo);
  BuildDatabase(description, company.toStdString(), StartupPassword());
  BuildDatabase(description, clean.toStdString(), StartupPassword());
  RunTheSteps(clean);
  RunTheSteps(clean);
}

// Another program takes the file for a while once the upgrade has run its
// first two steps; step three meets it past the wait and stops there. (The
// upgrade holds the file for a block at a time, so the other program takes
// it between two steps, where the test can tell that it holds it.)
TEST_F(AppTest, AWriterThatTakesTheFilePartWayStopsTheRunAndTwoLaterRunsMendIt) {
  const QString company = Path(QStringLiteral("Company.mdb"));
  const QString clean = Path(QStringLiteral("Clean.mdb"));
  BuildDemoAndItsCleanUpgrade(company, clean);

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
            "The upgrade did not complete.\n\n" + company + "\n\nThe file is in use by another program.\n\n" +
                kWhereTheStopLeavesTheFile +
                " Close the file in that program, or wait until that program is done with it, then run the "
                "upgrade again. The next run finishes the upgrade.");
  EXPECT_EQ(ProgramExitStatus(), 1);

  RunTheSteps(company);
  RunTheSteps(company);
  EXPECT_EQ(Dump(company).dump(1), Dump(clean).dump(1));
}

// A file size limit that the company file must pass (`ulimit -f` in the
// shell that starts the program) stops the run honestly: the program lives
// on, since its start-up ignores SIGXFSZ, and the box names the limit as the
// reason, not the disk. So it does where the file is in WAL journal mode and
// the limit meets its log ("-wal"), whose errno the file's own does not
// keep, wherever the limit falls between the file's size and its upgraded
// size. Run again without the limit, the upgrade finishes as two clean runs
// do.
TEST_F(AppTest, AFileSizeLimitThatTheFileMustPassStopsTheRunAndTheNextRunsGoOn) {
  const QString demo = Path(QStringLiteral("Demo.mdb"));
  const QString clean = Path(QStringLiteral("Clean.mdb"));
  BuildDemoAndItsCleanUpgrade(demo, clean);
  const qint64 before = QFileInfo(demo).size();
  const qint64 after = QFileInfo(clean).size();
  const struct {
    const char* what;
    bool inWalMode;
    qint64 limit;
  } cases[] = {
      {"rollback mode", false, before + 16 * 1024},
      {"WAL mode, a quarter of the way", true, before + (after - before) / 4},
      {"WAL mode, half of the way", true, before + (after - before) / 2},
      {"WAL mode, three quarters of the way", true, before + (after - before) * 3 / 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartAfresh();
    const QString company = Path(QStringLiteral("Company.mdb"));
    QFile::remove(company);
    ASSERT_TRUE(QFile::copy(demo, company));
    if (c.inWalMode) SetWalMode(company);
    const auto limit = static_cast<rlim_t>(c.limit);
    SetUpgradeSteps(DatabaseSteps());
    ModalScript script({kUpgradeAnswers.begin(), kUpgradeAnswers.end()});
    {
      const FileSizeLimit limited(limit);
      RunRoad(company, script);
    }

    EXPECT_EQ(script.log(), QStringList({"InitVX", "Version", "question", "error"}));
    EXPECT_EQ(
        script.messageTexts().value(1),
        "The upgrade did not complete.\n\n" + company +
            QStringLiteral("\n\nThe file would pass the file size limit that this program runs under (%1 "
                           "bytes).\n\n")
                .arg(limit) +
            kWhereTheStopLeavesTheFile +
            " Run the upgrade again without that limit (the shell's \"ulimit -f\", or whatever starts "
            "this program with it), or with one that leaves the file room to grow. The next run "
            "finishes the upgrade.");
    EXPECT_EQ(ProgramExitStatus(), 1);
    EXPECT_LE(QFileInfo(company).size(), static_cast<qint64>(limit));

    RunTheSteps(company);
    RunTheSteps(company);
    EXPECT_EQ(Dump(company).dump(1), Dump(clean).dump(1));
  }
}

// The older company database of the steps' tests with `items` stock items.
nlohmann::json OlderCompanyWithStock(int items) {
  std::ifstream older(VX_OLDER_COMPANY);
  return vx::tests::WithStockItems(nlohmann::json::parse(older), items);
}

// How many rows of the file's `table` hold what `where` asks.
std::int64_t RowsWhere(const QString& file, const std::string& table, const std::string& where) {
  const auto opened = DatabaseFile::Open(file.toStdString(), StartupPassword());
  return sqlite::QueryInt(opened->handle(), "SELECT count(*) FROM " + table + " WHERE " + where);
}

// SQLite's folder for temporary files, as TMPDIR names it, at a path of a
// number of bytes.
struct TemporaryFolderCase {
  const char* name;
  std::size_t bytes;
  bool refused;
};

void PrintTo(const TemporaryFolderCase& c, std::ostream* out) { *out << c.name; }

class TemporaryFolderRoadTest : public AppTest, public ::testing::WithParamInterface<TemporaryFolderCase> {};

// Where their names fit (486 bytes), a file whose upgrade needs temporary
// files (a change of a thousand stock items, made twice in one block) is
// upgraded with every change in it; where they do not (493 bytes), the
// opening check refuses it before any change, naming the folder, on a line
// of its own, and the variable to set. Each case runs in a process of its
// own: SQLite reads TMPDIR once.
TEST_P(TemporaryFolderRoadTest, IsRefusedBeforeAnyChangeWhereTheirNamesDoNotFit) {
  const TemporaryFolderCase& c = GetParam();
  const QString folder =
      QString::fromStdString(vx::testing::MakeFolderOfLength(dir_.path().toStdString(), c.bytes));
  const vx::testing::TemporaryFolderForSqlite temporary("TMPDIR", folder.toStdString());
  if (!temporary.set()) GTEST_SKIP() << vx::testing::kSqliteStartedAlready;
  const QString company = Path(QStringLiteral("Company.mdb"));
  BuildDatabase(OlderCompanyWithStock(1000), company.toStdString(), StartupPassword());
  const QByteArray before = ReadBytes(company);
  ModalScript script({kUpgradeAnswers.begin(), kUpgradeAnswers.end()});
  RunRoad(company, script);

  if (!c.refused) {
    EXPECT_EQ(script.log(),
              QStringList({"InitVX", "Version", "question", "message: Database has been upgraded"}));
    EXPECT_EQ(RowsWhere(company, "InventoryTable",
                        "BoughtTaxCode = 'GST' AND SoldTaxCode = 'GST' AND CostPriceIncludesGST = -1"),
              1000);
    return;
  }
  EXPECT_EQ(script.log(), QStringList({"InitVX", "Version", "question", "error"}));
  const auto ending = [&](const QString& shownFolder) {
    return "The database could not be opened.\n\n" + company +
           "\n\nThe folder for the database engine's temporary files, which TMPDIR names, has a path of 493 "
           "bytes, more than the 486 that leave room for their names:\n" +
           shownFolder +
           "\n\nThis run changed nothing in the file. Set TMPDIR to a folder with a shorter path that this "
           "program may write, then run the upgrade again.";
  };
  EXPECT_EQ(script.messageTexts().value(1), ending(folder.left(124) + QChar(0x2026) + folder.right(125)));
  EXPECT_EQ(script.messageDetails().value(1), ending(folder));
  EXPECT_EQ(ProgramExitStatus(), 1);
  EXPECT_EQ(ReadBytes(company), before);
}

const TemporaryFolderCase kTemporaryFolders[] = {
    {"TheirNamesFit", 486, false},
    {"TheirNamesDoNotFit", 493, true},
};

INSTANTIATE_TEST_SUITE_P(Folders, TemporaryFolderRoadTest, ::testing::ValuesIn(kTemporaryFolders),
                         [](const ::testing::TestParamInfo<TemporaryFolderCase>& info) {
                           return info.param.name;
                         });

// A full disk under SQLite's temporary folder, the company file's disk with
// room: the box names that folder and what chose it, not the company
// file's disk, and the step is to free space there or to move the folder.
// Once space is freed there, two runs end as two clean runs.
TEST_F(AppTest, AFullDiskUnderTheTemporaryFolderStopsTheRunNamingThatFolder) {
  vx::testing::SmallDisk disk(Path(QStringLiteral("small")).toStdString(), 256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.whyNot();
  const vx::testing::TemporaryFolderForSqlite temporary("TMPDIR", disk.path());
  if (!temporary.set()) GTEST_SKIP() << vx::testing::kSqliteStartedAlready;
  const QString company = Path(QStringLiteral("Company.mdb"));
  const QString clean = Path(QStringLiteral("Clean.mdb"));
  for (const QString& file : {company, clean})
    BuildDatabase(OlderCompanyWithStock(3000), file.toStdString(), StartupPassword());
  disk.FillLeaving(16 * 1024);
  ModalScript script({kUpgradeAnswers.begin(), kUpgradeAnswers.end()});
  RunRoad(company, script);

  EXPECT_EQ(script.log(), QStringList({"InitVX", "Version", "question", "error"}));
  EXPECT_EQ(
      script.messageTexts().value(1),
      "The upgrade did not complete.\n\n" + company +
          "\n\nThe folder for the database engine's temporary files, which TMPDIR names, is on a full "
          "disk:\n" +
          QString::fromStdString(disk.path()) + "\n\n" + kWhereTheStopLeavesTheFile +
          " Free some space on the disk that holds that folder, or set TMPDIR to a folder on a disk with "
          "room, then run the upgrade again. The next run finishes the upgrade.");
  EXPECT_EQ(ProgramExitStatus(), 1);

  disk.Free();
  for (const QString& file : {company, company, clean, clean}) RunTheSteps(file);
  EXPECT_EQ(Dump(company).dump(1), Dump(clean).dump(1));
}

// On a disk with a few KiB left, a file in WAL journal mode fails where
// SQLite makes the log's index, as it opens the file: that is a full disk,
// as it is for a file in rollback mode at its first change, and the step
// is to free space there, not to have the disk checked. Once space is
// freed, the next pass upgrades it.
TEST_F(AppTest, ADiskWithAFewKiBLeftIsFullInEitherJournalMode) {
  const QString demo = Path(QStringLiteral("Demo.mdb"));
  BuildDatabase(nlohmann::json::parse(std::ifstream(VX_DEMO_COMPANY)), demo.toStdString(), StartupPassword());
  const struct {
    const char* what;
    bool inWalMode;
    QString heading;
  } cases[] = {
      {"rollback mode", false, QStringLiteral("The upgrade did not complete.")},
      {"WAL mode", true, QStringLiteral("The database could not be opened.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartAfresh();
    vx::testing::SmallDisk disk(Path(QString::fromLatin1(c.what)).toStdString(), 16 * 1024 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.whyNot();
    const QString company = QString::fromStdString(disk.path()) + QStringLiteral("/Company.mdb");
    ASSERT_TRUE(QFile::copy(demo, company));
    if (c.inWalMode) SetWalMode(company);
    disk.FillLeaving(4 * 1024);
    const QByteArray before = ReadBytes(company);
    ModalScript script({kUpgradeAnswers.begin(), kUpgradeAnswers.end()});
    RunRoad(company, script);

    EXPECT_EQ(script.log(), QStringList({"InitVX", "Version", "question", "error"}));
    EXPECT_EQ(
        script.messageTexts().value(1),
        c.heading + "\n\n" + company +
            "\n\nThe disk is full.\n\nThis run changed nothing in the file. Free some space on the disk "
            "that holds the file, then run the upgrade again.");
    EXPECT_EQ(ProgramExitStatus(), 1);
    EXPECT_EQ(ReadBytes(company), before);

    disk.Free();
    StartAfresh();
    ModalScript again({kUpgradeAnswers.begin(), kUpgradeAnswers.end()});
    RunRoad(company, again);
    EXPECT_EQ(again.log(),
              QStringList({"InitVX", "Version", "question", "message: Database has been upgraded"}))
        << again.messageTexts().join("|").toStdString();
  }
}

// The folder that must take the journal is that of the file that the chosen
// path leads to, links resolved: a link in a folder that may not be written,
// to a file in one that may, is upgraded; a link to a file whose folder may
// not be written is refused before any change, naming that folder on a line
// of its own.
TEST_F(AppTest, TheFolderThatMustBeWritableIsThatOfTheFileThatALinkLeadsTo) {
  const struct {
    const char* what;
    bool linksFolderReadOnly;  // else the file's folder
  } cases[] = {
      {"a link in a read-only folder", true},
      {"a link to a file in a read-only folder", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartAfresh();
    QTemporaryDir links, files;
    const QString company = files.filePath(QStringLiteral("Company.mdb"));
    BuildDatabase(nlohmann::json::parse(std::ifstream(VX_DEMO_COMPANY)), company.toStdString(),
                  StartupPassword());
    const QString link = links.filePath(QStringLiteral("Company.mdb"));
    std::filesystem::create_symlink(company.toStdString(), link.toStdString());
    const QString readOnly = c.linksFolderReadOnly ? links.path() : files.path();
    SetMode(readOnly.toStdString(), 0555);
    const QByteArray before = ReadBytes(company);
    ModalScript script({kUpgradeAnswers.begin(), kUpgradeAnswers.end()});
    RunRoad(link, script);
    SetMode(readOnly.toStdString(), 0755);

    if (c.linksFolderReadOnly) {
      EXPECT_EQ(script.log(),
                QStringList({"InitVX", "Version", "question", "message: Database has been upgraded"}));
      EXPECT_TRUE(DatabaseFile::Open(company.toStdString(), StartupPassword())->FindTable("ListItemsTable"));
      continue;
    }
    EXPECT_EQ(script.log(), QStringList({"InitVX", "Version", "question", "error"}));
    EXPECT_EQ(
        script.messageTexts().value(1),
        "The database could not be opened.\n\n" + link +
            "\n\nThe file is a link to a file whose folder is read-only:\n" +
            QFileInfo(files.path()).canonicalFilePath() +
            "\n\nThis run changed nothing in the file. Allow changes in that folder (the upgrade keeps a "
            "journal beside the file while it works), then run the upgrade again.");
    EXPECT_EQ(ProgramExitStatus(), 1);
    EXPECT_EQ(ReadBytes(company), before);
  }
}

// A company database whose inventory another program guards with a rule
// (a trigger) that refuses every change of it, with `message`.
void BuildCompanyWithAStockRule(const QString& company, const std::string& message) {
  BuildDatabase(nlohmann::json::parse(R"({"tables": [{"name": "InventoryTable",
      "columns": [{"name": "ProductNo", "type": 130, "size": 20, "nullable": true},
                  {"name": "BoughtTaxCode", "type": 130, "size": 10, "nullable": true}],
      "rows": [["OIL-5W30", "FRE"]]}]})"),
                company.toStdString(), StartupPassword());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(company.toStdString().c_str(), &db), SQLITE_OK);
  Exec(db, "CREATE TRIGGER StockTake BEFORE UPDATE ON InventoryTable BEGIN SELECT RAISE(ROLLBACK, " +
               sqlite::QuoteText(message) + "); END");
  sqlite3_close(db);
}

// Another program's trigger that rolls back makes the file undo the block in
// progress. The box names the rule and its message instead of blaming the
// database, and the log's stop line gives the same reason.
TEST_F(AppTest, ABlockThatAnotherProgramsRuleUndoesEndsWithTheRulesMessage) {
  const QString company = Path(QStringLiteral("Company.mdb"));
  BuildCompanyWithAStockRule(company, "stock take");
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
                "changes, with the message \"stock take\".\n\n" +
                kWhereTheStopLeavesTheFile +
                " Once that program allows the change (its message says why it refused), run the upgrade "
                "again. The next run finishes the upgrade.");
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
// change in the first few and how many more there are, the whole ending
// with every row behind Show Details, instead of "Database has been
// upgraded", with status 1.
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
  const QString whatToDo = QStringLiteral(
      "\n\nEverything else has been upgraded, and every row is kept. Change what is named (with the program "
      "that keeps these tables, or any database tool), then run the upgrade again.");
  const QString happened = "The upgrade did not complete.\n\n" + company + "\n\n" + heading;
  EXPECT_EQ(script.messageTexts().value(script.messageTexts().size() - 1),
            happened + lines.mid(0, 4).join('\n') + "\n- And 3 more, listed under Show Details." + whatToDo);
  EXPECT_EQ(script.messageDetails().value(script.messageDetails().size() - 1),
            happened + lines.join('\n') + whatToDo);
  EXPECT_EQ(ProgramExitStatus(), 1);
  const auto file = DatabaseFile::Open(company.toStdString(), StartupPassword());
  EXPECT_EQ(file->Table("MechTimeKeepHeaderTable").columns.size(), 3u);
  EXPECT_EQ(file->RowCount("MechTimeKeepHeaderTable"), 8);
  EXPECT_TRUE(file->FindTable("MechTimeKeepDetailTable").has_value());
}

// What stand-in steps leave for the ending, as many as a test needs without
// a file that holds them: a stop (a failure of the environment, or another
// program's rule that refused a change) after a block that changed the
// file, tables with rows to mend, and other programs' objects that the run
// broke.
struct Leftovers {
  std::optional<std::string> failure{};
  std::optional<std::string> ruleMessage{};
  std::vector<ToMend> unfinished{};
  std::vector<std::string> lost{};
  std::optional<std::string> file{};  // that the stop names, where not the chosen one
};

StepList StepsThatLeave(const Leftovers& leftovers) {
  StepList steps;
  for (auto& step : steps) step = [] {};
  steps[0] = [leftovers] {
    RunStop& run = RunStop::Current();
    for (const ToMend& table : leftovers.unfinished) run.NoteUnfinished(DbError(table));
    run.NoteOtherProgramsLost(leftovers.lost);
    run.SetFile(leftovers.file.value_or(DatabasePath()));
    run.NoteFileChanged();
    if (leftovers.failure) run.Stop(*leftovers.failure);
    if (leftovers.ruleMessage) run.StopByRule(*leftovers.ruleMessage);
  };
  return steps;
}

// `count` rows of a time-keeping table that share their key with another,
// as the rebuild names them.
ToMend RowsToMend(const char* table, int count) {
  ToMend mend{table, "keeps its old layout until these rows are mended", {}};
  for (int i = 1; i <= count; ++i) {
    const std::string number = std::to_string(i);
    mend.items.push_back("row " + number + " (EmployeeNo 'E" + number + "', 2024-03-04) and row " +
                         std::to_string(count + i) + " (EmployeeNo 'e" + number +
                         "', 2024-03-04) hold the same EmployeeNo and AppointmentDate, which the table takes "
                         "once; change or delete all but one");
  }
  return mend;
}

std::vector<std::string> BrokenObjects(int count) {
  std::vector<std::string> lost;
  for (int i = 1; i <= count; ++i)
    lost.push_back(i % 2
                       ? "index NameDay" + std::to_string(i) +
                             " of another program was not kept: it allows each EmployeeeName and "
                             "AppointmentDate together once, and with the values converted to the new layout "
                             "two rows of MechTimeKeepHeaderTable hold the same"
                       : "trigger ClockIn" + std::to_string(i) +
                             " of another program no longer works: it writes MechTimeKeepHeaderTable.Notes, "
                             "which the upgrade removed");
  return lost;
}

// Starts a test's pass afresh on a new, empty company database.
QString NewPass(const QString& company) {
  StartAfresh();
  QFile::remove(company);
  DatabaseFile::Create(company.toStdString(), StartupPassword());
  return company;
}

std::string Describe(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

QRect OnScreen(const QWidget& widget) { return {widget.mapToGlobal(QPoint(0, 0)), widget.size()}; }

// The box lies on the screen with its buttons, and leaves a fifth of the
// screen's height to spare for a title bar, a panel and a larger font.
void ExpectOnTheScreen(const QMessageBox& box, const char* state) {
  SCOPED_TRACE(state);
  const QRect screen = box.screen()->availableGeometry();
  ASSERT_EQ(screen.size(), QSize(1366, 768));
  EXPECT_TRUE(screen.contains(box.frameGeometry())) << Describe(box.frameGeometry());
  EXPECT_LE(box.frameGeometry().height(), screen.height() * 4 / 5) << Describe(box.frameGeometry());
  for (QAbstractButton* button : box.buttons())
    EXPECT_TRUE(screen.contains(OnScreen(*button))) << button->text().toStdString();
}

// Show Details, the box's action but Save.
QAbstractButton* DetailsButton(const QMessageBox& box) {
  for (QAbstractButton* button : box.buttons())
    if (box.buttonRole(button) == QMessageBox::ActionRole && button->objectName() != "Save") return button;
  return nullptr;
}

// Lets a box finish its layout: opened, its details grow once the box has
// taken them in.
void Settle() {
  for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
}

// Measures the box with its details closed, then open, then closes it.
Answer MeasureTheBox() {
  return [](QWidget& window) {
    auto* box = qobject_cast<QMessageBox*>(&window);
    ASSERT_NE(box, nullptr);
    ExpectOnTheScreen(*box, "details closed");
    QAbstractButton* details = DetailsButton(*box);
    ASSERT_NE(details, nullptr);
    details->click();
    Settle();
    auto* pane = box->findChild<QTextEdit*>();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isVisible());
    EXPECT_TRUE(box->screen()->availableGeometry().contains(OnScreen(*pane))) << Describe(OnScreen(*pane));
    ExpectOnTheScreen(*box, "details open");
    box->button(QMessageBox::Ok)->click();
  };
}

// Every line of the box's text, but those that say how many more there
// are, and every item of every list are in the details, in the box's order.
void ExpectTheWholeEnding(const QString& text, const QString& details, const Leftovers& leftovers) {
  qsizetype at = 0;
  for (const QString& line : text.split('\n')) {
    if (line.endsWith(QStringLiteral("more, listed under Show Details."))) continue;
    const qsizetype found = details.indexOf(line, at);
    EXPECT_GE(found, at) << line.toStdString();
    if (found >= 0) at = found + line.size();
  }
  std::vector<std::string> items = leftovers.lost;
  for (const ToMend& table : leftovers.unfinished)
    items.insert(items.end(), table.items.begin(), table.items.end());
  const QStringList lines = details.split('\n');
  const QSet<QString> listed(lines.begin(), lines.end());
  for (const std::string& item : items) {
    QString line = "- " + QString::fromStdString(item) + ".";
    line[2] = line[2].toUpper();
    EXPECT_TRUE(listed.contains(line)) << item;
  }
}

struct LongEnding {
  const char* name;
  Leftovers leftovers;
  const char* box;  // as the script logs it
};

void PrintTo(const LongEnding& ending, std::ostream* out) { *out << ending.name; }

const LongEnding kLongEndings[] = {
    {"UpgradedWithAThousandBrokenObjects", {.lost = BrokenObjects(1000)}, "message"},
    {"StoppedWithAThousandBrokenObjects", {.failure = sqlite::kInUse, .lost = BrokenObjects(1000)}, "error"},
    {"FiveThousandRowsToMendInTwoTablesAndAThousandBrokenObjects",
     {.unfinished = {RowsToMend("MechTimeKeepHeaderTable", 2500),
                     RowsToMend("MechTimeKeepDetailTable", 2500)},
      .lost = BrokenObjects(1000)},
     "error"},
    {"FiveThousandRowsToMend", {.unfinished = {RowsToMend("MechTimeKeepHeaderTable", 5000)}}, "error"},
};

class LongEndingTest : public AppTest, public ::testing::WithParamInterface<LongEnding> {};

// However long its lists, the box fits a 1366 x 768 screen with its
// buttons, its details closed or open; they hold the whole ending.
TEST_P(LongEndingTest, FitsTheScreenAndKeepsTheWholeEndingInItsDetails) {
  const LongEnding& ending = GetParam();
  const QString company = NewPass(Path(QStringLiteral("Company.mdb")));
  SetUpgradeSteps(StepsThatLeave(ending.leftovers));
  ModalScript script({Click("BTN_OK"), ClickEntry(), Press(QMessageBox::Yes), MeasureTheBox()});
  RunRoad(company, script);

  ASSERT_EQ(script.log().size(), 4) << script.log().join(", ").toStdString();
  EXPECT_TRUE(script.log()[3].startsWith(QString::fromLatin1(ending.box))) << script.log()[3].toStdString();
  const QString text = script.messageTexts().value(1);
  EXPECT_TRUE(text.contains("\n" + company + "\n")) << text.toStdString();
  ExpectTheWholeEnding(text, script.messageDetails().value(1), ending.leftovers);
}

INSTANTIATE_TEST_SUITE_P(Endings, LongEndingTest, ::testing::ValuesIn(kLongEndings),
                         [](const ::testing::TestParamInfo<LongEnding>& info) { return info.param.name; });

// The box shows the first item of each list, and as many more of the first
// lists as it has room for; details only where it leaves items out.
TEST_F(AppTest, TheBoxShowsTheFirstOfEachListAndDetailsOnlyWhereItLeavesItemsOut) {
  const struct {
    const char* what;
    Leftovers leftovers;
    std::vector<qsizetype> shown;  // items of each list in the box, in order
    bool details;
  } cases[] = {
      {"four broken objects", {.lost = BrokenObjects(4)}, {4}, false},
      {"five broken objects", {.lost = BrokenObjects(5)}, {4}, true},
      {"a table and broken objects",
       {.unfinished = {RowsToMend("MechTimeKeepHeaderTable", 9)}, .lost = BrokenObjects(9)},
       {3, 1},
       true},
      {"two tables and broken objects",
       {.unfinished = {RowsToMend("MechTimeKeepHeaderTable", 9), RowsToMend("MechTimeKeepDetailTable", 2)},
        .lost = BrokenObjects(9)},
       {2, 1, 1},
       true},
      {"a short table first",
       {.unfinished = {RowsToMend("MechTimeKeepHeaderTable", 1), RowsToMend("MechTimeKeepDetailTable", 9)}},
       {1, 3},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString company = NewPass(Path(QStringLiteral("Company.mdb")));
    SetUpgradeSteps(StepsThatLeave(c.leftovers));
    ModalScript script({Click("BTN_OK"), ClickEntry(), Press(QMessageBox::Yes), Press(QMessageBox::Ok)});
    RunRoad(company, script);

    const QString text = script.messageTexts().value(1);
    std::vector<qsizetype> shown;
    for (const QString& paragraph : text.split(QStringLiteral("\n\n"))) {
      if (!paragraph.contains(QStringLiteral(":\n- "))) continue;
      shown.push_back(paragraph.count(QStringLiteral("\n- ")) -
                      paragraph.count(QStringLiteral("more, listed under Show Details.")));
    }
    EXPECT_EQ(shown, c.shown) << text.toStdString();
    EXPECT_EQ(!script.messageDetails().value(1).isEmpty(), c.details);
  }
}

// The box's text can be selected with the mouse and the keyboard; Ctrl+C
// copies the selection, or without one the whole ending: the details
// where the box has them, else its text.
TEST_F(AppTest, TheEndingCanBeSelectedAndCopied) {
  for (const int broken : {9, 2}) {
    SCOPED_TRACE(broken);
    const QString company = NewPass(Path(QStringLiteral("Company.mdb")));
    SetUpgradeSteps(StepsThatLeave({.lost = BrokenObjects(broken)}));
    QStringList copied;
    Answer copy = [&copied](QWidget& window) {
      auto* box = qobject_cast<QMessageBox*>(&window);
      ASSERT_NE(box, nullptr);
      auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->textInteractionFlags(), Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
      box->activateWindow();
      QCoreApplication::processEvents();
      ASSERT_EQ(QApplication::activeWindow(), box);
      EXPECT_EQ(QApplication::focusWidget(), box->button(QMessageBox::Ok));  // Enter still means OK
      QApplication::clipboard()->clear();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
      copied << QApplication::clipboard()->text();
      label->setSelection(0, static_cast<int>(kUpgradedMessage.size()) + 2);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
      copied << QApplication::clipboard()->text();
      box->button(QMessageBox::Ok)->click();
    };
    ModalScript script({Click("BTN_OK"), ClickEntry(), Press(QMessageBox::Yes), copy});
    RunRoad(company, script);

    const QString details = script.messageDetails().value(1);
    EXPECT_EQ(details.isEmpty(), broken < 5);
    EXPECT_EQ(copied.value(0), details.isEmpty() ? script.messageTexts().value(1) : details);
    EXPECT_EQ(copied.value(1), kUpgradedMessage + "\n\n");
  }
}

// The box, activated as the window system does once it shows.
QMessageBox& ActiveBox(QWidget& window) {
  auto* box = qobject_cast<QMessageBox*>(&window);
  EXPECT_NE(box, nullptr);
  box->activateWindow();
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), box);
  return *box;
}

void PressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
}

// With the keyboard alone: Show Details opens the details, Tab reaches
// them, and the keys move through every line of them, and select; open,
// they take the height that the screen has to spare.
TEST_F(AppTest, TheDetailsAreReachedByTabAndReadWithTheKeys) {
  const QString company = NewPass(Path(QStringLiteral("Company.mdb")));
  SetUpgradeSteps(StepsThatLeave({.unfinished = {RowsToMend("MechTimeKeepHeaderTable", 5000)}}));
  Answer read = [](QWidget& window) {
    QMessageBox& box = ActiveBox(window);
    auto* details = box.findChild<QTextEdit*>(QStringLiteral("Details"));
    ASSERT_NE(details, nullptr);
    QAbstractButton* show = DetailsButton(box);
    ASSERT_NE(show, nullptr);
    for (int tabs = 0; tabs < 5 && QApplication::focusWidget() != show; ++tabs) PressKey(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), show);
    PressKey(Qt::Key_Space);
    Settle();
    ASSERT_TRUE(details->isVisible());
    EXPECT_EQ(box.frameGeometry().height(), box.screen()->availableGeometry().height() * 4 / 5);
    ExpectOnTheScreen(box, "details open");
    for (int tabs = 0; tabs < 5 && QApplication::focusWidget() != details; ++tabs) PressKey(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), details);
    EXPECT_TRUE(details->isReadOnly());

    QScrollBar* bar = details->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    PressKey(Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());
    PressKey(Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);
    // The others move the cursor, and the text with it.
    for (const auto& [forth, back, times] :
         {std::tuple(Qt::Key_PageDown, Qt::Key_PageUp, 2), std::tuple(Qt::Key_Down, Qt::Key_Up, 100)}) {
      for (int i = 0; i < times; ++i) PressKey(forth);
      const int there = bar->value();
      EXPECT_GT(there, 0) << forth;
      for (int i = 0; i < times; ++i) PressKey(back);
      EXPECT_LT(bar->value(), there) << back;
    }
    PressKey(Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_TRUE(details->textCursor().hasSelection());
    // Ctrl+C there copies the selection, or without one the whole ending.
    PressKey(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              details->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
    PressKey(Qt::Key_Home);
    PressKey(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), box.detailedText());
    EXPECT_EQ(details->toPlainText(), box.detailedText());  // read-only
    box.button(QMessageBox::Ok)->click();
  };
  ModalScript script({Click("BTN_OK"), ClickEntry(), Press(QMessageBox::Yes), read});
  RunRoad(company, script);
  EXPECT_EQ(script.log(), QStringList({"InitVX", "Version", "question", "error"}));
}

// Save... offers a text file beside the company database and keeps the
// whole ending in it, every row and object, as UTF-8, and says where; where
// the file cannot be written, an error says so. The box stays open either
// way.
TEST_F(AppTest, SaveKeepsTheWholeEndingInATextFileAndLeavesTheBoxOpen) {
  const Leftovers leftovers = {.unfinished = {RowsToMend("MechTimeKeepHeaderTable", 5000)},
                               .lost = BrokenObjects(1000)};
  const QString company = NewPass(Path(QStringLiteral("Société.mdb")));
  const QString kept = Path(QStringLiteral("kept.txt"));
  const QString nowhere = Path(QStringLiteral("missing/kept.txt"));
  SetUpgradeSteps(StepsThatLeave(leftovers));
  QStringList proposed;
  Answer save = [&](QWidget& window) {
    QMessageBox& box = ActiveBox(window);
    EXPECT_EQ(box.informativeText(), "Save... keeps the whole ending in a text file; Ctrl+C copies it.");
    auto* saveButton = box.findChild<QPushButton*>(QStringLiteral("Save"));
    ASSERT_NE(saveButton, nullptr);
    for (const QString& chosen : {kept, nowhere}) {
      SetFileDialogHook([&proposed, chosen](QFileDialog& dialog) {
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
        proposed << dialog.selectedFiles().value(0);
        return std::optional<QString>(chosen);
      });
      saveButton->click();
      EXPECT_TRUE(box.isVisible());
    }
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_FALSE(box.isVisible());
  };
  ModalScript script({Click("BTN_OK"), ClickEntry(), Press(QMessageBox::Yes), save, Press(QMessageBox::Ok),
                      Press(QMessageBox::Ok)});
  RunRoad(company, script);

  EXPECT_EQ(script.log(), QStringList({"InitVX", "Version", "question", "error",
                                       "message: The ending was saved in this file:\n\n" + kept, "error"}));
  const QString proposal = Path(QStringLiteral("Société upgrade ending.txt"));
  EXPECT_EQ(proposed, QStringList({proposal, proposal}));
  const QString saved = QString::fromUtf8(ReadBytes(kept));
  const QString details = script.messageDetails().value(1);
  EXPECT_EQ(saved, details + "\n");
  ExpectTheWholeEnding(script.messageTexts().value(1), saved, leftovers);
  EXPECT_EQ(script.messageTexts().value(3),
            "The ending could not be saved in this file:\n\n" + nowhere +
                "\n\nThe folder does not exist. No file was made there. Save it "
                "in a folder that exists.");
  EXPECT_EQ(ProgramExitStatus(), 1);
}

// A save that cannot put every byte on the disk (here a limit on the size
// of the files that the program may write, met part-way) is an error that
// says why, and leaves the file that stood at that name as it was, and no
// other file beside it. The program lives on: its start-up, not the test,
// has SIGXFSZ ignored, which would end it at the limit.
TEST_F(AppTest, ASaveCutShortLeavesTheEarlierFileAsItWasAndSaysWhy) {
  struct sigaction disposition {};
  ASSERT_EQ(::sigaction(SIGXFSZ, nullptr, &disposition), 0);
  ASSERT_EQ(disposition.sa_handler, SIG_IGN);
  const QByteArray earlier = "The ending of an earlier pass, kept here a week ago.\n";
  ASSERT_EQ(earlier.size(), 53);
  const struct {
    const char* what;
    Leftovers leftovers;
  } endings[] = {
      {"a small ending", {.lost = BrokenObjects(9)}},
      {"a large ending",
       {.unfinished = {RowsToMend("MechTimeKeepHeaderTable", 2000)}, .lost = BrokenObjects(500)}},
  };
  constexpr rlim_t kLimit = 64;  // bytes, less than either ending
  for (const auto& ending : endings) {
    SCOPED_TRACE(ending.what);
    const QString company = NewPass(Path(QStringLiteral("Company.mdb")));
    const QString file = Path(QStringLiteral("Company upgrade ending.txt"));
    QFile earlierFile(file);
    ASSERT_TRUE(earlierFile.open(QIODevice::WriteOnly) && earlierFile.write(earlier) == earlier.size());
    earlierFile.close();
    const QStringList folder =
        QDir(Path({})).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    SetUpgradeSteps(StepsThatLeave(ending.leftovers));
    qsizetype size = 0;
    Answer save = [&](QWidget& window) {
      QMessageBox& box = ActiveBox(window);
      size = (box.detailedText().isEmpty() ? box.text() : box.detailedText()).toUtf8().size();
      SetFileDialogHook(
          [](QFileDialog& dialog) { return std::optional<QString>(dialog.selectedFiles().value(0)); });
      {
        const FileSizeLimit limit(kLimit);
        box.findChild<QPushButton*>(QStringLiteral("Save"))->click();
      }
      EXPECT_TRUE(box.isVisible());
      box.button(QMessageBox::Ok)->click();
    };
    ModalScript script(
        {Click("BTN_OK"), ClickEntry(), Press(QMessageBox::Yes), save, Press(QMessageBox::Ok)});
    RunRoad(company, script);

    EXPECT_GT(size, static_cast<qsizetype>(kLimit));
    EXPECT_EQ(script.log().value(4), "error");
    EXPECT_EQ(
        script.messageTexts().value(2),
        "The ending could not be saved in this file:\n\n" + file +
            "\n\nThe file would pass the file size limit that this program runs under (64 bytes). The "
            "file that was there is unchanged. Save it once that limit is raised or removed (\"ulimit -f\" "
            "in the shell that starts this program sets it).");
    EXPECT_EQ(ReadBytes(file), earlier);
    EXPECT_EQ(QDir(Path({})).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), folder);
  }
}

// The name proposed for an ending fits the file system's limit for one
// name, 255 bytes here, however long the company database's own name (247
// bytes at most, with room for its journal's suffix): it is shortened by
// whole letters, before " upgrade ending.txt".
TEST_F(AppTest, TheProposedNameOfAnEndingFitsTheFileSystem) {
  const struct {
    QString company;
    QString proposed;
  } cases[] = {
      {QString(243, QLatin1Char('c')) + ".mdb", QString(236, QLatin1Char('c')) + " upgrade ending.txt"},
      {QString(121, QChar(0xE9)) + ".mdb", QString(118, QChar(0xE9)) + " upgrade ending.txt"},
      {"e" + QString(121, QChar(0x301)) + ".mdb", " upgrade ending.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.company.toStdString());
    const QString company = NewPass(Path(c.company));
    SetUpgradeSteps(StepsThatLeave({.lost = BrokenObjects(9)}));
    QString proposed;
    Answer save = [&proposed](QWidget& window) {
      QMessageBox& box = ActiveBox(window);
      SetFileDialogHook([&proposed](QFileDialog& dialog) {
        proposed = dialog.selectedFiles().value(0);
        return std::nullopt;
      });
      box.findChild<QPushButton*>(QStringLiteral("Save"))->click();
      box.button(QMessageBox::Ok)->click();
    };
    ModalScript script({Click("BTN_OK"), ClickEntry(), Press(QMessageBox::Yes), save});
    RunRoad(company, script);

    EXPECT_EQ(proposed, Path(c.proposed));
    EXPECT_LE(QFile::encodeName(QFileInfo(proposed).fileName()).size(), 255);
  }
}

// A path `length` characters long, in folders made under `folder`: longer
// than SQLite opens, and than a box has room for.
QString LongPath(const QString& folder, qsizetype length) {
  QString path = folder;
  while (length - path.size() > 200) path += "/" + QString(100, QLatin1Char('d'));
  EXPECT_TRUE(QDir().mkpath(path));
  return path + "/" + QString(length - path.size() - 5, QLatin1Char('c')) + ".mdb";
}

// Texts that other programs wrote, and paths, of any length and with line
// breaks and control characters, are quoted in the box cut short and on one
// line, and whole in its details; the box fits the screen, its details
// closed or open.
TEST_F(AppTest, QuotedTextsOfAnyLengthAreCutShortInTheBoxAndWholeInItsDetails) {
  QString message;
  while (message.size() < 6000) message += QStringLiteral("Stock is counted today.\nNo changes\x01 ");
  message.truncate(6000);
  std::string object = "trigger Ledger of another program no longer works: ";
  while (object.size() < 200'000) object += "it writes MechTimeKeepHeaderTable.Notes\r\n\t";
  std::vector<std::string> lost = BrokenObjects(3);
  lost.insert(lost.begin(), object);
  const QString longPath = LongPath(Path(QStringLiteral("folders")), 600);
  ASSERT_EQ(longPath.size(), 600);
  const struct {
    const char* what;
    Leftovers leftovers;
    bool opens;
  } cases[] = {
      {"a rule's long message at a long path",
       {.ruleMessage = message.toStdString(), .lost = lost, .file = longPath.toStdString()},
       true},
      {"upgraded, with a long object", {.lost = lost}, true},
      {"a long path that does not open", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString company = c.opens ? NewPass(Path(QStringLiteral("Company.mdb"))) : longPath;
    SetUpgradeSteps(StepsThatLeave(c.leftovers));
    ModalScript script({Click("BTN_OK"), ClickEntry(), Press(QMessageBox::Yes), MeasureTheBox()});
    RunRoad(company, script);

    const QString text = script.messageTexts().value(1);
    const QString details = script.messageDetails().value(1);
    EXPECT_LT(text.size(), 2500);
    for (const char c : {'\x01', '\r', '\t'}) EXPECT_FALSE(text.contains(QLatin1Char(c))) << int(c);
    for (const QString& line : text.split('\n')) EXPECT_LE(line.size(), 450) << line.toStdString();
    EXPECT_EQ(details.contains("\n" + longPath + "\n"), c.leftovers.file || !c.opens);
    // The pane shows a carriage return and line feed as one line break.
    EXPECT_EQ(details.contains("- T" + QString::fromStdString(object).mid(1).replace("\r\n", "\n") + "."),
              !c.leftovers.lost.empty());
    EXPECT_EQ(details.contains("\"" + message + "\""), c.leftovers.ruleMessage.has_value());
  }
}

// Beside objects of other programs that were not kept, the ending says what
// it keeps (every row), not that nothing is lost.
TEST_F(AppTest, AnUnfinishedTableBesideALostObjectSaysThatEveryRowIsKept) {
  const QString company = NewPass(Path(QStringLiteral("Company.mdb")));
  SetUpgradeSteps(
      StepsThatLeave({.unfinished = {RowsToMend("MechTimeKeepHeaderTable", 1)}, .lost = BrokenObjects(1)}));
  ModalScript script({Click("BTN_OK"), ClickEntry(), Press(QMessageBox::Yes), Press(QMessageBox::Ok)});
  RunRoad(company, script);

  EXPECT_EQ(
      script.messageTexts().value(1),
      "The upgrade did not complete.\n\n" + company +
          "\n\nMechTimeKeepHeaderTable keeps its old layout until these rows are mended:\n"
          "- Row 1 (EmployeeNo 'E1', 2024-03-04) and row 2 (EmployeeNo 'e1', 2024-03-04) hold the same "
          "EmployeeNo and AppointmentDate, which the table takes once; change or delete all but one.\n\n"
          "Everything else has been upgraded, and every row is kept. Change what is named (with the "
          "program that keeps these tables, or any database tool), then run the upgrade again.\n\n"
          "The upgrade changed tables that other programs use too, and some of their objects in the "
          "file were not kept or no longer work:\n"
          "- Index NameDay1 of another program was not kept: it allows each EmployeeeName and "
          "AppointmentDate together once, and with the values converted to the new layout two rows of "
          "MechTimeKeepHeaderTable hold the same.\n\n"
          "Tell whoever looks after those programs, so that they can make these again to suit the "
          "upgraded tables.");
}

// A stopped run's box says why it stopped, that what was done before the
// stop is kept and the rest undone, what to do, and that the next run
// finishes the upgrade.
TEST_F(AppTest, AStopSaysWhereItLeavesTheFileAndWhatToDo) {
  const struct {
    std::optional<std::string> failure;  // as the database layer gives it; none for a rule
    const char* reason;                  // as the box gives it
    const char* step;
  } cases[] = {
      {sqlite::kInUse, "The file is in use by another program.",
       "Close the file in that program, or wait until that program is done with it, then run the upgrade "
       "again."},
      {sqlite::kReadOnly, "The file is read-only.",
       "Allow changes to the file (its permissions, or its read-only attribute), then run the upgrade "
       "again."},
      {"the file's folder is read-only", "The file's folder is read-only.",
       "Allow changes in that folder (the upgrade keeps a journal beside the file while it works), then run "
       "the upgrade again."},
      {"the disk is full", "The disk is full.",
       "Free some space on the disk that holds the file, then run the upgrade again."},
      {"the disk could not be read or written", "The disk could not be read or written.",
       "Run the upgrade again. If this happens again, have the disk that holds the file, or the network "
       "connection to it, checked."},
      {sqlite::kDamaged, "The file is damaged.",
       "Restore the file from a backup, or have it repaired, then run the upgrade again."},
      {"the file or its journal could not be opened", "The file or its journal could not be opened.",
       "Check that you may read and write the file and its folder (its permissions, or the network drive "
       "that holds it), then run the upgrade again."},
      {"the file's full path is 600 bytes long, more than the 504 that the database engine can open",
       "The file's full path is 600 bytes long, more than the 504 that the database engine can open.",
       "Move the file, or its folder, to a shorter path, then run the upgrade again."},
      {"the file's name is 251 bytes long, more than the 247 that the database engine can change in that "
       "folder (the journal it keeps beside the file adds \"-journal\" to the name)",
       "The file's name is 251 bytes long, more than the 247 that the database engine can change in that "
       "folder (the journal it keeps beside the file adds \"-journal\" to the name).",
       "Rename the file to a shorter name (a letter outside ASCII counts as two or more bytes), then run the "
       "upgrade again."},
      {"the file is a link to a file whose name is 252 bytes long, more than the 251 that the database "
       "engine can open in that folder (the files it keeps beside the file in its WAL journal mode add "
       "\"-wal\" and \"-shm\" to the name): '" +
           Isolated("/data/\xd7\x90\xd7\x91.mdb") + "'",  // a name that runs right to left
       "The file is a link to a file whose name is 252 bytes long, more than the 251 that the database "
       "engine can open in that folder (the files it keeps beside the file in its WAL journal mode add "
       "\"-wal\" and \"-shm\" to the name):\n\u2068/data/\xd7\x90\xd7\x91.mdb\u2069",
       "Rename that file to a shorter name (a letter outside ASCII counts as two or more bytes) and make the "
       "link lead to its new name, then run the upgrade again."},
      {kOutOfMemory, "There is not enough memory.",
       "Close other programs to free memory, then run the upgrade again."},
      {"the database undid the changes in progress", "The database undid the changes in progress.",
       "Once the cause is removed, run the upgrade again."},
      {std::nullopt,  // a rule that gave no message of its own
       "A rule that another program keeps in this file (a trigger) refused one of the upgrade's changes.",
       "Once that program allows the change (its message says why it refused), run the upgrade again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    const QString company = NewPass(Path(QStringLiteral("Company.mdb")));
    SetUpgradeSteps(c.failure ? StepsThatLeave({.failure = c.failure}) : StepsThatLeave({.ruleMessage = ""}));
    ModalScript script({Click("BTN_OK"), ClickEntry(), Press(QMessageBox::Yes), Press(QMessageBox::Ok)});
    RunRoad(company, script);

    EXPECT_EQ(script.log(), QStringList({"InitVX", "Version", "question", "error"}));
    EXPECT_EQ(script.messageTexts().value(1), "The upgrade did not complete.\n\n" + company + "\n\n" +
                                                  c.reason + "\n\n" + kWhereTheStopLeavesTheFile + " " +
                                                  c.step + " The next run finishes the upgrade.");
    EXPECT_EQ(script.messageDetails().value(1), "");
    EXPECT_EQ(ProgramExitStatus(), 1);
  }
}

// A stopped run's box says what the run did to the file: where the disk was
// full from the first write, that the run changed nothing, and the file is
// as it was; where blocks were written before the stop, that they are kept.
TEST_F(AppTest, AStopSaysWhetherThisRunChangedTheFile) {
  using vx::testing::FaultVfs;
  FaultVfs::Install();
  std::ifstream demo(VX_DEMO_COMPANY);
  const nlohmann::json description = nlohmann::json::parse(demo);
  const QString clean = Path(QStringLiteral("Clean.mdb"));
  BuildDatabase(description, clean.toStdString(), StartupPassword());
  FaultVfs::Heal();
  RunTheSteps(clean);
  const long writes = FaultVfs::Writes();

  const QString diskFull = QStringLiteral("The disk is full.\n\n");
  const QString step =
      QStringLiteral("Free some space on the disk that holds the file, then run the upgrade again.");
  const struct {
    const char* what;
    long writesBefore;  // that succeed before the disk is full
    QString says;       // after the file
  } cases[] = {
      {"full from the first write", 0, diskFull + "This run changed nothing in the file. " + step},
      {"full half-way", writes / 2,
       diskFull + kWhereTheStopLeavesTheFile + " " + step + " The next run finishes the upgrade."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartAfresh();
    const QString company = Path(QStringLiteral("Company.mdb"));
    QFile::remove(company);
    BuildDatabase(description, company.toStdString(), StartupPassword());
    const QByteArray before = ReadBytes(company);
    SetUpgradeSteps(DatabaseSteps());
    ModalScript script({kUpgradeAnswers.begin(), kUpgradeAnswers.end()});
    FaultVfs::FailWrites(c.writesBefore, 1000000, SQLITE_FULL);
    RunRoad(company, script);
    FaultVfs::Heal();

    EXPECT_EQ(script.log(), QStringList({"InitVX", "Version", "question", "error"}));
    EXPECT_EQ(script.messageTexts().value(1),
              "The upgrade did not complete.\n\n" + company + "\n\n" + c.says);
    EXPECT_EQ(ReadBytes(company) == before, c.writesBefore == 0);
  }
}

// The opening check's reasons that no file here can bring about: each says
// that nothing was changed, and what to do.
TEST_F(AppTest, AnOpeningRefusalSaysThatNothingChangedAndWhatToDo) {
  const struct {
    std::string reason;  // as the database layer gives it
    const char* says;    // after the file
  } cases[] = {
      {"the disk is full",
       "The disk is full.\n\nThis run changed nothing in the file. Free some space on the disk that holds "
       "the "
       "file, then run the upgrade again."},
      {"the disk could not be read or written",
       "The disk could not be read or written.\n\nThis run changed nothing in the file. Run the upgrade "
       "again. "
       "If this happens again, have the disk that holds the file, or the network connection to it, checked."},
      {"the file or its journal could not be opened",
       "The file or its journal could not be opened.\n\nThis run changed nothing in the file. Check that you "
       "may read and write the file and its folder (its permissions, or the network drive that holds it), "
       "then run the upgrade again."},
      {"'/data/Company.mdb' could not be opened",
       "It could not be opened.\n\nThis run changed nothing in the file. Check that you may read and write "
       "the file and its folder (its permissions, or the network drive that holds it), then run the upgrade "
       "again."},
      {kOutOfMemory,
       "There is not enough memory.\n\nThis run changed nothing in the file. Close other programs to free "
       "memory, then run the upgrade again."},
      {"the password could not be checked",
       "The password could not be checked.\n\nThis run changed nothing in the file. Once the cause is "
       "removed, run the upgrade again."},
  };
  DatabasePath() = "/data/Company.mdb";
  for (const auto& c : cases)
    EXPECT_EQ(OpenFailureText(c.reason).text,
              QStringLiteral("The database could not be opened.\n\n/data/Company.mdb\n\n") + c.says);
}

// Every line of a label's text, laid out as QLabel lays it out (wrapped
// at its places to break where it wraps at all), fits the label's width.
void ExpectEveryLineWithin(const QLabel& label, const char* which) {
  SCOPED_TRACE(which);
  const int width = label.contentsRect().width();
  ASSERT_GT(width, 0);
  QTextOption option;
  option.setWrapMode(label.wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
  for (const QString& paragraph : label.text().split('\n')) {
    QTextLayout layout(paragraph, label.font());
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      EXPECT_LE(line.naturalTextWidth(), width)
          << WithoutPlacesToBreak(paragraph.mid(line.textStart(), line.textLength())).toStdString();
    }
    layout.endLayout();
  }
}

// The box lies within the screen's available area with its buttons, and
// every line of its text within the box.
void ExpectReadable(const QMessageBox& box, const char* state) {
  SCOPED_TRACE(state);
  const QRect screen = box.screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(box.frameGeometry()))
      << Describe(box.frameGeometry()) << " on " << Describe(screen);
  constexpr int kTitleBar = 40;  // which the offscreen platform does not draw
  EXPECT_LE(box.frameGeometry().height(), screen.height() - kTitleBar) << Describe(box.frameGeometry());
  for (QAbstractButton* button : box.buttons())
    EXPECT_TRUE(screen.contains(OnScreen(*button))) << button->text().toStdString();
  for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
    auto* label = box.findChild<QLabel*>(QString::fromLatin1(name));
    ASSERT_NE(label, nullptr) << name;
    ExpectEveryLineWithin(*label, name);
  }
}

// A name of `length` letters without a blank.
std::string Unbroken(char letter, int length) {
  return std::string(static_cast<std::size_t>(length), letter);
}

// The long endings, each on the screen that the tests run on (VX_TEST_SCREEN
// tries them on screens of 800 x 600 to 1366 x 768): the box fits it, its
// details closed and open, and every line of its text can be read there.
TEST_F(AppTest, EveryLongEndingCanBeReadOnTheScreen) {
  QString message;
  while (message.size() < 6000)
    message += QStringLiteral("Stock is counted today, no changes until tomorrow. ");
  message.truncate(6000);
  const struct {
    const char* what;
    Leftovers leftovers;
  } cases[] = {
      {"a rule's 6,000-character message", {.ruleMessage = message.toStdString(), .lost = BrokenObjects(3)}},
      {"5,000 rows to mend", {.unfinished = {RowsToMend("MechTimeKeepHeaderTable", 5000)}}},
      {"1,000 broken objects", {.lost = BrokenObjects(1000)}},
      {"names without blanks",
       {.ruleMessage = Unbroken('m', 248),
        .lost = {"trigger " + Unbroken('W', 240) +
                     " of another program no longer works: it writes "
                     "MechTimeKeepHeaderTable.Notes, which the upgrade removed",
                 Unbroken('x', 250)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString company = NewPass(Path(QStringLiteral("Company.mdb")));
    SetUpgradeSteps(StepsThatLeave(c.leftovers));
    Answer read = [](QWidget& window) {
      QMessageBox& box = ActiveBox(window);
      Settle();
      ExpectReadable(box, "details closed");
      if (QAbstractButton* details = DetailsButton(box)) {
        details->click();
        Settle();
        ExpectReadable(box, "details open");
      }
      box.button(QMessageBox::Ok)->click();
    };
    ModalScript script({Click("BTN_OK"), ClickEntry(), Press(QMessageBox::Yes), read});
    RunRoad(company, script);
    EXPECT_EQ(script.log().size(), 4) << script.log().join(", ").toStdString();
  }
}

// The box's label, and the document that it lays its text out in.
std::pair<QLabel*, QTextDocument*> LabelOf(const QMessageBox& box) {
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  return {label, label ? label->findChild<QTextDocument*>() : nullptr};
}

// The lines of `block`, in its label's own layout, that a run of `letter`
// (and the places to break between them) ends, but its last; and whether
// the run starts part-way through a line.
struct RunLines {
  std::vector<QTextLine> ended;
  bool startsPartWay = false;
};
RunLines LinesThatARunEnds(const QTextBlock& block, QChar letter) {
  RunLines run;
  const QString text = block.text();
  const qsizetype start = text.indexOf(QString(3, letter));
  if (start < 0) return run;
  qsizetype end = start;
  while (end < text.size() && (text[end] == letter || text[end] == kPlaceToBreak)) ++end;
  const QTextLayout& layout = *block.layout();
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    const qsizetype lineEnd = line.textStart() + line.textLength();
    if (line.textStart() < start && start < lineEnd) run.startsPartWay = true;
    if (start < lineEnd && lineEnd < end) run.ended.push_back(line);
  }
  return run;
}

// A run without blanks that starts part-way through a line (a rule's
// message quoted in a sentence, an object's name in an item of a list)
// fills that line, and each after it, to the edge of the box's text: each
// line that the run ends but its last is within a letter of the label's
// width, in the label's own layout, on every screen that the tests try;
// whether the ending is long, and the box as wide as it takes, or short,
// and sized by QMessageBox.
TEST_F(AppTest, ARunWithoutBlanksFillsEachLineToTheEdge) {
  std::vector<std::string> lost = BrokenObjects(3);
  lost.insert(lost.begin(), "trigger " + Unbroken('W', 200) + " of another program no longer works");
  const struct {
    const char* what;
    Leftovers leftovers;
    const char* runs;  // the letters of its runs
    bool longText;     // of more than 500 characters, which the box shows wider
  } cases[] = {
      {"a long ending",
       {.ruleMessage = "Counted today, see " + Unbroken('m', 220), .lost = lost},
       "mW",
       true},
      {"a short ending",
       {.lost = {"trigger " + Unbroken('W', 100) + " of another program no longer works"}},
       "W",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString company = NewPass(Path(QStringLiteral("Company.mdb")));
    SetUpgradeSteps(StepsThatLeave(c.leftovers));
    Answer read = [&c](QWidget& window) {
      QMessageBox& box = ActiveBox(window);
      Settle();
      const auto [label, document] = LabelOf(box);
      ASSERT_TRUE(label && document);
      const int width = label->contentsRect().width();
      ASSERT_EQ(document->textWidth(), width);
      constexpr qreal kRounding = 3;  // pixels that a line may leave free
      for (const char* letter = c.runs; *letter; ++letter) {
        SCOPED_TRACE(*letter);
        const qreal within = QFontMetricsF(label->font()).horizontalAdvance(QLatin1Char(*letter)) + kRounding;
        RunLines run;
        for (QTextBlock block = document->begin(); block.isValid() && !run.startsPartWay;
             block = block.next())
          run = LinesThatARunEnds(block, QLatin1Char(*letter));
        EXPECT_TRUE(run.startsPartWay);
        EXPECT_GE(run.ended.size(), 2u);
        for (const QTextLine& line : run.ended) EXPECT_GE(line.naturalTextWidth(), width - within);
      }
      box.button(QMessageBox::Ok)->click();
    };
    ModalScript script({Click("BTN_OK"), ClickEntry(), Press(QMessageBox::Yes), read});
    RunRoad(company, script);
    ASSERT_EQ(script.log().size(), 4) << script.log().join(", ").toStdString();
    EXPECT_EQ(script.messageTexts().value(1).size() > 500, c.longText)
        << script.messageTexts().value(1).toStdString();
  }
}

// True where the only direction controls of `text` are isolates, each
// closed on its own line, and nothing inside them but letters: the box's
// own, which it sets quoted texts in.
bool HoldsOnlyTheBoxsIsolates(const QString& text) {
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    int depth = 0;
    for (const QChar c : line) {
      if (c.unicode() >= 0x2066 && c.unicode() <= 0x2068) {
        ++depth;
      } else if (c.unicode() == 0x2069) {
        if (--depth < 0) return false;
      } else if (IsDirectionControl(c)) {
        return false;
      }
    }
    if (depth != 0) return false;
  }
  return true;
}

// Another program's text that runs right to left, or holds characters that
// steer the direction, stays in its place: every paragraph of the box runs
// left to right, as its own words do, and no character of such a text that
// steers the direction is shown; the box sets the text in an isolate of its
// own instead.
TEST_F(AppTest, AQuotedTextCannotTurnTheBoxsOwnWords) {
  const QString company = NewPass(Path(QStringLiteral("Company.mdb")));
  const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";  // shalom
  SetUpgradeSteps(
      StepsThatLeave({.ruleMessage = hebrew + " \xE2\x80\xAE"
                                              "refused",
                      .lost = {hebrew + " trigger", "trigger \xE2\x81\xA7" + hebrew + " stops"}}));
  Answer read = [](QWidget& window) {
    QMessageBox& box = ActiveBox(window);
    const auto [label, document] = LabelOf(box);
    ASSERT_TRUE(label && document);
    int paragraphs = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next(), ++paragraphs)
      EXPECT_EQ(block.textDirection(), Qt::LeftToRight) << block.text().toStdString();
    EXPECT_GT(paragraphs, 10);
    box.button(QMessageBox::Ok)->click();
  };
  ModalScript script({Click("BTN_OK"), ClickEntry(), Press(QMessageBox::Yes), read});
  RunRoad(company, script);

  const QString text = script.messageTexts().value(1);
  EXPECT_TRUE(text.contains("\n- \u2068" + QString::fromStdString(hebrew) + " trigger\u2069.\n"))
      << text.toStdString();
  EXPECT_TRUE(HoldsOnlyTheBoxsIsolates(text)) << text.toStdString();
  EXPECT_FALSE(text.contains(QChar(0x202E)));
  EXPECT_FALSE(text.contains(QChar(0x2067)));
  EXPECT_TRUE(
      script.messageDetails().value(1).contains(QString::fromUtf8("\xE2\x80\xAE"
                                                                  "refused")));
}

// Where Qt lays a character of a document out: its line's baseline, then
// its x; nothing for a character that has no glyph of its own.
std::optional<std::pair<qreal, qreal>> PlaceOf(const QTextDocument& document, int position) {
  const QTextBlock block = document.findBlock(position);
  const QList<QGlyphRun> runs = block.layout()->glyphRuns(position - block.position(), 1);
  if (runs.isEmpty() || runs.front().positions().isEmpty()) return std::nullopt;
  const QPointF place = runs.front().positions().front();
  return std::pair(place.y(), place.x());
}

// The box's own words in the details' paragraph around `quoted`, each
// character but the direction controls, as Qt lays them out: each stands
// right of the one before it (or with it, where the two make one glyph, as
// "fi" may), or on a later line.
void ExpectTheWordsAroundToRunLeftToRight(const QTextDocument& document, const QString& quoted) {
  const QString text = document.toPlainText();
  const qsizetype at = text.indexOf(quoted);
  ASSERT_GE(at, 0);
  const QTextBlock block = document.findBlock(static_cast<int>(at));
  std::optional<std::pair<qreal, qreal>> before;
  int placed = 0;
  for (int position = block.position(); position < block.position() + block.length() - 1; ++position) {
    if (position >= at && position < at + quoted.size()) continue;
    if (IsDirectionControl(text[position])) continue;
    const auto place = PlaceOf(document, position);
    if (!place) continue;
    if (before) {
      EXPECT_LE(*before, *place) << "at " << text.mid(position, 12).toStdString();
    }
    before = place;
    ++placed;
  }
  EXPECT_GT(placed, 10);
  EXPECT_EQ(text.mid(block.position() + block.length() - 2, 1), ".");  // the full stop, last
}

// Saves the box's ending in `saved`, then closes the box.
void SaveAndClose(QMessageBox& box, const QString& saved) {
  SetFileDialogHook([saved](QFileDialog&) { return std::optional<QString>(saved); });
  box.findChild<QPushButton*>(QStringLiteral("Save"))->click();
  box.button(QMessageBox::Ok)->click();
}

// A name or a message of another program that holds a character steering
// the direction of the text after it, or that runs right to left, cannot
// turn the words of the ending around it in its details: from Qt's own
// layout of them, those words run left to right, their full stop last; and
// the saved ending holds each such text whole.
TEST_F(AppTest, AQuotedTextCannotTurnTheWordsAroundItInTheDetails) {
  const struct {
    const char* what;
    QString control;
  } controls[] = {
      {"an override", QStringLiteral("\u202E")},
      {"an embedding", QStringLiteral("\u202B")},
      {"an isolate never closed", QStringLiteral("\u2067")},
      {"a right-to-left mark", QStringLiteral("\u200F")},
  };
  const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
  for (const auto& c : controls) {
    for (const bool rule : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (rule ? " in a rule's message" : " in a trigger's name"));
      ResetUpgradeState();
      const QTemporaryDir folder(Path(QStringLiteral("case-XXXXXX")));
      const QString company = folder.filePath(QStringLiteral("Company.mdb"));
      const QString quoted = rule ? hebrew + " stock" + c.control + "take" : "Clock" + c.control + "In_Log";
      if (rule) {
        BuildCompanyWithAStockRule(company, quoted.toStdString());
      } else {
        BuildCompanyWithOtherProgramsObjects(company, quoted.toStdString());
      }
      const QString saved = folder.filePath(QStringLiteral("ending.txt"));
      QString details;
      Answer read = [&](QWidget& window) {
        QMessageBox& box = ActiveBox(window);
        QAbstractButton* show = DetailsButton(box);
        if (!show) {
          ADD_FAILURE() << "no details: " << box.text().toStdString();
          box.button(QMessageBox::Ok)->click();
          return;
        }
        show->click();
        Settle();
        auto* pane = box.findChild<QTextEdit*>(QStringLiteral("Details"));
        ASSERT_NE(pane, nullptr);
        (void)pane->document()->size();  // laid out whole
        ExpectTheWordsAroundToRunLeftToRight(*pane->document(), quoted);
        details = box.detailedText();
        SaveAndClose(box, saved);
      };
      SetUpgradeSteps(DatabaseSteps());
      ModalScript script(
          {Click("BTN_OK"), ClickEntry(), Press(QMessageBox::Yes), read, Press(QMessageBox::Ok)});
      RunRoad(company, script);

      EXPECT_EQ(script.log().value(4), "message: The ending was saved in this file:\n\n" + saved);
      const QString kept = QString::fromUtf8(ReadBytes(saved));
      EXPECT_EQ(kept, details + "\n");
      EXPECT_TRUE(kept.contains(quoted)) << kept.toStdString();
    }
  }
}

// A row to mend as the time-keeping table holds it: its key, its day.
struct KeyedRow {
  QString key;
  QString day;
};

// A company database whose time-keeping header holds `rows`, each with a
// name one letter too long for the new layout: each is a row to mend.
void BuildCompanyWithRowsToMend(const QString& company, const std::vector<KeyedRow>& rows) {
  nlohmann::json tables = nlohmann::json::parse(R"({"tables": [{"name": "MechTimeKeepHeaderTable",
      "columns": [{"name": "EmployeeNo", "type": 130, "size": 40, "nullable": true},
                  {"name": "AppointmentDate", "type": 7, "size": 0, "nullable": true},
                  {"name": "EmployeeeName", "type": 203, "size": 0, "nullable": true}],
      "rows": []}]})");
  for (const KeyedRow& row : rows)
    tables["tables"][0]["rows"].push_back(
        {row.key.toStdString(), row.day.toStdString() + " 00:00:00", std::string(41, 'n')});
  BuildDatabase(tables, company.toStdString(), StartupPassword());
}

// `text` without the characters that steer the direction and the places to
// break, which have no glyph of their own, and where each character left
// stands in `text`.
std::pair<QString, std::vector<int>> VisibleCharacters(const QString& text) {
  QString visible;
  std::vector<int> at;
  for (int position = 0; position < text.size(); ++position) {
    if (IsDirectionControl(text[position]) || text[position] == kPlaceToBreak) continue;
    visible += text[position];
    at.push_back(position);
  }
  return {visible, at};
}

// From Qt's own layout of the box's label: where the row keyed `key` (as
// the box shows it) is named, the key's closing quote, the comma and the
// whole of the row's day, with the parenthesis that closes them, stand
// right of every letter of the key (or on a later line), each right of the
// one before it. False where the box does not show the row.
bool ExpectTheDayToFollowTheKey(const QTextDocument& document, const KeyedRow& row) {
  const QString shownKey = VisibleCharacters(QuotedForTheBox(row.key)).first;
  const QString before = QStringLiteral("(EmployeeNo '");
  const QString after = "', " + row.day + ")";
  const auto [visible, at] = VisibleCharacters(document.toPlainText());
  const qsizetype found = visible.indexOf(before + shownKey + after);
  if (found < 0) return false;
  SCOPED_TRACE(row.key.toStdString());
  const qsizetype keyStart = found + before.size();
  std::optional<std::pair<qreal, qreal>> last;
  for (qsizetype i = keyStart; i < keyStart + shownKey.size(); ++i) {
    const auto place = PlaceOf(document, at[static_cast<std::size_t>(i)]);
    if (place && (!last || *last < *place)) last = place;
  }
  EXPECT_TRUE(last);
  if (!last) return true;
  int placed = 0;
  for (qsizetype i = keyStart + shownKey.size(); i < keyStart + shownKey.size() + after.size(); ++i) {
    const auto place = PlaceOf(document, at[static_cast<std::size_t>(i)]);
    if (!place) continue;  // a blank that ends a line
    EXPECT_LT(*last, *place) << "at " << visible.mid(i).left(12).toStdString();
    last = place;
    ++placed;
  }
  EXPECT_GE(placed, after.size() - 1);
  return true;
}

// Rows to mend whose keys run right to left, or hold a character that
// steers the direction, are named in the box as in its details: from Qt's
// own layout of the box's text, each key's closing quote, the comma and the
// row's day follow the key, left to right, so that an Arabic key's day is
// not read backwards; whether the box has details or not. A box without
// details keeps the same isolates on the clipboard and in its saved ending
// as the details of a box with them.
TEST_F(AppTest, ARowsKeyThatRunsRightToLeftKeepsItsDayInOrderInTheBox) {
  const KeyedRow hebrew{QStringLiteral("\u05D0\u05D1"), QStringLiteral("2024-03-04")};
  const KeyedRow arabic{QStringLiteral("\u0627\u0644\u0631\u0648\u0627\u062A\u0628"),
                        QStringLiteral("2024-11-05")};
  const KeyedRow arabicDigits{QStringLiteral("\u0661\u0662\u0663"), QStringLiteral("2024-12-25")};
  const KeyedRow mark{QStringLiteral("E1\u200F"), QStringLiteral("2024-01-02")};
  const KeyedRow override{QStringLiteral("\u202EE2"), QStringLiteral("2024-02-03")};
  const struct {
    const char* what;
    std::vector<KeyedRow> rows;
    bool details;
  } cases[] = {
      {"without details", {hebrew, arabic, arabicDigits}, false},
      {"with details for more rows", {hebrew, arabic, arabicDigits, mark, override}, true},
      {"with details for the characters shown as spaces", {override, mark}, true},
  };
  std::vector<QStringList> itemsSaved;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetUpgradeState();
    const QTemporaryDir folder(Path(QStringLiteral("case-XXXXXX")));
    const QString company = folder.filePath(QStringLiteral("Company.mdb"));
    BuildCompanyWithRowsToMend(company, c.rows);
    const QString saved = folder.filePath(QStringLiteral("ending.txt"));
    QString copied;
    QStringList selections;
    bool details = false;
    Answer read = [&](QWidget& window) {
      QMessageBox& box = ActiveBox(window);
      Settle();
      const auto [label, document] = LabelOf(box);
      ASSERT_TRUE(label && document);
      int shown = 0;
      for (const KeyedRow& row : c.rows) shown += ExpectTheDayToFollowTheKey(*document, row) ? 1 : 0;
      EXPECT_EQ(shown, std::min<int>(static_cast<int>(c.rows.size()), 4));
      details = DetailsButton(box) != nullptr;
      // A selection of the first row's line, whole and from inside its key.
      const QString text = label->text();
      const qsizetype line = text.indexOf(QStringLiteral("\n- ")) + 1;
      const qsizetype key = text.indexOf(c.rows[0].key.right(1), line);
      const qsizetype end = text.indexOf(QLatin1Char('\n'), line);
      for (const qsizetype start : {line, key}) {
        label->setSelection(static_cast<int>(start), static_cast<int>(end - start));
        PressKey(Qt::Key_C, Qt::ControlModifier);
        selections << QApplication::clipboard()->text();
      }
      label->setSelection(0, 0);
      QApplication::clipboard()->clear();
      PressKey(Qt::Key_C, Qt::ControlModifier);
      copied = QApplication::clipboard()->text();
      SaveAndClose(box, saved);
    };
    SetUpgradeSteps(DatabaseSteps());
    ModalScript script(
        {Click("BTN_OK"), ClickEntry(), Press(QMessageBox::Yes), read, Press(QMessageBox::Ok)});
    RunRoad(company, script);

    EXPECT_EQ(details, c.details);
    const QString kept = QString::fromUtf8(ReadBytes(saved));
    EXPECT_EQ(kept, copied + "\n");
    EXPECT_EQ(copied, c.details ? script.messageDetails().value(1) : script.messageTexts().value(1));
    for (const KeyedRow& row : c.rows) {
      const QString isolated = IsolatedForTheDetails(row.key);
      ASSERT_NE(isolated, row.key);
      EXPECT_TRUE(kept.contains("(EmployeeNo '" + isolated + "', " + row.day + ")")) << kept.toStdString();
    }
    itemsSaved.push_back(kept.split('\n').filter(QRegularExpression("^- ")));
    // A selection keeps the isolates of the keys it holds, and closes the
    // one that it starts inside.
    ASSERT_EQ(selections.size(), 2);
    if (!c.details) {
      EXPECT_EQ(selections[0], itemsSaved.back().value(0));
    }
    EXPECT_TRUE(selections[0].contains("'" + ForTheBox(c.rows[0].key) + "'"));
    EXPECT_TRUE(HoldsOnlyTheBoxsIsolates(selections[1])) << selections[1].toStdString();
  }
  // The box without details saves its rows as the box with details saves them.
  ASSERT_EQ(itemsSaved[0].size(), 3);
  EXPECT_EQ(itemsSaved[0], itemsSaved[1].mid(0, 3));
}

}  // namespace
}  // namespace vx::app::testing
