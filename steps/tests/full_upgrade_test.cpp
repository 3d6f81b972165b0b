// The whole upgrade, all five steps, twice on an older company database:
// the first run keeps every row, and the second changes only what the
// upgrade means to repeat: the widenings of columns that the first run
// created after its statements, the settings and tax values it sets on
// every run, and the empty values it fills.
#include <string>

#include "steps/tests/step_test_support.h"

namespace vx::tests {
namespace {

TEST(FullUpgradeOnOlderDatabase, KeepsEveryRowAndFillsTheVehicleNumbers) {
  const json before = LoadFixture("older_company.json");
  const ScratchDatabase company(before);
  RunAllSteps(company.path());

  const auto file = company.Open();
  EXPECT_EQ(IntegrityCheck(*file), "ok");
  for (const json& table : before["tables"]) {
    // Step three adds one supplier row.
    const std::int64_t added = table["name"] == "SupplierTable" ? 1 : 0;
    EXPECT_EQ(file->RowCount(table["name"]), static_cast<std::int64_t>(table["rows"].size()) + added)
        << table["name"];
  }
  // The vehicle's own chassis number, then the invoice's: INV1's own
  // chassis number, and its vehicle's number as VinNumber2.
  const std::vector<Row> cars = company.Rows("CarsTable");
  EXPECT_EQ(Field(cars[0], "VinNumber"), Value{std::string("JT123456")});
  const std::vector<Row> invoices = company.Rows("InvoiceHeaderTable");
  EXPECT_EQ(Field(invoices[0], "VinNumber"), Value{std::string("JT123456")});
  EXPECT_EQ(Field(invoices[0], "VinNumber2"), Value{std::string("JT123456")});
  EXPECT_EQ(Field(invoices[1], "VinNumber2"), Value{std::string("VIN0001")});
  for (const Row& row : company.Rows("InventoryTable")) {
    EXPECT_EQ(Field(row, "SoldTaxCode"), Value{std::string("GST")});
    EXPECT_EQ(Field(row, "CostPriceIncludesGST"), Value{kYes});
  }
  const std::optional<IndexInfo> key = FindPrimaryKey(company.Table("InventoryTable"));
  ASSERT_TRUE(key);
  EXPECT_EQ(key->name, "ProductNo_Supplier_Location_CustomFields123_Index");
}

TEST(FullUpgradeOnOlderDatabase, SecondRunChangesOnlyWhatIsMeantToRepeat) {
  const ScratchDatabase company(LoadFixture("older_company.json"));
  RunAllSteps(company.path());
  {
    // Work done between the runs: a tax code changed by hand, an invoice of
    // a known vehicle without its numbers.
    const auto file = company.Open();
    file->UpdateRow("InventoryTable", *file->FirstRowId("InventoryTable"),
                    {{"BoughtTaxCode", std::string("FRE")}, {"SalePriceIncludesGST", kNo}});
    file->InsertRow("InvoiceHeaderTable", {{"InvoiceNo", std::string("INV3")},
                                           {"CustomerNo", std::string("C001")},
                                           {"RegoNo", std::string("ABC123")}});
  }
  json expected = company.Dump(true);
  RunAllSteps(company.path());
  const json actual = company.Dump(true);

  SetValue(expected, "InventoryTable", 0, "BoughtTaxCode", "GST");
  SetValue(expected, "InventoryTable", 0, "SalePriceIncludesGST", kYes);
  SetValue(expected, "InvoiceHeaderTable", 2, "RodeduridNo", "");
  SetValue(expected, "InvoiceHeaderTable", 2, "VinNumber", "JT123456");
  SetValue(expected, "InvoiceHeaderTable", 2, "VinNumber2", "JT123456");
  // Step two's widenings of the columns that the first run created after
  // its statements: those of steps two and three, and those of the kit and
  // booking headers.
  SetSecondRunWidths(
      expected, {"InvoiceHeaderTable", "QuoteHeaderTable", "PendingHeaderTable", "MechJobCardHeaderTable"});
  for (const char* column :
       {"Surname", "CustomerFirstName", "SalesPersonName", "ShipAddress1", "ShipAddress2", "ShipAddress3",
        "SoldAddress1", "SoldAddress2", "SoldAddress3"}) {
    SetSize(expected, "MechJobCardKitHeaderTable", column, 150);
    SetSize(expected, "MechBookingsHeaderTable", column, 150);
  }
  SetSize(expected, "MechBookingsHeaderTable", "Manager", 150);  // the kit header's stays at 40
  ExpectSameTables(expected, actual);
}

}  // namespace
}  // namespace vx::tests
