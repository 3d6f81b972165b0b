// The program-wide objects of an upgrade run and the two opening procedures.
//
// DatabasePath, UpgradeConnection and UpgradeCatalog live for the whole
// program. OpenCompanyDatabase and OpenAccountsDatabase release the catalog,
// open the connection and bind a new catalog, each statement attempted on its
// own; they never report a failure.
#pragma once

#include <string>

#include "ado.h"
#include "adox.h"

namespace vx {

// The chosen company database, exactly as chosen.
std::string& DatabasePath();

// The database password: a setting, the same for both databases.
void SetDatabasePassword(std::string password);
const std::string& DatabasePassword();

// Where the accounts database lives: a setting.
void SetAccountsDatabasePath(std::string path);
const std::string& AccountsDatabasePath();

std::string CompanyConnectionString();
std::string AccountsConnectionString();

Connection& UpgradeConnection();
Catalog& UpgradeCatalog();
void ReleaseUpgradeCatalog();

void OpenCompanyDatabase();
void OpenAccountsDatabase();

// Drops every object of a run (connection, catalog, table objects, column
// and index definitions, recordsets), as a new program start would; the
// settings and DatabasePath stay.
void ResetUpgradeState();

}  // namespace vx
