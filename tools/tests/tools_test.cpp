// Tests of the two command-line tools, run as the demo and a developer run
// them: the accounts fixture built with the database password and dumped
// again, a file with a password refused without it, an existing output file
// left alone, a build cut short that leaves nothing behind, and text that
// another program wrote dumped as it is; and the README's dump commands as
// written there.
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools/tests/scratch_dir.h"
#include "vx_version.h"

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

// How a run is given the database password: never on its command line.
struct Password {
  std::string value;
  bool onStandardInput = false;
};

std::string ToolCommand(const std::string& tool, const std::vector<std::string>& args) {
  std::string command = Quoted(tool);
  for (const std::string& arg : args) command += " " + Quoted(arg);
  return command;
}

// Runs a shell command, keeping its standard error in `dir`.
ToolRun RunShell(const ScratchDir& dir, std::string command) {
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

// Runs `tool` through the shell; `limits` goes before it (as "ulimit -f 8;").
ToolRun RunTool(const ScratchDir& dir, const std::string& tool, const std::vector<std::string>& args,
                const std::optional<Password>& password = std::nullopt, const std::string& limits = {}) {
  std::string command = ToolCommand(tool, args);
  if (password && password->onStandardInput) {
    command = "printf '%s\\n' " + Quoted(password->value) + " | " + command;
  } else if (password) {
    command = "VX_DATABASE_PASSWORD=" + Quoted(password->value) + " " + command;
  }
  return RunShell(dir, limits + command);
}

TEST(ToolsTest, AccountsFixtureRoundTripsThroughBothTools) {
  ScratchDir dir;
  const std::string database = dir / "Accounts.mdb";
  const ToolRun made = RunTool(dir, VX_MAKE_FIXTURE, {kAccountsFixture, database}, Password{kPassword});
  ASSERT_EQ(made.status, 0) << made.err;

  const ToolRun dumped =
      RunTool(dir, VX_SCHEMA_DUMP, {"--rows", "--password-stdin", database}, Password{kPassword, true});
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  EXPECT_EQ(json::parse(dumped.out), json::parse(ReadWholeFile(kAccountsFixture)));

  // Without --rows: the same tables, counts but no rows.
  const ToolRun schema = RunTool(dir, VX_SCHEMA_DUMP, {database}, Password{kPassword});
  ASSERT_EQ(schema.status, 0) << schema.err;
  const json table = json::parse(schema.out)["tables"][0];
  EXPECT_EQ(table["rowCount"], 1);
  EXPECT_FALSE(table.contains("rows"));
}

TEST(ToolsTest, DumpNeedsThePasswordOfAFileThatHasOne) {
  ScratchDir dir;
  const std::string locked = dir / "locked.db";
  const std::string open = dir / "open.db";
  ASSERT_EQ(
      RunTool(dir, VX_MAKE_FIXTURE, {"--password-stdin", kAccountsFixture, locked}, Password{kPassword, true})
          .status,
      0);
  ASSERT_EQ(RunTool(dir, VX_MAKE_FIXTURE, {kAccountsFixture, open}).status, 0);

  const ToolRun refused = RunTool(dir, VX_SCHEMA_DUMP, {locked});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("vx-schema-dump: "), std::string::npos);
  EXPECT_EQ(refused.err.find(kPassword), std::string::npos) << "a message shows the password";

  EXPECT_EQ(RunTool(dir, VX_SCHEMA_DUMP, {open}).status, 0);
  EXPECT_EQ(RunTool(dir, VX_SCHEMA_DUMP, {open}, Password{"whatever"}).status, 0);
}

TEST(ToolsTest, ThePasswordIsNeverTakenFromTheCommandLine) {
  // The process list shows every command line to every local user.
  ScratchDir dir;
  const std::string out = dir / "out.db";
  for (const auto& args : {std::vector<std::string>{"--password", kPassword, kAccountsFixture, out},
                           std::vector<std::string>{"--password=" + kPassword, kAccountsFixture, out}}) {
    const ToolRun run = RunTool(dir, VX_MAKE_FIXTURE, args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("VX_DATABASE_PASSWORD"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(kPassword), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  const ToolRun dump = RunTool(dir, VX_SCHEMA_DUMP, {"--password", kPassword, kAccountsFixture});
  EXPECT_EQ(dump.status, 2);
}

TEST(ToolsTest, MakeFixtureCutShortLeavesNothingAtTheOutputAndARetryWorks) {
  // A file size limit of 8 KiB stops the build part-way, as a full disk or
  // a kill would: the process dies of SIGXFSZ.
  ScratchDir dir;
  const std::string out = dir / "Accounts.mdb";
  const ToolRun cut = RunTool(dir, VX_MAKE_FIXTURE, {kAccountsFixture, out}, std::nullopt, "ulimit -f 8; ");
  EXPECT_NE(cut.status, 0);
  EXPECT_FALSE(std::filesystem::exists(out));
  // What docs/tools.md says a kill leaves: the temporary file and its journal.
  static const std::regex kLeftOver(R"(Accounts\.mdb\.partial-[0-9a-f]{8}(-journal)?)");
  for (const auto& entry : std::filesystem::directory_iterator(dir / "")) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "stderr.txt" || std::regex_match(name, kLeftOver)) << name;
  }
  const ToolRun retry = RunTool(dir, VX_MAKE_FIXTURE, {kAccountsFixture, out});
  EXPECT_EQ(retry.status, 0) << retry.err;
  EXPECT_EQ(RunTool(dir, VX_SCHEMA_DUMP, {out}).status, 0);
}

TEST(ToolsTest, MakeFixtureRefusesNamesThatAreNoFile) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "folder");
  for (const std::string& name : {std::string(":memory:"), dir / "folder/", dir / "folder/.", dir / "new/"}) {
    SCOPED_TRACE(name);
    const ToolRun run = RunTool(dir, VX_MAKE_FIXTURE, {kAccountsFixture, name});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("vx-make-fixture: "), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(":memory:"));
  EXPECT_FALSE(std::filesystem::exists(dir / "new"));
}

// Another program may store text that is not UTF-8 or holds a NUL; the dump
// shows its bytes rather than failing, and reads a file that it may not write.
TEST(ToolsTest, DumpShowsTextThatIsNotUtf8AsBytesAndReadsAReadOnlyFile) {
  ScratchDir dir;
  const std::string database = dir / "Accounts.mdb";
  ASSERT_EQ(RunTool(dir, VX_MAKE_FIXTURE, {kAccountsFixture, database}).status, 0);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(database.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(other,
                   "UPDATE OptionsTable SET CompanyName = CAST(x'4cff' AS TEXT);"
                   "INSERT INTO OptionsTable (OptionID, CompanyName) VALUES (2, CAST(x'410042' AS TEXT))",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(other);
  ASSERT_EQ(chmod(database.c_str(), 0444), 0);

  const ToolRun dumped = RunTool(dir, VX_SCHEMA_DUMP, {"--rows", database});
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  const json table = json::parse(dumped.out)["tables"][0];
  std::vector<json> names;
  for (const json& row : table["rows"]) names.push_back(row[1]);
  EXPECT_EQ(names, (std::vector<json>{{{"hex", "4cff"}}, {{"hex", "410042"}}}));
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

// /dev/full takes nothing: a dump cut short by a full disk must not look
// like a whole one. The short dump fails only when flushed at the end, the
// long listing already while it is written.
TEST(ToolsTest, OutputThatCannotBeWrittenFails) {
  ScratchDir dir;
  const std::string database = dir / "Accounts.mdb";
  ASSERT_EQ(RunTool(dir, VX_MAKE_FIXTURE, {kAccountsFixture, database}).status, 0);
  struct Case {
    std::string tool;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {VX_SCHEMA_DUMP, {database}},
      {VX_LIST_STEPS, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToolCommand(c.tool, c.args));
    ASSERT_EQ(RunShell(dir, ToolCommand(c.tool, c.args) + " >/dev/null").status, 0);
    const ToolRun full = RunShell(dir, ToolCommand(c.tool, c.args) + " >/dev/full");
    EXPECT_EQ(full.status, 1);
    const std::string name = std::filesystem::path(c.tool).filename().string();
    EXPECT_NE(full.err.find(name + ": the output could not be written completely"), std::string::npos)
        << full.err;
  }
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

TEST(ToolsTest, MakeFixtureNamesTheFolderThatStandsInItsWay) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "folder");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      // Once answered with the parser's error on an empty text.
      {{dir / "folder", dir / "out.db"}, dir / "folder" + " is a folder, not a description file"},
      // Once answered with the name of the temporary file that could not be made.
      {{kAccountsFixture, dir / "missing/out.db"},
       dir / "missing/out.db" + ": the folder " + dir / "missing" + " does not exist"},
  };
  for (const Case& c : cases) {
    const ToolRun run = RunTool(dir, VX_MAKE_FIXTURE, c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vx-make-fixture: " + c.message + "\n");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "out.db"));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

// As a package's checks run them: --help and --version answered on standard
// output with status 0, the utility's without a display; a wrong command
// line refused with status 2 and the usage on standard error. `timeout`
// keeps a utility that would start anyway from hanging the test.
TEST(ToolsTest, EveryProgramAnswersHelpAndVersion) {
  struct Program {
    std::string path;
    std::vector<std::string> wrongLine;
  };
  const Program programs[] = {
      {VX_SCHEMA_DUMP, {"--bogus", "file.db"}},
      {VX_MAKE_FIXTURE, {kAccountsFixture}},
      {VX_LIST_STEPS, {"extra"}},
#ifdef VX_UPGRADE
      // Its wrong line is found once Qt has taken its own options, so on a platform.
      {VX_UPGRADE, {"-platform", "offscreen", "Company.mdb"}},
#endif
  };
  const std::string noDisplay = "timeout 60 env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY ";
  ScratchDir dir;
  for (const Program& program : programs) {
    const std::string name = std::filesystem::path(program.path).filename().string();
    SCOPED_TRACE(name);
    const ToolRun version = RunShell(dir, noDisplay + ToolCommand(program.path, {"--version"}));
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, name + " " + kProjectVersion + "\n");

    const ToolRun help = RunShell(dir, noDisplay + ToolCommand(program.path, {"--help"}));
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_TRUE(help.out.starts_with("usage: " + name)) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    const ToolRun wrong = RunShell(dir, noDisplay + ToolCommand(program.path, program.wrongLine));
    EXPECT_EQ(wrong.status, 2) << wrong.err;
    EXPECT_EQ(wrong.out, "");
    EXPECT_NE(wrong.err.find(name + ": "), std::string::npos) << wrong.err;
    EXPECT_NE(wrong.err.find(help.out), std::string::npos) << wrong.err;
  }
}

// The lines of README.md's code blocks, fenced or indented, that run vx-schema-dump.
std::vector<std::string> ReadmeDumpCommands(const std::string& readme) {
  std::vector<std::string> commands;
  std::istringstream lines(readme);
  bool fenced = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("```")) {
      fenced = !fenced;
    } else if ((fenced || line.starts_with("    ")) && line.find("vx-schema-dump") != std::string::npos) {
      commands.push_back(line);
    }
  }
  return commands;
}

std::set<std::string> OptionsNamedIn(const std::string& text) {
  static const std::regex kOption("--[a-z][a-z-]*");
  std::set<std::string> options;
  for (auto match = std::sregex_iterator(text.begin(), text.end(), kOption); match != std::sregex_iterator();
       ++match) {
    options.insert(match->str());
  }
  return options;
}

std::set<std::string> TableNames(const json& description) {
  std::set<std::string> names;
  for (const json& table : description["tables"]) names.insert(table["name"]);
  return names;
}

// Each command runs in a folder of its own laid out as the checkout is after
// scripts/run.sh, the tools in build/tools and the demo company database in
// Data/, so that whatever it writes there is its output.
TEST(ToolsTest, ReadmeDumpCommandsWorkAsWritten) {
  const std::vector<std::string> commands = ReadmeDumpCommands(ReadWholeFile(VX_README));
  ASSERT_FALSE(commands.empty());
  ScratchDir demo;
  std::filesystem::create_directory(demo / "Data");
  ASSERT_EQ(RunTool(demo, VX_MAKE_FIXTURE, {VX_DEMO_COMPANY, demo / "Data/Demo Company.mdb"}).status, 0);
  const std::set<std::string> tables = TableNames(json::parse(ReadWholeFile(VX_DEMO_COMPANY)));

  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    ScratchDir work;
    std::filesystem::create_directory(work / "build");
    std::filesystem::create_directory_symlink(std::filesystem::path(VX_SCHEMA_DUMP).parent_path(),
                                              work / "build/tools");
    std::filesystem::create_directory_symlink(demo / "Data", work / "Data");
    // The braces keep a comment at the end of the line from swallowing the redirection of stderr.
    const ToolRun run =
        RunShell(demo, "cd " + Quoted(work / "") + " && PASSWORD='readme password' && {\n" + command + "\n}");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    std::vector<std::string> outputs;
    if (!run.out.empty()) outputs.push_back(run.out);
    for (const auto& entry : std::filesystem::directory_iterator(work / "")) {
      if (std::filesystem::is_regular_file(entry.symlink_status()))
        outputs.push_back(ReadWholeFile(entry.path()));
    }
    ASSERT_FALSE(outputs.empty());
    for (const std::string& output : outputs) EXPECT_EQ(TableNames(json::parse(output)), tables);
  }
}

// The section once told of `--password P`, which the tool refuses.
TEST(ToolsTest, ReadmeNamesOnlyOptionsThatTheDumpTakes) {
  const std::string readme = ReadWholeFile(VX_README);
  const std::size_t start = readme.find("\n## Looking at a file before and after an upgrade\n");
  ASSERT_NE(start, std::string::npos);
  const std::string section = readme.substr(start, readme.find("\n## ", start + 1) - start);
  ScratchDir dir;
  const ToolRun help = RunTool(dir, VX_SCHEMA_DUMP, {"--help"});
  ASSERT_EQ(help.status, 0);
  const std::set<std::string> taken = OptionsNamedIn(help.out);
  for (const std::string& option : OptionsNamedIn(section)) EXPECT_TRUE(taken.contains(option)) << option;
}

}  // namespace
}  // namespace vx::tests
