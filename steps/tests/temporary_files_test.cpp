// The whole upgrade where SQLite can make no temporary file: a statement
// that needs one (a change of a thousand stock items, made twice in one
// block) fails with plain SQLITE_ERROR and "SQL logic error", which the
// steps must not skip as their own refusal and go on to report an upgrade
// with changes missing. Run past the opening check (which refuses such a
// folder before any change), the run stops at the first such statement,
// naming the folder and the variable that chose it. The case runs in a
// process of its own: SQLite reads TMPDIR once.
#include <fstream>

#include "database/tests/surroundings.h"
#include "database/upgrade_log.h"
#include "steps/tests/step_test_support.h"
#include "steps/tests/stock_items.h"

namespace vx::tests {
namespace {

TEST(TemporaryFiles, AFolderTooLongForTheirNamesStopsTheRunWhereOneIsNeeded) {
  const ScratchDir dir;
  const std::string folder = vx::testing::MakeFolderOfLength(dir / "deep", 493);
  const vx::testing::TemporaryFolderForSqlite temporary("TMPDIR", folder);
  if (!temporary.set()) GTEST_SKIP() << vx::testing::kSqliteStartedAlready;
  // Made after the folder is set, in a folder made before it.
  const std::string company = dir / "company.vxd";
  BuildDatabase(WithStockItems(LoadFixture("older_company.json"), 1000), company, DatabasePassword());
  const std::string log = dir / "upgrade.log";
  setenv(kUpgradeLogVariable, log.c_str(), 1);
  std::optional<std::string> stopped;
  SetAccountsDatabasePath("/nonexistent/Accounts.mdb");
  RunAsProgram(company, [&] {
    for (const UpgradeStep& step : UpgradeSteps()) step.run();
    stopped = UpgradeStopReason();
  });
  unsetenv(kUpgradeLogVariable);

  EXPECT_EQ(
      stopped,
      "the folder for the database engine's temporary files, which TMPDIR names, has a path of 493 bytes, "
      "more than the 486 that leave room for their names: '" +
          folder + "' (" + company + ")");
  std::vector<json> lines;
  std::ifstream input(log);
  for (std::string line; std::getline(input, line);) lines.push_back(json::parse(line));
  for (const json& line : lines) EXPECT_NE(line.value("reason", ""), "SQL logic error") << line;
  // The run attempts nothing after the statement that stopped it.
  const auto stop = std::find_if(lines.begin(), lines.end(),
                                 [](const json& line) { return line.value("stopsTheRun", false); });
  ASSERT_NE(stop, lines.end());
  for (auto line = stop + 1; line != lines.end(); ++line) EXPECT_NE((*line)["outcome"], "ok") << *line;
  ExpectEveryOkInTheFile(lines,
                         {{"company", DumpDatabase(*DatabaseFile::Open(company, DatabasePassword()), false)},
                          {"accounts", kNoTables}});
}

}  // namespace
}  // namespace vx::tests
