// vx-schema-dump: prints a database's tables, columns, indexes and row
// counts, and with --rows its rows, as the JSON that vx-make-fixture reads.
//
// Opening never changes the file. A file made without a password opens with
// any, so --password is needed only for a file that has one.
#include <iostream>

#include "database/database_file.h"
#include "tools/command_line.h"
#include "tools/fixture.h"

namespace {

constexpr const char* kUsage =
    "usage: vx-schema-dump [--rows] [--password P] FILE\n"
    "Prints the tables of the database FILE as JSON (see docs/tools.md).\n"
    "  --rows         also print every table's rows\n"
    "  --password P   the database password, if the file has one\n";

}  // namespace

int main(int argc, char** argv) {
  return vx::tools::RunTool("vx-schema-dump", kUsage, [&] {
    const auto arguments = vx::tools::ParseArguments(argc, argv, {"--rows"}, {"--password"}, 1);
    if (arguments.helpWanted) {
      std::cout << kUsage;
      return 0;
    }
    const auto file = vx::DatabaseFile::Open(arguments.operands[0], arguments.Option("--password"));
    std::cout << vx::DumpText(*file, arguments.Has("--rows"));
    return 0;
  });
}
