// The upgrade driver: what "Upgrade Database" does once the operator has
// chosen a file.
//
// It asks for the start version, asks for confirmation, checks that the
// company database opens and that the upgrade could run on it to the end,
// runs the five steps in order when the version is "From any Version", and
// leaves the outcome for the start window's final message; a run that a
// failure of the environment stopped, or that left something unfinished,
// ends with its own error instead. The steps are called through a
// replaceable list so that tests can watch the order and the pointer while
// they run.
#pragma once

#include <QString>

#include <array>
#include <functional>
#include <string>

class QWidget;

namespace vx::app {

inline const QString kUpgradeQuestion = QStringLiteral(
    "Do you want to continue to upgrade your Database. This can take upto 1 minute depending on "
    "the speed of your computer......");
inline const QString kStartVersion = QStringLiteral("From any Version");
// The final messages of a pass that showed no error.
inline const QString kUpgradedMessage = QStringLiteral("Database has been upgraded");
inline const QString kNotUpgradedMessage = QStringLiteral("Database has not been upgraded");

// The text of the version list's clicked entry; empty until a click.
QString& SelectedVersion();

// OpenFailed: the opening check refused the file; Stopped: a failure of the
// environment stopped the steps part-way; Unfinished: the steps ran to their
// end, but left something that the operator must mend (a table that keeps
// its old layout). Each has shown its error.
enum class Outcome { NotUpgraded, Upgraded, OpenFailed, Stopped, Unfinished };
// How the upgrade window's one pass ended.
Outcome& UpgradeOutcome();

// `version` without leading and trailing blanks is exactly "From any Version".
bool StartsTheSteps(const QString& version);

using StepProcedure = std::function<void()>;
using StepList = std::array<StepProcedure, 5>;
StepList DatabaseSteps();  // UpgradeAccountsDatabase, UpgradeSchemaPartOne ... PartFour
// Test seam: the steps the driver runs.
void SetUpgradeSteps(StepList steps);

// The driver, run by the upgrade window; `window` parents its dialogs and is
// closed at the end.
void RunUpgradeDriver(QWidget& window);

// An ending box: its text, and behind Show Details the whole ending (the
// file, every list in full, every quoted text whole, what to do) where the
// text shows only part of it; no details where they would repeat the text.
struct EndingBox {
  QString text;
  QString details;
};

// "Database has been upgraded"; where the run did not keep, or left not
// working, objects that other programs made in the company database, the
// file and a list of them follow.
EndingBox UpgradedText();

// Shows UpgradedText: the one line alone, or, with its list, as an ending
// that can be saved.
void ShowUpgradedEnding(QWidget& window);

// The error that ends a pass whose opening check refused the company
// database: the file, `reason` as the database layer gives it, that this run
// changed nothing, and the step that removes the cause.
EndingBox OpenFailureText(const std::string& reason);

// Forgets the selected version and the outcome, as a new program start would.
void ResetDriverState();

}  // namespace vx::app
