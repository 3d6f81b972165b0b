// Tests of the fixture library: a description built into a file and dumped
// again comes back exactly, passwords reach the file, nothing is ever
// overwritten, and a refused description leaves no file behind.
#include "tools/fixture.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "database/error.h"
#include "tools/tests/scratch_dir.h"

namespace vx::tests {
namespace {

using nlohmann::json;

// Every type code, sizes, both nullabilities, every index flag, and values
// that are easy to lose on the way: Null beside the zero-length text,
// extreme whole numbers, non-ASCII text, bytes with a zero among them. The
// table names sort differently with and without case ("Beta" < "alpha").
const json kEverything = json::parse(R"({"tables": [
  {"name": "alpha",
   "columns": [
     {"name": "Id", "type": 3, "size": 0, "nullable": false},
     {"name": "Small", "type": 2, "size": 0, "nullable": true},
     {"name": "Ratio", "type": 5, "size": 0, "nullable": true},
     {"name": "Price", "type": 6, "size": 0, "nullable": true},
     {"name": "Stamp", "type": 7, "size": 0, "nullable": true},
     {"name": "Done", "type": 11, "size": 0, "nullable": false},
     {"name": "Code", "type": 130, "size": 10, "nullable": false},
     {"name": "Label", "type": 202, "size": 80, "nullable": true},
     {"name": "Notes", "type": 203, "size": 1000, "nullable": true},
     {"name": "Picture", "type": 205, "size": 0, "nullable": true}],
   "indexes": [
     {"name": "PrimaryKey", "keys": ["Id"], "primaryKey": true, "unique": true, "nulls": 1},
     {"name": "Code_Index", "keys": ["Code"], "primaryKey": false, "unique": true, "nulls": 2},
     {"name": "LabelSmall_Index", "keys": ["Label", "Small"], "primaryKey": false,
      "unique": false, "nulls": 0}],
   "rowCount": 3,
   "rows": [
     [1, -32768, 0.25, 12.5, "2024-02-29 13:45:00", -1, "A-1", "Grüße, 日本, 🚗", "two\nlines",
      {"hex": "00ff10"}],
     [2147483647, 32767, -1e+300, -0.5, "1899-12-30 00:00:00", 0, "b", "", "", {"hex": "41"}],
     [-2147483648, null, null, null, null, 0, "C", null, null, null]]},
  {"name": "Beta",
   "columns": [{"name": "Name", "type": 130, "size": 40, "nullable": true}],
   "indexes": [],
   "rowCount": 0,
   "rows": []}
]})");

TEST(FixtureTest, BuiltDescriptionDumpsBackUnchanged) {
  ScratchDir dir;
  BuildDatabase(kEverything, dir / "everything.db", "");
  const auto file = DatabaseFile::Open(dir / "everything.db", "");
  EXPECT_EQ(DumpDatabase(*file, true), kEverything);
}

// Zero bytes are a value, as the zero-length text is: not Null.
TEST(FixtureTest, ZeroLengthBytesAreNotNull) {
  const json description = json::parse(R"({"tables": [
    {"name": "Pictures", "columns": [{"name": "Picture", "type": 205, "size": 0, "nullable": true}],
     "indexes": [], "rowCount": 2, "rows": [[{"hex": ""}], [null]]}
  ]})");
  ScratchDir dir;
  BuildDatabase(description, dir / "pictures.db", "");
  const auto file = DatabaseFile::Open(dir / "pictures.db", "");
  EXPECT_EQ(DumpDatabase(*file, true), description);
}

TEST(FixtureTest, DumpWithoutRowsKeepsCountsOnly) {
  ScratchDir dir;
  BuildDatabase(kEverything, dir / "everything.db", "");
  const auto file = DatabaseFile::Open(dir / "everything.db", "");
  json expected = kEverything;
  for (json& table : expected["tables"]) table.erase("rows");
  EXPECT_EQ(DumpDatabase(*file, false), expected);
  EXPECT_EQ(json::parse(DumpText(*file, false)), expected);
}

// Rows written as objects may leave fields out and use true/false for
// Yes/No; they read back in column order with the layer's defaults.
TEST(FixtureTest, ObjectRowsFillInDefaults) {
  const json description = json::parse(R"({"tables": [
    {"name": "Options",
     "columns": [{"name": "Id", "type": 3},
                 {"name": "Owner", "type": 130, "size": 50},
                 {"name": "Enabled", "type": 11, "nullable": false}],
     "rows": [{"id": 7, "Enabled": true}, {"Owner": "Pat", "Id": 8}, {"Enabled": false}]}
  ]})");
  ScratchDir dir;
  BuildDatabase(description, dir / "options.db", "");
  const auto file = DatabaseFile::Open(dir / "options.db", "");
  const json table = DumpDatabase(*file, true)["tables"][0];
  EXPECT_EQ(table["rows"], json::parse(R"([[7, null, -1], [8, "Pat", 0], [null, null, 0]])"));
  EXPECT_EQ(table["columns"][0], json::parse(R"({"name": "Id", "type": 3, "size": 0,
                                                 "nullable": true})"));
}

TEST(FixtureTest, PasswordReachesTheFile) {
  struct Case {
    const char* builtWith;
    const char* openedWith;
    bool opens;
  };
  const Case cases[] = {
      {"Secret", "Secret", true},
      {"Secret", "secret", false},
      {"Secret", "", false},
      {"", "anything", true},
  };
  ScratchDir dir;
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.builtWith) + " / " + c.openedWith);
    const std::string path = dir / ("db" + std::to_string(++number));
    BuildDatabase(kEverything, path, c.builtWith);
    if (c.opens) {
      EXPECT_EQ(DumpDatabase(*DatabaseFile::Open(path, c.openedWith), true), kEverything);
    } else {
      EXPECT_THROW(DatabaseFile::Open(path, c.openedWith), DbError);
    }
  }
}

TEST(FixtureTest, NeverOverwrites) {
  ScratchDir dir;
  const std::string file = dir / "precious";
  WriteWholeFile(file, "not a database");
  EXPECT_THROW(BuildDatabase(kEverything, file, ""), FixtureError);
  EXPECT_EQ(ReadWholeFile(file), "not a database");

  const std::string database = dir / "built.db";
  BuildDatabase(kEverything, database, "");
  const std::string before = ReadWholeFile(database);
  EXPECT_THROW(BuildDatabase(json::parse(R"({"tables": []})"), database, ""), FixtureError);
  EXPECT_EQ(ReadWholeFile(database), before);

  std::filesystem::create_directory(dir / "folder");
  EXPECT_THROW(BuildDatabase(kEverything, dir / "folder", ""), FixtureError);
}

// A description that the reader refuses names the place of the mistake; one
// that the database layer refuses midway is removed again. Neither leaves a
// file.
TEST(FixtureTest, RefusedDescriptionLeavesNoFile) {
  struct Case {
    const char* description;
    const char* place;  // in the message; nullptr where the layer refuses
  };
  const Case cases[] = {
      {R"({"tables": [{"name": "T", "columns": [{"name": "A", "type": 3, "nullabel": true}]}]})",
       "description.tables[0].columns[0]: unknown key \"nullabel\""},
      {R"({"tables": [{"name": "T", "columns": [{"name": "A"}]}]})",
       "description.tables[0].columns[0]: missing \"type\""},
      {R"({"tables": [{"name": "T", "columns": [{"name": "A", "type": 3}], "rows": [[1, 2]]}]})",
       "description.tables[0].rows[0]: 2 values for 1 columns"},
      {R"({"tables": [{"name": "T", "columns": [{"name": "A", "type": 3}], "rows": [{"B": 1}]}]})",
       "description.tables[0].rows[0]: no column \"B\""},
      {R"({"tables": [{"name": "T", "columns": [{"name": "A", "type": 205}],
                       "rows": [[{"hex": "abc"}]]}]})",
       "description.tables[0].rows[0][0].hex: odd number of hex digits"},
      {R"({"tables": [{"name": "T", "columns": [{"name": "A", "type": 3}], "rowCount": 4}]})",
       "description.tables[0].rowCount: 4 rows announced, 0 given"},
      {R"({"tables": [{"name": "T", "columns": [{"name": "A", "type": 3}],
                       "indexes": [{"name": "I", "keys": ["A"], "unique": "yes"}]}]})",
       "description.tables[0].indexes[0].unique: expected true or false"},
      {R"({"tables": [{"name": "T", "columns": [{"name": "A", "type": 3}]},
                      {"name": "t", "columns": [{"name": "B", "type": 3}]}]})",
       nullptr},
      {R"({"tables": [{"name": "T", "columns": [{"name": "A", "type": 3}],
                       "indexes": [{"name": "I", "keys": ["Missing"]}]}]})",
       nullptr},
      {R"({"tables": [{"name": "T", "columns": [{"name": "A", "type": 3}],
                       "indexes": [{"name": "I", "keys": ["A"], "unique": true}],
                       "rows": [[1], [1]]}]})",
       nullptr},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    const std::string path = dir / "refused.db";
    try {
      BuildDatabase(json::parse(c.description), path, "");
      ADD_FAILURE() << "built";
    } catch (const FixtureError& error) {
      ASSERT_NE(c.place, nullptr) << error.what();
      EXPECT_EQ(std::string(error.what()), c.place);
    } catch (const DbError& error) {
      EXPECT_EQ(c.place, nullptr) << error.what();
    }
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

}  // namespace
}  // namespace vx::tests
