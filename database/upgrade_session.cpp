// Program-wide objects and the two opening procedures (see upgrade_session.h).
#include "upgrade_session.h"

#include <memory>
#include <optional>

#include "connection_string.h"
#include "resume_next.h"
#include "schema_actions.h"

namespace vx {
namespace {

// The default of the database-password setting; the settings file may
// name another.
constexpr const char* kDefaultDatabasePassword = "GulpForkbraid";

struct ProgramState {
  std::string databasePath;
  std::string password = kDefaultDatabasePassword;
  std::string accountsPath;
  std::unique_ptr<Connection> connection;
  std::unique_ptr<Catalog> catalog;
};

ProgramState& State() {
  static ProgramState state;
  return state;
}

}  // namespace

std::string& DatabasePath() { return State().databasePath; }

void SetDatabasePassword(std::string password) { State().password = std::move(password); }
const std::string& DatabasePassword() { return State().password; }

void SetAccountsDatabasePath(std::string path) { State().accountsPath = std::move(path); }
const std::string& AccountsDatabasePath() { return State().accountsPath; }

// The path goes in exactly as chosen: blanks belong to file names here, and
// quoting keeps ";" or "=" in a name from being read as another key.
std::string CompanyConnectionString() { return BuildConnectionString(DatabasePath(), DatabasePassword()); }
std::string AccountsConnectionString() {
  return BuildConnectionString(AccountsDatabasePath(), DatabasePassword());
}

Connection& UpgradeConnection() {
  auto& connection = State().connection;
  if (!connection) connection = std::make_unique<Connection>();
  return *connection;
}

Catalog& UpgradeCatalog() {
  auto& catalog = State().catalog;
  if (!catalog) catalog = std::make_unique<Catalog>();
  return *catalog;
}

void ReleaseUpgradeCatalog() { State().catalog.reset(); }

namespace {
void OpenDatabase(std::string (*connectionString)()) {
  Attempt([] { ReleaseUpgradeCatalog(); });
  Attempt([&] { UpgradeConnection().Open(connectionString(), "", "", adCmdUnspecified); });
  Attempt([&] { UpgradeCatalog().SetActiveConnection(connectionString()); });
}
}  // namespace

void OpenCompanyDatabase() { OpenDatabase(CompanyConnectionString); }
void OpenAccountsDatabase() { OpenDatabase(AccountsConnectionString); }

void ResetUpgradeState() {
  ResetSchemaObjects();
  State().catalog.reset();
  State().connection.reset();
}

}  // namespace vx
