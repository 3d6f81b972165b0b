// Program start and end.
#include "app/program.h"

#include <csignal>

#include <QApplication>
#include <QIcon>

#include "app/app_icon.h"
#include "app/messages.h"
#include "app/settings.h"
#include "app/start_vx.h"
#include "app/upgrade_driver.h"

namespace vx::app {

void PrepareTheProcess() { std::signal(SIGXFSZ, SIG_IGN); }

void SetApplicationIdentity() {
  QCoreApplication::setOrganizationName(kOrganizationName);
  QCoreApplication::setApplicationName(kApplicationName);
  QApplication::setWindowIcon(QIcon(ApplicationIcon()));
}

bool StartProgram() {
  const SettingsReading reading = ReadSettings();
  if (!reading.refusal.isEmpty()) {
    ShowError(nullptr, SettingsRefusalText(reading.refusal));
    return false;
  }
  ApplySettings(reading.settings);
  StartVx::Instance().show();
  return true;
}

int ProgramExitStatus() {
  const Outcome outcome = UpgradeOutcome();
  return outcome == Outcome::OpenFailed || outcome == Outcome::Stopped || outcome == Outcome::Unfinished ? 1
                                                                                                         : 0;
}

}  // namespace vx::app
