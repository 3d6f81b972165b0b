// Tests of the two command-line tools, run as the demo and a developer run
// them: the accounts fixture built with the database password and dumped
// again, a file with a password refused without it, and an existing output
// file left alone.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools/tests/scratch_dir.h"

namespace vx::tests {
namespace {

using nlohmann::json;

const std::string kAccountsFixture = std::string(VX_FIXTURES_DIR) + "/accounts.json";
const std::string kPassword = "tools-test password";

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string Quoted(const std::string& argument) {
  std::string quoted = "'";
  for (char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

ToolRun RunTool(const ScratchDir& dir, const std::string& tool, const std::vector<std::string>& args) {
  std::string command = Quoted(tool);
  for (const std::string& arg : args) command += " " + Quoted(arg);
  const std::string errPath = dir / "stderr.txt";
  command += " 2>" + Quoted(errPath);

  ToolRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  while (std::size_t count = std::fread(buffer, 1, sizeof buffer, pipe)) run.out.append(buffer, count);
  const int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.err = ReadWholeFile(errPath);
  return run;
}

TEST(ToolsTest, AccountsFixtureRoundTripsThroughBothTools) {
  ScratchDir dir;
  const std::string database = dir / "Accounts.mdb";
  const ToolRun made = RunTool(dir, VX_MAKE_FIXTURE, {"--password", kPassword, kAccountsFixture, database});
  ASSERT_EQ(made.status, 0) << made.err;

  const ToolRun dumped = RunTool(dir, VX_SCHEMA_DUMP, {"--rows", "--password=" + kPassword, database});
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  EXPECT_EQ(json::parse(dumped.out), json::parse(ReadWholeFile(kAccountsFixture)));

  // Without --rows: the same tables, counts but no rows.
  const ToolRun schema = RunTool(dir, VX_SCHEMA_DUMP, {"--password", kPassword, database});
  ASSERT_EQ(schema.status, 0) << schema.err;
  const json table = json::parse(schema.out)["tables"][0];
  EXPECT_EQ(table["rowCount"], 1);
  EXPECT_FALSE(table.contains("rows"));
}

TEST(ToolsTest, DumpNeedsThePasswordOfAFileThatHasOne) {
  ScratchDir dir;
  const std::string locked = dir / "locked.db";
  const std::string open = dir / "open.db";
  ASSERT_EQ(RunTool(dir, VX_MAKE_FIXTURE, {"--password", kPassword, kAccountsFixture, locked}).status, 0);
  ASSERT_EQ(RunTool(dir, VX_MAKE_FIXTURE, {kAccountsFixture, open}).status, 0);

  const ToolRun refused = RunTool(dir, VX_SCHEMA_DUMP, {locked});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("vx-schema-dump: "), std::string::npos);
  EXPECT_EQ(refused.err.find(kPassword), std::string::npos) << "a message shows the password";

  EXPECT_EQ(RunTool(dir, VX_SCHEMA_DUMP, {open}).status, 0);
  EXPECT_EQ(RunTool(dir, VX_SCHEMA_DUMP, {"--password", "whatever", open}).status, 0);
}

TEST(ToolsTest, MakeFixtureNeverOverwrites) {
  ScratchDir dir;
  const std::string existing = dir / "existing.mdb";
  WriteWholeFile(existing, "keep me");
  const ToolRun run = RunTool(dir, VX_MAKE_FIXTURE, {kAccountsFixture, existing});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("exists already"), std::string::npos) << run.err;
  EXPECT_EQ(ReadWholeFile(existing), "keep me");
}

TEST(ToolsTest, BadInputFailsWithoutOutputFile) {
  struct Case {
    const char* tool;
    std::vector<std::string> args;
    int status;
  };
  ScratchDir dir;
  const std::string out = dir / "out.db";
  WriteWholeFile(dir / "broken.json", "{\"tables\": [");
  const Case cases[] = {
      {VX_MAKE_FIXTURE, {kAccountsFixture}, 2},
      {VX_MAKE_FIXTURE, {"--pasword", "x", kAccountsFixture, out}, 2},
      {VX_MAKE_FIXTURE, {kAccountsFixture, out, "--password"}, 2},
      {VX_MAKE_FIXTURE, {dir / "missing.json", out}, 1},
      {VX_MAKE_FIXTURE, {dir / "broken.json", out}, 1},
      {VX_SCHEMA_DUMP, {out}, 1},
      {VX_SCHEMA_DUMP, {}, 2},
  };
  for (const Case& c : cases) {
    const ToolRun run = RunTool(dir, c.tool, c.args);
    SCOPED_TRACE(run.err);
    EXPECT_EQ(run.status, c.status);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

}  // namespace
}  // namespace vx::tests
