// vx-schema-dump: prints a database's tables, columns, indexes and row
// counts, and with --rows its rows, as the JSON that vx-make-fixture reads.
//
// It opens the file for reading only. A file made without a password opens
// with any, so a password is needed only for a file that has one.
#include <iostream>

#include "database/database_file.h"
#include "tools/command_line.h"
#include "tools/fixture.h"

namespace {

constexpr const char* kUsage =
    "usage: vx-schema-dump [--rows] [--password-stdin] FILE\n"
    "Prints the tables of the database FILE as JSON (see docs/tools.md).\n"
    "  --rows            also print every table's rows\n"
    "  --password-stdin  read the database password, if the file has one, from\n"
    "                    the first line of standard input; without it, the\n"
    "                    password is VX_DATABASE_PASSWORD\n"
    "  --help            print this text\n"
    "  --version         print the version\n";

}  // namespace

int main(int argc, char** argv) {
  return vx::tools::RunTool("vx-schema-dump", kUsage, argc, argv, [&] {
    const auto arguments =
        vx::tools::ParseArguments(argc, argv, {"--rows", vx::tools::kPasswordStdin}, {}, 1);
    const auto file = vx::DatabaseFile::Open(arguments.operands[0], vx::tools::ReadPassword(arguments),
                                             vx::Access::ReadOnly);
    std::cout << vx::DumpText(*file, arguments.Has("--rows"));
    return 0;
  });
}
