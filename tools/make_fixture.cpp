// vx-make-fixture: creates a database file from a JSON description, the
// shape that vx-schema-dump prints (docs/tools.md).
//
// It never overwrites: an existing OUT_FILE is an error and stays as it was.
// A description that the reader or the database layer refuses leaves no
// file behind.
#include <fstream>
#include <iostream>

#include <nlohmann/json.hpp>

#include "tools/command_line.h"
#include "tools/fixture.h"

namespace {

constexpr const char* kUsage =
    "usage: vx-make-fixture [--password P] DESCRIPTION.json OUT_FILE\n"
    "Creates the database OUT_FILE from DESCRIPTION.json (see docs/tools.md).\n"
    "  --password P   the new file's database password; without it, the file\n"
    "                 opens with any password\n";

nlohmann::json ReadDescription(const std::string& path) {
  std::ifstream input(path);
  if (!input) throw std::runtime_error(path + ": cannot be read");
  try {
    return nlohmann::json::parse(input);
  } catch (const nlohmann::json::parse_error& error) {
    throw std::runtime_error(path + ": " + error.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  return vx::tools::RunTool("vx-make-fixture", kUsage, [&] {
    const auto arguments = vx::tools::ParseArguments(argc, argv, {}, {"--password"}, 2);
    if (arguments.helpWanted) {
      std::cout << kUsage;
      return 0;
    }
    vx::BuildDatabase(ReadDescription(arguments.operands[0]), arguments.operands[1],
                      arguments.Option("--password"));
    return 0;
  });
}
