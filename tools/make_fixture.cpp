// vx-make-fixture: creates a database file from a JSON description, the
// shape that vx-schema-dump prints (docs/tools.md).
//
// It never overwrites: an existing OUT_FILE is an error and stays as it was.
// The file is built under a temporary name and renamed into place only when
// complete, so a refused description, a full disk or a kill leaves no file
// at OUT_FILE.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tools/command_line.h"
#include "tools/fixture.h"

namespace {

constexpr const char* kUsage =
    "usage: vx-make-fixture [--password-stdin] DESCRIPTION.json OUT_FILE\n"
    "Creates the database OUT_FILE from DESCRIPTION.json (see docs/tools.md).\n"
    "  --password-stdin  read the new file's database password from the first\n"
    "                    line of standard input; without it, the password is\n"
    "                    VX_DATABASE_PASSWORD, and without that the file opens\n"
    "                    with any password\n"
    "  --help            print this text\n"
    "  --version         print the version\n";

nlohmann::json ReadDescription(const std::string& path) {
  // A folder opens as a stream that reads nothing, which the parser would
  // call a syntax error.
  std::error_code unknown;  // then the stream says what it can
  if (std::filesystem::is_directory(path, unknown))
    throw std::runtime_error(path + " is a folder, not a description file");
  std::ifstream input(path, std::ios::binary);
  if (!input) throw std::runtime_error(path + ": cannot be read");
  // Read whole first: parsing from memory is about twice as fast as from
  // the stream.
  std::ostringstream whole;
  whole << input.rdbuf();
  const std::string text = std::move(whole).str();
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& error) {
    throw std::runtime_error(path + ": " + error.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  return vx::tools::RunTool("vx-make-fixture", kUsage, argc, argv, [&] {
    const auto arguments = vx::tools::ParseArguments(argc, argv, {vx::tools::kPasswordStdin}, {}, 2);
    const std::string password = vx::tools::ReadPassword(arguments);
    vx::BuildDatabase(ReadDescription(arguments.operands[0]), arguments.operands[1], password);
    return 0;
  });
}
