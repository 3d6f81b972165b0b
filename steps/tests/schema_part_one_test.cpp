// Step two on real company databases: an older database with rows, a
// database that lacks most tables, and second runs. Each test builds its
// databases from JSON, runs the step as the program would, and reads the
// result back through the database layer.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "steps/tests/step_test_support.h"

namespace vx::tests {
namespace {

const std::string kOlderCompany = "older_company.json";

class StepTwoOnOlderDatabase : public ::testing::Test {
 protected:
  StepTwoOnOlderDatabase() : before_(LoadFixture(kOlderCompany)), company_(before_) {}

  void SetUp() override { RunStepTwo(company_); }

  const json& TableBefore(const std::string& name) const { return TableIn(before_, name); }

  json before_;
  ScratchDatabase company_;
};

TEST_F(StepTwoOnOlderDatabase, ExistingTablesKeepTheirColumnsFirstAndTheirRows) {
  // Rows that the step corrects on purpose are checked on their own below.
  ExpectTablesKeptWithTheirRows(before_, company_.Dump(true), {"OrderDetailTable", "ControlTable2"});
}

TEST_F(StepTwoOnOlderDatabase, MissingColumnsAreAppendedInOrderBehindTheExistingOnes) {
  const AppendedColumns cases[] = {
      {"LedgerTable", 1, "Linked_Account", "Linked_Account"},
      {"CustomerTable", 2, "ContractType", "EmailCC"},  // has RodeduridNo
      {"CarsTable", 8, "BodyType", "FleetManager"},     // has Comments
      {"InventoryTable", 4, "CostPricePetrol", "Photo"},
      {"RecurringDetailTable", 8, "Location", "PetrolCalcBackwards"},
      {"MechJobsLabourDetailTable", 2, "SupplierName", "StructureName"},
      {"OrderDetailTable", 8, "Location", "CostCentre"},  // has OrderedQty
      {"QuoteDetailTable", 6, "Location", "CustomField5"},
      {"ControlTable2", 56, "HideLocation", "InvoiceLayout10"},
      {"InvoiceHeaderTable", 38, "InvoiceSequenceNo", "FleetManager"},
      {"RecurringHeaderTable", 21, "RodeduridNo", "FleetManager"},  // has the three options
      {"OrderHeaderTable", 9, "OrderSequenceNo", "DeliveryAddress"},
      {"VariationHeaderTable", 7, "ShortDescription", "TaxInclusive"},
      {"QuoteHeaderTable", 26, "ShortDescription", "FleetManager"},
      {"MechanicDailyScheduleTable", 2, "VehicleStatus", "CellColor"},
  };
  ExpectColumnsAppended(before_, company_, cases);
}

TEST_F(StepTwoOnOlderDatabase, NewYesNoColumnsAreRequiredAndReadNoInOldRows) {
  struct Case {
    std::string table;
    std::string column;
  };
  const Case cases[] = {
      {"LedgerTable", "Linked_Account"},
      {"InventoryTable", "CalculateQtyFromRetailPrice"},
      {"InventoryTable", "CostPriceIsFourDecimalPlaces"},
      {"InvoiceHeaderTable", "NotCurrentYearFlag"},
      {"ControlTable2", "SortInventoryInNumericOrder"},
      {"ControlTable2", "InvoiceLayout10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table + "." + c.column);
    const std::optional<ColumnInfo> column = FindColumn(company_.Table(c.table), c.column);
    ASSERT_TRUE(column);
    EXPECT_EQ(column->type, adBoolean);
    EXPECT_FALSE(column->nullable);
    for (const Row& row : company_.Rows(c.table)) EXPECT_EQ(Field(row, c.column), Value{kNo});
  }
}

TEST_F(StepTwoOnOlderDatabase, FirstControlTable2RowHoldsTheSettingsValues) {
  struct Case {
    std::string field;
    Value value;
  };
  const Case cases[] = {
      {"PrintInvoiceHeadingsOnlyOnEmail", std::int64_t{0}},  // was 1
      {"InterfaceToMYOB", std::int64_t{0}},
      {"ShowMechanicSalesScreen", std::int64_t{0}},
      {"chkPurchaseHasBeenPaidFor", kYes},
      {"chkMustEnterKilometres", kNo},
      {"TheNumberOfInvoiceToPrintPerSale", std::int64_t{1}},
      {"TheNumberOfInvoiceToPrintPerPointOfSale", std::int64_t{1}},
      {"chkHideDiscountColumn", kYes},
      {"CalculateQtyFromRetailPrice", kNo},
      {"CostPriceIsFourDecimalPlaces", kNo},
      {"TheNumberOfUsersCurrentlyLoggedOn", std::int64_t{0}},
      {"AllowDeletionOfInvoicesAndRefunds", kYes},  // an older column, set where present
      {"RodeduridReceivablesAccount", std::string("Rodedurid Accounts Receivable")},
      {"RodeduridPayablesAccount", std::string("Rodedurid Accounts Payable")},
  };
  const std::vector<Row> rows = company_.Rows("ControlTable2");
  ASSERT_EQ(rows.size(), 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const Value stored = Field(rows[0], c.field);
    if (Number(c.value)) {
      EXPECT_EQ(Number(stored), Number(c.value));
    } else {
      EXPECT_EQ(stored, c.value);
    }
  }
  // Only the first row is written.
  EXPECT_EQ(Number(Field(rows[1], "PrintInvoiceHeadingsOnlyOnEmail")), 1.0);
  EXPECT_EQ(Field(rows[1], "chkPurchaseHasBeenPaidFor"), Value{kNo});
  EXPECT_TRUE(IsNull(Field(rows[1], "RodeduridReceivablesAccount")));
}

TEST_F(StepTwoOnOlderDatabase, NewControlTable3HoldsOneSettingsRow) {
  const TableInfo table = company_.Table("ControlTable3");
  EXPECT_EQ(ColumnNames(table),
            (std::vector<std::string>{"ControlKey", "InvoiceLogo", "UseThisLogo", "PrintPaidLogo",
                                      "RoundInvoiceAmountToTheNearest", "SMSAPI_SECRET", "SMSAPI_KEY",
                                      "SMSContact_list", "SMSMyMobile"}));
  const std::optional<IndexInfo> key = FindPrimaryKey(table);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->name, "ControlKey_Index");
  const std::vector<Row> rows = company_.Rows("ControlTable3");
  ASSERT_EQ(rows.size(), 1u);
  for (const auto& [field, value] : rows[0]) {
    if (field == "ControlKey") {
      EXPECT_EQ(value, Value{std::string("Cont")});
    } else {
      EXPECT_TRUE(IsNull(value)) << field;
    }
  }
}

TEST_F(StepTwoOnOlderDatabase, OrderQuantitiesAreCorrected) {
  struct Case {
    std::int64_t line;
    std::optional<double> quantity;
    std::optional<double> orderedQty;
  };
  const Case cases[] = {
      {1, 0, 0},             // 5 received of 8 ordered
      {2, 8, 5},             // 8 received of 5 ordered: kept
      {3, 0, 0},             // -2 and none ordered
      {4, 4, 0},             // 4 and none ordered
      {5, std::nullopt, 3},  // nothing received: kept
      {6, 3, 3},             // as ordered: kept
  };
  const std::vector<Row> rows = company_.Rows("OrderDetailTable");
  for (const Case& c : cases) {
    SCOPED_TRACE("line " + std::to_string(c.line));
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&](const Row& r) { return Field(r, "LineNo") == Value{c.line}; });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(Number(Field(*row, "Quantity")), c.quantity);
    EXPECT_EQ(Number(Field(*row, "OrderedQty")), c.orderedQty);
  }
}

TEST_F(StepTwoOnOlderDatabase, NewRodeduridNoOfInvoicesIsEmptyTextInEveryRow) {
  const std::vector<Row> rows = company_.Rows("InvoiceHeaderTable");
  ASSERT_FALSE(rows.empty());
  for (const Row& row : rows) EXPECT_EQ(Field(row, "RodeduridNo"), Value{std::string()});
}

TEST_F(StepTwoOnOlderDatabase, IndexesOfExistingTables) {
  const ExpectedIndex cases[] = {
      {"InventoryTable", "BarCodeNo_Index", true, {"BarCodeNo"}, false, false},
      {"MechJobsLabourDetailTable",
       "Mech_Jobs_All_Index",
       true,
       {"ServiceType", "Model", "Make", "EngineType", "Year", "Month", "LineNo", "StructureName"},
       true,
       false},
      {"DocumentsToPrintTable",
       "DocumentType_DocumentNo_Index",
       true,
       {"DocumentType", "DocumentNo"},
       true,
       false},
      {"MechanicDailyScheduleTable",
       "EmployeeName_AppointmentDate_AppointmentTime_Index",
       true,
       {"EmployeeNo", "AppointmentDate", "AppointmentTime"},
       true,
       false},
      {"OrderHeaderTable", "OrderNoWithoutJobNo_Index", false, {}, false, false},
      {"QuoteHeaderTable", "QuoteNoWithoutJobNo_Index", false, {}, false, false},
  };
  ExpectIndexes(company_, cases);
}

TEST_F(StepTwoOnOlderDatabase, ExistingTableOfACreatingBlockIsLeftAsItIs) {
  // LocationTable existed without a key and with a narrower Description.
  const TableInfo location = company_.Table("LocationTable");
  EXPECT_EQ(ColumnNames(location), (std::vector<std::string>{"LocationName", "Description"}));
  EXPECT_EQ(FindColumn(location, "Description")->definedSize, 50);
  EXPECT_TRUE(location.indexes.empty());
}

// Widths of text columns after one and after two runs: the widening
// statements that name a column made later in the run apply on the next.
TEST_F(StepTwoOnOlderDatabase, TextWidthsAfterFirstAndSecondRun) {
  const TextWidths cases[] = {
      {"CarsTable", "EFI", 20, 20},
      {"CarsTable", "Comments", 100, 100},       // exists narrower; nothing widens it
      {"CustomerTable", "RodeduridNo", 10, 10},  // exists narrower; nothing widens it
      {"CustomerTable", "EmailCC", 200, 200},    // appended at 50, widened in the same run
      {"CustomerTable", "Email", 200, 200},
      {"CustomerTable", "Surname", 150, 150},
      {"InvoiceHeaderTable", "EFI2", 3, 20},  // appended after its widening statement
      {"InvoiceHeaderTable", "AutoTransmission2", 3, 20},
      {"InvoiceHeaderTable", "AirConditioning2", 3, 3},
      {"InvoiceHeaderTable", "Surname", 60, 60},  // widened to 150, then set to 60
      {"InvoiceHeaderTable", "SoldAddress3", 150, 150},
      {"RecurringHeaderTable", "PowerSteer2", 20, 20},  // existed before the run
      {"RecurringHeaderTable", "Surname", 150, 150},
      {"QuoteHeaderTable", "EFI2", 3, 20},
      {"QuoteHeaderTable", "Surname", 150, 150},  // holds a longer surname: narrowing refused
      {"OrderHeaderTable", "SupplierName", 150, 150},
      {"PendingHeaderTable", "CustomerFirstName", 150, 150},  // the run's other columns are missing
      {"SupplierTable", "SupplierAddr2", 150, 150},
      {"EmployeeTable", "EmployeeName", 150, 150},
      {"EstimateHeaderTable", "Surname", 60, 60},
      {"EstimateHeaderTable", "CustomerFirstName", 40, 150},
      {"EstimateHeaderTable", "SoldAddress3", 40, 150},
      {"MechanicDailyScheduleDetailTable", "EmployeeName", 40, 150},
      {"MechanicDailyScheduleDetailTable", "CustSurname", 20, 150},
      {"MechanicDailyScheduleDetailTable", "ServiceCode", 40, 40},
  };
  ExpectWidthsAfterTwoRuns(company_, cases, [&] { RunStepTwo(company_); });
  const std::string longSurname = TableBefore("QuoteHeaderTable")["rows"][0][1];
  EXPECT_EQ(Field(company_.Rows("QuoteHeaderTable")[0], "Surname"), Value{longSurname});
}

// A second run repeats only the statements, the row writes and the rebuilt
// key: it adds nothing, and what it changes is listed here.
TEST_F(StepTwoOnOlderDatabase, SecondRunChangesOnlyWhatIsMeantToRepeat) {
  {
    // Work done between the runs that the second run corrects again.
    const auto file = company_.Open();
    file->UpdateRow("ControlTable2", *file->FirstRowId("ControlTable2"),
                    {{"PrintInvoiceHeadingsOnlyOnEmail", std::int64_t{1}},
                     {"RodeduridPayablesAccount", std::string("Trade Creditors")}});
    file->InsertRow("OrderDetailTable", {{"OrderNo", std::string("PO2")},
                                         {"LineNo", std::int64_t{1}},
                                         {"Quantity", 2.0},
                                         {"OrderedQty", 6.0}});
    file->InsertRow("InvoiceHeaderTable", {{"InvoiceNo", std::string("INV3")}});
  }
  json expected = company_.Dump(true);
  RunStepTwo(company_);
  const json actual = company_.Dump(true);

  SetValue(expected, "ControlTable2", 0, "PrintInvoiceHeadingsOnlyOnEmail", 0);
  SetValue(expected, "ControlTable2", 0, "RodeduridPayablesAccount", "Rodedurid Accounts Payable");
  SetValue(expected, "OrderDetailTable", 6, "Quantity", 0.0);
  SetValue(expected, "OrderDetailTable", 6, "OrderedQty", 0.0);
  SetValue(expected, "InvoiceHeaderTable", 2, "RodeduridNo", "");
  SetSecondRunWidths(expected, {"InvoiceHeaderTable", "QuoteHeaderTable"});
  ExpectSameTables(expected, actual);
}

TEST(StepTwoOnSparseDatabase, CreatesItsTablesAndSkipsTheRest) {
  const ScratchDatabase company(OneTable({{"name", "CustomerTable"},
                                          {"columns", json::array({Column("CustomerNo", adWChar, 40)})},
                                          {"rows", json::array({json::array({"C001"})})}}));
  RunStepTwo(company);

  const std::vector<std::string> names = company.Open()->TableNames();
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"CaptionCustomTable1", "ControlTable3", "CustomerTable",
                                   "DocumentsToPrintTable", "EstimateDetailTable", "EstimateHeaderTable",
                                   "FieldCustomTable1", "ListItemsTable", "LocationTable",
                                   "MechanicDailyScheduleDetailTable", "MechanicDailyScheduleTable"}));
  EXPECT_EQ(ColumnNames(company.Table("CustomerTable")),
            (std::vector<std::string>{"CustomerNo", "ContractType", "RodeduridNo", "EmailCC"}));
  EXPECT_EQ(company.Rows("CustomerTable").size(), 1u);
  EXPECT_EQ(company.Rows("ControlTable3").size(), 1u);

  struct Case {
    std::string table;
    std::size_t columns;
    std::string first;
    std::string last;
    std::size_t indexes;
    std::string primaryKey;  // empty: none
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"ListItemsTable", 2, "ListItemType", "ListItemText", 1, "", {}},
      {"FieldCustomTable1",
       7,
       "TableNo",
       "CustomField5",
       1,
       "TableName_CustomField1_Index",
       {"TableName", "CustomField1"}},
      {"ControlTable3", 9, "ControlKey", "SMSMyMobile", 1, "ControlKey_Index", {"ControlKey"}},
      {"CaptionCustomTable1", 7, "TableNo", "CustomCaption5", 1, "TableNo_Index", {"TableNo"}},
      {"LocationTable", 2, "LocationName", "Description", 1, "LocationName_Index", {"LocationName"}},
      {"DocumentsToPrintTable",
       2,
       "DocumentType",
       "DocumentNo",
       1,
       "DocumentType_DocumentNo_Index",
       {"DocumentType", "DocumentNo"}},
      {"EstimateHeaderTable", 75, "EstimateNo", "RegoDueDate", 8, "EstimateNo_Index", {"EstimateNo"}},
      {"EstimateDetailTable",
       30,
       "EstimateNo",
       "CustomField5",
       2,
       "EstimateNoLineNo_Index",
       {"EstimateNo", "LineNo"}},
      {"MechanicDailyScheduleTable",
       22,
       "VehicleStatus",
       "Fixed",
       3,
       "EmployeeName_AppointmentDate_AppointmentTime_Index",
       {"EmployeeNo", "AppointmentDate", "AppointmentTime"}},
      {"MechanicDailyScheduleDetailTable",
       32,
       "LineNo",
       "Hours",
       5,
       "EmployeeName_AppointmentDate_AppointmentTime_Index",
       {"EmployeeNo", "AppointmentDate", "AppointmentTime"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    const TableInfo table = company.Table(c.table);
    ASSERT_EQ(table.columns.size(), c.columns);
    EXPECT_EQ(table.columns.front().name, c.first);
    EXPECT_EQ(table.columns.back().name, c.last);
    EXPECT_EQ(table.indexes.size(), c.indexes);
    const std::optional<IndexInfo> key = FindPrimaryKey(table);
    EXPECT_EQ(key ? key->name : "", c.primaryKey);
    if (key) {
      EXPECT_EQ(key->keys, c.keys);
    }
    for (const IndexInfo& index : table.indexes) EXPECT_EQ(index.nulls, adIndexNullsIgnore);
  }
}

class NewEstimateTables : public ::testing::Test {
 protected:
  NewEstimateTables() : company_(json{{"tables", json::array()}}) {}
  void SetUp() override { RunStepTwo(company_); }

  ScratchDatabase company_;
};

TEST_F(NewEstimateTables, HeaderHasItsRequiredColumnsAndKeys) {
  const TableInfo header = company_.Table("EstimateHeaderTable");
  std::vector<std::string> required;
  for (const ColumnInfo& column : header.columns) {
    if (!column.nullable) required.push_back(column.name);
  }
  EXPECT_EQ(required, (std::vector<std::string>{"Recurring", "Pending", "TransName", "Comment", "Printed"}));
  EXPECT_EQ(header.columns[52].name, "WorkshopNotes");  // the first column not appended by name
  EXPECT_EQ(FindColumn(header, "Surname")->definedSize, 60);
  EXPECT_EQ(FindColumn(header, "TransName")->definedSize, 70);
  EXPECT_EQ(FindColumn(header, "Comment")->type, adLongVarWChar);
  const std::optional<IndexInfo> transName = FindIndex(header, "TransName_Index");
  ASSERT_TRUE(transName);
  EXPECT_TRUE(transName->unique);
  EXPECT_FALSE(transName->primaryKey);
}

TEST_F(NewEstimateTables, RefuseRowsThatBreakTheirKeys) {
  const auto file = company_.Open();
  const auto header = [](const std::string& no, const Value& transName) {
    return Row{{"EstimateNo", no}, {"TransName", transName}, {"Comment", std::string("-")}};
  };
  file->InsertRow("EstimateHeaderTable", header("E1", std::string("Smith service")));
  EXPECT_THROW(file->InsertRow("EstimateHeaderTable", header("E2", std::string("Smith service"))), DbError);
  EXPECT_THROW(file->InsertRow("EstimateHeaderTable", header("E3", {})), DbError);
  EXPECT_THROW(file->InsertRow("EstimateHeaderTable",
                               {{"EstimateNo", std::string("E4")}, {"TransName", std::string("x")}}),
               DbError);  // no Comment
  EXPECT_THROW(file->InsertRow("EstimateHeaderTable", header("E1", std::string("Other"))), DbError);

  const auto line = [](std::int64_t no) { return Row{{"EstimateNo", std::string("E1")}, {"LineNo", no}}; };
  file->InsertRow("EstimateDetailTable", line(1));
  file->InsertRow("EstimateDetailTable", line(2));
  EXPECT_THROW(file->InsertRow("EstimateDetailTable", line(2)), DbError);
  EXPECT_EQ(file->RowCount("EstimateDetailTable"), 2);
}

// An older ControlTable3 without a key: the settings row is added once,
// and only where no row holds its key.
TEST(StepTwoSettingsRow, IsAddedOnlyWhereItsKeyIsNew) {
  struct Case {
    std::string name;
    std::vector<std::string> storedKeys;
  };
  const Case cases[] = {
      {"empty table", {}},
      {"table with the row", {"Cont", "Xtra"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json rows = json::array();
    for (const std::string& key : c.storedKeys) rows.push_back(json::array({key}));
    const ScratchDatabase company(OneTable({{"name", "ControlTable3"},
                                            {"columns", json::array({Column("ControlKey", adWChar, 4)})},
                                            {"rows", rows}}));
    RunStepTwo(company);
    RunStepTwo(company);

    std::size_t contRows = 0;
    const std::vector<Row> stored = company.Rows("ControlTable3");
    for (const Row& row : stored) contRows += Field(row, "ControlKey") == Value{std::string("Cont")};
    EXPECT_EQ(contRows, 1u);
    EXPECT_EQ(stored.size(), std::max<std::size_t>(c.storedKeys.size(), 1));
    // The table kept its layout; the later block appended its columns.
    EXPECT_EQ(ColumnNames(company.Table("ControlTable3")),
              (std::vector<std::string>{"ControlKey", "SMSAPI_SECRET", "SMSAPI_KEY", "SMSContact_list",
                                        "SMSMyMobile", "RoundInvoiceAmountToTheNearest"}));
  }
}

// The labour key is rebuilt on every run; where the rows refuse the new
// key, the old index is put back.
TEST(StepTwoLabourKey, OldIndexIsKeptWhereTheNewKeyIsRefused) {
  json columns = json::array();
  for (const char* name : {"ServiceType", "Model", "Make", "EngineType", "StructureName"}) {
    columns.push_back(Column(name, adWChar, 40));
  }
  for (const char* name : {"Year", "Month", "LineNo"}) columns.push_back(Column(name, adInteger));
  const json sameKey = {"Major", "Corolla", "Toyota", "1.8", "Engine", 2004, 6, 1};
  const json oldIndex = {{"name", "Mech_Jobs_All_Index"},
                         {"keys", json::array({"ServiceType"})},
                         {"primaryKey", false},
                         {"unique", false},
                         {"nulls", adIndexNullsIgnore}};
  const ScratchDatabase company(OneTable({{"name", "MechJobsLabourDetailTable"},
                                          {"columns", columns},
                                          {"indexes", json::array({oldIndex})},
                                          {"rows", json::array({sameKey, sameKey})}}));
  RunStepTwo(company);

  const TableInfo table = company.Table("MechJobsLabourDetailTable");
  const std::optional<IndexInfo> index = FindIndex(table, "Mech_Jobs_All_Index");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->keys, std::vector<std::string>{"ServiceType"});
  EXPECT_FALSE(index->primaryKey);
  EXPECT_EQ(company.Rows("MechJobsLabourDetailTable").size(), 2u);
  EXPECT_EQ(ColumnNames(table).back(), "SupplierName");  // the appends before it still happened
}

TEST(StepTwoOrderQuantities, JustAddedOrderedQtyBecomesZeroInEveryRow) {
  const ScratchDatabase company(OneTable(
      {{"name", "OrderDetailTable"},
       {"columns", json::array({Column("LineNo", adInteger), Column("Quantity", adDouble)})},
       {"rows", json::array({json::array({1, 4.0}), json::array({2, -1.0}), json::array({3, nullptr})})}}));
  RunStepTwo(company);

  struct Case {
    std::int64_t line;
    std::optional<double> quantity;
  };
  const Case cases[] = {{1, 4}, {2, 0}, {3, std::nullopt}};
  const std::vector<Row> rows = company.Rows("OrderDetailTable");
  ASSERT_EQ(rows.size(), std::size(cases));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(cases[i].line));
    EXPECT_EQ(Field(rows[i], "LineNo"), Value{cases[i].line});
    EXPECT_EQ(Number(Field(rows[i], "Quantity")), cases[i].quantity);
    EXPECT_EQ(Number(Field(rows[i], "OrderedQty")), 0.0);
  }
}

}  // namespace
}  // namespace vx::tests
