// Block 7 of step five: empty vehicle identification numbers of vehicles
// and invoice headers are filled, a vehicle's and a header's own chassis
// number first, then the number of the header's vehicle, found by customer
// and registration. Only empty values are written, so a second run fills
// only what is still empty.
#include "steps/schema_part_four/block_groups.h"

namespace vx {
namespace {

// In this order: a header's own chassis number goes before its vehicle's
// number, and the vehicles' numbers are filled before they are copied. A
// header takes a vehicle's number only where every vehicle of its customer
// and registration gives the same one (the joined UPDATE's rule).
constexpr std::string_view kStatements[] = {
    "UPDATE CarsTable SET CarsTable.VinNumber = CarsTable.ChasisNo where (CarsTable.VinNumber = '' or "
    "CarsTable.VinNumber is Null) ;",
    "UPDATE InvoiceHeaderTable SET InvoiceHeaderTable.VinNumber = InvoiceHeaderTable.ChasisNo where "
    "(InvoiceHeaderTable.VinNumber = '' or InvoiceHeaderTable.VinNumber is Null) ;",
    "UPDATE InvoiceHeaderTable INNER JOIN CarsTable ON (InvoiceHeaderTable.CustomerNo = "
    "CarsTable.CustomerNo) "
    "AND (InvoiceHeaderTable.RegoNo = CarsTable.RegoNo) SET InvoiceHeaderTable.VinNumber = "
    "CarsTable.VinNumber "
    "where (InvoiceHeaderTable.VinNumber = '' or InvoiceHeaderTable.VinNumber is Null) ;",
    // The second vehicle's number, looked up by the first vehicle's RegoNo.
    "UPDATE InvoiceHeaderTable INNER JOIN CarsTable ON (InvoiceHeaderTable.CustomerNo = "
    "CarsTable.CustomerNo) "
    "AND (InvoiceHeaderTable.RegoNo = CarsTable.RegoNo) SET InvoiceHeaderTable.VinNumber2 = "
    "CarsTable.VinNumber "
    "where (InvoiceHeaderTable.VinNumber2 = '' or InvoiceHeaderTable.VinNumber2 is Null) ;",
};

}  // namespace

Block VehicleNumbersBlock() { return {.actions = ExecuteSql(kStatements)}; }

}  // namespace vx
