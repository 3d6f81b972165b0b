// The shared fixture of the widget tests.
#include "app/tests/app_test_support.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileDialog>

#include <nlohmann/json.hpp>

#include "app/start_vx.h"
#include "tools/fixture.h"

namespace vx::app::testing {

QSize TestScreenSize() {
  const QStringList size = qEnvironmentVariable("VX_TEST_SCREEN").split(QLatin1Char('x'));
  if (size.size() != 2) return {1366, 768};
  return {size[0].toInt(), size[1].toInt()};
}

const std::string& StartupPassword() {
  static const std::string password = DatabasePassword();
  return password;
}

void CloseAllWindows() {
  for (QWidget* window : QApplication::topLevelWidgets()) window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void RunRoad(const std::optional<QString>& file, ModalScript& script) {
  SetFileDialogHook([file](QFileDialog&) { return file; });
  StartVx& start = StartVx::Instance();
  start.show();
  auto* cmdOk = start.findChild<QPushButton*>(QStringLiteral("cmdOk"));
  ASSERT_NE(cmdOk, nullptr);
  cmdOk->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(script.AllAnswered()) << script.log().join(", ").toStdString();
}

QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void AppTest::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  CloseAllWindows();
  SetSettingsFolder(dir_.filePath(QStringLiteral("config")));
  SetDatabasePassword(StartupPassword());
  ResetUpgradeState();
  DatabasePath().clear();
  ResetDriverState();
  SetUpgradeSteps(DatabaseSteps());
  SetFileDialogHook(nullptr);
  SetScreenPointer(ScreenPointer::Default);
  ApplySettings(ReadSettings().settings);
}

void AppTest::TearDown() {
  CloseAllWindows();
  SetFileDialogHook(nullptr);
  SetUpgradeSteps(DatabaseSteps());
  SetScreenPointer(ScreenPointer::Default);
  ResetUpgradeState();
}

void AppTest::UseSettings(const std::function<void(QSettings&)>& write) {
  {
    QSettings file(SettingsFilePath(), QSettings::IniFormat);
    write(file);
  }
  const SettingsReading reading = ReadSettings();
  EXPECT_EQ(reading.refusal, QString());
  ApplySettings(reading.settings);
}

void BuildCompanyWithOtherProgramsObjects(const QString& company, const std::string& clockInTrigger) {
  BuildDatabase(nlohmann::json::parse(R"({"tables": [{"name": "MechTimeKeepHeaderTable",
      "columns": [{"name": "EmployeeNo", "type": 130, "size": 40, "nullable": true},
                  {"name": "AppointmentDate", "type": 7, "size": 0, "nullable": true},
                  {"name": "EmployeeeName", "type": 130, "size": 40, "nullable": true},
                  {"name": "EnteredBuilding", "type": 7, "size": 0, "nullable": true},
                  {"name": "Notes", "type": 130, "size": 50, "nullable": true}],
      "rows": [["E01", null, "Sam", null, null], ["E02", null, "Sam", null, null]]}]})"),
                company.toStdString(), StartupPassword());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(company.toStdString().c_str(), &db), SQLITE_OK);
  // The same day, once as a day serial and once as a date text.
  const std::string sql =
      "UPDATE MechTimeKeepHeaderTable SET AppointmentDate = CASE EmployeeNo WHEN 'E01' THEN 45355 "
      "ELSE '2024-03-04' END; "
      "CREATE UNIQUE INDEX NameDay ON MechTimeKeepHeaderTable (EmployeeeName, AppointmentDate); "
      "CREATE TABLE ClockIn (EmployeeNo WCHAR(40), Day DATETIME); "
      "CREATE TRIGGER \"" +
      clockInTrigger +
      "\" AFTER INSERT ON ClockIn BEGIN INSERT INTO MechTimeKeepHeaderTable "
      "(EmployeeNo, AppointmentDate, Notes) VALUES (NEW.EmployeeNo, NEW.Day, 'clocked in'); END; "
      "CREATE VIEW DayNotes AS SELECT EmployeeNo, AppointmentDate FROM MechTimeKeepHeaderTable; "
      "CREATE TRIGGER DayNotes_Add INSTEAD OF INSERT ON DayNotes BEGIN INSERT INTO MechTimeKeepHeaderTable "
      "(EmployeeNo, AppointmentDate, Notes) VALUES (NEW.EmployeeNo, NEW.AppointmentDate, 'by view'); END";
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

}  // namespace vx::app::testing
