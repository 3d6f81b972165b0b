// The road of one upgrade, driven through the real windows: from the start
// window's OK button through the file dialog, the upgrade window, the version
// list and the question to the final message, for every way the road can go.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

#include <nlohmann/json.hpp>

#include <fstream>
#include <set>

#include "app/init_vx.h"
#include "app/program.h"
#include "app/start_vx.h"
#include "app/tests/app_test_support.h"
#include "app/version_form.h"
#include "database/database_file.h"
#include "steps/steps.h"
#include "tools/fixture.h"

namespace vx::app::testing {
namespace {

const QString kQuestion = QStringLiteral(
    "Do you want to continue to upgrade your Database. This can take upto 1 minute depending on the "
    "speed of your computer......");
const QString kUpgraded = QStringLiteral("message: Database has been upgraded");
const QString kNotUpgraded = QStringLiteral("message: Database has not been upgraded");
const QStringList kStepNames = {"UpgradeAccountsDatabase", "UpgradeSchemaPartOne", "UpgradeSchemaPartTwo",
                                "UpgradeSchemaPartThree", "UpgradeSchemaPartFour"};
const std::string kAnotherPassword = "Another one";

enum class FileKind { Company, NotADatabase, OtherPassword, Missing };

struct Road {
  const char* name;
  FileKind file;
  QString versionBefore;  // what SelectedVersion holds when the road starts
  std::vector<Answer> answers;
  QStringList log;
  bool stepsRun;
  int exitStatus;
};

void PrintTo(const Road& road, std::ostream* out) { *out << road.name; }

const Road kRoads[] = {
    {"No",
     FileKind::Company,
     {},
     {Click("BTN_OK"), ClickEntry(), Press(QMessageBox::No), Press(QMessageBox::Ok)},
     {"InitVX", "Version", "question", kNotUpgraded},
     false,
     0},
    {"NoBeforeAFileThatDoesNotOpen",
     FileKind::NotADatabase,
     {},
     {Click("BTN_OK"), ClickEntry(), Press(QMessageBox::No), Press(QMessageBox::Ok)},
     {"InitVX", "Version", "question", kNotUpgraded},
     false,
     0},
    {"VersionClosedThenYesOnAFileThatDoesNotOpen",
     FileKind::NotADatabase,
     {},
     {Click("BTN_OK"), CloseBox(), Press(QMessageBox::Yes), Press(QMessageBox::Ok)},
     {"InitVX", "Version", "question", "error"},
     false,
     1},
    {"VersionClosedThenYes",
     FileKind::Company,
     {},
     {Click("BTN_OK"), CloseBox(), Press(QMessageBox::Yes), Press(QMessageBox::Ok)},
     {"InitVX", "Version", "question", kNotUpgraded},
     false,
     0},
    {"ExitMenuOfInitVX",
     FileKind::Company,
     {},
     {Trigger("MNU_Exit"), Press(QMessageBox::Ok)},
     {"InitVX", kNotUpgraded},
     false,
     0},
    {"CloseBoxOfInitVX",
     FileKind::Company,
     {},
     {CloseBox(), Press(QMessageBox::Ok)},
     {"InitVX", kNotUpgraded},
     false,
     0},
    {"NotADatabase",
     FileKind::NotADatabase,
     {},
     {Click("BTN_OK"), ClickEntry(), Press(QMessageBox::Yes), Press(QMessageBox::Ok)},
     {"InitVX", "Version", "question", "error"},
     false,
     1},
    {"AnotherPassword",
     FileKind::OtherPassword,
     {},
     {Click("BTN_OK"), ClickEntry(), Press(QMessageBox::Yes), Press(QMessageBox::Ok)},
     {"InitVX", "Version", "question", "error"},
     false,
     1},
    {"MissingFile",
     FileKind::Missing,
     {},
     {Click("BTN_OK"), ClickEntry(), Press(QMessageBox::Yes), Press(QMessageBox::Ok)},
     {"InitVX", "Version", "question", "error"},
     false,
     1},
    {"Normal",
     FileKind::Company,
     {},
     {Click("BTN_OK"), ClickEntry(), Press(QMessageBox::Yes), Press(QMessageBox::Ok)},
     {"InitVX", "Version", "question", kUpgraded},
     true,
     0},
    {"BlanksAroundTheKeptVersion",
     FileKind::Company,
     "  From any Version   ",
     {Click("BTN_OK"), CloseBox(), Press(QMessageBox::Yes), Press(QMessageBox::Ok)},
     {"InitVX", "Version", "question", kUpgraded},
     true,
     0},
    {"OtherCaseOfTheKeptVersion",
     FileKind::Company,
     "from any version",
     {Click("BTN_OK"), CloseBox(), Press(QMessageBox::Yes), Press(QMessageBox::Ok)},
     {"InitVX", "Version", "question", kNotUpgraded},
     false,
     0},
};

class RoadTest : public AppTest, public ::testing::WithParamInterface<Road> {
 protected:
  QString MakeFile(FileKind kind) {
    const QString path = Path(QStringLiteral("Company.mdb"));
    switch (kind) {
      case FileKind::Company:
        DatabaseFile::Create(path.toStdString(), StartupPassword());
        break;
      case FileKind::OtherPassword:
        DatabaseFile::Create(path.toStdString(), kAnotherPassword);
        break;
      case FileKind::NotADatabase:
        std::ofstream(path.toStdString()) << "Customer list, 3 lines\nA\nB\n";
        break;
      case FileKind::Missing:
        break;
    }
    return path;
  }
};

TEST_P(RoadTest, EndsWithTheRightMessageStepsAndStatus) {
  const Road& road = GetParam();
  const QString file = MakeFile(road.file);
  const QByteArray before = ReadBytes(file);
  SelectedVersion() = road.versionBefore;

  QStringList called;
  bool hourglassThroughout = true;
  bool connectionClosedThroughout = true;
  StepList recorders;
  for (std::size_t i = 0; i < recorders.size(); ++i) {
    recorders[i] = [&, i] {
      called << kStepNames[static_cast<qsizetype>(i)];
      hourglassThroughout = hourglassThroughout && CurrentScreenPointer() == ScreenPointer::Hourglass;
      connectionClosedThroughout = connectionClosedThroughout && !UpgradeConnection().IsOpen();
    };
  }
  SetUpgradeSteps(recorders);

  ModalScript script({road.answers.begin(), road.answers.end()});
  RunRoad(file, script);

  EXPECT_EQ(script.log(), road.log);
  EXPECT_EQ(called, road.stepsRun ? kStepNames : QStringList());
  EXPECT_TRUE(hourglassThroughout);
  EXPECT_TRUE(connectionClosedThroughout);  // the opening check closed it again
  EXPECT_EQ(ProgramExitStatus(), road.exitStatus);
  for (const QString& title : script.messageTitles()) EXPECT_EQ(title, "Upgrade VX");
  // The question has Yes and No; every other box OK alone.
  const QStringList boxes = script.log().mid(script.log().size() - script.messageButtons().size());
  for (qsizetype i = 0; i < boxes.size(); ++i) {
    const QMessageBox::StandardButtons expected =
        boxes[i] == "question" ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;
    EXPECT_EQ(script.messageButtons()[i], expected) << boxes[i].toStdString();
  }
  if (script.log().contains("question")) {
    EXPECT_TRUE(script.messageTexts().contains(kQuestion));
  }

  // The road always ends the program: no window is left, the pointer is the
  // default, and nothing touched the file (the steps here are stand-ins).
  EXPECT_EQ(StartVx::Existing(), nullptr);
  EXPECT_EQ(InitVX::Existing(), nullptr);
  EXPECT_EQ(Version::Existing(), nullptr);
  EXPECT_EQ(CurrentScreenPointer(), ScreenPointer::Default);
  EXPECT_EQ(QFile::exists(file), road.file != FileKind::Missing);
  EXPECT_EQ(ReadBytes(file), before);
}

INSTANTIATE_TEST_SUITE_P(Roads, RoadTest, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road>& info) { return info.param.name; });

TEST_F(AppTest, CancelInTheDialogLeavesTheStartWindowAsItWas) {
  ModalScript script;
  RunRoad(std::nullopt, script);
  EXPECT_TRUE(script.log().isEmpty());
  ASSERT_NE(StartVx::Existing(), nullptr);
  EXPECT_TRUE(StartVx::Existing()->isVisible());
  EXPECT_EQ(InitVX::Existing(), nullptr);
  EXPECT_TRUE(DatabasePath().empty());
}

TEST_F(AppTest, AFailedOpeningNamesTheFileAndTheReasonButNoSecret) {
  const QString file = Path(QStringLiteral("Locked Company.mdb"));
  DatabaseFile::Create(file.toStdString(), kAnotherPassword);
  UseSettings([](QSettings& settings) { settings.setValue("Database/Password", "Mine; not theirs"); });
  ModalScript script({Click("BTN_OK"), ClickEntry(), Press(QMessageBox::Yes), Press(QMessageBox::Ok)});
  RunRoad(file, script);

  ASSERT_EQ(script.log().value(3), "error");
  const QString text = script.messageTexts().constLast();
  const QStringList parts = text.split("\n\n");
  ASSERT_EQ(parts.size(), 4) << text.toStdString();
  EXPECT_EQ(parts[0], "The database could not be opened.");
  EXPECT_EQ(parts[1], file);
  EXPECT_FALSE(parts[2].trimmed().isEmpty());
  EXPECT_TRUE(parts[3].startsWith("This run changed nothing in the file. ")) << parts[3].toStdString();
  for (const char* secret : {"Mine; not theirs", "Another one", "Provider=", "Jet OLEDB"})
    EXPECT_FALSE(text.contains(QString::fromLatin1(secret))) << secret;
}

// The box shows the path on its own line; the reason says what is wrong
// without naming the file again, also for a name with a quote in it.
TEST_F(AppTest, AFailedOpeningNamesTheFileOnce) {
  struct Case {
    const char* name;
    std::function<void(const QString&)> make;
    const char* says;
  };
  const Case cases[] = {
      {"Bob's Company.mdb",
       [](const QString& path) { std::ofstream(path.toStdString()) << "Bob's customers\n"; },
       "not a database of this program"},
      {"Locked Company.mdb",
       [](const QString& path) { DatabaseFile::Create(path.toStdString(), kAnotherPassword); }, "password"},
      {"Gone Company.mdb", [](const QString&) {}, "Could not find the file"},
      {"Folder.mdb", [](const QString& path) { QDir().mkdir(path); }, "folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDriverState();
    const QString file = Path(QString::fromUtf8(c.name));
    c.make(file);
    ModalScript script({Click("BTN_OK"), ClickEntry(), Press(QMessageBox::Yes), Press(QMessageBox::Ok)});
    RunRoad(file, script);

    ASSERT_EQ(script.log().value(3), "error");
    const QString text = script.messageTexts().constLast();
    EXPECT_EQ(text.count(file), 1) << text.toStdString();
    const QString reason = text.section("\n\n", 2);
    EXPECT_TRUE(reason.contains(QString::fromLatin1(c.says))) << reason.toStdString();
    EXPECT_TRUE(reason.endsWith('.')) << reason.toStdString();
  }
}

TEST(DatabaseSteps, AreTheFiveProceduresInTheirOrder) {
  using Procedure = void (*)();
  const Procedure expected[] = {UpgradeAccountsDatabase, UpgradeSchemaPartOne, UpgradeSchemaPartTwo,
                                UpgradeSchemaPartThree, UpgradeSchemaPartFour};
  const StepList steps = DatabaseSteps();
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Procedure* target = steps[i].target<Procedure>();
    ASSERT_NE(target, nullptr) << i;
    EXPECT_EQ(*target, expected[i]) << i;
  }
}

// The driver with the real steps on the demo company database, the password
// and the accounts database taken from the settings file: both databases
// come out with what every step adds.
TEST_F(AppTest, TheRealStepsUpgradeTheAccountsDatabaseNamedInTheSettings) {
  const QString accounts = Path(QStringLiteral("C/Vx7/Accounts.mdb"));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(accounts).path()));
  std::ifstream accountsFixture(VX_ACCOUNTS_FIXTURE);
  BuildDatabase(nlohmann::json::parse(accountsFixture), accounts.toStdString(), kAnotherPassword);
  const QString company = Path(QStringLiteral("Demo Company.mdb"));
  std::ifstream demo(VX_DEMO_COMPANY);
  BuildDatabase(nlohmann::json::parse(demo), company.toStdString(), kAnotherPassword);
  UseSettings([&](QSettings& settings) {
    settings.setValue("Database/Password", QString::fromStdString(kAnotherPassword));
    settings.setValue("Database/AccountsDatabase", accounts);
  });

  ModalScript script({Click("BTN_OK"), ClickEntry(), Press(QMessageBox::Yes), Press(QMessageBox::Ok)});
  RunRoad(company, script);
  EXPECT_EQ(script.log(), QStringList({"InitVX", "Version", "question", kUpgraded}));

  const TableInfo options =
      DatabaseFile::Open(accounts.toStdString(), kAnotherPassword)->Table("OptionsTable");
  ASSERT_GE(options.columns.size(), 2u);
  EXPECT_EQ(options.columns[options.columns.size() - 2].name, "SQLServerName");
  EXPECT_EQ(options.columns.back().name, "SQLServerDatabaseName");

  const auto file = DatabaseFile::Open(company.toStdString(), kAnotherPassword);
  const std::vector<std::string> names = file->TableNames();
  const std::set<std::string> tables(names.begin(), names.end());
  for (const char* table : {
           "ControlTable3", "EstimateHeaderTable", "MechanicDailyScheduleDetailTable",  // step two
           "JobCardItemValidationTable", "MechTimeKeepHeaderTable", "MechTimeKeepDetailTable",
           "TempMechanicDailyScheduleDetailTable", "AccountsTotalsArraysTable",  // step three
           "InventoryOutTable",                                                  // step four
           "MechJobCardKitHeaderTable", "MechJobCardKitDetailTable", "MechBookingsHeaderTable",
           "MechBookingsDetailTable", "PurchasesCashBookHeaderTable",
           "PurchasesCashBookDetailTable",  // step five
       }) {
    EXPECT_TRUE(tables.count(table)) << table;
  }
  EXPECT_EQ(file->Table("MechanicDailyScheduleDetailTable").columns.back().name, "VehicleStatus");
  EXPECT_EQ(file->Table("InventoryTable").columns.back().name, "Notes");
  EXPECT_EQ(file->Table("CustomerTable").columns.back().name, "WarnOfCustomer");
}

}  // namespace
}  // namespace vx::app::testing
