// vx-upgrade: the upgrade utility. It takes no arguments of its own besides
// --help and --version, and starts on its start window; the program ends
// when its last window closes.
#include <QApplication>
#include <string>

#include "app/program.h"
#include "tools/standard_options.h"

namespace {

constexpr const char* kName = "vx-upgrade";
constexpr const char* kUsage =
    "usage: vx-upgrade\n"
    "Brings a company database and its accounts database up to the current\n"
    "schema; it starts on its start window and needs a display. Qt's own\n"
    "options, such as -platform NAME, are taken as well.\n"
    "  --help     print this text\n"
    "  --version  print the version\n";

}  // namespace

int main(int argc, char** argv) {
  vx::app::PrepareTheProcess();
  // Answered before Qt starts, which needs a display.
  if (const auto answered = vx::tools::AnswerHelpOrVersion(argc, argv, kName, kUsage)) return *answered;
  QApplication application(argc, argv);
  // Qt has taken its own options out of the command line; nothing else is ours.
  if (argc > 1)
    return vx::tools::RefuseCommandLine(kName, std::string("unknown argument ") + argv[1], kUsage);
  vx::app::SetApplicationIdentity();
  if (!vx::app::StartProgram()) return 1;
  const int loopStatus = QApplication::exec();
  return loopStatus != 0 ? loopStatus : vx::app::ProgramExitStatus();
}
