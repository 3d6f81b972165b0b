// The program-wide objects of an upgrade run and the two opening procedures.
//
// DatabasePath, UpgradeConnection and UpgradeCatalog live for the whole
// program. OpenCompanyDatabase and OpenAccountsDatabase release the catalog,
// open the connection and bind a new catalog, each statement attempted on its
// own; they never report a failure.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ado.h"
#include "adox.h"
#include "error.h"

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

// The advisory lock that one upgrade holds on the company database file for
// its whole run, so that a second upgrade of the same file is refused
// rather than interleaved with it. It does not hinder SQLite's own locking
// or any other program. Released when destroyed.
class UpgradeRunLock {
 public:
  // Fails (a DbError) where another upgrade holds the lock.
  static std::unique_ptr<UpgradeRunLock> Acquire(const std::string& path);
  ~UpgradeRunLock();
  UpgradeRunLock(const UpgradeRunLock&) = delete;
  UpgradeRunLock& operator=(const UpgradeRunLock&) = delete;

 private:
  explicit UpgradeRunLock(int descriptor) : descriptor_(descriptor) {}
  int descriptor_;
};

// The opening check of the upgrade driver, on the open UpgradeConnection:
// fails with the reason where the upgrade could not run to its end on the
// company database (held by another program, damaged; DatabaseFile), and
// where another upgrade of it is running. On success, the lock returned
// keeps other upgrades out until it is released. Changes nothing; reads
// what earlier runs broke (EarlierOtherProgramsLost).
std::unique_ptr<UpgradeRunLock> CheckCompanyDatabaseForUpgrade();

// Why the running upgrade stopped (a failure of the environment: see
// resume_next.h), naming the file, or nothing while it has not.
std::optional<std::string> UpgradeStopReason();
// The same in parts, for the operator's box.
struct UpgradeStop {
  std::string failure;  // without the file
  std::string file;     // the database it met
  // Where a rule that another program keeps in the file refused a change
  // (RunStop::StopByRule): the rule's message.
  std::optional<std::string> ruleMessage;
  // Whether a block of this run changed `file` before the stop; where none
  // did, the stop left it as it was.
  bool fileChanged = false;
};
std::optional<UpgradeStop> UpgradeStopped();
// What the running upgrade has left unfinished, each with its reason (see
// resume_next.h); empty while it has not.
std::vector<ToMend> UpgradeUnfinished();
// What the running upgrade did not keep of other programs' objects in the
// file, or left not working, one sentence each with its reason (see
// resume_next.h); empty while it has not.
std::vector<std::string> UpgradeOtherProgramsLost();
// What earlier runs of the company database broke of other programs'
// objects and never showed (killed, or the machine lost its power, before
// their ending): read by CheckCompanyDatabaseForUpgrade.
std::vector<std::string> EarlierOtherProgramsLost();
// Once an ending has shown them, forgets in the company database what
// earlier runs and this one broke, where no other upgrade runs on it; where
// that fails, the next run shows them again.
void ForgetOtherProgramsLostShown() noexcept;

// Drops every object of a run (connection, catalog, table objects, column
// and index definitions, recordsets, the stop of a run and the files it
// changed), as a new program
// start would; the settings and DatabasePath stay.
void ResetUpgradeState();

}  // namespace vx
