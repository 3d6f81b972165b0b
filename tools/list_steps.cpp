// vx-list-steps: prints every upgrade step's blocks and their actions, one
// line each, from the block data alone. docs/upgrade-steps.txt is its
// output, checked in so that a change to the blocks shows as a diff.
#include <iostream>

#include "steps/steps.h"
#include "tools/command_line.h"

namespace {

constexpr const char* kUsage =
    "usage: vx-list-steps\n"
    "Prints every upgrade step's blocks and their actions, one line each\n"
    "(see docs/tools.md).\n"
    "  --help     print this text\n"
    "  --version  print the version\n";

}  // namespace

int main(int argc, char** argv) {
  return vx::tools::RunTool("vx-list-steps", kUsage, argc, argv, [&] {
    if (argc > 1) throw vx::tools::UsageError("takes no arguments");
    std::cout << vx::StepListing();
    return 0;
  });
}
