// The file engine: what the catalog reports, what the file refuses, and how
// schema changes treat stored rows.
#include "database/database_file.h"
#include "database/sql_dialect.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "database/error.h"
#include "database/tests/integrity_check.h"
#include "database/tests/temp_dir.h"
#include "database/types.h"

namespace vx {
namespace {

using testing::IntegrityCheck;
using testing::TempDir;

ColumnInfo Text(const char* name, int size, bool nullable = true) {
  return {.name = name, .type = adWChar, .definedSize = size, .nullable = nullable};
}
ColumnInfo Of(const char* name, int type, bool nullable = true) {
  return {.name = name, .type = type, .definedSize = 0, .nullable = nullable};
}
IndexInfo Key(const char* name, std::vector<std::string> keys, bool primary, bool unique) {
  return {.name = name,
          .keys = std::move(keys),
          .primaryKey = primary,
          .unique = unique,
          .nulls = adIndexNullsIgnore};
}

// Runs raw SQL as another program would; returns SQLite's result code.
int RawExec(DatabaseFile& file, const std::string& sql) {
  return sqlite3_exec(file.handle(), sql.c_str(), nullptr, nullptr, nullptr);
}

class DatabaseFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file = DatabaseFile::Create(dir.File("company.mdb"), "");
    file->CreateTable({.name = "CarsTable",
                       .columns = {Text("RegoNo", 15), Text("VinNumber", 20), Of("Kms", adInteger)},
                       .indexes = {Key("RegoNo_Index", {"RegoNo"}, true, false)}});
    for (int i = 0; i < 5; ++i)
      file->InsertRow("CarsTable", {{"RegoNo", "R" + std::to_string(i)},
                                    {"VinNumber", std::string(10, 'a' + i)},
                                    {"Kms", std::int64_t{i * 100}}});
  }
  TempDir dir;
  std::shared_ptr<DatabaseFile> file;
};

TEST_F(DatabaseFileTest, CatalogReportsEveryTypeSizeNullabilityAndIndexAsCreated) {
  TableInfo table{.name = "AllTypes",
                  .columns = {Of("Small", adSmallInt, false),
                              Of("Whole", adInteger),
                              Of("Real", adDouble),
                              Of("Money", adCurrency, false),
                              Of("When", adDate),
                              Of("Flag", adBoolean, false),
                              Text("Name", 40, false),
                              {"Var", adVarWChar, 0, true},
                              {"Memo", adLongVarWChar, 4000, true},
                              Of("Photo", adLongVarBinary)},
                  .indexes = {Key("Name_Small_Index", {"Name", "Small"}, true, false),
                              Key("Whole_Index", {"Whole"}, false, true),
                              {"When_Index", {"When"}, false, false, adIndexNullsAllow}}};
  file->CreateTable(table);
  TableInfo read = file->Table("alltypes");
  EXPECT_EQ(read.name, "AllTypes");
  EXPECT_EQ(read.columns, table.columns);
  EXPECT_EQ(read.indexes, table.indexes);
}

TEST_F(DatabaseFileTest, NamesCompareCaseInsensitivelyAndIndexNamesArePerTable) {
  EXPECT_EQ(file->FindTable("carstable"), "CarsTable");
  EXPECT_THROW(file->CreateTable({.name = "CARSTABLE", .columns = {Text("A", 1)}}), DbError);
  EXPECT_THROW(file->AddColumn("CarsTable", Text("regono", 5)), DbError);
  EXPECT_THROW(file->AddIndex("CarsTable", Key("regono_index", {"Kms"}, false, false)), DbError);
  // The same index name on another table is a different index.
  file->CreateTable({.name = "InvoiceHeaderTable",
                     .columns = {Text("RegoNo", 15)},
                     .indexes = {Key("RegoNo_Index", {"regono"}, false, false)}});
  EXPECT_EQ(file->Table("InvoiceHeaderTable").indexes[0].keys, std::vector<std::string>{"RegoNo"});
  file->DropIndex("CarsTable", "REGONO_INDEX");
  EXPECT_TRUE(file->Table("CarsTable").indexes.empty());
  EXPECT_EQ(file->Table("InvoiceHeaderTable").indexes.size(), 1u);
}

TEST_F(DatabaseFileTest, TextLongerThanTheColumnIsRefusedOnEveryWritePath) {
  const std::string tooLong(16, 'x');
  EXPECT_THROW(file->InsertRow("CarsTable", {{"RegoNo", tooLong}}), DbError);
  EXPECT_THROW(file->UpdateRow("CarsTable", *file->FirstRowId("CarsTable"), {{"RegoNo", tooLong}}), DbError);
  EXPECT_THROW(ExecuteDialect(*file, "UPDATE CarsTable SET CarsTable.RegoNo = '" + tooLong + "';"), DbError);
  // Another program writing to the file directly meets the same rule.
  EXPECT_NE(RawExec(*file, "UPDATE CarsTable SET RegoNo = '" + tooLong + "'"), SQLITE_OK);
  EXPECT_NE(RawExec(*file, "INSERT INTO CarsTable (RegoNo) VALUES ('" + tooLong + "')"), SQLITE_OK);
  // Counted in characters, not bytes.
  EXPECT_NO_THROW(file->InsertRow("CarsTable", {{"RegoNo", std::string("ééééééééééééééé")}}));
  EXPECT_EQ(file->RowCount("CarsTable"), 6);
  EXPECT_EQ(file->ReadRows("CarsTable")[0][0].second, Value{std::string("R0")});
}

TEST_F(DatabaseFileTest, TextThatIsNotUtf8OrHoldsANulIsRefusedOnEveryWritePath) {
  file->AddColumn("CarsTable", {"Notes", adLongVarWChar, 100, true});
  file->AddColumn("CarsTable", Of("Sold", adDate));
  const auto before = file->ReadRows("CarsTable");
  const auto first = *file->FirstRowId("CarsTable");
  // SQLite's length() stops at a NUL, so the CHECK alone would let this
  // 16-character text into a column of 15.
  const std::string withNul = std::string("R\0", 2) + std::string(14, 'x');
  for (const std::string& text : {withNul, std::string("\xff"), std::string("\xc0\xaf"),
                                  std::string("\xed\xa0\x80"), std::string("a\xe2\x82")}) {
    for (const char* field : {"RegoNo", "Notes", "Sold"}) {
      SCOPED_TRACE(field);
      EXPECT_THROW(file->InsertRow("CarsTable", {{field, text}}), DbError);
      EXPECT_THROW(file->UpdateRow("CarsTable", first, {{field, text}}), DbError);
      EXPECT_THROW(file->UpdateRow("CarsTable", first, {{field, Blob(text.begin(), text.end())}}), DbError);
    }
  }
  EXPECT_EQ(file->ReadRows("CarsTable"), before);
  file->InsertRow("CarsTable", {{"RegoNo", "日本語 ✓ 𝄞"}});
  EXPECT_EQ(file->RowCount("CarsTable"), 6);
}

TEST_F(DatabaseFileTest, NamesHoldUpTo64CharactersNotBytes) {
  std::string name64, name65;
  for (int i = 0; i < 64; ++i) name64 += "é";
  name65 = name64 + "é";
  EXPECT_NO_THROW(file->CreateTable({.name = name64, .columns = {Text(name64.c_str(), 5)}}));
  EXPECT_NO_THROW(file->AddIndex(name64, Key(name64.c_str(), {name64}, false, false)));
  EXPECT_EQ(file->Table(name64).columns[0].name, name64);
  // The first characters past the C1 controls are not controls: a no-break space and a pound sign.
  EXPECT_NO_THROW(file->AddColumn("CarsTable", Text("Price\xc2\xa0\xc2\xa3", 5)));
  // Control characters: C0 (tab, newline, escape), DEL and C1 (U+0080, U+0085, U+009F).
  for (const std::string& bad :
       {name65, std::string("Bad\xffName"), std::string("Nul\0Name", 8), std::string("Tab\tName"),
        std::string("New\nName"), std::string("Esc\x1bName"), std::string("Del\x7fName"),
        std::string("C1\xc2\x80Name"), std::string("Nel\xc2\x85Name"), std::string("C1\xc2\x9fName")}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(file->CreateTable({.name = bad, .columns = {Text("A", 5)}}), DbError);
    EXPECT_THROW(
        file->AddColumn("CarsTable", {.name = bad, .type = adWChar, .definedSize = 5, .nullable = true}),
        DbError);
  }
}

TEST_F(DatabaseFileTest, RowIdNamesAreReservedAndATableThatHasOneIsNotWrittenRowWise) {
  for (const char* name : {"RowID", "rowid", "OID", "_ROWID_"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(file->CreateTable({.name = "NewTable", .columns = {Text("A", 5), Of(name, adInteger)}}),
                 DbError);
    EXPECT_THROW(file->AddColumn("CarsTable", Of(name, adInteger)), DbError);
  }
  EXPECT_FALSE(file->FindTable("NewTable"));
  // Another program's table with a RowID column: SQLite's row id is hidden,
  // so "the first row" would be whichever row holds the lowest RowID value.
  ASSERT_EQ(RawExec(*file,
                    "CREATE TABLE \"ControlTable2\" (\"RowID\" INTEGER, \"Flag\" SMALLINT);"
                    "INSERT INTO \"ControlTable2\" VALUES (7, 0), (1, 0)"),
            SQLITE_OK);
  EXPECT_THROW(file->FirstRowId("ControlTable2"), DbError);
  EXPECT_THROW(file->UpdateRow("ControlTable2", 1, {{"Flag", std::int64_t{1}}}), DbError);
  const auto rows = file->ReadRows("ControlTable2");
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) EXPECT_EQ(row[1].second, Value{std::int64_t{0}});
}

TEST_F(DatabaseFileTest, WideningKeepsRowsOrderColumnsAndIndexesAndMovesTheLimit) {
  const auto before = file->Table("CarsTable");
  const auto rowsBefore = file->ReadRows("CarsTable");
  ExecuteDialect(*file, "ALTER Table CarsTable ALTER COLUMN VinNumber Text(150)");
  auto after = file->Table("CarsTable");
  EXPECT_EQ(after.columns[1].definedSize, 150);
  after.columns[1].definedSize = 20;
  EXPECT_EQ(after.columns, before.columns);
  EXPECT_EQ(after.indexes, before.indexes);
  EXPECT_EQ(file->ReadRows("CarsTable"), rowsBefore);
  EXPECT_NO_THROW(file->InsertRow("CarsTable", {{"VinNumber", std::string(150, 'v')}}));
  EXPECT_THROW(file->InsertRow("CarsTable", {{"VinNumber", std::string(151, 'v')}}), DbError);
  EXPECT_EQ(IntegrityCheck(*file), "ok");
}

// Inside a group, text edits wait to be read by SQLite until something else
// needs them; what follows in the group, and every other connection after
// the commit, sees them all, and a group rolled back leaves none.
TEST_F(DatabaseFileTest, TextEditsOfAGroupAreSeenByWhatFollowsAndByOtherConnections) {
  const auto other = DatabaseFile::Open(dir.File("company.mdb"), "");
  ASSERT_EQ(other->Table("CarsTable").columns.size(), 3u);  // its schema read before the group

  file->BeginGroup();
  file->AddColumn("CarsTable", Text("Colour", 10));
  ExecuteDialect(*file, "ALTER Table CarsTable ALTER COLUMN VinNumber Text(150)");
  file->AddColumn("CarsTable", Of("Sold", adBoolean, false));
  ExecuteDialect(*file, "ALTER Table CarsTable ALTER COLUMN Colour Text(30)");
  // Writes through the new text: the wider size and the new columns.
  ExecuteDialect(*file, "UPDATE CarsTable SET CarsTable.VinNumber = '" + std::string(150, 'v') +
                            "', CarsTable.Colour = '" + std::string(30, 'c') + "' WHERE RegoNo = 'R1'");
  EXPECT_THROW(
      ExecuteDialect(*file, "UPDATE CarsTable SET CarsTable.Colour = '" + std::string(31, 'c') + "'"),
      DbError);
  file->AddColumn("CarsTable", Text("Trim", 5));
  file->EndGroup();

  for (const auto* reader : {file.get(), other.get()}) {
    const TableInfo cars = reader->Table("CarsTable");
    ASSERT_EQ(cars.columns.size(), 6u);
    EXPECT_EQ(cars.columns[1].definedSize, 150);
    EXPECT_EQ(cars.columns[3], Text("Colour", 30));
    EXPECT_EQ(cars.columns[4], Of("Sold", adBoolean, false));
    EXPECT_EQ(cars.columns[5], Text("Trim", 5));
  }
  EXPECT_THROW(other->InsertRow("CarsTable", {{"Trim", std::string(6, 't')}}), DbError);
  EXPECT_EQ(IntegrityCheck(*other), "ok");

  file->BeginGroup();
  ExecuteDialect(*file, "ALTER Table CarsTable ALTER COLUMN Trim Text(40)");
  file->AddColumn("CarsTable", Text("Never", 10));
  sqlite3_exec(file->handle(), "ROLLBACK", nullptr, nullptr, nullptr);  // as a failing disk would
  EXPECT_THROW(file->EndGroup(), DbError);  // nothing of the group is left to commit
  for (const auto* reader : {file.get(), other.get()}) {
    const TableInfo cars = reader->Table("CarsTable");
    EXPECT_EQ(cars.columns.size(), 6u);
    EXPECT_EQ(cars.columns[5], Text("Trim", 5));
  }
}

TEST_F(DatabaseFileTest, AColumnThatIsThereIsRefusedHoweverItCameThere) {
  file->BeginGroup();
  file->AddColumn("CarsTable", Text("Colour", 10));     // a text edit, not yet read by SQLite
  file->AddColumn("CarsTable", Of("Price", adDouble));  // SQLite's own ADD COLUMN
  for (const char* name : {"regono", "COLOUR", "price"})
    EXPECT_THROW(file->AddColumn("CarsTable", Text(name, 5)), DbError) << name;
  file->EndGroup();
  EXPECT_THROW(file->AddColumn("carstable", Text("colour", 5)), DbError);
  EXPECT_EQ(file->Table("CarsTable").columns.size(), 5u);

  // A column that a group added and a failing disk rolled back can come again.
  file->BeginGroup();
  file->AddColumn("CarsTable", Text("Trim", 5));
  file->AddColumn("CarsTable", Of("Seats", adInteger));
  RawExec(*file, "ROLLBACK");
  EXPECT_THROW(file->EndGroup(), DbError);
  file->AddColumn("CarsTable", Text("Trim", 5));
  file->AddColumn("CarsTable", Of("Seats", adInteger));
  EXPECT_EQ(file->Table("CarsTable").columns.size(), 7u);
}

TEST_F(DatabaseFileTest, NarrowingIsRefusedOverLongerTextAndAppliesOtherwise) {
  const auto before = file->Table("CarsTable");
  EXPECT_THROW(file->AlterColumnToText("CarsTable", "VinNumber", 9), DbError);
  EXPECT_EQ(file->Table("CarsTable").columns, before.columns);
  file->AlterColumnToText("CarsTable", "VinNumber", 10);
  EXPECT_EQ(file->Table("CarsTable").columns[1].definedSize, 10);
  EXPECT_THROW(file->InsertRow("CarsTable", {{"VinNumber", std::string(11, 'v')}}), DbError);
  EXPECT_EQ(IntegrityCheck(*file), "ok");
}

TEST_F(DatabaseFileTest, AlterOfAColumnThatIsNotTextConvertsOnlyWhenEveryValueFits) {
  EXPECT_THROW(file->AlterColumnToText("CarsTable", "Kms", 2), DbError);  // "400" does not fit
  EXPECT_EQ(file->Table("CarsTable").columns[2].type, adInteger);
  file->AlterColumnToText("CarsTable", "Kms", 3);
  EXPECT_EQ(file->Table("CarsTable").columns[2], Text("Kms", 3));
  EXPECT_EQ(file->ReadRows("CarsTable")[4][2].second, Value{std::string("400")});
  EXPECT_EQ(IntegrityCheck(*file), "ok");
}

TEST_F(DatabaseFileTest, AlterFailsOnMissingTableOrColumnAndOutOfRangeSizes) {
  for (const char* sql : {"ALTER Table NoTable ALTER COLUMN RegoNo Text(20)",
                          "ALTER Table CarsTable ALTER COLUMN NoColumn Text(20)",
                          "ALTER Table CarsTable ALTER COLUMN RegoNo Text(0)",
                          "ALTER Table CarsTable ALTER COLUMN RegoNo Text(256)"}) {
    SCOPED_TRACE(sql);
    EXPECT_THROW(ExecuteDialect(*file, sql), DbError);
  }
}

TEST_F(DatabaseFileTest, NotNullableColumnsJoinATableWithRowsAtTheirZeroValue) {
  file->AddColumn("CarsTable", Of("Sold", adBoolean, false));
  file->AddColumn("CarsTable", Text("Colour", 10, false));
  file->AddColumn("CarsTable", Of("Price", adCurrency, false));
  file->AddColumn("CarsTable", Of("Bought", adDate, false));
  file->AddColumn("CarsTable", Text("Note", 5));
  const auto rows = file->ReadRows("CarsTable");
  EXPECT_EQ(rows[0][3].second, Value{std::int64_t{0}});
  EXPECT_EQ(rows[0][4].second, Value{std::string()});
  EXPECT_EQ(rows[0][5].second, Value{std::int64_t{0}});
  EXPECT_EQ(rows[0][6].second, Value{std::string("1899-12-30 00:00:00")});
  EXPECT_EQ(rows[0][7].second, Value{});
  // The added columns carry their rules: no Null in a required column, no
  // text past its size, Yes/No unset reads No, any non-zero value is Yes.
  EXPECT_THROW(file->InsertRow("CarsTable", {{"RegoNo", "N1"}}), DbError);  // Colour required
  EXPECT_THROW(file->InsertRow(
                   "CarsTable",
                   {{"Colour", "c"}, {"Price", 1.0}, {"Bought", "2020-01-01 00:00:00"}, {"Note", "123456"}}),
               DbError);
  file->InsertRow("CarsTable",
                  {{"RegoNo", "N2"}, {"Colour", "red"}, {"Price", 1.5}, {"Bought", "2020-01-01 00:00:00"}});
  file->InsertRow("CarsTable", {{"RegoNo", "N3"},
                                {"Colour", "red"},
                                {"Price", 1.5},
                                {"Bought", "2020-01-01 00:00:00"},
                                {"Sold", std::int64_t{7}}});
  const auto all = file->ReadRows("CarsTable");
  EXPECT_EQ(all[5][3].second, Value{std::int64_t{0}});
  EXPECT_EQ(all[6][3].second, Value{std::int64_t{-1}});
  EXPECT_NE(RawExec(*file, "UPDATE CarsTable SET Sold = 1"), SQLITE_OK);
  EXPECT_NE(RawExec(*file, "UPDATE CarsTable SET Note = 'abcdef'"), SQLITE_OK);
  const auto table = file->Table("CarsTable");
  EXPECT_FALSE(table.columns[3].nullable);
  EXPECT_FALSE(table.columns[4].nullable);
  EXPECT_TRUE(table.columns[7].nullable);
  EXPECT_EQ(IntegrityCheck(*file), "ok");
}

TEST_F(DatabaseFileTest, SetColumnNullableKeepsWhatOldRowsRead) {
  file->AddColumn("CarsTable", Text("Colour", 10, false));
  file->SetColumnNullable("CarsTable", "colour");
  EXPECT_TRUE(file->Table("CarsTable").columns[3].nullable);
  EXPECT_EQ(file->ReadRows("CarsTable")[0][3].second, Value{std::string()});
  file->InsertRow("CarsTable", {{"RegoNo", "N"}});
  EXPECT_EQ(file->ReadRows("CarsTable")[5][3].second, Value{});
  EXPECT_EQ(IntegrityCheck(*file), "ok");
}

// A date column stores the date's text, whatever names the date: a day
// serial (days since 1899-12-30, the fraction the time of day) or a date
// text; anything else is refused, as the original engine refuses it.
TEST_F(DatabaseFileTest, DatesAreStoredAsTextFromADaySerialOrADateTextAndNothingElse) {
  file->AddColumn("CarsTable", Of("Sold", adDate));
  struct Case {
    Value assigned;
    std::optional<std::string> stored;  // nothing: refused
  };
  const Case cases[] = {
      {45351.5, "2024-02-29 12:00:00"},
      {std::int64_t{2}, "1900-01-01 00:00:00"},
      {0.0, "1899-12-30 00:00:00"},
      {-1.25, "1899-12-29 06:00:00"},  // a day back, then a quarter of a day forward
      {45351.99999999, "2024-03-01 00:00:00"},
      {std::string("2024-03-04"), "2024-03-04 00:00:00"},
      {std::string(" 2024-03-04T07:55 "), "2024-03-04 07:55:00"},
      {std::string("2024-12-31 23:59:59.7"), "2025-01-01 00:00:00"},
      {std::string("09:30"), "1899-12-30 09:30:00"},
      {std::string("45351.25"), "2024-02-29 06:00:00"},
      {std::string("0100-01-01 00:00:00"), "0100-01-01 00:00:00"},
      {std::string("notadate"), std::nullopt},
      {std::string(""), std::nullopt},
      {std::string("2023-02-29"), std::nullopt},
      {std::string("2024-13-01"), std::nullopt},
      {std::string("2024-03-04 24:00"), std::nullopt},
      {std::string("2024-03-04 07:55:00 pm"), std::nullopt},
      {2958466.0, std::nullopt},  // 10000-01-01
      {-657435.0, std::nullopt},  // 0099-12-31
      {Blob{1, 2}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - cases + 1));
    if (!c.stored) {
      EXPECT_THROW(file->InsertRow("CarsTable", {{"RegoNo", "D"}, {"Sold", c.assigned}}), DbError);
      continue;
    }
    file->InsertRow("CarsTable", {{"RegoNo", "D"}, {"Sold", c.assigned}});
    EXPECT_EQ(file->ReadRows("CarsTable").back()[3].second, Value{*c.stored});
    RawExec(*file, "DELETE FROM CarsTable WHERE RegoNo = 'D'");
  }
}

TEST_F(DatabaseFileTest, PrimaryKeysAndUniqueKeysAreCaseInsensitiveAndIgnoreNulls) {
  EXPECT_THROW(file->InsertRow("CarsTable", {{"RegoNo", "r1"}}), DbError);
  file->InsertRow("CarsTable", {{"VinNumber", "no key 1"}});
  file->InsertRow("CarsTable", {{"VinNumber", "no key 2"}});  // Null keys never conflict
  EXPECT_EQ(file->RowCount("CarsTable"), 7);
}

TEST_F(DatabaseFileTest, AddIndexFailuresChangeNothing) {
  file->InsertRow("CarsTable",
                  {{"RegoNo", "R9"}, {"VinNumber", "AAAAAAAAAA"}});  // "aaaaaaaaaa" twice, case aside
  const auto before = file->Table("CarsTable");
  struct Case {
    const char* what;
    IndexInfo index;
  } cases[] = {
      {"missing key column", Key("X_Index", {"Nope"}, false, false)},
      {"second primary key", Key("Kms_Index", {"Kms"}, true, false)},
      {"name the table has", Key("regono_INDEX", {"Kms"}, false, false)},
      {"stored rows break the key", Key("Vin_Index", {"VinNumber"}, false, true)},
      {"no key", Key("Empty_Index", {}, false, false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(file->AddIndex("CarsTable", c.index), DbError);
    EXPECT_EQ(file->Table("CarsTable").indexes, before.indexes);
  }
  EXPECT_THROW(file->AddIndex("NoTable", Key("A_Index", {"A"}, false, false)), DbError);
}

TEST_F(DatabaseFileTest, ReplaceIndexKeepsTheOldIndexWhenTheNewOneIsRefused) {
  file->AddIndex("CarsTable", Key("Vin_Index", {"VinNumber"}, false, false));
  file->InsertRow("CarsTable", {{"RegoNo", "R9"}, {"VinNumber", "aaaaaaaaaa"}});
  EXPECT_THROW(file->ReplaceIndex("CarsTable", "Vin_Index", Key("Vin_Index", {"VinNumber"}, false, true)),
               DbError);
  EXPECT_EQ(file->Table("CarsTable").indexes[1], Key("Vin_Index", {"VinNumber"}, false, false));
  // As a second run meets it: the new index is there already.
  EXPECT_THROW(file->ReplaceIndex("CarsTable", "Vin_Index", Key("regono_index", {"Kms"}, false, false)),
               DbError);
  EXPECT_EQ(file->Table("CarsTable").indexes.size(), 2u);
  file->ReplaceIndex("CarsTable", "RegoNo_Index", Key("RegoNo_Index", {"RegoNo", "Kms"}, true, false));
  EXPECT_EQ(file->Table("CarsTable").indexes.back(), Key("RegoNo_Index", {"RegoNo", "Kms"}, true, false));
}

TEST_F(DatabaseFileTest, CreateTableIsAllOrNothing) {
  EXPECT_THROW(file->CreateTable({.name = "NewTable", .columns = {Text("A", 5), Text("a", 5)}}), DbError);
  EXPECT_THROW(file->CreateTable(
                   {.name = "NewTable",
                    .columns = {Text("A", 5)},
                    .indexes = {Key("A_Index", {"A"}, true, false), Key("B_Index", {"B"}, false, false)}}),
               DbError);
  EXPECT_FALSE(file->FindTable("NewTable"));
  for (const char* name : {"", "vx_index", "sqlite_x", "Bad.Name", " Lead", "Bad[Name]"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(file->CreateTable({.name = name, .columns = {Text("A", 5)}}), DbError);
  }
  EXPECT_EQ(file->TableNames(), std::vector<std::string>{"CarsTable"});
}

TEST_F(DatabaseFileTest, AnotherConnectionSeesEachChangeAtOnce) {
  auto other = DatabaseFile::Open(file->path(), "");
  EXPECT_EQ(other->Table("CarsTable").columns.size(), 3u);  // its schema is now cached
  file->AddColumn("CarsTable", Text("Colour", 10));
  ExecuteDialect(*file, "ALTER Table CarsTable ALTER COLUMN RegoNo Text(30)");
  EXPECT_EQ(other->Table("CarsTable").columns.size(), 4u);
  EXPECT_EQ(other->Table("CarsTable").columns[0].definedSize, 30);
  EXPECT_NO_THROW(other->InsertRow("CarsTable", {{"RegoNo", std::string(30, 'r')}}));
  other->AddIndex("CarsTable", Key("Colour_Index", {"Colour"}, false, false));
  EXPECT_EQ(file->Table("CarsTable").indexes.size(), 2u);
  EXPECT_NO_THROW(other->DropTable("CarsTable"));
  EXPECT_FALSE(file->FindTable("CarsTable"));
}

TEST_F(DatabaseFileTest, AFileLockedByAnotherProgramIsWaitedFor) {
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file->path().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::thread release([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  });
  EXPECT_NO_THROW(file->AddColumn("CarsTable", Text("Colour", 10)));
  release.join();
  sqlite3_close(other);
  EXPECT_EQ(file->Table("CarsTable").columns.size(), 4u);
}

}  // namespace
}  // namespace vx
