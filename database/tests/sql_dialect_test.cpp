// The provider's SQL dialect: each UPDATE form the upgrade uses, checked on
// rows, the joined UPDATE, and statements outside the dialect.
#include <gtest/gtest.h>

#include "database/database_file.h"
#include "database/error.h"
#include "database/sql_dialect.h"
#include "database/tests/temp_dir.h"
#include "database/types.h"

namespace vx {
namespace {

using testing::TempDir;

const Value kNull{};
Value T(const char* text) { return std::string(text); }
Value N(std::int64_t number) { return number; }

class SqlDialectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file = DatabaseFile::Create(dir.File("dialect.mdb"), "");
    auto text = [](const char* name, int size) { return ColumnInfo{name, adWChar, size, true}; };
    file->CreateTable(
        {.name = "OrderDetailTable",
         .columns = {
             text("OrderNo", 10), {"Quantity", adDouble, 0, true}, {"OrderedQty", adDouble, 0, true}}});
    file->CreateTable(
        {.name = "ServiceTable",
         .columns = {
             text("Code", 10), text("BoughtTaxCode", 3), {"SalePriceIncludesGST", adBoolean, 0, false}}});
    file->CreateTable({.name = "CarsTable",
                       .columns = {text("CustomerNo", 10), text("RegoNo", 10), text("VinNumber", 20),
                                   text("ChasisNo", 20)}});
    file->CreateTable(
        {.name = "InvoiceHeaderTable",
         .columns = {text("InvoiceNo", 10), text("CustomerNo", 10), text("RegoNo", 10), text("VinNumber", 20),
                     text("ChasisNo", 20), text("VinNumber2", 40), text("RodeduridNo", 15)}});
  }

  std::vector<Value> Column(const std::string& table, std::size_t column) {
    std::vector<Value> values;
    for (const auto& row : file->ReadRows(table)) values.push_back(row[column].second);
    return values;
  }

  TempDir dir;
  std::shared_ptr<DatabaseFile> file;
};

TEST_F(SqlDialectTest, QuantityCorrections) {
  struct Row {
    Value quantity, ordered;
  };
  for (const Row& r : {Row{N(5), kNull}, Row{N(2), N(3)}, Row{N(3), N(2)}, Row{kNull, N(1)}})
    file->InsertRow("OrderDetailTable", {{"Quantity", r.quantity}, {"OrderedQty", r.ordered}});
  ExecuteDialect(*file,
                 "UPDATE OrderDetailTable SET OrderDetailTable.OrderedQty = 0 where OrderedQty is Null;");
  ExecuteDialect(*file,
                 "UPDATE OrderDetailTable SET OrderDetailTable.Quantity = 0, OrderDetailTable.OrderedQty = 0 "
                 "where (Quantity - OrderedQty) < 0;");
  EXPECT_EQ(Column("OrderDetailTable", 1), (std::vector<Value>{5.0, 0.0, 3.0, kNull}));
  EXPECT_EQ(Column("OrderDetailTable", 2), (std::vector<Value>{0.0, 0.0, 2.0, 1.0}));
}

TEST_F(SqlDialectTest, SetEveryRowAndYesNoWrites) {
  file->InsertRow("ServiceTable", {{"Code", "A"}});
  file->InsertRow("ServiceTable", {{"Code", "B"}, {"BoughtTaxCode", "FRE"}});
  ExecuteDialect(*file, "UPDATE ServiceTable SET ServiceTable.BoughtTaxCode = 'GST';");
  ExecuteDialect(*file, "UPDATE ServiceTable SET ServiceTable.SalePriceIncludesGST = -1;");
  EXPECT_EQ(Column("ServiceTable", 1), (std::vector<Value>{T("GST"), T("GST")}));
  EXPECT_EQ(Column("ServiceTable", 2), (std::vector<Value>{N(-1), N(-1)}));
  ExecuteDialect(*file,
                 "UPDATE ServiceTable SET SalePriceIncludesGST = 5 WHERE Code = 'a'");  // any non-zero is Yes
  ExecuteDialect(*file, "UPDATE ServiceTable SET SalePriceIncludesGST = 0 WHERE Code = 'B'");
  EXPECT_EQ(Column("ServiceTable", 2), (std::vector<Value>{N(-1), N(0)}));
  EXPECT_THROW(ExecuteDialect(*file, "UPDATE ServiceTable SET SalePriceIncludesGST = Null"), DbError);
  EXPECT_THROW(ExecuteDialect(*file, "UPDATE ServiceTable SET BoughtTaxCode = 'GSTX'"), DbError);
  EXPECT_EQ(Column("ServiceTable", 1), (std::vector<Value>{T("GST"), T("GST")}));  // all or nothing
}

TEST_F(SqlDialectTest, EmptyTextAndNullConditions) {
  file->InsertRow("InvoiceHeaderTable", {{"InvoiceNo", "1"}});
  file->InsertRow("InvoiceHeaderTable", {{"InvoiceNo", "2"}, {"RodeduridNo", "R"}});
  file->InsertRow("InvoiceHeaderTable", {{"InvoiceNo", "3"}, {"VinNumber", ""}, {"ChasisNo", "CH3"}});
  file->InsertRow("InvoiceHeaderTable", {{"InvoiceNo", "4"}, {"VinNumber", "V4"}, {"ChasisNo", "CH4"}});
  ExecuteDialect(
      *file, "UPDATE InvoiceHeaderTable SET InvoiceHeaderTable.RodeduridNo = '' where RodeduridNo is Null;");
  ExecuteDialect(
      *file,
      "UPDATE InvoiceHeaderTable SET InvoiceHeaderTable.VinNumber = InvoiceHeaderTable.ChasisNo where "
      "(InvoiceHeaderTable.VinNumber = '' or InvoiceHeaderTable.VinNumber is Null) ;");
  EXPECT_EQ(Column("InvoiceHeaderTable", 6), (std::vector<Value>{T(""), T("R"), T(""), T("")}));
  EXPECT_EQ(Column("InvoiceHeaderTable", 3), (std::vector<Value>{kNull, kNull, T("CH3"), T("V4")}));
}

TEST_F(SqlDialectTest, JoinedUpdateMatchesOnBothKeysCaseInsensitively) {
  file->InsertRow("CarsTable", {{"CustomerNo", "C1"}, {"RegoNo", "ABC"}, {"VinNumber", "VIN-1"}});
  file->InsertRow("CarsTable", {{"CustomerNo", "C2"}, {"RegoNo", "XYZ"}, {"VinNumber", "VIN-2"}});
  file->InsertRow("InvoiceHeaderTable", {{"InvoiceNo", "1"}, {"CustomerNo", "c1"}, {"RegoNo", "abc"}});
  file->InsertRow("InvoiceHeaderTable", {{"InvoiceNo", "2"}, {"CustomerNo", "C1"}, {"RegoNo", "XYZ"}});
  file->InsertRow("InvoiceHeaderTable",
                  {{"InvoiceNo", "3"}, {"CustomerNo", "C2"}, {"RegoNo", "XYZ"}, {"VinNumber", "OWN"}});
  file->InsertRow("InvoiceHeaderTable", {{"InvoiceNo", "4"}, {"RegoNo", "XYZ"}});
  ExecuteDialect(*file,
                 "UPDATE InvoiceHeaderTable INNER JOIN CarsTable ON (InvoiceHeaderTable.CustomerNo = "
                 "CarsTable.CustomerNo) "
                 "AND (InvoiceHeaderTable.RegoNo = CarsTable.RegoNo) SET InvoiceHeaderTable.VinNumber = "
                 "CarsTable.VinNumber "
                 "WHERE (InvoiceHeaderTable.VinNumber = '' OR InvoiceHeaderTable.VinNumber Is Null);");
  EXPECT_EQ(Column("InvoiceHeaderTable", 3), (std::vector<Value>{T("VIN-1"), kNull, T("OWN"), kNull}));
}

// Where several joined rows match one target row, the row takes their value
// only where they all give the same one (Null included); where they differ,
// it stays as it was.
TEST_F(SqlDialectTest, JoinedUpdateTakesAValueOnlyWhereEveryMatchAgrees) {
  const char* const cars[][3] = {
      {"C1", "AGREE", "VIN-A"},   {"C1", "AGREE", "vin-a"},  // the same, as text compares
      {"C1", "DIFFER", "VIN-B"},  {"C1", "DIFFER", "VIN-C"}, {"C1", "ONENULL", "VIN-D"},
      {"C1", "ONENULL", nullptr}, {"C1", "NULLS", nullptr},  {"C1", "NULLS", nullptr},
  };
  for (const auto& car : cars) {
    file->InsertRow(
        "CarsTable",
        {{"CustomerNo", T(car[0])}, {"RegoNo", T(car[1])}, {"VinNumber", car[2] ? T(car[2]) : kNull}});
  }
  const char* const headers[] = {"AGREE", "DIFFER", "ONENULL", "NULLS"};
  for (const char* rego : headers) {
    file->InsertRow(
        "InvoiceHeaderTable",
        {{"InvoiceNo", T(rego)}, {"CustomerNo", T("C1")}, {"RegoNo", T(rego)}, {"VinNumber", T("")}});
  }
  ExecuteDialect(
      *file,
      "UPDATE InvoiceHeaderTable INNER JOIN CarsTable ON (InvoiceHeaderTable.CustomerNo = "
      "CarsTable.CustomerNo) AND (InvoiceHeaderTable.RegoNo = CarsTable.RegoNo) SET "
      "InvoiceHeaderTable.VinNumber = CarsTable.VinNumber WHERE InvoiceHeaderTable.VinNumber = ''");
  const std::vector<Value> vins = Column("InvoiceHeaderTable", 3);
  ASSERT_EQ(vins.size(), 4u);
  EXPECT_TRUE(vins[0] == T("VIN-A") || vins[0] == T("vin-a"));
  EXPECT_EQ(vins[1], T(""));
  EXPECT_EQ(vins[2], T(""));
  EXPECT_EQ(vins[3], kNull);
}

// A copied value longer than its text column is not cut, and the statement
// does not fail for the other rows: that one row stays as it was. A value
// given in the statement that does not fit still fails it.
TEST_F(SqlDialectTest, ACopiedValueTooLongForItsColumnLeavesOnlyItsRow) {
  const std::string longVin(30, 'V');  // the header's VinNumber holds 20
  file->CreateTable({.name = "WideCarsTable",
                     .columns = {{"CustomerNo", adWChar, 10, true}, {"VinNumber", adWChar, 60, true}}});
  file->InsertRow("WideCarsTable", {{"CustomerNo", T("C1")}, {"VinNumber", longVin}});
  file->InsertRow("WideCarsTable", {{"CustomerNo", T("C2")}, {"VinNumber", T("SHORT")}});
  for (const char* customer : {"C1", "C2"}) {
    file->InsertRow("InvoiceHeaderTable",
                    {{"InvoiceNo", T(customer)}, {"CustomerNo", T(customer)}, {"VinNumber", kNull}});
  }
  ExecuteDialect(*file,
                 "UPDATE InvoiceHeaderTable INNER JOIN WideCarsTable ON InvoiceHeaderTable.CustomerNo = "
                 "WideCarsTable.CustomerNo SET InvoiceHeaderTable.VinNumber = WideCarsTable.VinNumber");
  EXPECT_EQ(Column("InvoiceHeaderTable", 3), (std::vector<Value>{kNull, T("SHORT")}));

  // Within one table: VinNumber2 holds 40, VinNumber 20.
  file->InsertRow("InvoiceHeaderTable", {{"InvoiceNo", T("3")}, {"VinNumber2", longVin}});
  file->InsertRow("InvoiceHeaderTable", {{"InvoiceNo", T("4")}, {"VinNumber2", T("FITS")}});
  ExecuteDialect(*file,
                 "UPDATE InvoiceHeaderTable SET InvoiceHeaderTable.VinNumber = InvoiceHeaderTable.VinNumber2 "
                 "WHERE InvoiceHeaderTable.VinNumber Is Null");
  EXPECT_EQ(Column("InvoiceHeaderTable", 3), (std::vector<Value>{kNull, T("SHORT"), kNull, T("FITS")}));
  EXPECT_THROW(ExecuteDialect(*file, "UPDATE InvoiceHeaderTable SET VinNumber = '" + longVin + "'"), DbError);
}

TEST_F(SqlDialectTest, StatementsOutsideTheDialectOrSchemaFailAndChangeNothing) {
  file->InsertRow("ServiceTable", {{"Code", "A"}, {"BoughtTaxCode", "ABC"}});
  for (const char* sql : {
           "DELETE FROM ServiceTable",
           "DROP TABLE ServiceTable",
           "SELECT * FROM ServiceTable",
           "UPDATE ServiceTable SET BoughtTaxCode = 'X'; DROP TABLE ServiceTable",
           "UPDATE ServiceTable SET BoughtTaxCode = 'X' -- comment",
           "UPDATE NoTable SET BoughtTaxCode = 'X'",
           "UPDATE ServiceTable SET NoColumn = 'X'",
           "UPDATE ServiceTable SET CarsTable.RegoNo = 'X'",
           "UPDATE ServiceTable SET BoughtTaxCode = 'X' WHERE NoColumn = 1",
           "UPDATE ServiceTable SET BoughtTaxCode = \"X\"",
           "UPDATE ServiceTable SET BoughtTaxCode = 'X",
           "UPDATE ServiceTable SET BoughtTaxCode = upper('x')",
           "ALTER Table ServiceTable ADD COLUMN X Text(5)",
           "ALTER Table ServiceTable ALTER COLUMN Code Memo",
           "",
       }) {
    SCOPED_TRACE(sql);
    EXPECT_THROW(ExecuteDialect(*file, sql), DbError);
  }
  EXPECT_EQ(Column("ServiceTable", 1), (std::vector<Value>{T("ABC")}));
  EXPECT_TRUE(file->FindTable("ServiceTable"));
}

TEST_F(SqlDialectTest, SignsStayArithmeticAndNestingIsBounded) {
  file->InsertRow("OrderDetailTable", {{"Quantity", N(5)}});
  // "- -1" must not become "--1", which SQLite reads as a comment.
  ExecuteDialect(*file, "UPDATE OrderDetailTable SET OrderedQty = - -1, Quantity = -(-Quantity) - - 2");
  EXPECT_EQ(Column("OrderDetailTable", 2), (std::vector<Value>{Value{1.0}}));
  EXPECT_EQ(Column("OrderDetailTable", 1), (std::vector<Value>{Value{7.0}}));

  // Deep nesting is refused, not a stack overflow.
  const std::size_t depth = 10000;
  auto repeat = [](const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
  };
  for (const std::string& sql : {
           "UPDATE OrderDetailTable SET Quantity = " + repeat("(", depth) + "1" + repeat(")", depth),
           "UPDATE OrderDetailTable SET Quantity = 1 WHERE " + repeat("NOT ", depth) + "Quantity Is Null",
           "UPDATE OrderDetailTable SET Quantity = " + repeat("- ", depth) + "1",
       }) {
    EXPECT_THROW(ExecuteDialect(*file, sql), DbError);
  }
  // Nesting as deep as a statement of the upgrade could need still reads.
  ExecuteDialect(*file, "UPDATE OrderDetailTable SET Quantity = " + repeat("(", 40) + "3" + repeat(")", 40));
  EXPECT_EQ(Column("OrderDetailTable", 1), (std::vector<Value>{Value{3.0}}));
}

TEST_F(SqlDialectTest, TextThatIsNotUtf8OrHoldsANulIsRefused) {
  file->InsertRow("ServiceTable", {{"Code", "A"}});
  for (const std::string& text : {std::string("a\0b", 3), std::string("\xff"), std::string("\xc3\x28")}) {
    EXPECT_THROW(ExecuteDialect(*file, "UPDATE ServiceTable SET Code = '" + text + "'"), DbError);
  }
  EXPECT_EQ(Column("ServiceTable", 0), (std::vector<Value>{T("A")}));
}

TEST_F(SqlDialectTest, KeywordsAndNamesAreCaseInsensitive) {
  file->InsertRow("ServiceTable", {{"Code", "A"}});
  ExecuteDialect(
      *file,
      "update servicetable set SERVICETABLE.boughttaxcode = 'a''b' WHERE code = 'A' AND NOT code Is Null");
  EXPECT_EQ(Column("ServiceTable", 1), (std::vector<Value>{T("a'b")}));
  ExecuteDialect(*file, "alter table servicetable alter column CODE text(12) ;");
  EXPECT_EQ(file->Table("ServiceTable").columns[0].definedSize, 12);
}

}  // namespace
}  // namespace vx
