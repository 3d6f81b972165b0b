// The last block of step five: empty vehicle identification numbers of
// vehicles and invoice headers are filled from their own chassis numbers
// and then from the header's vehicle, found by customer and registration.
// One table of vehicles and one of headers hold every case side by side.
#include <string>
#include <vector>

#include "steps/tests/step_test_support.h"

namespace vx::tests {
namespace {

const Value kNull{};
Value T(const char* text) { return std::string(text); }
const std::string kLongVin(50, '7');  // fits the vehicles' 60 characters, not the headers' 40

void RunStepFive(const ScratchDatabase& company) { RunAsProgram(company.path(), UpgradeSchemaPartFour); }

json ToJson(const Value& value) {
  if (IsNull(value)) return nullptr;
  return std::get<std::string>(value);
}

struct Vehicle {
  Value customerNo, regoNo, vinNumber, chasisNo;
  Value expectedVin;
};

struct Header {
  const char* invoiceNo;
  Value customerNo, regoNo, regoNo2, vinNumber, chasisNo, vinNumber2;
  Value expectedVin, expectedVin2;
};

const std::vector<Vehicle> kVehicles = {
    // An empty number takes the chassis number, whatever it holds.
    {T("C1"), T("R1"), T(""), T("CH-R1"), T("CH-R1")},
    {T("C1"), T("R2"), T("V-R2"), T("CH-OTHER"), T("V-R2")},  // a number is kept
    {T("C1"), T("R3"), T(""), kNull, kNull},
    {T("C2"), T("R4"), T("V-SAME"), kNull, T("V-SAME")},  // two vehicles that agree
    {T("C2"), T("R4"), T("V-SAME"), kNull, T("V-SAME")},
    {T("C2"), T("R5"), T("V-ONE"), kNull, T("V-ONE")},  // two that differ
    {T("C2"), T("R5"), T("V-TWO"), kNull, T("V-TWO")},
    {kNull, T("R6"), T("V-NOCUSTOMER"), kNull, T("V-NOCUSTOMER")},
    {T("C3"), T("R7"), Value{kLongVin}, kNull, Value{kLongVin}},
};

const std::vector<Header> kHeaders = {
    // Its own chassis number goes before the vehicle's; VinNumber2 comes
    // from the vehicle.
    {"H1", T("C1"), T("R2"), kNull, T(""), T("CH-H1"), kNull, T("CH-H1"), T("V-R2")},
    // No number of its own: the vehicle's, as its own chassis number left it.
    {"H2", T("c1"), T("r1"), kNull, kNull, kNull, kNull, T("CH-R1"), T("CH-R1")},
    // VinNumber2 is looked up by RegoNo, whatever RegoNo2 holds.
    {"H3", T("C1"), T("R2"), T("R1"), T("OWN"), kNull, T(""), T("OWN"), T("V-R2")},
    {"H4", kNull, T("R6"), kNull, kNull, kNull, kNull, kNull, kNull},    // a Null key matches nothing
    {"H5", T("C9"), T("R1"), kNull, kNull, kNull, kNull, kNull, kNull},  // no such vehicle
    {"H6", T("C2"), T("R4"), kNull, kNull, kNull, kNull, T("V-SAME"), T("V-SAME")},
    {"H7", T("C2"), T("R5"), kNull, kNull, kNull, kNull, kNull, kNull},  // the vehicles differ
    {"H8", T("C3"), T("R7"), kNull, kNull, T(""), kNull, T(""), kNull},  // too long: left as it was
    {"H9", T("C1"), T("R3"), kNull, T(""), kNull, T("V-KEPT"), kNull, T("V-KEPT")},
    // The keys of H6 in another case: the same vehicles.
    {"H10", T("c2"), T("r4"), kNull, T(""), kNull, T(""), T("V-SAME"), T("V-SAME")},
};

json Vehicles(bool withVinNumber) {
  json columns = json::array({Column("CustomerNo", adWChar, 40), Column("RegoNo", adWChar, 15)});
  if (withVinNumber) columns.push_back(Column("VinNumber", adWChar, 60));
  columns.push_back(Column("ChasisNo", adWChar, 25));
  json rows = json::array();
  for (const Vehicle& v : kVehicles) {
    json row = json::array({ToJson(v.customerNo), ToJson(v.regoNo)});
    if (withVinNumber) row.push_back(ToJson(v.vinNumber));
    row.push_back(ToJson(v.chasisNo));
    rows.push_back(row);
  }
  return {{"name", "CarsTable"}, {"columns", columns}, {"rows", rows}};
}

json Headers() {
  json rows = json::array();
  for (const Header& h : kHeaders) {
    rows.push_back(json::array({h.invoiceNo, ToJson(h.customerNo), ToJson(h.regoNo), ToJson(h.regoNo2),
                                ToJson(h.vinNumber), ToJson(h.chasisNo), ToJson(h.vinNumber2)}));
  }
  return {{"name", "InvoiceHeaderTable"},
          {"columns", json::array({Column("InvoiceNo", adWChar, 20), Column("CustomerNo", adWChar, 40),
                                   Column("RegoNo", adWChar, 15), Column("RegoNo2", adWChar, 15),
                                   Column("VinNumber", adWChar, 40), Column("ChasisNo", adWChar, 25),
                                   Column("VinNumber2", adWChar, 40)})},
          {"rows", rows}};
}

void ExpectHeaders(const ScratchDatabase& company) {
  const std::vector<Row> rows = company.Rows("InvoiceHeaderTable");
  ASSERT_EQ(rows.size(), kHeaders.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(kHeaders[i].invoiceNo);
    EXPECT_EQ(Field(rows[i], "VinNumber"), kHeaders[i].expectedVin);
    EXPECT_EQ(Field(rows[i], "VinNumber2"), kHeaders[i].expectedVin2);
  }
}

TEST(VehicleNumbers, FilledFromChassisNumbersThenFromTheOneAgreeingVehicle) {
  const ScratchDatabase company(json{{"tables", json::array({Vehicles(true), Headers()})}});
  RunStepFive(company);

  const std::vector<Row> vehicles = company.Rows("CarsTable");
  ASSERT_EQ(vehicles.size(), kVehicles.size());
  for (std::size_t i = 0; i < vehicles.size(); ++i) {
    EXPECT_EQ(Field(vehicles[i], "VinNumber"), kVehicles[i].expectedVin) << "vehicle " << i + 1;
  }
  ExpectHeaders(company);

  // A second run finds nothing more to fill from a non-empty source.
  const json first = company.Dump(true);
  RunStepFive(company);
  for (const char* table : {"CarsTable", "InvoiceHeaderTable"})
    EXPECT_EQ(TableOf(company.Dump(true), table), TableOf(first, table)) << table;
}

// A column that another program named RowID hides SQLite's row id: every
// header still takes the number of its own vehicles, not of another row's.
TEST(VehicleNumbers, AColumnNamedRowIdHidesNothingFromTheJoin) {
  const ScratchDatabase company(json{{"tables", json::array({Vehicles(true), Headers()})}});
  RunSql(company,
         "ALTER TABLE InvoiceHeaderTable ADD COLUMN RowID INTEGER; UPDATE InvoiceHeaderTable SET RowID = 5; "
         "ALTER TABLE CarsTable ADD COLUMN OID INTEGER; UPDATE CarsTable SET OID = 1");
  RunStepFive(company);
  ExpectHeaders(company);
}

TEST(VehicleNumbers, VehiclesWithoutVinNumberLeaveHeadersTheirOwnChassisNumbers) {
  const ScratchDatabase company(json{{"tables", json::array({Vehicles(false), Headers()})}});
  RunStepFive(company);
  const std::vector<Row> rows = company.Rows("InvoiceHeaderTable");
  ASSERT_EQ(rows.size(), kHeaders.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(kHeaders[i].invoiceNo);
    const Header& h = kHeaders[i];
    const bool empty = IsNull(h.vinNumber) || h.vinNumber == T("");
    EXPECT_EQ(Field(rows[i], "VinNumber"), empty ? h.chasisNo : h.vinNumber);
    EXPECT_EQ(Field(rows[i], "VinNumber2"), h.vinNumber2);
  }
}

}  // namespace
}  // namespace vx::tests
