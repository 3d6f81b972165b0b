// Argument handling shared by the three tools: --help and --version, and
// for the two fixture tools their flags, operands and password.
//
// Both fixture tools take a few flags and fixed operands, and the database
// password from the environment variable VX_DATABASE_PASSWORD or, with
// --password-stdin, from the first line of standard input: never from the
// command line, which every local user can read in the process list. The
// tools report failures the same way: a one-line message on stderr, exit
// status 2 for a wrong command line (with the usage text) and 1 for anything
// that went wrong while working, such as output that could not be written.
// vx-list-steps, which takes no arguments, ends the same way.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/standard_options.h"

namespace vx::tools {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Arguments {
  std::set<std::string> flags;                 // e.g. "--rows"
  std::map<std::string, std::string> options;  // option name -> value
  std::vector<std::string> operands;

  bool Has(const std::string& flag) const { return flags.count(flag) != 0; }
  std::string Option(const std::string& name) const {
    const auto found = options.find(name);
    return found == options.end() ? std::string() : found->second;
  }
};

inline constexpr const char* kPasswordVariable = "VX_DATABASE_PASSWORD";
inline constexpr const char* kPasswordStdin = "--password-stdin";

// Accepts `--option value` and `--option=value`; everything after "--" is
// an operand.
inline Arguments ParseArguments(int argc, char** argv, const std::set<std::string>& knownFlags,
                                const std::set<std::string>& knownOptions, std::size_t operandCount) {
  Arguments arguments;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      arguments.operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (knownFlags.count(argument) != 0) {
      arguments.flags.insert(argument);
      continue;
    }
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    if (name == "--password")
      throw UsageError("--password is not taken: the process list would show it to every user; set " +
                       std::string(kPasswordVariable) + " or use --password-stdin");
    if (knownOptions.count(name) == 0) throw UsageError("unknown option " + name);
    if (equals != std::string::npos) {
      arguments.options[name] = argument.substr(equals + 1);
    } else if (i + 1 < argc) {
      arguments.options[name] = argv[++i];
    } else {
      throw UsageError(name + " needs a value");
    }
  }
  if (arguments.operands.size() != operandCount) throw UsageError("wrong number of operands");
  return arguments;
}

// The database password: the first line of standard input with
// --password-stdin, else VX_DATABASE_PASSWORD, else none (empty).
inline std::string ReadPassword(const Arguments& arguments) {
  if (arguments.Has(kPasswordStdin)) {
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  const char* fromEnvironment = std::getenv(kPasswordVariable);
  return fromEnvironment ? fromEnvironment : "";
}

// Answers --help and --version, else runs a tool's body and turns what it
// throws into a message and a status.
inline int RunTool(const char* name, const char* usage, int argc, char** argv,
                   const std::function<int()>& body) {
  if (const std::optional<int> answered = AnswerHelpOrVersion(argc, argv, name, usage)) return *answered;
  try {
    const int status = body();
    return status == 0 ? FinishOutput(name) : status;
  } catch (const UsageError& error) {
    return RefuseCommandLine(name, error.what(), usage);
  } catch (const std::exception& error) {
    std::cerr << name << ": " << error.what() << "\n";
    return 1;
  }
}

}  // namespace vx::tools
