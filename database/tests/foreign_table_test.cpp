// Tables that another SQLite writer made in one of our files. Their text may
// hold what the catalog does not know; a column change that would rebuild
// that text from the catalog is refused and changes nothing, where it used
// to report success over lost keys, shifted values or broken indexes.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "database/database_file.h"
#include "database/error.h"
#include "database/sql_dialect.h"
#include "database/tests/integrity_check.h"
#include "database/tests/temp_dir.h"
#include "database/types.h"

namespace vx {
namespace {

using testing::IntegrityCheck;
using testing::TempDir;

// Each table has an integer Id, a text Name of 20 and a required Req.
struct ForeignTable {
  const char* what;
  std::vector<std::string> statements;
};

const ForeignTable kTables[] = {
    {"an INTEGER PRIMARY KEY",
     {R"(CREATE TABLE "T" ("Id" INTEGER PRIMARY KEY, "Name" WCHAR(20) COLLATE NOCASE CHECK(length("Name") <= 20),
                           "Req" INTEGER NOT NULL DEFAULT 0))"}},
    {"WITHOUT ROWID", {R"(CREATE TABLE "T" ("Id" INTEGER NOT NULL DEFAULT 0, "Name" WCHAR(20) COLLATE NOCASE,
                           "Req" INTEGER NOT NULL DEFAULT 0, PRIMARY KEY ("Id")) WITHOUT ROWID)"}},
    {"a generated column", {R"(CREATE TABLE "T" ("Id" INTEGER, "Twice" INTEGER GENERATED ALWAYS AS ("Id" * 2),
                           "Name" WCHAR(20) COLLATE NOCASE, "Req" INTEGER NOT NULL DEFAULT 0))"}},
    {"text without NOCASE, indexed",
     {R"(CREATE TABLE "T" ("Id" INTEGER, "Name" WCHAR(20), "Req" INTEGER NOT NULL DEFAULT 0))",
      R"(CREATE INDEX "T_Name" ON "T" ("Name"))"}},
    {"a table CHECK",
     {R"(CREATE TABLE "T" ("Id" INTEGER, "Name" WCHAR(20) COLLATE NOCASE, "Req" INTEGER NOT NULL DEFAULT 0,
                           CHECK ("Id" > 0)))"}},
};

struct Edit {
  const char* what;
  std::function<void(DatabaseFile&)> apply;
};

const Edit kEdits[] = {
    {"append a text column",
     [](DatabaseFile& f) {
       f.AddColumn("T", {"Note", adWChar, 10, true});
     }},
    {"append a Yes/No column",
     [](DatabaseFile& f) {
       f.AddColumn("T", {"Done", adBoolean, 0, false});
     }},
    {"make a column nullable", [](DatabaseFile& f) { f.SetColumnNullable("T", "Req"); }},
    {"widen a text column",
     [](DatabaseFile& f) { ExecuteDialect(f, "ALTER Table T ALTER COLUMN Name Text(40)"); }},
    {"turn a number into text", [](DatabaseFile& f) { f.AlterColumnToText("T", "Req", 5); }},
};

std::string Query(sqlite3* db, const std::string& sql) {
  std::string out;
  sqlite3_exec(
      db, sql.c_str(),
      [](void* text, int count, char** values, char**) {
        for (int i = 0; i < count; ++i)
          *static_cast<std::string*>(text) += (values[i] ? values[i] : "NULL") + std::string("|");
        *static_cast<std::string*>(text) += "\n";
        return 0;
      },
      &out, nullptr);
  return out;
}

// What the table is: its text, its indexes' texts and its rows, keys included.
std::string State(DatabaseFile& file) {
  return Query(file.handle(), "SELECT sql FROM sqlite_schema WHERE tbl_name = 'T' ORDER BY name") +
         Query(file.handle(), "SELECT * FROM \"T\" ORDER BY \"Name\" COLLATE BINARY");
}

TEST(ForeignTableTest, ColumnChangesThatWouldRewriteItsTextAreRefusedAndChangeNothing) {
  for (const ForeignTable& table : kTables) {
    for (const Edit& edit : kEdits) {
      SCOPED_TRACE(std::string(table.what) + ": " + edit.what);
      TempDir dir;
      auto file = DatabaseFile::Create(dir.File("company.mdb"), "");
      for (const std::string& sql : table.statements)
        ASSERT_EQ(sqlite3_exec(file->handle(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
      ASSERT_EQ(
          sqlite3_exec(file->handle(),
                       "INSERT INTO \"T\" (\"Id\", \"Name\", \"Req\") VALUES (3, 'b', 30), (1, 'C', 10), "
                       "(2, 'a', 20)",
                       nullptr, nullptr, nullptr),
          SQLITE_OK);
      const std::string before = State(*file);

      EXPECT_THROW(edit.apply(*file), DbError);
      EXPECT_EQ(State(*file), before);
      EXPECT_EQ(IntegrityCheck(*file), "ok");
      // A fresh connection reads the same.
      EXPECT_EQ(State(*DatabaseFile::Open(file->path(), "")), before);
    }
  }
}

// A plain append of a nullable number leaves the text to SQLite, which
// keeps everything else; it still works on such a table.
TEST(ForeignTableTest, APlainNumberColumnIsStillAppendedBySqlite) {
  TempDir dir;
  auto file = DatabaseFile::Create(dir.File("company.mdb"), "");
  ASSERT_EQ(sqlite3_exec(file->handle(), kTables[0].statements[0].c_str(), nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(file->handle(), "INSERT INTO \"T\" (\"Id\", \"Name\") VALUES (5, 'x')", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  file->AddColumn("T", {"Count", adInteger, 0, true});
  EXPECT_EQ(Query(file->handle(), "SELECT \"Id\", \"Count\" FROM \"T\""), "5|NULL|\n");
  EXPECT_EQ(IntegrityCheck(*file), "ok");
}

}  // namespace
}  // namespace vx
