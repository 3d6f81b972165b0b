// Step four on real company databases: the tables it creates or extends on
// a database that had none of them, and tables of cases on older layouts of
// the schedule details, inventory, customers and inventory movements.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "steps/common/shared_columns.h"
#include "steps/tests/step_test_support.h"

namespace vx::tests {
namespace {

Value T(const char* text) { return std::string(text); }

void RunStepFour(const ScratchDatabase& company) { RunAsProgram(company.path(), UpgradeSchemaPartThree); }

void ExpectIndex(const TableInfo& table, const std::string& name, const std::vector<std::string>& keys,
                 bool primaryKey, bool unique) {
  SCOPED_TRACE(table.name + "." + name);
  const std::optional<IndexInfo> index = FindIndex(table, name);
  ASSERT_TRUE(index);
  EXPECT_EQ(index->keys, keys);
  EXPECT_EQ(index->primaryKey, primaryKey);
  EXPECT_EQ(index->unique, unique);
  EXPECT_EQ(index->nulls, adIndexNullsIgnore);
}

const std::vector<std::string> kNewScheduleDetailColumns = {"ScheduleFromAppointmentDate",
                                                            "ScheduleToAppointmentDate",
                                                            "ScheduleFromAppointmentTime",
                                                            "ScheduleToAppointmentTime",
                                                            "CellColor",
                                                            "AppointmentText",
                                                            "Rate",
                                                            "VehicleStatus"};

class StepFourOnNewDatabase : public NewDatabaseUpgradedOnce {};

TEST_F(StepFourOnNewDatabase, ScheduleDetailsHaveStepTwosColumnsThenTheEightNewOnes) {
  const TableInfo table = company_->Table("MechanicDailyScheduleDetailTable");
  std::vector<std::string> expected;
  for (const ColumnDef& column : kScheduleDetailColumns) expected.emplace_back(column.name);
  expected.insert(expected.end(), kNewScheduleDetailColumns.begin(), kNewScheduleDetailColumns.end());
  EXPECT_EQ(ColumnNames(table), expected);
  EXPECT_EQ(RequiredColumns(table), std::vector<std::string>{"Fixed"});

  struct Case {
    std::string column;
    int type;
    int size;
  };
  const Case cases[] = {
      {"ScheduleFromAppointmentDate", adDate, 0},
      {"ScheduleToAppointmentTime", adDate, 0},
      {"CellColor", adWChar, 15},
      {"AppointmentText", adLongVarWChar, 500},
      {"Rate", adCurrency, 0},
      {"VehicleStatus", adWChar, 10},
      {"EmployeeSurname", adWChar, 20},  // step two widens these on the next run only
      {"EmployeeName", adWChar, 40},
      {"CustSurname", adWChar, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    const std::optional<ColumnInfo> column = FindColumn(table, c.column);
    ASSERT_TRUE(column);
    EXPECT_EQ(column->type, c.type);
    EXPECT_EQ(column->definedSize, c.size);
  }

  ASSERT_EQ(table.indexes.size(), 5u);
  ExpectIndex(table, "EmployeeName_AppointmentDate_AppointmentTime_Index",
              {"EmployeeNo", "AppointmentDate", "AppointmentTime"}, true, false);
  ExpectIndex(table, "AppointmentDate_AppointmentTime_Index", {"AppointmentDate", "AppointmentTime"}, false,
              false);
  ExpectIndex(table, "AppointmentDate_Index", {"AppointmentDate"}, false, false);
  ExpectIndex(table, "CustomerNo_Index", {"CustomerNo"}, false, false);
  ExpectIndex(table, "CustSurname_Index", {"CustSurname"}, false, false);
}

TEST_F(StepFourOnNewDatabase, InventoryMovementsTableHasTwentySixColumnsAndItsKeys) {
  const TableInfo table = company_->Table("InventoryOutTable");
  EXPECT_EQ(ColumnNames(table), (std::vector<std::string>{"InvoiceNo",
                                                          "LineNo",
                                                          "PurchaseNo",
                                                          "ProductNo",
                                                          "InvoiceDate",
                                                          "BarCodeNo",
                                                          "ProductName",
                                                          "ProductType",
                                                          "CurrentQty",
                                                          "Description1",
                                                          "CostPrice",
                                                          "RetailPrice",
                                                          "CostOfSales",
                                                          "Supplier",
                                                          "SupplierNo",
                                                          "TaxCode",
                                                          "TaxCodeNo",
                                                          "BoughtTaxCode",
                                                          "SoldTaxCode",
                                                          "SalePriceIncludesGST",
                                                          "CostPriceIncludesGST",
                                                          "TaxAmount",
                                                          "ItemNo",
                                                          "PurchaseDate",
                                                          "Quantity",
                                                          "chkPurchaseHasBeenPaidFor"}));
  EXPECT_EQ(table.columns[18], (ColumnInfo{"SoldTaxCode", adWChar, 3, true}));
  EXPECT_EQ(table.columns[9], (ColumnInfo{"Description1", adLongVarWChar, 4000, true}));
  EXPECT_EQ(RequiredColumns(table), (std::vector<std::string>{"SalePriceIncludesGST", "CostPriceIncludesGST",
                                                              "chkPurchaseHasBeenPaidFor"}));
  ASSERT_EQ(table.indexes.size(), 2u);
  ExpectIndex(table, "InvoiceNoLineNo_Index", {"InvoiceNo", "LineNo"}, true, false);
  ExpectIndex(table, "InvoiceNo_Index", {"InvoiceNo"}, false, false);

  // One row per invoice line.
  const auto file = company_->Open();
  file->InsertRow("InventoryOutTable", {{"InvoiceNo", T("INV1")}, {"LineNo", std::int64_t{1}}});
  file->InsertRow("InventoryOutTable", {{"InvoiceNo", T("INV1")}, {"LineNo", std::int64_t{2}}});
  EXPECT_THROW(file->InsertRow("InventoryOutTable", {{"InvoiceNo", T("inv1")}, {"LineNo", std::int64_t{2}}}),
               DbError);
}

TEST_F(StepFourOnNewDatabase, InventoryAndCustomersAreNotCreated) {
  const auto file = company_->Open();
  EXPECT_FALSE(file->FindTable("InventoryTable"));
  EXPECT_FALSE(file->FindTable("CustomerTable"));
}

// Every block closes the connection, so the next one opens the database
// afresh.
TEST(StepFourBlocks, EachClosesTheConnection) {
  const ScratchDatabase company(json{{"tables", json::array()}});
  ResetUpgradeState();
  DatabasePath() = company.path();
  for (const Block& block : SchemaPartThreeBlocks()) {
    ASSERT_FALSE(UpgradeConnection().IsOpen());
    RunBlock(block);
    EXPECT_FALSE(UpgradeConnection().IsOpen());
  }
  ResetUpgradeState();
}

// An older detail table with rows, a primary key of another name, a
// narrower Make, and neither Arrived nor Fixed nor the eight new columns.
json OlderScheduleDetail() {
  json columns = json::array();
  for (const char* name : {"EmployeeNo", "EmployeeName", "CustSurname", "CustomerNo", "RegoNo"})
    columns.push_back(Column(name, adWChar, 20));
  columns.push_back(Column("Make", adWChar, 20));
  columns.push_back(Column("AppointmentDate", adDate));
  columns.push_back(Column("AppointmentTime", adDate));
  columns.push_back(Column("Hours", adCurrency));
  return OneTable({{"name", "MechanicDailyScheduleDetailTable"},
                   {"columns", columns},
                   {"indexes", json::array({IndexOn("PrimaryKey", {"EmployeeNo", "AppointmentDate"}, true)})},
                   {"rows", json::array({
                                json::array({"E01", "Sam", "Nguyen", "C001", "ABC123", "Toyota",
                                             "2024-03-01 00:00:00", "1899-12-30 09:00:00", 1.5}),
                                json::array({"E02", "Ana", nullptr, nullptr, nullptr, nullptr,
                                             "2024-03-01 00:00:00", "1899-12-30 10:00:00", nullptr}),
                            })}});
}

TEST(StepFourScheduleDetails, OlderTableGainsWhatItLacksInThisBlocksOrder) {
  const json before = OlderScheduleDetail();
  const ScratchDatabase company(before);
  RunAllSteps(company.path());

  const TableInfo table = company.Table("MechanicDailyScheduleDetailTable");
  const std::vector<std::string> names = ColumnNames(table);
  const std::vector<std::string> gained(names.begin() + 9, names.end());
  EXPECT_EQ(gained, (std::vector<std::string>{"LineNo",
                                              "ColumnNo",
                                              "FromAppointmentDate",
                                              "ToAppointmentDate",
                                              "FromAppointmentTime",
                                              "ToAppointmentTime",
                                              "ScheduleFromAppointmentDate",
                                              "ScheduleToAppointmentDate",
                                              "ScheduleFromAppointmentTime",
                                              "ScheduleToAppointmentTime",
                                              "CellColor",
                                              "AppointmentText",
                                              "ServiceCode",
                                              "SupplierName",
                                              "RevenueAccount",
                                              "EmployeeSurname",
                                              "EmployeeInitials",
                                              "JobCardRowNo",
                                              "JobCardNo",
                                              "Fixed",
                                              "Arrived",
                                              "Kilometres",
                                              "Model",
                                              "NextService",
                                              "NextServiceKilometres",
                                              "VechicleColour",
                                              "ServiceDescription",
                                              "CustomerFirstName",
                                              "CustInitials",
                                              "Rate",
                                              "VehicleStatus"}));
  EXPECT_EQ(FindColumn(table, "Make")->definedSize, 20);             // left as it was
  EXPECT_EQ(FindColumn(table, "EmployeeName")->definedSize, 150);    // step two widens what exists
  EXPECT_EQ(FindColumn(table, "EmployeeSurname")->definedSize, 20);  // added now, widened next run
  EXPECT_EQ(*FindColumn(table, "Arrived"), (ColumnInfo{"Arrived", adWChar, 1, true}));
  EXPECT_EQ(RequiredColumns(table), std::vector<std::string>{"Fixed"});

  // Its own key stays; the schedule's key cannot join it, the two plain
  // indexes do, and the detail table's other two are never added.
  ASSERT_EQ(table.indexes.size(), 3u);
  ExpectIndex(table, "PrimaryKey", {"EmployeeNo", "AppointmentDate"}, true, false);
  ExpectIndex(table, "AppointmentDate_AppointmentTime_Index", {"AppointmentDate", "AppointmentTime"}, false,
              false);
  ExpectIndex(table, "AppointmentDate_Index", {"AppointmentDate"}, false, false);

  const std::vector<Row> rows = company.Rows("MechanicDailyScheduleDetailTable");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(Field(rows[0], "Make"), T("Toyota"));
  for (const Row& row : rows) {
    for (const std::string& column : kNewScheduleDetailColumns)
      EXPECT_TRUE(IsNull(Field(row, column))) << column;
    EXPECT_EQ(Field(row, "Fixed"), Value{kNo});
  }

  // A second run widens the columns just added and changes nothing else.
  RunAllSteps(company.path());
  const TableInfo again = company.Table("MechanicDailyScheduleDetailTable");
  EXPECT_EQ(FindColumn(again, "EmployeeSurname")->definedSize, 150);
  EXPECT_EQ(FindColumn(again, "SupplierName")->definedSize, 150);
  EXPECT_EQ(again.indexes, table.indexes);
  EXPECT_EQ(company.Rows("MechanicDailyScheduleDetailTable"), rows);
}

// ---- Inventory ---------------------------------------------------------

json InventoryColumns(std::initializer_list<const char*> left_out = {}) {
  json columns = json::array();
  auto keep = [&](const char* name) {
    return std::none_of(left_out.begin(), left_out.end(),
                        [&](const char* out) { return std::string(out) == name; });
  };
  for (const char* name : {"ProductNo", "Supplier", "Location"})
    if (keep(name)) columns.push_back(Column(name, adWChar, 40, std::string(name) != "ProductNo"));
  for (const char* name : {"BoughtTaxCode", "SoldTaxCode"})
    if (keep(name)) columns.push_back(Column(name, adWChar, 3));
  for (const char* name : {"SalePriceIncludesGST", "CostPriceIncludesGST"})
    if (keep(name)) columns.push_back(Column(name, adBoolean, 0, false));
  return columns;
}

// Two products of one supplier, and one without a supplier, with values
// for whichever of the columns above the table has.
json InventoryRows(const json& columns) {
  const json values[] = {
      {{"ProductNo", "OIL"},
       {"Supplier", "Castrol"},
       {"Location", "Shelf"},
       {"BoughtTaxCode", "FRE"},
       {"SoldTaxCode", "FRE"},
       {"SalePriceIncludesGST", false},
       {"CostPriceIncludesGST", false}},
      {{"ProductNo", "OIL-B"},
       {"Supplier", "Castrol"},
       {"Location", nullptr},
       {"BoughtTaxCode", nullptr},
       {"SoldTaxCode", "GST"},
       {"SalePriceIncludesGST", true},
       {"CostPriceIncludesGST", false}},
      {{"ProductNo", "RAG"},
       {"Supplier", nullptr},
       {"Location", "Bin"},
       {"BoughtTaxCode", "GST"},
       {"SoldTaxCode", nullptr},
       {"SalePriceIncludesGST", false},
       {"CostPriceIncludesGST", true}},
  };
  json rows = json::array();
  for (const json& value : values) {
    json row = json::array();
    for (const json& column : columns) row.push_back(value[column["name"].get<std::string>()]);
    rows.push_back(row);
  }
  return rows;
}

json Inventory(const json& columns, const json& indexes) {
  return OneTable({{"name", "InventoryTable"},
                   {"columns", columns},
                   {"indexes", indexes},
                   {"rows", InventoryRows(columns)}});
}

const std::vector<std::string> kNewKey = {"ProductNo",    "Supplier",     "Location",
                                          "CustomField1", "CustomField2", "CustomField3"};
const std::vector<std::string> kOldKey = {"ProductNo", "Supplier"};
const std::vector<std::string> kTaxColumns = {"BoughtTaxCode", "SoldTaxCode", "SalePriceIncludesGST",
                                              "CostPriceIncludesGST"};

TEST(StepFourInventory, ColumnsTaxValuesAndKeysByLayout) {
  struct Case {
    std::string name;
    json company;
    std::string primaryKey;  // after the block
    std::vector<std::string> primaryKeyColumns;
    bool oldIndexIsPrimary;  // ProductNo_Supplier_Index after the block
  };
  const json oldKey = IndexOn("ProductNo_Supplier_Index", kOldKey, true);
  const Case cases[] = {
      {"old key ProductNo_Supplier_Index", Inventory(InventoryColumns(), json::array({oldKey})),
       "ProductNo_Supplier_Location_CustomFields123_Index", kNewKey, false},
      {"primary key of another name",
       Inventory(InventoryColumns(), json::array({IndexOn("ProductNo_Index", {"ProductNo"}, true),
                                                  IndexOn("ProductNo_Supplier_Index", kOldKey, false)})),
       "ProductNo_Index",
       {"ProductNo"},
       false},
      {"no ProductNo_Supplier_Index", Inventory(InventoryColumns(), json::array()),
       "ProductNo_Supplier_Location_CustomFields123_Index", kNewKey, false},
      // Its statement fails; the other three still set their columns.
      {"lacks SoldTaxCode", Inventory(InventoryColumns({"SoldTaxCode"}), json::array({oldKey})),
       "ProductNo_Supplier_Location_CustomFields123_Index", kNewKey, false},
      // The new key is refused: its old key is put back as it was, so the
      // table keeps one.
      {"lacks Location", Inventory(InventoryColumns({"Location"}), json::array({oldKey})),
       "ProductNo_Supplier_Index", kOldKey, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDatabase company(c.company);
    const std::size_t columnsBefore = c.company["tables"][0]["columns"].size();
    RunStepFour(company);

    const TableInfo table = company.Table("InventoryTable");
    const std::vector<std::string> names = ColumnNames(table);
    ASSERT_EQ(names.size(), columnsBefore + 8);
    EXPECT_EQ(std::vector<std::string>(names.begin() + columnsBefore, names.end()),
              (std::vector<std::string>{"CustomField1", "CustomField2", "CustomField3", "CustomField4",
                                        "CustomField5", "TransfersOut", "TransfersIn", "Notes"}));
    EXPECT_EQ(*FindColumn(table, "Notes"), (ColumnInfo{"Notes", adLongVarWChar, 3000, true}));

    const std::optional<IndexInfo> key = FindPrimaryKey(table);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->name, c.primaryKey);
    EXPECT_EQ(key->keys, c.primaryKeyColumns);
    ExpectIndex(table, "ProductNo_Supplier_Index", kOldKey, c.oldIndexIsPrimary, false);

    const std::vector<Row> rows = company.Rows("InventoryTable");
    ASSERT_EQ(rows.size(), 3u);
    for (const std::string& column : kTaxColumns) {
      if (!FindColumn(table, column)) continue;
      const Value expected = column.ends_with("TaxCode") ? T("GST") : Value{kYes};
      for (const Row& row : rows) EXPECT_EQ(Field(row, column), expected) << column;
    }
    for (const Row& row : rows) EXPECT_TRUE(IsNull(Field(row, "CustomField1")));
  }
}

// Every run sets the tax values of every row again, and rebuilds the old
// index as a plain one; the new key stays.
TEST(StepFourInventory, SecondRunSetsTheTaxValuesAgainAndKeepsTheKeys) {
  const ScratchDatabase company(
      Inventory(InventoryColumns(), json::array({IndexOn("ProductNo_Supplier_Index", kOldKey, true)})));
  RunStepFour(company);
  const TableInfo first = company.Table("InventoryTable");
  {
    const auto file = company.Open();
    file->UpdateRow(
        "InventoryTable", *file->FirstRowId("InventoryTable"),
        {{"BoughtTaxCode", T("FRE")}, {"CostPriceIncludesGST", kNo}, {"CustomField1", T("Blue")}});
  }
  RunStepFour(company);
  const TableInfo second = company.Table("InventoryTable");
  EXPECT_EQ(second.columns, first.columns);
  EXPECT_EQ(second.indexes, first.indexes);
  const Row row = company.Rows("InventoryTable").front();
  EXPECT_EQ(Field(row, "BoughtTaxCode"), T("GST"));
  EXPECT_EQ(Field(row, "CostPriceIncludesGST"), Value{kYes});
  EXPECT_EQ(Field(row, "CustomField1"), T("Blue"));
}

// ---- Customers ---------------------------------------------------------

TEST(StepFourCustomers, FirstNameIndexBecomesPlainAndTheNewColumnsFollow) {
  struct Case {
    std::string name;
    json columns;
    json indexes;
    std::vector<std::string> added;
  };
  const json withState =
      json::array({Column("CustomerNo", adWChar, 40, false), Column("CustomerFirstName", adWChar, 150),
                   Column("State", adWChar, 30)});
  const json withoutState =
      json::array({Column("CustomerNo", adWChar, 40, false), Column("CustomerFirstName", adWChar, 150)});
  const Case cases[] = {
      {"unique first-name index and a wider State",
       withState,
       json::array({IndexOn("CustomerFirstName_Index", {"CustomerFirstName"}, false, true)}),
       {"RetentionOwing", "PaymentIsDue", "WarnOfCustomer"}},
      {"no first-name index, no State",
       withoutState,
       json::array(),
       {"RetentionOwing", "State", "PaymentIsDue", "WarnOfCustomer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json rows = json::array();
    for (const char* name : {"Linh", "Siobhan"}) {
      json row = json::array({std::string("C-") + name, name});
      if (c.columns.size() == 3) row.push_back("NSW");
      rows.push_back(row);
    }
    const ScratchDatabase company(OneTable(
        {{"name", "CustomerTable"}, {"columns", c.columns}, {"indexes", c.indexes}, {"rows", rows}}));
    RunStepFour(company);

    const TableInfo table = company.Table("CustomerTable");
    const std::vector<std::string> names = ColumnNames(table);
    EXPECT_EQ(std::vector<std::string>(names.begin() + c.columns.size(), names.end()), c.added);
    EXPECT_EQ(*FindColumn(table, "State"),
              (ColumnInfo{"State", adWChar, c.columns.size() == 3 ? 30 : 15, true}));
    EXPECT_EQ(*FindColumn(table, "WarnOfCustomer"), (ColumnInfo{"WarnOfCustomer", adBoolean, 0, false}));
    ExpectIndex(table, "CustomerFirstName_Index", {"CustomerFirstName"}, false, false);
    for (const Row& row : company.Rows("CustomerTable")) {
      EXPECT_EQ(Field(row, "WarnOfCustomer"), Value{kNo});
      EXPECT_TRUE(IsNull(Field(row, "RetentionOwing")));
    }
    // First names may repeat now.
    company.Open()->InsertRow("CustomerTable", {{"CustomerNo", T("C003")}, {"CustomerFirstName", T("Linh")}});
    EXPECT_EQ(company.Rows("CustomerTable").size(), 3u);
  }
}

// ---- Inventory movements -----------------------------------------------

TEST(StepFourInventoryMovements, OlderTableGainsOnlyTheSecondBlocksMissingColumns) {
  const json before =
      OneTable({{"name", "InventoryOutTable"},
                {"columns", json::array({Column("InvoiceNo", adWChar, 20), Column("LineNo", adInteger),
                                         Column("ProductNo", adWChar, 40), Column("PurchaseDate", adDate),
                                         Column("CostPrice", adCurrency)})},
                {"indexes", json::array({IndexOn("InvoiceNoLineNo_Index", {"InvoiceNo", "LineNo"}, true)})},
                {"rows", json::array({json::array({"INV1", 1, "OIL", "2023-06-30 00:00:00", 30.5})})}});
  const ScratchDatabase company(before);
  RunAllSteps(company.path());

  const TableInfo table = company.Table("InventoryOutTable");
  EXPECT_EQ(ColumnNames(table),
            (std::vector<std::string>{"InvoiceNo", "LineNo", "ProductNo", "PurchaseDate", "CostPrice",
                                      "ItemNo", "Quantity", "chkPurchaseHasBeenPaidFor", "SoldTaxCode"}));
  EXPECT_EQ(*FindColumn(table, "SoldTaxCode"), (ColumnInfo{"SoldTaxCode", adWChar, 3, true}));
  ASSERT_EQ(table.indexes.size(), 1u);
  ExpectIndex(table, "InvoiceNoLineNo_Index", {"InvoiceNo", "LineNo"}, true, false);
  const std::vector<Row> rows = company.Rows("InventoryOutTable");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Field(rows[0], "ProductNo"), T("OIL"));
  EXPECT_EQ(Number(Field(rows[0], "CostPrice")), 30.5);
  EXPECT_EQ(Field(rows[0], "chkPurchaseHasBeenPaidFor"), Value{kNo});
  EXPECT_TRUE(IsNull(Field(rows[0], "ItemNo")));

  const json first = TableOf(company.Dump(true), "InventoryOutTable");
  RunAllSteps(company.path());
  EXPECT_EQ(TableOf(company.Dump(true), "InventoryOutTable"), first);
}

}  // namespace
}  // namespace vx::tests
