// The widget tests run offscreen, whatever display the shell has, and never
// quit the application when a road closes its last window.
#include <QApplication>
#include <QStandardPaths>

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
  previousHandler = qInstallMessageHandler(DropPlatformNotes);
  ::testing::InitGoogleTest(&argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  vx::app::SetApplicationIdentity();
  vx::app::testing::StartupPassword();
  return RUN_ALL_TESTS();
}
