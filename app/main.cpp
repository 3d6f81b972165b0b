// vx-upgrade: the upgrade utility. It takes no arguments of its own and
// starts on its start window; the program ends when its last window closes.
#include <QApplication>

#include "app/program.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  vx::app::SetApplicationIdentity();
  if (!vx::app::StartProgram()) return 1;
  const int loopStatus = QApplication::exec();
  return loopStatus != 0 ? loopStatus : vx::app::ProgramExitStatus();
}
