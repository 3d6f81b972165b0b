// What every program of the project answers alike: --help and --version on
// standard output with exit status 0, a wrong command line with the usage on
// standard error and exit status 2. Plain C++ without Qt, so that the
// utility answers the two options before it needs a display.
#pragma once

#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "vx_version.h"

namespace vx::tools {

// The exit status once everything printed has been flushed: 1, with a
// message, when standard output did not take all of it (a full disk), so
// that a cut-off dump never passes for a whole one.
inline int FinishOutput(const char* name) {
  if (std::cout.flush()) return 0;
  std::cerr << name << ": the output could not be written completely\n";
  return 1;
}

// Says what is wrong with the command line, then the usage: exit status 2.
inline int RefuseCommandLine(const char* name, const std::string& message, const char* usage) {
  std::cerr << name << ": " << message << "\n" << usage;
  return 2;
}

// When an argument before any "--" is --help (or -h) or --version, prints the
// usage or "NAME VERSION" and gives the exit status; otherwise nothing, and
// the program goes on to read its command line.
inline std::optional<int> AnswerHelpOrVersion(int argc, char** argv, const char* name, const char* usage) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--") break;
    if (argument == "--help" || argument == "-h") {
      std::cout << usage;
      return FinishOutput(name);
    }
    if (argument == "--version") {
      std::cout << name << " " << kProjectVersion << "\n";
      return FinishOutput(name);
    }
  }
  return std::nullopt;
}

}  // namespace vx::tools
