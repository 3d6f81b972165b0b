// Step three on real company databases: an older database with rows run
// through steps one to three, databases that lack its tables, second runs,
// and tables of cases for the blocks that keep or carry something: the
// cash-book table objects, the job-inventory key,
// the supplier row, the service tax statements and the narrowed surnames.
#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "database/names.h"
#include "database/upgrade_log.h"
#include "steps/tests/step_test_support.h"

namespace vx::tests {
namespace {

const std::string kOlderCompany = "older_company.json";

void RunStepsTwoAndThree(const ScratchDatabase& company) {
  RunAsProgram(company.path(), [] {
    UpgradeSchemaPartOne();
    UpgradeSchemaPartTwo();
  });
}

// ---- Steps one to three on an older company database ----------------------

class StepThreeOnOlderDatabase : public ::testing::Test {
 protected:
  StepThreeOnOlderDatabase()
      : before_(LoadFixture(kOlderCompany)),
        company_(before_),
        accounts_(LoadJson(std::string(VX_FIXTURES_DIR) + "/accounts.json"), "accounts.vxd") {}

  void SetUp() override { RunStepsOneToThree(); }

  void RunStepsOneToThree() {
    SetAccountsDatabasePath(accounts_.path());
    RunAsProgram(company_.path(), [] {
      UpgradeAccountsDatabase();
      UpgradeSchemaPartOne();
      UpgradeSchemaPartTwo();
    });
  }

  const json& TableBefore(const std::string& name) const { return TableIn(before_, name); }

  json before_;
  ScratchDatabase company_;
  ScratchDatabase accounts_;
};

TEST_F(StepThreeOnOlderDatabase, ExistingTablesKeepTheirColumnsFirstAndTheirRows) {
  // The time-keeping tables are rebuilt and SupplierTable gains a row; both
  // are checked on their own below.
  const std::set<std::string> apart = {"MechTimeKeepHeaderTable", "MechTimeKeepDetailTable", "SupplierTable"};
  json kept = {{"tables", json::array()}};
  for (const json& table : before_["tables"]) {
    if (!apart.count(table["name"])) kept["tables"].push_back(table);
  }
  ExpectTablesKeptWithTheirRows(kept, company_.Dump(true),
                                {"OrderDetailTable", "ControlTable2", "ServiceTable"});
}

TEST_F(StepThreeOnOlderDatabase, MissingColumnsAreAppendedInOrderBehindTheExistingOnes) {
  const AppendedColumns cases[] = {
      {"PurchasesCashBookHeaderTable", 1, "Completed", "Completed"},
      {"VariationDetailTable", 7, "Location", "JobCardLineNo"},
      {"ReceivablesLedgerTable", 1, "RegoNo", "RegoNo"},
      {"PendingDetailTable", 8, "Location", "PetrolCalcBackwards"},
      {"PendingHeaderTable", 21, "ThisClaim", "FleetNo"},
      {"MechanicDailyBookingsDetailTable", 10, "ServiceCode", "RevenueAccount"},
      {"JobCardTable", 4, "DeliveryInspection", "WorkshopNotes"},
      {"MechanicDailyBookingsTable", 6, "EmployeeSurname", "Fixed"},
      {"RefundHeaderTable", 1, "ReasonForReturn", "ReasonForReturn"},
      {"RefundDetailTable", 6, "Location", "CustomField5"},
      {"MechJobsInvDetailTable", 7, "Location", "StructureName"},
      {"MechJobsInvHeaderTable", 1, "StructureName", "StructureName"},
      {"MechJobCardDetailTable", 22, "Location", "CostCentre"},
      {"MechJobCardHeaderTable", 64, "PurchaseNoIsAVariation", "FleetManager"},
      {"JobCardProdServiceHeaderTable", 23, "ShortDescription", "JobName"},
      {"JobCardProdServiceDetailTable", 10, "Location", "DeliveryNoteNo"},
      {"PurchaseRefundDetailTable", 8, "Location", "JobCardLineNo"},
      {"PurchaseRefundHeaderTable", 6, "PurchaseRefundNoIsAVariationNo", "OrderNo"},
      {"PurchaseHeaderTable", 6, "Discount", "EndOfYearDate"},  // has PurchaseNoWithoutJobNo
      {"ControlTable", 19, "RoundingError", "LastEstimateNo"},
      {"PurchaseDetailTable", 10, "CustomField1", "CostCentre"},  // has Location
      {"InvoiceDetailTable", 7, "Location", "LineColor"},
      {"JournalTable", 9, "Location", "EndOfYearDate"},
      {"ServiceTable", 4, "Notes", "UnitOfMeasure"},  // has SupplierName
      {"CustomerTable", 3, "ContractType", "State"},  // two of step two's, then State
      {"SupplierTable", 3, "State", "RodeduridSupplier"},
  };
  ExpectColumnsAppended(before_, company_, cases);
  // A column the table had keeps its definition.
  EXPECT_EQ(FindColumn(company_.Table("PurchaseDetailTable"), "Location")->definedSize, 20);
}

TEST_F(StepThreeOnOlderDatabase, RequiredColumnsReadZeroOrNoInOldRows) {
  struct Case {
    std::string table;
    std::string column;
    int type;
  };
  std::vector<Case> cases = {
      {"MechanicDailyBookingsDetailTable", "Fixed", adBoolean},
      {"MechanicDailyBookingsTable", "Fixed", adBoolean},
      {"MechJobCardHeaderTable", "Section_Header", adBoolean},
      {"MechJobCardHeaderTable", "LevelNo", adInteger},
      {"MechJobCardHeaderTable", "Active", adSmallInt},
      {"PurchaseHeaderTable", "NotCurrentYearFlag", adBoolean},
      {"JournalTable", "NotCurrentYearFlag", adBoolean},
      {"ControlTable", "HidePOSAccountColumn", adSmallInt},
      {"SupplierTable", "RodeduridSupplier", adBoolean},
  };
  for (const char* table : {"MechJobCardHeaderTable", "JobCardProdServiceHeaderTable"}) {
    for (const char* total :
         {"TotalIncome", "TotalExpenses", "GrossProfit", "PlannedLabourCost", "ActualLabourCost",
          "PlannedMaterialCost", "ActualMaterialCost", "ContractValue"}) {
      cases.push_back({table, total, adCurrency});
    }
    cases.push_back({table, "JobFinished", adBoolean});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table + "." + c.column);
    const std::optional<ColumnInfo> column = FindColumn(company_.Table(c.table), c.column);
    ASSERT_TRUE(column);
    EXPECT_EQ(column->type, c.type);
    EXPECT_FALSE(column->nullable);
    const std::vector<Row> rows = company_.Rows(c.table);
    ASSERT_FALSE(rows.empty());
    for (const Row& row : rows) EXPECT_EQ(Number(Field(row, c.column)), 0.0);
  }
  // Their neighbours stay nullable.
  EXPECT_TRUE(FindColumn(company_.Table("ControlTable"), "HidePOSJobColumn")->nullable);
  EXPECT_TRUE(FindColumn(company_.Table("JournalTable"), "EndOfYearDate")->nullable);
  EXPECT_TRUE(FindColumn(company_.Table("MechJobCardHeaderTable"), "TaxInclusive")->nullable);
}

// The tables that step three creates, and the time-keeping tables that it
// rebuilds from an older layout with their rows.
TEST_F(StepThreeOnOlderDatabase, CreatedTablesHaveTheirColumnsAndKeys) {
  struct Case {
    std::string table;
    std::int64_t rows;
    std::size_t columns;
    std::string first;
    std::string last;
    std::vector<std::string> indexes;
    std::vector<std::string> primaryKeys;  // empty: no primary key
  };
  const Case cases[] = {
      {"JobCardItemValidationTable",
       0,
       16,
       "JobNo",
       "JobCardLineNo",
       {"ItemValidationTable_Index", "JobCardLineNo_Index"},
       {"JobNo", "PurchaseOrderOrVariation", "Item", "Supplier", "Location", "CustomField1", "CustomField2",
        "CustomField3", "JobCardLineNo"}},
      {"MechJobCardPurchaseOrderTable",
       0,
       10,
       "JobCardNo",
       "CustomField3",
       {"JobCardNoLineNo_Index", "JobCardNo_Index", "PurchaseOrderNo_Index"},
       {}},
      {"MechJobCardReturnTable",
       0,
       10,
       "JobCardNo",
       "CustomField3",
       {"JobCardNoLineNo_Index", "JobCardNo_Index", "ReturnNo_Index"},
       {}},
      {"TempMechanicDailyScheduleTable",
       0,
       21,
       "LineNo",
       "Fixed",
       {"EmployeeName_AppointmentDate_AppointmentTime_Index", "AppointmentDate_AppointmentTime_Index",
        "AppointmentDate_Index"},
       {"EmployeeNo", "AppointmentDate", "AppointmentTime"}},
      {"MechJobCardFreightDetailTable",
       0,
       7,
       "MechJobCardNo",
       "SellPrice",
       {"MechJobCardNoLineNo_Index", "MechJobCardNo_Index"},
       {"MechJobCardNo", "LineNo"}},
      {"AccountsTotalsArraysTable", 0, 24, "UserID", "TransactionType", {"UserID_Index"}, {}},
      {"MechTimeKeepHeaderTable",
       2,
       8,
       "EmployeeNo",
       "TotalTimeInBuilding",
       {"EmployeeeNo_AppointmentDate_Index", "EmployeeNo_Index", "AppointmentDate_Index"},
       {"EmployeeNo", "AppointmentDate"}},
      {"MechTimeKeepDetailTable",
       3,
       18,
       "LineNo",
       "Finished",
       {"LineNo_EmployeeNo_AppointmentDate_Index", "EmployeeNo_Index", "AppointmentDate_Index"},
       {"LineNo", "EmployeeNo", "AppointmentDate"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    const TableInfo table = company_.Table(c.table);
    EXPECT_EQ(company_.Open()->RowCount(c.table), c.rows);
    ASSERT_EQ(table.columns.size(), c.columns);
    EXPECT_EQ(table.columns.front().name, c.first);
    EXPECT_EQ(table.columns.back().name, c.last);
    std::vector<std::string> indexNames;
    for (const IndexInfo& index : table.indexes) {
      indexNames.push_back(index.name);
      EXPECT_EQ(index.nulls, adIndexNullsIgnore);
    }
    EXPECT_EQ(indexNames, c.indexes);
    const std::optional<IndexInfo> key = FindPrimaryKey(table);
    EXPECT_EQ(key ? key->keys : std::vector<std::string>{}, c.primaryKeys);
    // Primary keys on nullable columns: rows with a Null key part stay out.
    for (const std::string& keyColumn : c.primaryKeys) EXPECT_TRUE(FindColumn(table, keyColumn)->nullable);
  }
  // The document number is the third column of each job-card document table.
  EXPECT_EQ(company_.Table("MechJobCardPurchaseOrderTable").columns[2].name, "PurchaseOrderNo");
  EXPECT_EQ(company_.Table("MechJobCardReturnTable").columns[2].name, "ReturnNo");
}

TEST_F(StepThreeOnOlderDatabase, ItemValidationLineIsUniqueOnItsOwn) {
  const auto file = company_.Open();
  const auto line = [](const std::string& job, std::int64_t no) {
    return Row{{"JobNo", job}, {"Item", std::string("OIL-5W30")}, {"JobCardLineNo", no}};
  };
  file->InsertRow("JobCardItemValidationTable", line("J100", 1));
  file->InsertRow("JobCardItemValidationTable", line("J100", 2));
  EXPECT_THROW(file->InsertRow("JobCardItemValidationTable", line("J101", 2)), DbError);
  EXPECT_EQ(file->RowCount("JobCardItemValidationTable"), 2);
}

TEST_F(StepThreeOnOlderDatabase, ScheduleDetailTwinEqualsTheTableStepTwoCreated) {
  // The database lacked both detail tables; neither has been widened yet.
  const TableInfo twin = company_.Table("TempMechanicDailyScheduleDetailTable");
  const TableInfo detail = company_.Table("MechanicDailyScheduleDetailTable");
  EXPECT_EQ(twin.columns, detail.columns);
  EXPECT_EQ(twin.indexes, detail.indexes);
  EXPECT_EQ(twin.columns.size(), 32u);
}

TEST_F(StepThreeOnOlderDatabase, ExistingTableOfACreatingBlockIsLeftAsItIs) {
  const TableInfo delivery = company_.Table("MechJobCardDeliveryTable");
  EXPECT_EQ(ColumnNames(delivery), (std::vector<std::string>{"JobCardNo", "LineNo", "DeliveryNoteNo"}));
  EXPECT_TRUE(delivery.indexes.empty());
}

TEST_F(StepThreeOnOlderDatabase, IndexesOfExistingTables) {
  const ExpectedIndex cases[] = {
      {"MechJobsInvDetailTable",
       "Mech_Jobs_All_Index",
       true,
       {"ServiceType", "Model", "Make", "EngineType", "Year", "Month", "LineNo", "StructureName"},
       true,
       false},
      {"MechJobsInvHeaderTable",
       "Mech_Jobs_All_Index",
       true,
       {"ServiceType", "Model", "Make", "EngineType", "Year", "Month", "StructureName"},
       true,
       false},
      {"ServiceTable", "SupplierName_Index", true, {"SupplierName"}, false, false},
      {"PurchaseHeaderTable", "PurchaseNoWithoutJobNo_Index", false, {}, false, false},
  };
  ExpectIndexes(company_, cases);
}

TEST_F(StepThreeOnOlderDatabase, TimeKeepingTablesTakeTheNewLayoutWithTheirRows) {
  for (const char* name : {"MechTimeKeepHeaderTable", "MechTimeKeepDetailTable"}) {
    SCOPED_TRACE(name);
    const TableInfo table = company_.Table(name);
    const TableInfo fresh = FreshLayout(name);
    EXPECT_EQ(table.columns, fresh.columns);
    EXPECT_EQ(table.indexes, fresh.indexes);
    ExpectRowsCarried(TableBefore(name), company_.Rows(name));
  }
  // A date of the older layout is text now, as the time of day was stored.
  EXPECT_EQ(FindColumn(company_.Table("MechTimeKeepHeaderTable"), "EnteredBuilding")->type, adWChar);
}

TEST_F(StepThreeOnOlderDatabase, SupplierRowIsAddedBehindTheSuppliers) {
  const std::vector<Row> rows = company_.Rows("SupplierTable");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(Field(rows[0], "SupplierNo"), Value{std::string("S1")});
  EXPECT_EQ(Number(Field(rows[0], "SuppBalOwing")), 310.0);
  EXPECT_EQ(Field(rows[1], "SupplierNo"), Value{std::string("Rodedurid")});
  EXPECT_EQ(Field(rows[1], "SupplierName"), Value{std::string("Rodedurid Purchase")});
  EXPECT_EQ(Number(Field(rows[1], "SuppBalOwing")), 0.0);
  for (const Row& row : rows) EXPECT_EQ(Field(row, "RodeduridSupplier"), Value{kNo});
}

TEST_F(StepThreeOnOlderDatabase, ServicesAreTaxedInEveryRow) {
  for (const Row& row : company_.Rows("ServiceTable")) {
    EXPECT_EQ(Field(row, "BoughtTaxCode"), Value{std::string("GST")});
    EXPECT_EQ(Field(row, "SoldTaxCode"), Value{std::string("GST")});
    EXPECT_EQ(Field(row, "SalePriceIncludesGST"), Value{kYes});
    EXPECT_EQ(Field(row, "CostPriceIncludesGST"), Value{kYes});
  }
}

// Widths of text columns after one and after two runs: the columns that
// step three appends after step two's widening are widened on the next run.
TEST_F(StepThreeOnOlderDatabase, TextWidthsAfterFirstAndSecondRun) {
  const TextWidths cases[] = {
      {"PendingHeaderTable", "EFI2", 3, 20},
      {"PendingHeaderTable", "PowerSteer2", 3, 20},
      {"PendingHeaderTable", "AutoTransmission2", 3, 20},
      {"PendingHeaderTable", "AirConditioning2", 3, 3},
      {"PendingHeaderTable", "Surname", 150, 150},  // step three leaves it
      {"MechJobCardHeaderTable", "EFI2", 3, 20},
      {"MechJobCardHeaderTable", "PowerSteer2", 3, 20},
      {"MechJobCardHeaderTable", "AutoTransmission2", 3, 20},
      {"MechJobCardHeaderTable", "CustomerFirstName", 150, 150},
      {"MechJobCardHeaderTable", "Surname", 60, 60},  // widened to 150, then set to 60
      {"ReceivablesLedgerTable", "Surname", 60, 60},
      {"PurchaseHeaderTable", "Surname", 60, 60},
      {"JournalTable", "Surname", 150, 150},
      {"CustomerTable", "State", 15, 15},
      {"MechanicDailyScheduleDetailTable", "EmployeeName", 40, 150},
      {"TempMechanicDailyScheduleDetailTable", "EmployeeName", 40, 40},  // no statement names the twin
  };
  ExpectWidthsAfterTwoRuns(company_, cases, [&] { RunStepsOneToThree(); });
}

// A second run repeats only the statements, the row writes and the rebuilt
// keys: it adds nothing, keeps the time-keeping rows entered since, and what
// it changes is listed here.
TEST_F(StepThreeOnOlderDatabase, SecondRunChangesOnlyWhatIsMeantToRepeat) {
  {
    // Work done between the runs.
    const auto file = company_.Open();
    file->UpdateRow("ServiceTable", *file->FirstRowId("ServiceTable"),
                    {{"BoughtTaxCode", std::string("FRE")}, {"CostPriceIncludesGST", std::int64_t{0}}});
    file->InsertRow("MechTimeKeepHeaderTable", {{"EmployeeNo", std::string("E01")},
                                                {"AppointmentDate", std::string("2024-03-06 00:00:00")},
                                                {"EnteredBuilding", std::string("07:58")}});
    file->InsertRow("MechTimeKeepDetailTable", {{"LineNo", std::int64_t{1}},
                                                {"EmployeeNo", std::string("E01")},
                                                {"AppointmentDate", std::string("2024-03-06 00:00:00")},
                                                {"MinutesSinceLastWorked", 12.5}});
  }
  json expected = company_.Dump(true);
  const json accountsBefore = accounts_.Dump(true);
  RunStepsOneToThree();

  SetValue(expected, "ServiceTable", 0, "BoughtTaxCode", "GST");
  SetValue(expected, "ServiceTable", 0, "CostPriceIncludesGST", kYes);
  SetSecondRunWidths(
      expected, {"InvoiceHeaderTable", "QuoteHeaderTable", "PendingHeaderTable", "MechJobCardHeaderTable"});
  ExpectSameTables(expected, company_.Dump(true));
  EXPECT_EQ(accounts_.Dump(true).dump(1), accountsBefore.dump(1));
}

// ---- A database that lacks the step's tables -------------------------------

TEST(StepThreeOnSparseDatabase, CreatesItsTablesAndSkipsTheRest) {
  const ScratchDatabase company(kNoTables);
  RunStepsTwoAndThree(company);

  const std::vector<std::string> names = company.Open()->TableNames();
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{
                // step two's
                "CaptionCustomTable1", "ControlTable3", "DocumentsToPrintTable", "EstimateDetailTable",
                "EstimateHeaderTable", "FieldCustomTable1", "ListItemsTable", "LocationTable",
                "MechanicDailyScheduleDetailTable", "MechanicDailyScheduleTable",
                // step three's
                "AccountsTotalsArraysTable", "JobCardItemValidationTable", "MechJobCardDeliveryTable",
                "MechJobCardFreightDetailTable", "MechJobCardPurchaseOrderTable", "MechJobCardReturnTable",
                "MechTimeKeepDetailTable", "MechTimeKeepHeaderTable", "TempMechanicDailyScheduleDetailTable",
                "TempMechanicDailyScheduleTable"}));
  for (const std::string& name : names)
    EXPECT_EQ(company.Open()->RowCount(name), name == "ControlTable3" ? 1 : 0) << name;

  // The schedule twin is step two's schedule table without VehicleStatus.
  const TableInfo schedule = company.Table("MechanicDailyScheduleTable");
  const TableInfo twin = company.Table("TempMechanicDailyScheduleTable");
  ASSERT_EQ(schedule.columns.front().name, "VehicleStatus");
  EXPECT_EQ(twin.columns, std::vector<ColumnInfo>(schedule.columns.begin() + 1, schedule.columns.end()));
  EXPECT_EQ(twin.indexes, schedule.indexes);
}

// ---- The cash-book and customer table objects ------------------------------

constexpr std::string_view kCashBookHeader = "PurchasesCashBookHeaderTable";
constexpr std::string_view kCashBookDetail = "PurchasesCashBookDetailTable";

// What step five does with the two cash-book table objects: it names them,
// appends its own columns and appends them to the catalog, without binding
// them first.
Block CashBookStandIn() {
  Actions actions;
  for (std::string_view table : {kCashBookHeader, kCashBookDetail}) {
    actions.push_back(NameTable(table));
    actions.push_back(AddColumn(table, {"CashBookNote", adWChar, 20, kNullable}));
    actions.push_back(CreateTable(table));
  }
  return {.actions = std::move(actions)};
}

void RunStepsTwoAndThreeAndCashBookStandIn(const ScratchDatabase& company) {
  RunAsProgram(company.path(), [] {
    UpgradeSchemaPartOne();
    UpgradeSchemaPartTwo();
    RunBlock(CashBookStandIn());
  });
}

TEST(StepThreeCashBook, TableObjectsCarryTheirColumnOrBindingOnToStepFive) {
  struct Case {
    std::string name;
    bool headerPresent;
    bool detailPresent;
  };
  const Case cases[] = {
      {"neither table", false, false},
      {"header only", true, false},
      {"detail only", false, true},
      {"both tables", true, true},
  };
  const auto cashBookTable = [](std::string_view name) {
    return TableOf(std::string(name), json::array({Column("CashBookNo", adWChar, 20)}), json::array(),
                   json::array({json::array({"CB1"})}));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<json> tables;
    if (c.headerPresent) tables.push_back(cashBookTable(kCashBookHeader));
    if (c.detailPresent) tables.push_back(cashBookTable(kCashBookDetail));
    const ScratchDatabase company(Tables(tables));
    RunStepsTwoAndThreeAndCashBookStandIn(company);

    struct Expected {
      std::string_view table;
      bool present;
      ColumnInfo stepThreeColumn;
    };
    const Expected expectations[] = {
        {kCashBookHeader, c.headerPresent, {"Completed", adSmallInt, 0, true}},
        {kCashBookDetail, c.detailPresent, {"PurchaseDate", adDate, 0, true}},
    };
    for (const Expected& e : expectations) {
      SCOPED_TRACE(e.table);
      const TableInfo table = company.Table(std::string(e.table));
      // An existing table gains both columns through the binding; a new one
      // begins with step three's column.
      std::vector<ColumnInfo> columns;
      if (e.present) columns.push_back({"CashBookNo", adWChar, 20, true});
      columns.push_back(e.stepThreeColumn);
      columns.push_back({"CashBookNote", adWChar, 20, true});
      EXPECT_EQ(table.columns, columns);
      EXPECT_EQ(company.Open()->RowCount(std::string(e.table)), e.present ? 1 : 0);
    }
    const json afterFirst = company.Dump(true);
    RunStepsTwoAndThreeAndCashBookStandIn(company);
    const json afterSecond = company.Dump(true);
    for (std::string_view table : {kCashBookHeader, kCashBookDetail}) {
      EXPECT_EQ(TableIn(afterSecond, std::string(table)).dump(1),
                TableIn(afterFirst, std::string(table)).dump(1));
    }
  }
}

TEST(StepThreeCustomers, TableObjectKeepsStepTwosColumnsWhereTheTableIsMissing) {
  // A stand-in for a later step that creates the table from the object.
  const ScratchDatabase company(kNoTables);
  RunAsProgram(company.path(), [] {
    UpgradeSchemaPartOne();
    UpgradeSchemaPartTwo();
    RunBlock({.actions = {NameTable("CustomerTable"), CreateTable("CustomerTable")}});
  });
  EXPECT_EQ(ColumnNames(company.Table("CustomerTable")),
            (std::vector<std::string>{"ContractType", "RodeduridNo", "EmailCC", "State"}));
}

// ---- The job-inventory key -------------------------------------------------

TEST(StepThreeJobInventoryKey, OldIndexIsKeptWhereTheNewKeyIsRefused) {
  const std::vector<std::string> vehicle = {"ServiceType", "Model", "Make", "EngineType"};
  struct Case {
    std::string name;
    std::string table;
    std::vector<std::string> columns;  // text columns, then the numbers of `numbers`
    std::vector<std::string> numbers;
    json indexes;
    json rows;
    std::vector<std::string> keysAfter;
    bool primaryAfter;
  };
  const std::vector<std::string> detailKey = {"ServiceType", "Model", "Make",   "EngineType",
                                              "Year",        "Month", "LineNo", "StructureName"};
  const std::vector<std::string> headerKey = {"ServiceType", "Model", "Make",         "EngineType",
                                              "Year",        "Month", "StructureName"};
  const json oldPlainIndex = json::array({IndexOn("Mech_Jobs_All_Index", {"ServiceType"})});
  const json sameDetail = json::array({"Major", "Corolla", "Toyota", "1.8", "Engine", 2004, 6, 1});
  const json otherDetail = json::array({"Major", "Corolla", "Toyota", "1.8", "Gearbox", 2004, 6, 1});
  const json sameHeader = json::array({"Major", "Corolla", "Toyota", "1.8", "Engine", 2004, 6});
  const Case cases[] = {
      {"rows that fit",
       "MechJobsInvDetailTable",
       {"StructureName"},
       {"Year", "Month", "LineNo"},
       oldPlainIndex,
       json::array({sameDetail, otherDetail}),
       detailKey,
       true},
      {"no index of that name",
       "MechJobsInvHeaderTable",
       {"StructureName"},
       {"Year", "Month"},
       json::array(),
       json::array({sameHeader}),
       headerKey,
       true},
      {"rows that break the new key",
       "MechJobsInvDetailTable",
       {"StructureName"},
       {"Year", "Month", "LineNo"},
       oldPlainIndex,
       json::array({sameDetail, sameDetail}),
       {"ServiceType"},
       false},
      {"rows that break the header's key",
       "MechJobsInvHeaderTable",
       {"StructureName"},
       {"Year", "Month"},
       oldPlainIndex,
       json::array({sameHeader, sameHeader}),
       {"ServiceType"},
       false},
      {"a primary key under another name",
       "MechJobsInvDetailTable",
       {"StructureName"},
       {"Year", "Month", "LineNo"},
       json::array(
           {IndexOn("PrimaryKey", {"StructureName"}, true), IndexOn("Mech_Jobs_All_Index", {"ServiceType"})}),
       json::array({sameDetail}),
       {"ServiceType"},
       false},
      {"a missing key column",
       "MechJobsInvDetailTable",
       {},
       {"Year", "LineNo"},
       oldPlainIndex,
       json::array({json::array({"Major", "Corolla", "Toyota", "1.8", 2004, 1})}),
       {"ServiceType"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json columns = json::array();
    for (const std::string& name : vehicle) columns.push_back(Column(name, adWChar, 40));
    for (const std::string& name : c.columns) columns.push_back(Column(name, adWChar, 40));
    for (const std::string& name : c.numbers) columns.push_back(Column(name, adInteger));
    const ScratchDatabase company(Tables({TableOf(c.table, columns, c.indexes, c.rows)}));
    RunStepThree(company);

    const TableInfo table = company.Table(c.table);
    const std::optional<IndexInfo> index = FindIndex(table, "Mech_Jobs_All_Index");
    ASSERT_TRUE(index);
    EXPECT_EQ(index->keys, c.keysAfter);
    EXPECT_EQ(index->primaryKey, c.primaryAfter);
    EXPECT_EQ(table.indexes.size(), c.indexes.size() + (c.indexes.empty() ? 1 : 0));
    EXPECT_EQ(company.Open()->RowCount(c.table), static_cast<std::int64_t>(c.rows.size()));
  }
}

// ---- The supplier row ------------------------------------------------------

TEST(StepThreeSupplierRow, IsAddedOnceAndOnlyWithItsNumber) {
  struct Case {
    std::string name;
    json columns;
    json indexes;
    json rows;
    std::size_t rowsAfter;       // after each of two runs
    std::size_t rodeduridAfter;  // rows whose SupplierNo is Rodedurid, in any case
  };
  const json supplierNo = Column("SupplierNo", adWChar, 20);
  const json supplierName = Column("SupplierName", adWChar, 40);
  const json balance = Column("SuppBalOwing", adCurrency);
  const json coastal = json::array({"S1", "Coastal Parts", 310.0});
  const Case cases[] = {
      {"empty table", json::array({supplierNo, supplierName, balance}), json::array(), json::array(), 1, 1},
      {"a unique key on SupplierNo", json::array({supplierNo, supplierName, balance}),
       json::array({IndexOn("SupplierNo_Index", {"SupplierNo"}, false, true)}), json::array({coastal}), 2, 1},
      {"no key, the row there already in other case", json::array({supplierNo, supplierName, balance}),
       json::array(), json::array({coastal, json::array({"RODEDURID", "Rodedurid", 0.0})}), 2, 1},
      {"no SupplierNo", json::array({supplierName, balance}), json::array(),
       json::array({json::array({"Coastal Parts", 310.0})}), 1, 0},
      {"no SuppBalOwing", json::array({supplierNo, supplierName}), json::array(),
       json::array({json::array({"S1", "Coastal Parts"})}), 2, 1},
  };
  const auto rodedurid = [](const std::vector<Row>& rows) {
    return static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [](const Row& row) {
      const auto it =
          std::find_if(row.begin(), row.end(), [](const auto& f) { return f.first == "SupplierNo"; });
      return it != row.end() && Text(it->second) && EqualsNoCase(*Text(it->second), "Rodedurid");
    }));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDatabase company(Tables({TableOf("SupplierTable", c.columns, c.indexes, c.rows)}));
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      RunStepThree(company);
      const std::vector<Row> rows = company.Rows("SupplierTable");
      EXPECT_EQ(rows.size(), c.rowsAfter);
      EXPECT_EQ(rodedurid(rows), c.rodeduridAfter);
    }
  }
  // The row as added: its three fields, RodeduridSupplier at its default.
  const ScratchDatabase company(Tables({TableOf(
      "SupplierTable", json::array({supplierNo, supplierName, balance}), json::array(), json::array())}));
  RunStepThree(company);
  const std::vector<Row> rows = company.Rows("SupplierTable");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Field(rows[0], "SupplierNo"), Value{std::string("Rodedurid")});
  EXPECT_EQ(Field(rows[0], "SupplierName"), Value{std::string("Rodedurid Purchase")});
  EXPECT_EQ(Number(Field(rows[0], "SuppBalOwing")), 0.0);
  EXPECT_EQ(Field(rows[0], "RodeduridSupplier"), Value{kNo});
  EXPECT_TRUE(IsNull(Field(rows[0], "State")));
}

// ---- The service tax statements --------------------------------------------

TEST(StepThreeServiceTax, EachStatementAppliesOnItsOwn) {
  // ServiceTable without SoldTaxCode: the three other values still land in
  // every row.
  const ScratchDatabase company(Tables({TableOf(
      "ServiceTable",
      json::array({Column("ServiceCode", adWChar, 40), Column("BoughtTaxCode", adWChar, 3),
                   Column("SalePriceIncludesGST", adBoolean), Column("CostPriceIncludesGST", adBoolean)}),
      json::array(),
      json::array(
          {json::array({"LUBE", "FRE", false, false}), json::array({"WOF", nullptr, true, false})}))}));
  RunStepThree(company);
  const std::vector<Row> rows = company.Rows("ServiceTable");
  ASSERT_EQ(rows.size(), 2u);
  for (const Row& row : rows) {
    EXPECT_EQ(Field(row, "BoughtTaxCode"), Value{std::string("GST")});
    EXPECT_EQ(Field(row, "SalePriceIncludesGST"), Value{kYes});
    EXPECT_EQ(Field(row, "CostPriceIncludesGST"), Value{kYes});
  }
  EXPECT_FALSE(FindColumn(company.Table("ServiceTable"), "SoldTaxCode"));
  EXPECT_TRUE(HasTable(company, "JobCardItemValidationTable"));
}

TEST(StepThreeServiceTax, WithoutServiceTableTheValidationTableIsStillCreated) {
  const ScratchDatabase company(kNoTables);
  RunStepThree(company);
  EXPECT_FALSE(HasTable(company, "ServiceTable"));
  EXPECT_EQ(company.Table("JobCardItemValidationTable").columns.size(), 16u);
}

// ---- The narrowed surnames -------------------------------------------------

TEST(StepThreeSurnames, NarrowingIsRefusedWhereAStoredSurnameIsLonger) {
  const std::string longSurname = "Featherstonehaugh-Cholmondeley-Marjoribanks-Wriothesley-Mainwaring";
  ASSERT_GT(longSurname.size(), 60u);
  for (const char* table : {"ReceivablesLedgerTable", "MechJobCardHeaderTable", "PurchaseHeaderTable"}) {
    for (const std::string& surname : {longSurname, std::string("Nguyen")}) {
      SCOPED_TRACE(std::string(table) + ", " + surname);
      const ScratchDatabase company(Tables({TableOf(table, json::array({Column("Surname", adWChar, 150)}),
                                                    json::array(), json::array({json::array({surname})}))}));
      RunStepThree(company);
      EXPECT_EQ(FindColumn(company.Table(table), "Surname")->definedSize, surname.size() > 60 ? 150 : 60);
      EXPECT_EQ(Field(company.Rows(table).at(0), "Surname"), Value{surname});
    }
  }
}

}  // namespace
}  // namespace vx::tests
