// The widget tests run offscreen, whatever display the shell has, on one
// screen: of 1366 x 768 pixels, the smallest that the windows must fit, or
// of the size that VX_TEST_SCREEN gives, on which the ending boxes are tried
// again; and they never quit the application when a road closes its last
// window.
#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/program.h"
#include "app/tests/app_test_support.h"

namespace {

QtMessageHandler previousHandler = nullptr;

// The offscreen platform says so for every fixed-size window.
void DropPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QLatin1String("does not support propagateSizeHints"))) return;
  previousHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  // As the program starts: the tests of a file size limit rely on it.
  vx::app::PrepareTheProcess();
  previousHandler = qInstallMessageHandler(DropPlatformNotes);
  ::testing::InitGoogleTest(&argc, argv);
  // The offscreen platform reads its screens from a file.
  QTemporaryDir platformDir;
  const QString screens = platformDir.filePath(QStringLiteral("screens.json"));
  const QSize size = vx::app::testing::TestScreenSize();
  QFile file(screens);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(QStringLiteral(R"({"screens": [{"name": "test", "width": %1, "height": %2}]})")
                     .arg(size.width())
                     .arg(size.height())
                     .toUtf8()) < 0)
    return 1;
  file.close();
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens));
  QStandardPaths::setTestModeEnabled(true);
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  vx::app::SetApplicationIdentity();
  vx::app::testing::StartupPassword();
  return RUN_ALL_TESTS();
}
