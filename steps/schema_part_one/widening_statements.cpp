// The widening statements of step two: ALTER statements that set name,
// address, e-mail and vehicle text columns of many tables to their widths.
//
// They are kept as runs of columns of one table at one width, and spelled
// out once into the provider's statement form. Each statement stands alone:
// where its table or column does not exist yet it fails and the next one
// runs, and a later run applies it once a later block or step has made the
// column.
#include <string>
#include <vector>

#include "steps/schema_part_one/block_groups.h"

namespace vx {
namespace {

struct WideningRun {
  std::string_view table;
  std::span<const std::string_view> columns;
  int width;
};

constexpr int kVehicleOptionWidth = 20;
constexpr int kEmailWidth = 200;
constexpr int kNameWidth = 150;

constexpr std::string_view kVehicleOptions[] = {"EFI", "PowerSteer", "AutoTransmission"};
constexpr std::string_view kSecondVehicleOptions[] = {"EFI2", "PowerSteer2", "AutoTransmission2"};
constexpr std::string_view kCustomerEmails[] = {"EmailCC", "Email"};
constexpr std::string_view kCustomerNameAndAddresses[] = {"Surname", "CustomerFirstName", "CustomerAddr",
                                                          "CustomerAddr2"};
constexpr std::string_view kCustomerDocumentNames[] = {"Surname",      "CustomerFirstName", "ShipAddress1",
                                                       "ShipAddress2", "ShipAddress3",      "SoldAddress1",
                                                       "SoldAddress2", "SoldAddress3"};
constexpr std::string_view kSupplierDocumentNames[] = {"SupplierName", "Surname",      "ShipAddress1",
                                                       "ShipAddress2", "ShipAddress3", "SoldAddress1",
                                                       "SoldAddress2", "SoldAddress3"};
constexpr std::string_view kScheduleDetailNames[] = {"EmployeeSurname", "EmployeeName", "SupplierName",
                                                     "CustSurname", "CustomerFirstName"};
constexpr std::string_view kBookingNames[] = {
    "CustomerFirstName", "ShipAddress1", "ShipAddress2",    "ShipAddress3", "SoldAddress1",
    "SoldAddress2",      "SoldAddress3", "SalesPersonName", "Surname",      "Manager"};
constexpr std::string_view kJournalNames[] = {"CustomerFirstName", "Supplier", "EmployeeFirstName",
                                              "EmployeeSurname", "Surname"};
constexpr std::string_view kJobCardKitNames[] = {"Surname",      "CustomerFirstName", "SalesPersonName",
                                                 "ShipAddress1", "ShipAddress2",      "ShipAddress3",
                                                 "SoldAddress1", "SoldAddress2",      "SoldAddress3"};
constexpr std::string_view kRecordName[] = {"RecordName"};
constexpr std::string_view kFirstNameAndSurname[] = {"CustomerFirstName", "Surname"};
constexpr std::string_view kSupplierName[] = {"SupplierName"};
constexpr std::string_view kSupplierNameAndAddresses[] = {"SupplierName", "SupplierAddr", "SupplierAddr2"};
constexpr std::string_view kSurnameAndFirstName[] = {"Surname", "CustomerFirstName"};
constexpr std::string_view kEmployeeNameAndAddresses[] = {"Surname", "EmployeeName", "EmployeeAddr",
                                                          "EmployeeAddr2"};

// In run order. Five tables have two runs: their vehicle options come
// early, their names with the other document headers.
constexpr WideningRun kRuns[] = {
    {"CarsTable", kVehicleOptions, kVehicleOptionWidth},
    {"InvoiceHeaderTable", kSecondVehicleOptions, kVehicleOptionWidth},
    {"RecurringHeaderTable", kSecondVehicleOptions, kVehicleOptionWidth},
    {"PendingHeaderTable", kSecondVehicleOptions, kVehicleOptionWidth},
    {"QuoteHeaderTable", kSecondVehicleOptions, kVehicleOptionWidth},
    {"MechJobCardHeaderTable", kSecondVehicleOptions, kVehicleOptionWidth},
    {"CustomerTable", kCustomerEmails, kEmailWidth},
    {"CustomerTable", kCustomerNameAndAddresses, kNameWidth},
    {"InvoiceHeaderTable", kCustomerDocumentNames, kNameWidth},
    {"EstimatingHeaderTable", kCustomerDocumentNames, kNameWidth},
    {"PurchaseHeaderTable", kSupplierDocumentNames, kNameWidth},
    {"OrderHeaderTable", kSupplierDocumentNames, kNameWidth},
    {"RecurringHeaderTable", kCustomerDocumentNames, kNameWidth},
    {"ColorScheduleHeaderTable", kCustomerDocumentNames, kNameWidth},
    {"VariationHeaderTable", kCustomerDocumentNames, kNameWidth},
    {"PendingHeaderTable", kCustomerDocumentNames, kNameWidth},
    {"PurchaseRefundHeaderTable", kSupplierDocumentNames, kNameWidth},
    {"MechanicDailyScheduleDetailTable", kScheduleDetailNames, kNameWidth},
    {"MechBookingsHeaderTable", kBookingNames, kNameWidth},
    {"QuoteHeaderTable", kCustomerDocumentNames, kNameWidth},
    {"JournalTable", kJournalNames, kNameWidth},
    {"EstimateHeaderTable", kCustomerDocumentNames, kNameWidth},
    {"MechJobCardHeaderTable", kCustomerDocumentNames, kNameWidth},
    {"MechJobCardKitHeaderTable", kJobCardKitNames, kNameWidth},
    {"OpenningBalCustTable", kRecordName, kNameWidth},
    {"OpenningBalSuppTable", kRecordName, kNameWidth},
    {"ReceivablesLedgerTable", kFirstNameAndSurname, kNameWidth},
    {"PayablesLedgerTable", kSupplierName, kNameWidth},
    {"SupplierTable", kSupplierNameAndAddresses, kNameWidth},
    {"CustProductServiceTable", kSurnameAndFirstName, kNameWidth},
    {"ChequeBookLedgerTable", kSurnameAndFirstName, kNameWidth},
    {"EmployeeTable", kEmployeeNameAndAddresses, kNameWidth},
    {"RetentionTable", kSurnameAndFirstName, kNameWidth},
};

std::string WideningStatement(std::string_view table, std::string_view column, int width) {
  std::string statement = "ALTER Table ";
  statement.append(table);
  statement.append(" ALTER COLUMN ");
  statement.append(column);
  statement.append(" Text(");
  statement.append(std::to_string(width));
  statement.append(")");
  return statement;
}

}  // namespace

std::vector<std::string> WideningStatements() {
  std::vector<std::string> statements;
  for (const WideningRun& run : kRuns) {
    for (std::string_view column : run.columns) {
      statements.push_back(WideningStatement(run.table, column, run.width));
    }
  }
  return statements;
}

}  // namespace vx
