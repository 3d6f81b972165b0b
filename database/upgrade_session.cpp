// Program-wide objects and the two opening procedures (see upgrade_session.h).
#include "upgrade_session.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>
#include <optional>

#include "connection_string.h"
#include "error.h"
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
  std::vector<std::string> earlierLost;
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

std::unique_ptr<UpgradeRunLock> UpgradeRunLock::Acquire(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) Fail("'" + path + "' could not be opened");
  // flock() locks are apart from the fcntl() locks that SQLite takes, and
  // are released with this descriptor alone.
  if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    close(descriptor);
    Fail("another upgrade of this file is running: wait for it to end");
  }
  return std::unique_ptr<UpgradeRunLock>(new UpgradeRunLock(descriptor));
}

// Closing a descriptor of a file drops the process's fcntl() locks on it;
// SQLite holds none between two operations of the layer.
UpgradeRunLock::~UpgradeRunLock() { close(descriptor_); }

std::unique_ptr<UpgradeRunLock> CheckCompanyDatabaseForUpgrade() {
  const DatabaseFile& file = UpgradeConnection().file();
  auto lock = UpgradeRunLock::Acquire(file.path());
  file.CheckReadyForChanges();
  State().earlierLost = file.OtherProgramsLostKept();
  return lock;
}

std::optional<std::string> UpgradeStopReason() { return RunStop::Current().reason(); }

std::optional<UpgradeStop> UpgradeStopped() {
  const RunStop& stop = RunStop::Current();
  if (!stop.stopped()) return std::nullopt;
  return UpgradeStop{stop.failure(), stop.file(), stop.ruleMessage(), stop.changedFile(stop.file())};
}

std::vector<ToMend> UpgradeUnfinished() { return RunStop::Current().unfinished(); }

std::vector<std::string> UpgradeOtherProgramsLost() { return RunStop::Current().otherProgramsLost(); }

std::vector<std::string> EarlierOtherProgramsLost() { return State().earlierLost; }

void ForgetOtherProgramsLostShown() noexcept {
  try {
    std::vector<std::string> shown = State().earlierLost;
    const std::vector<std::string>& lost = RunStop::Current().otherProgramsLost();
    shown.insert(shown.end(), lost.begin(), lost.end());
    if (shown.empty()) return;
    const auto lock = UpgradeRunLock::Acquire(DatabasePath());
    DatabaseFile::Open(DatabasePath(), DatabasePassword())->ForgetOtherProgramsLost(shown);
    State().earlierLost.clear();
  } catch (const std::exception&) {
    // Kept in the file, they are shown again by the next run.
  }
}

void ResetUpgradeState() {
  RunStop::Current().Clear();
  State().earlierLost.clear();
  ResetSchemaObjects();
  State().catalog.reset();
  State().connection.reset();
  DatabaseFile::ReleaseSharedFiles();
}

}  // namespace vx
