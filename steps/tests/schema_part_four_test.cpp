// Step five on real company databases: the kit, booking and cash-book tables
// it creates on a database that had none of them, the cash-book tables
// where they existed before, and older kit and booking tables it must leave
// alone.
#include <map>
#include <string>
#include <vector>

#include "steps/tests/step_test_support.h"

namespace vx::tests {
namespace {

Value T(const char* text) { return std::string(text); }

struct IndexCase {
  std::string name;
  std::vector<std::string> keys;
  bool primaryKey;
  bool unique;
};

void ExpectIndexes(const TableInfo& table, const std::vector<IndexCase>& expected) {
  SCOPED_TRACE(table.name);
  ASSERT_EQ(table.indexes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(table.indexes[i], (IndexInfo{expected[i].name, expected[i].keys, expected[i].primaryKey,
                                           expected[i].unique, adIndexNullsIgnore}));
  }
}

class StepFiveOnNewDatabase : public NewDatabaseUpgradedOnce {};

const std::vector<std::string> kRequiredHeaderColumns = {
    "Recurring",     "Pending",           "Printed",          "TotalIncome",         "TotalExpenses",
    "GrossProfit",   "PlannedLabourCost", "ActualLabourCost", "PlannedMaterialCost", "ActualMaterialCost",
    "ContractValue", "JobFinished"};

TEST_F(StepFiveOnNewDatabase, KitAndBookingHeadersShareTheirNinetyEightColumns) {
  const TableInfo kit = company_->Table("MechJobCardKitHeaderTable");
  const TableInfo booking = company_->Table("MechBookingsHeaderTable");
  ASSERT_EQ(kit.columns.size(), 110u);
  ASSERT_EQ(booking.columns.size(), 109u);

  // Shared row n is kit column 12 + n and booking column 1 + n; four rows
  // are named after their table.
  const std::map<int, std::pair<std::string, std::string>> ownNames = {
      {5, {"MechJobCardDate", "MechBookingsDate"}},
      {14, {"MechJobCardTotal", "MechBookingsTotal"}},
      {31, {"MechJobCardType", "MechBookingsType"}},
      {52, {"MechJobCardAmount", "MechBookingsAmount"}},
  };
  for (int n = 1; n <= 98; ++n) {
    SCOPED_TRACE("shared row " + std::to_string(n));
    ColumnInfo fromKit = kit.columns[11 + n];
    ColumnInfo fromBooking = booking.columns[n];
    if (const auto own = ownNames.find(n); own != ownNames.end()) {
      EXPECT_EQ(fromKit.name, own->second.first);
      EXPECT_EQ(fromBooking.name, own->second.second);
      fromBooking.name = fromKit.name;
    }
    EXPECT_EQ(fromKit, fromBooking);
  }

  const std::vector<std::string> kitNames = ColumnNames(kit);
  const std::vector<std::string> bookingNames = ColumnNames(booking);
  EXPECT_EQ(std::vector<std::string>(kitNames.begin(), kitNames.begin() + 12),
            (std::vector<std::string>{"MechJobCardKitNo", "KitName", "Group1", "Group2", "Group3", "Group4",
                                      "Group5", "Group6", "Group7", "Group8", "Group9", "Group10"}));
  EXPECT_EQ(kit.columns[11], (ColumnInfo{"Group10", adWChar, 100, true}));
  EXPECT_EQ(kit.columns[109], (ColumnInfo{"PaymentIsDue", adWChar, 20, true}));
  EXPECT_EQ(booking.columns[0], (ColumnInfo{"BookingNo", adWChar, 20, true}));
  EXPECT_EQ(
      std::vector<std::string>(bookingNames.begin() + 99, bookingNames.end()),
      (std::vector<std::string>{"IncomeExpense", "JobDesc1", "JobOpenningBal", "ThisMonthBal", "YTDBalance",
                                "Section_Header", "LevelNo", "Active", "TotalCostOfGoods", "ContactPhone"}));
  EXPECT_EQ(booking.columns[105], (ColumnInfo{"LevelNo", adInteger, 0, false}));
  EXPECT_EQ(booking.columns[106], (ColumnInfo{"Active", adSmallInt, 0, false}));

  EXPECT_EQ(RequiredColumns(kit), kRequiredHeaderColumns);
  std::vector<std::string> requiredInBooking = kRequiredHeaderColumns;
  requiredInBooking.insert(requiredInBooking.end(), {"Section_Header", "LevelNo", "Active"});
  EXPECT_EQ(RequiredColumns(booking), requiredInBooking);

  // Created after step two's widening statements ran, so at their own sizes.
  EXPECT_EQ(FindColumn(kit, "Surname")->definedSize, 20);
  EXPECT_EQ(FindColumn(booking, "Manager")->definedSize, 40);
  EXPECT_EQ(FindColumn(kit, "Comment")->type, adLongVarWChar);

  ExpectIndexes(kit, {{"MechJobCardKitNo_Index", {"MechJobCardKitNo"}, true, false},
                      {"KitName_Index", {"KitName"}, false, false}});
  ExpectIndexes(booking, {{"BookingNo_Index", {"BookingNo"}, true, false},
                          {"CustomerNo_Index", {"CustomerNo"}, false, false},
                          {"CustomerFirstName_Index", {"CustomerFirstName"}, false, false},
                          {"MechBookingsDate_Index", {"MechBookingsDate"}, false, false},
                          {"OrderNo_Index", {"OrderNo"}, false, false},
                          {"PostedFlag_Index", {"PostedFlag"}, false, false},
                          {"TransName_Index", {"TransName"}, false, true}});
}

TEST_F(StepFiveOnNewDatabase, KitAndBookingLinesAgreeButForTheirKey) {
  const TableInfo kit = company_->Table("MechJobCardKitDetailTable");
  const TableInfo booking = company_->Table("MechBookingsDetailTable");
  ASSERT_EQ(kit.columns.size(), 45u);
  ASSERT_EQ(booking.columns.size(), 45u);
  EXPECT_EQ(kit.columns[0], (ColumnInfo{"MechJobCardKitNo", adWChar, 20, true}));
  EXPECT_EQ(booking.columns[0], (ColumnInfo{"BookingNo", adWChar, 20, true}));
  for (std::size_t i = 1; i < 45; ++i) EXPECT_EQ(kit.columns[i], booking.columns[i]) << i;
  EXPECT_TRUE(RequiredColumns(kit).empty());

  struct Case {
    std::size_t row;  // 1-based
    ColumnInfo column;
  };
  const Case cases[] = {
      {2, {"LineNo", adInteger, 0, true}},
      {8, {"QtyReturned", adDouble, 0, true}},
      {14, {"Description", adLongVarWChar, 4000, true}},
      {20, {"RevenueAccnt", adWChar, 8, true}},
      {26, {"PercentageTax", adCurrency, 0, true}},
      {31, {"Location", adWChar, 40, true}},
      {37, {"ScheduleLineNo", adInteger, 0, true}},
      {40, {"ScheduleAppointmentTime", adDate, 0, true}},
      {45, {"EmployeeNo", adWChar, 40, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(kit.columns[c.row - 1], c.column) << c.row;

  ExpectIndexes(kit, {{"MechJobCardKitNoLineNo_Index", {"MechJobCardKitNo", "LineNo"}, true, false},
                      {"MechJobCardKitNo_Index", {"MechJobCardKitNo"}, false, false}});
  ExpectIndexes(booking, {{"BookingNoLineNo_Index", {"BookingNo", "LineNo"}, true, false},
                          {"BookingNo_Index", {"BookingNo"}, false, false}});
}

// The cash-book tables begin with the column that step three appended to
// their table objects.
TEST_F(StepFiveOnNewDatabase, CashBookTablesBeginWithStepThreesColumn) {
  const TableInfo header = company_->Table("PurchasesCashBookHeaderTable");
  EXPECT_EQ(ColumnNames(header),
            (std::vector<std::string>{"Completed", "PurchasesCashBookNo", "PurchaseDate", "LastRow",
                                      "TotalSalesTax", "PurchaseTotal", "BalanceDue", "PaymentMethod",
                                      "PurchaseAmount", "Deposit", "BankAccountName", "BankBalance",
                                      "ChequeNo", "TaxInclusive"}));
  EXPECT_EQ(header.columns[0], (ColumnInfo{"Completed", adSmallInt, 0, true}));
  EXPECT_EQ(header.columns[13], (ColumnInfo{"TaxInclusive", adSmallInt, 0, true}));
  ExpectIndexes(header, {{"PurchasesCashBookNo_Index", {"PurchasesCashBookNo"}, true, false}});

  const TableInfo detail = company_->Table("PurchasesCashBookDetailTable");
  EXPECT_EQ(ColumnNames(detail),
            (std::vector<std::string>{"PurchaseDate", "PurchasesCashBookNo", "LineNo", "Description", "Price",
                                      "Amount", "TaxAmount", "ExpenseAccnt", "ExpenseAccntName", "Project",
                                      "TaxCode"}));
  EXPECT_EQ(detail.columns[3], (ColumnInfo{"Description", adLongVarWChar, 1000, true}));
  ExpectIndexes(detail, {{"PurchasesCashBookNoLineNo_Index", {"PurchasesCashBookNo", "LineNo"}, true, false},
                         {"PurchasesCashBookNo_Index", {"PurchasesCashBookNo"}, false, false}});
  for (const TableInfo* table : {&header, &detail}) {
    EXPECT_TRUE(RequiredColumns(*table).empty());
    EXPECT_EQ(company_->Open()->RowCount(table->name), 0);
  }
}

// A row with the given fields and zero in every other required field.
Row WithRequired(const TableInfo& table, Row fields) {
  for (const ColumnInfo& column : table.columns) {
    if (!column.nullable && column.type != adBoolean) fields.emplace_back(column.name, std::int64_t{0});
  }
  return fields;
}

TEST_F(StepFiveOnNewDatabase, KeysRefuseDuplicatesAndIgnoreNull) {
  const auto file = company_->Open();
  const TableInfo bookingTable = file->Table("MechBookingsHeaderTable");
  const auto booking = [&](const char* no, const Value& transName) {
    return WithRequired(bookingTable, {{"BookingNo", T(no)}, {"TransName", transName}});
  };
  file->InsertRow("MechBookingsHeaderTable", booking("B1", T("Smith service")));
  file->InsertRow("MechBookingsHeaderTable", booking("B2", Value{}));
  file->InsertRow("MechBookingsHeaderTable", booking("B3", Value{}));
  EXPECT_THROW(file->InsertRow("MechBookingsHeaderTable", booking("B4", T("smith SERVICE"))), DbError);
  EXPECT_THROW(file->InsertRow("MechBookingsHeaderTable", booking("b1", Value{})), DbError);

  const auto line = [](const char* kit, std::int64_t no) {
    return Row{{"MechJobCardKitNo", T(kit)}, {"LineNo", no}};
  };
  file->InsertRow("MechJobCardKitDetailTable", line("K1", 1));
  file->InsertRow("MechJobCardKitDetailTable", line("K2", 1));
  EXPECT_THROW(file->InsertRow("MechJobCardKitDetailTable", line("K1", 1)), DbError);
  const TableInfo kitTable = file->Table("MechJobCardKitHeaderTable");
  for (const char* kit : {"K1", "K2"})  // no kit name: both stay out of KitName_Index
    file->InsertRow("MechJobCardKitHeaderTable", WithRequired(kitTable, {{"MechJobCardKitNo", T(kit)}}));
  EXPECT_THROW(
      file->InsertRow("MechJobCardKitHeaderTable", WithRequired(kitTable, {{"MechJobCardKitNo", T("K1")}})),
      DbError);
  EXPECT_EQ(file->RowCount("MechJobCardKitHeaderTable"), 2);
}

// ---- Tables that exist before the run ------------------------------------

json CashBookHeader(const json& columns, const json& indexes, const json& rows) {
  return {
      {"name", "PurchasesCashBookHeaderTable"}, {"columns", columns}, {"indexes", indexes}, {"rows", rows}};
}

// A header table step three binds: it gains Completed there, and step five
// appends the columns and the key it lacks through that binding; its own
// append of the table fails, so the rows stay.
TEST(StepFiveCashBook, ExistingHeaderGainsWhatItLacksAndKeepsItsRows) {
  const ScratchDatabase company(OneTable(CashBookHeader(
      json::array({Column("PurchasesCashBookNo", adWChar, 20), Column("PurchaseDate", adDate),
                   Column("PurchaseTotal", adCurrency), Column("ChequeNo", adWChar, 10)}),
      json::array(), json::array({json::array({"PCB1", "2023-05-01 00:00:00", 120.0, "000123"})}))));
  RunAllSteps(company.path());

  const TableInfo header = company.Table("PurchasesCashBookHeaderTable");
  EXPECT_EQ(ColumnNames(header),
            (std::vector<std::string>{"PurchasesCashBookNo", "PurchaseDate", "PurchaseTotal", "ChequeNo",
                                      "Completed", "LastRow", "TotalSalesTax", "BalanceDue", "PaymentMethod",
                                      "PurchaseAmount", "Deposit", "BankAccountName", "BankBalance",
                                      "TaxInclusive"}));
  EXPECT_EQ(FindColumn(header, "ChequeNo")->definedSize, 10);  // an existing column is left as it is
  ExpectIndexes(header, {{"PurchasesCashBookNo_Index", {"PurchasesCashBookNo"}, true, false}});
  const std::vector<Row> rows = company.Rows("PurchasesCashBookHeaderTable");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Field(rows[0], "ChequeNo"), T("000123"));
  EXPECT_TRUE(IsNull(Field(rows[0], "Completed")));

  // The detail table, missing, is created whole, step three's column first.
  EXPECT_EQ(ColumnNames(company.Table("PurchasesCashBookDetailTable")).front(), "PurchaseDate");

  const json first = company.Dump(true);
  RunAllSteps(company.path());
  for (const char* table : {"PurchasesCashBookHeaderTable", "PurchasesCashBookDetailTable"})
    EXPECT_EQ(TableOf(company.Dump(true), table), TableOf(first, table)) << table;
}

// Tables of the current layouts, with rows, come through unchanged.
TEST(StepFiveCashBook, TablesOfTheCurrentLayoutAreLeftAsTheyAre) {
  const ScratchDatabase fresh(json{{"tables", json::array()}});
  RunAllSteps(fresh.path());
  {
    const auto file = fresh.Open();
    file->InsertRow("PurchasesCashBookHeaderTable",
                    {{"PurchasesCashBookNo", T("PCB1")}, {"Completed", std::int64_t{1}}});
    file->InsertRow(
        "PurchasesCashBookDetailTable",
        {{"PurchasesCashBookNo", T("PCB1")}, {"LineNo", std::int64_t{1}}, {"Description", T("Oil")}});
  }
  json description = fresh.Dump(true);
  json kept = json::array();
  for (const json& table : description["tables"]) {
    if (table["name"].get<std::string>().starts_with("PurchasesCashBook")) kept.push_back(table);
  }
  const ScratchDatabase company(json{{"tables", kept}});
  RunAllSteps(company.path());
  for (const json& table : kept) {
    const std::string name = table["name"];
    EXPECT_EQ(TableOf(company.Dump(true), name), table) << name;
  }
}

// An older kit header and booking lines: no run adds what they lack; only
// step two's widening acts on the header. The missing tables are created.
TEST(StepFiveOlderTables, ExistingKitAndBookingTablesGainNothing) {
  const json kitHeader = {
      {"name", "MechJobCardKitHeaderTable"},
      {"columns", json::array({Column("MechJobCardKitNo", adWChar, 20), Column("KitName", adWChar, 100),
                               Column("Surname", adWChar, 20), Column("Manager", adWChar, 40)})},
      {"indexes", json::array({IndexOn("MechJobCardKitNo_Index", {"MechJobCardKitNo"}, true)})},
      {"rows", json::array({json::array({"K1", "Service kit", "Nguyen", "Ana"})})}};
  const json bookingLines = {
      {"name", "MechBookingsDetailTable"},
      {"columns", json::array({Column("BookingNo", adWChar, 20), Column("LineNo", adInteger)})},
      {"rows", json::array({json::array({"B1", 1})})}};
  const ScratchDatabase company(json{{"tables", json::array({kitHeader, bookingLines})}});
  RunAllSteps(company.path());
  RunAllSteps(company.path());

  json expectedKit = kitHeader;
  expectedKit["columns"][2]["size"] = 150;  // Surname, widened by step two
  expectedKit["rowCount"] = 1;
  EXPECT_EQ(TableOf(company.Dump(true), "MechJobCardKitHeaderTable"), expectedKit);
  const json lines = TableOf(company.Dump(true), "MechBookingsDetailTable");
  EXPECT_EQ(lines["columns"], bookingLines["columns"]);
  EXPECT_TRUE(lines["indexes"].empty());
  EXPECT_EQ(lines["rows"], bookingLines["rows"]);
  EXPECT_EQ(company.Table("MechJobCardKitDetailTable").columns.size(), 45u);
  EXPECT_EQ(company.Table("MechBookingsHeaderTable").columns.size(), 109u);
}

}  // namespace
}  // namespace vx::tests
