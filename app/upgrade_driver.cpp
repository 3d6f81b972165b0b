// The upgrade driver and the state it shares with the start window.
#include "app/upgrade_driver.h"

#include <QFile>
#include <QWidget>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/messages.h"
#include "app/screen_pointer.h"
#include "app/version_form.h"
#include "database/upgrade_session.h"
#include "steps/steps.h"

namespace vx::app {
namespace {

StepList& Steps() {
  static StepList steps = DatabaseSteps();
  return steps;
}

bool IsBlank(QChar c) { return c == QLatin1Char(' '); }

QString WithoutBlanks(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

// The reason as a sentence of its own.
QString AsSentence(const std::string& reason) {
  QString text = QString::fromStdString(reason);
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  return text;
}

// An item of a list in a box: a line of its own, a sentence.
QString ListLine(const std::string& item) {
  QString sentence = AsSentence(item);
  if (!sentence.endsWith(QLatin1Char('.'))) sentence += QLatin1Char('.');
  return QStringLiteral("\n- ") + sentence;
}

// Opens and closes the company database once; the reason when it does not
// open, or when the upgrade could not run on it to the end (read-only, in use
// by another program, damaged, being upgraded by another run). On success,
// `lock` keeps a second upgrade of the file out until the pass ends. The
// database layer's reasons never hold a connection string or a password.
std::optional<QString> OpeningCheck(std::unique_ptr<UpgradeRunLock>& lock) {
  std::optional<QString> reason;
  try {
    UpgradeConnection().Open(CompanyConnectionString(), "", "", -1);
    lock = CheckCompanyDatabaseForUpgrade();
  } catch (const std::exception& error) {
    reason = AsSentence(error.what());
  }
  if (UpgradeConnection().IsOpen()) UpgradeConnection().Close();
  return reason;
}

// The database layer's reasons quote the path, as the upgrade log and the
// tools want; the box shows the path on a line of its own, so its reason
// speaks of "it" or "the file" instead.
QString ReasonWithoutPath(QString reason, const QString& path) {
  const QString quoted = QLatin1Char('\'') + path + QLatin1Char('\'');
  if (reason.startsWith(quoted)) reason.replace(0, quoted.size(), QStringLiteral("It"));
  reason.replace(QStringLiteral("file ") + quoted, QStringLiteral("the file"));
  reason.replace(quoted, QStringLiteral("it"));
  if (!reason.isEmpty() && !reason.endsWith(QLatin1Char('.'))) reason += QLatin1Char('.');
  return reason;
}

// The chosen file as the operator knows it.
QString ChosenPath() { return QFile::decodeName(QByteArray::fromStdString(DatabasePath())); }

// What the run did not keep, or left not working, of the objects that
// other programs made in the file, as paragraphs that follow the ending
// (which names the file); empty where it broke nothing. The upgrade itself
// is done: those objects are the other programs' to make again, so the
// operator is told whom to tell.
QString OtherProgramsText() {
  const std::vector<std::string> lost = UpgradeOtherProgramsLost();
  if (lost.empty()) return {};
  QString text = QStringLiteral(
      "\n\nThe upgrade changed tables that other programs use too, and some of their objects in the file "
      "were "
      "not kept or no longer work:");
  for (const std::string& what : lost) text += ListLine(what);
  return text + QStringLiteral(
                    "\n\nTell whoever looks after those programs, so that they can make these again to suit "
                    "the upgraded tables.");
}

// An ending box: what happened, the file on a line of its own (a long path
// inside a sentence breaks anywhere), then why and what to do.
QString EndingText(const QString& happened, const std::string& file, const QString& why) {
  return happened + QStringLiteral("\n\n") + QFile::decodeName(QByteArray::fromStdString(file)) +
         QStringLiteral("\n\n") + why;
}

QString OpenFailureText(const QString& reason) {
  return EndingText(QStringLiteral("The database could not be opened."), DatabasePath(),
                    ReasonWithoutPath(reason, QString::fromStdString(DatabasePath())));
}

QString StoppedText(const UpgradeStop& stop) {
  const QString happened = QStringLiteral("The upgrade did not complete.");
  if (stop.ruleMessage) {
    QString refused = QStringLiteral(
        "A rule that another program keeps in this file (a trigger) refused one of the upgrade's changes");
    if (!stop.ruleMessage->empty())
      refused += QStringLiteral(", with the message \"%1\"").arg(QString::fromStdString(*stop.ruleMessage));
    return EndingText(
        happened, stop.file,
        refused + QStringLiteral(".\n\nNothing is lost: the changes in progress were undone. Once that "
                                 "program allows the change (its message says why it refused), run the "
                                 "upgrade again."));
  }
  return EndingText(
      happened, stop.file,
      ReasonWithoutPath(AsSentence(stop.failure), QString::fromStdString(stop.file)) +
          QStringLiteral("\n\nNothing is lost; run the upgrade again when the cause is removed."));
}

// How many things to mend the box shows of each table; its details list
// them all, since the upgrade log is off unless asked for.
constexpr std::size_t kMendsShown = 5;

// A box's text, and what it holds behind Show Details.
struct BoxText {
  QString text;
  QString details;
};

// What the steps left unfinished: for each table, what it keeps and the
// first few things to mend, then how many more there are.
BoxText UnfinishedText(const std::vector<ToMend>& unfinished) {
  BoxText box;
  QString toMend;
  for (const ToMend& table : unfinished) {
    const QString heading = QString::fromStdString(table.table + " " + table.what) + QLatin1Char(':');
    toMend += (toMend.isEmpty() ? QString() : QStringLiteral("\n\n")) + heading;
    box.details += (box.details.isEmpty() ? QString() : QStringLiteral("\n\n")) + heading;
    for (std::size_t i = 0; i < table.items.size(); ++i) {
      const QString line = ListLine(table.items[i]);
      box.details += line;
      if (i < kMendsShown) toMend += line;
    }
    if (table.items.size() > kMendsShown)
      toMend +=
          QStringLiteral("\n- And %1 more, listed under Show Details.").arg(table.items.size() - kMendsShown);
  }
  box.text =
      EndingText(QStringLiteral("The upgrade did not complete."), DatabasePath(),
                 toMend + QStringLiteral("\n\nEverything else has been upgraded, and nothing is lost. "
                                         "Change what is named (with the program that keeps these "
                                         "tables, or any database tool), then run the upgrade again."));
  return box;
}

void EndPass(QWidget& window, Outcome outcome) {
  UpgradeOutcome() = outcome;
  window.close();
}

}  // namespace

QString& SelectedVersion() {
  static QString version;
  return version;
}

Outcome& UpgradeOutcome() {
  static Outcome outcome = Outcome::NotUpgraded;
  return outcome;
}

bool StartsTheSteps(const QString& version) { return WithoutBlanks(version) == kStartVersion; }

StepList DatabaseSteps() {
  StepList steps;
  for (const UpgradeStep& step : UpgradeSteps()) steps.at(step.number - 1) = step.run;
  return steps;
}

void SetUpgradeSteps(StepList steps) { Steps() = std::move(steps); }

void RunUpgradeDriver(QWidget& window) {
  Version::Instance(&window).ShowModal();
  SetScreenPointer(ScreenPointer::Default);
  if (!AskYesNo(&window, kUpgradeQuestion)) {
    SetScreenPointer(ScreenPointer::Default);
    EndPass(window, Outcome::NotUpgraded);
    return;
  }

  SetScreenPointer(ScreenPointer::Hourglass);
  std::unique_ptr<UpgradeRunLock> lock;
  if (const std::optional<QString> reason = OpeningCheck(lock)) {
    SetScreenPointer(ScreenPointer::Default);
    ShowError(&window, OpenFailureText(*reason));
    EndPass(window, Outcome::OpenFailed);
    return;
  }

  const bool runSteps = StartsTheSteps(SelectedVersion());
  if (runSteps) {
    // A failure of the environment stops the run inside the steps; they
    // attempt nothing more after it.
    for (const StepProcedure& step : Steps()) step();
  }
  // The screen pointer stays the hourglass until the start window is active again.
  window.unsetCursor();
  if (const std::optional<UpgradeStop> stopped = UpgradeStopped()) {
    SetScreenPointer(ScreenPointer::Default);
    ShowError(&window, StoppedText(*stopped) + OtherProgramsText());
    EndPass(window, Outcome::Stopped);
    return;
  }
  if (const std::vector<ToMend> unfinished = UpgradeUnfinished(); !unfinished.empty()) {
    SetScreenPointer(ScreenPointer::Default);
    const BoxText box = UnfinishedText(unfinished);
    ShowError(&window, box.text + OtherProgramsText(), box.details);
    EndPass(window, Outcome::Unfinished);
    return;
  }
  EndPass(window, runSteps ? Outcome::Upgraded : Outcome::NotUpgraded);
}

QString UpgradedText() {
  if (UpgradeOtherProgramsLost().empty()) return kUpgradedMessage;
  return kUpgradedMessage + QStringLiteral("\n\n") + ChosenPath() + OtherProgramsText();
}

void ResetDriverState() {
  SelectedVersion().clear();
  UpgradeOutcome() = Outcome::NotUpgraded;
}

}  // namespace vx::app
