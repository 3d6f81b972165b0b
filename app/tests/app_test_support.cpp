// The shared fixture of the widget tests.
#include "app/tests/app_test_support.h"

#include <QFile>
#include <QFileDialog>

#include "app/start_vx.h"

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

}  // namespace vx::app::testing
