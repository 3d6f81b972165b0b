// vx-list-steps: prints every upgrade step's blocks and their actions, one
// line each, from the block data alone. docs/upgrade-steps.txt is its
// output, checked in so that a change to the blocks shows as a diff.
#include <iostream>

#include "steps/steps.h"
#include "tools/command_line.h"

int main(int argc, char** argv) {
  if (argc > 1) {
    std::cerr << "usage: " << argv[0] << "\n(prints the upgrade steps; takes no arguments)\n";
    return 2;
  }
  std::cout << vx::StepListing();
  return vx::tools::FinishOutput("vx-list-steps");
}
