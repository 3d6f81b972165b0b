// Killing the process in the middle of schema and data changes: afterwards
// the file passes integrity_check and holds exactly the changes that had
// finished, each one whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include "database/database_file.h"
#include "database/sql_dialect.h"
#include "database/tests/integrity_check.h"
#include "database/tests/temp_dir.h"
#include "database/types.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using testing::IntegrityCheck;
using testing::TempDir;
using Change = std::function<void(DatabaseFile&)>;

IndexInfo Key(const char* name, std::vector<std::string> keys, bool unique) {
  return {.name = name,
          .keys = std::move(keys),
          .primaryKey = false,
          .unique = unique,
          .nulls = adIndexNullsIgnore};
}

// Each change is one operation of the layer; several rewrite every row.
const std::vector<Change>& Changes() {
  static const std::vector<Change> changes = {
      [](DatabaseFile& f) {
        f.AddColumn("Big", {"Sold", adBoolean, 0, false});
      },
      [](DatabaseFile& f) {
        f.AddColumn("Big", {"Colour", adWChar, 10, false});
      },
      [](DatabaseFile& f) { ExecuteDialect(f, "UPDATE Big SET Big.N = Big.N + 1, Big.Sold = -1;"); },
      [](DatabaseFile& f) { ExecuteDialect(f, "ALTER Table Big ALTER COLUMN X Text(40)"); },
      [](DatabaseFile& f) { f.AddIndex("Big", Key("N_Index", {"N"}, true)); },
      [](DatabaseFile& f) {
        f.CreateTable({.name = "New",
                       .columns = {{"A", adWChar, 5, true}, {"B", adInteger, 0, true}},
                       .indexes = {Key("A_Index", {"A"}, true), Key("B_Index", {"B"}, false)}});
      },
      [](DatabaseFile& f) { ExecuteDialect(f, "UPDATE Big SET Big.X = 'changed' where N > 100"); },
      [](DatabaseFile& f) { f.DropIndex("Big", "X_Index"); },
      [](DatabaseFile& f) { f.AlterColumnToText("Big", "X", 20); },
      [](DatabaseFile& f) {
        f.ReplaceIndex("Big", "N_Index", Key("N_Index", {"N", "X"}, false));
      },
      [](DatabaseFile& f) { f.DropTable("New"); },
      [](DatabaseFile& f) { f.AlterColumnToText("Big", "N", 10); },
      [](DatabaseFile& f) {
        f.InsertRow("Big", {{"X", "last"}, {"Colour", "red"}});
      },
  };
  return changes;
}

std::string Dump(DatabaseFile& file) {
  std::ostringstream out;
  for (const auto& name : file.TableNames()) {
    const TableInfo table = file.Table(name);
    out << "table " << table.name << "\n";
    for (const auto& c : table.columns)
      out << c.name << ' ' << c.type << ' ' << c.definedSize << ' ' << c.nullable << "\n";
    for (const auto& i : table.indexes) {
      out << "index " << i.name << ' ' << i.primaryKey << i.unique << i.nulls;
      for (const auto& k : i.keys) out << ' ' << k;
      out << "\n";
    }
    for (const auto& row : file.ReadRows(name)) {
      for (const auto& [field, value] : row) {
        if (auto* i = std::get_if<std::int64_t>(&value))
          out << *i << '|';
        else if (auto* s = std::get_if<std::string>(&value))
          out << '\'' << *s << "'|";
        else if (auto* d = std::get_if<double>(&value))
          out << *d << '|';
        else
          out << "null|";
      }
      out << "\n";
    }
  }
  return out.str();
}

void MakeBase(const std::string& path) {
  auto file = DatabaseFile::Create(path, "");
  file->CreateTable({.name = "Big",
                     .columns = {{"X", adWChar, 20, true}, {"N", adInteger, 0, true}},
                     .indexes = {Key("X_Index", {"X"}, false)}});
  sqlite3* db = file->handle();
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO Big VALUES (?1, ?2)", -1, &insert, nullptr);
  for (int i = 0; i < 20000; ++i) {
    const std::string x = "row " + std::to_string(i);
    sqlite3_bind_text(insert, 1, x.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 2, i);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

void ApplyChanges(const std::string& path, std::size_t count) {
  auto file = DatabaseFile::Open(path, "");
  for (std::size_t i = 0; i < count; ++i) Changes()[i](*file);
}

TEST(KillTest, EveryChangeIsWholeOrAbsentAfterAKill) {
  TempDir dir;
  const std::string base = dir.File("base.mdb");
  MakeBase(base);

  // The file after the first k changes, for every k.
  std::vector<std::string> states;
  const auto started = std::chrono::steady_clock::now();
  for (std::size_t k = 0; k <= Changes().size(); ++k) {
    const std::string copy = dir.File("state.mdb");
    fs::copy_file(base, copy, fs::copy_options::overwrite_existing);
    ApplyChanges(copy, k);
    states.push_back(Dump(*DatabaseFile::Open(copy, "")));
  }
  const auto fullRun =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started) /
      (Changes().size() / 2 + 1);

  std::mt19937 random(12345);
  std::set<std::size_t> reached;
  for (int trial = 0; trial < 30; ++trial) {
    const std::string path = dir.File("killed.mdb");
    fs::copy_file(base, path, fs::copy_options::overwrite_existing);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        ApplyChanges(path, Changes().size());
      } catch (...) {
        _exit(1);
      }
      _exit(0);
    }
    std::uniform_int_distribution<long> delay(0, fullRun.count());
    usleep(static_cast<useconds_t>(delay(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) {
      ASSERT_EQ(WEXITSTATUS(status), 0);
    }

    auto file = DatabaseFile::Open(path, "");  // rolls an interrupted change back
    ASSERT_EQ(IntegrityCheck(*file), "ok") << "trial " << trial;
    const std::string state = Dump(*file);
    auto match = std::find(states.begin(), states.end(), state);
    ASSERT_NE(match, states.end()) << "trial " << trial << ": a change was applied in part";
    reached.insert(static_cast<std::size_t>(match - states.begin()));
  }
  // The kills landed at different points, not all before or after the run.
  EXPECT_GT(reached.size(), 3u);
}

}  // namespace
}  // namespace vx
