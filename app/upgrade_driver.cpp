// The upgrade driver and the state it shares with the start window.
#include "app/upgrade_driver.h"

#include <QDir>
#include <QFile>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/messages.h"
#include "app/quoted_text.h"
#include "app/screen_pointer.h"
#include "app/settings.h"
#include "app/trimmed.h"
#include "app/version_form.h"
#include "database/sqlite_util.h"
#include "database/temporary_folder.h"
#include "database/upgrade_session.h"
#include "steps/steps.h"

namespace vx::app {
namespace {

StepList& Steps() {
  static StepList steps = DatabaseSteps();
  return steps;
}

bool IsBlank(QChar c) { return c == QLatin1Char(' '); }

QString WithoutBlanks(const QString& text) { return TrimmedOf(text, IsBlank); }

// The reason as a sentence of its own.
QString AsSentence(const std::string& reason) {
  QString text = QString::fromStdString(reason);
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  return text;
}

// Part of an ending: what its box shows, and the same with every list and
// every quoted text in full, which the box keeps behind Show Details; and
// whether the box shows less than that (a list or a quoted text cut short,
// a character shown as a space). Both set the quoted texts that could turn
// the words around them in isolates alike, so that a box that shows
// everything holds its whole ending.
struct EndingPart {
  QString shown;
  QString whole;
  bool showsLess = false;

  EndingPart& operator+=(const EndingPart& more) {
    shown += more.shown;
    whole += more.whole;
    showsLess = showsLess || more.showsLess;
    return *this;
  }
  EndingPart operator+(const EndingPart& more) const { return EndingPart(*this) += more; }
};

EndingPart Both(const QString& text) { return {text, text}; }

// A text that a box quotes, cut short and on one line there (see
// quoted_text.h), whole in its details: `shown` as the box shows it before
// the cut, `whole` as the details hold it. The lists' own items stay well
// under the cut.
EndingPart QuoteAs(const QString& shown, const QString& whole, Cut where = Cut::AtTheEnd) {
  const QString cut = CutForTheBox(shown, where);
  return {cut, whole, cut != whole};
}

// Another program's text, or a path.
EndingPart Quote(const QString& text, Cut where = Cut::AtTheEnd) {
  return QuoteAs(ForTheBox(text), IsolatedForTheDetails(text), where);
}

// A sentence of the database layer, which sets the names and values that
// it quotes in isolates of their own; the sentence stands in one too, and
// `followedBy`, the box's own words right after it, outside it (where a
// sentence that starts right to left would take them to its front), but
// cut with it in the box.
EndingPart QuoteTheSentence(const QString& sentence, const QString& followedBy = {}) {
  return QuoteAs(IsolatedForTheDetails(SentenceForTheBox(sentence)) + followedBy,
                 IsolatedForTheDetails(sentence) + followedBy);
}

// An item of a list in a box: a line of its own, with the full stop that
// the box adds.
EndingPart ListLine(const std::string& item) {
  const QString sentence = AsSentence(item);
  const QString fullStop = sentence.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".");
  return Both(QStringLiteral("\n- ")) + QuoteTheSentence(sentence, fullStop);
}

// Opens and closes the company database once; the reason when it does not
// open, or when the upgrade could not run on it to the end (read-only, in use
// by another program, damaged, being upgraded by another run). On success,
// `lock` keeps a second upgrade of the file out until the pass ends. The
// database layer's reasons never hold a connection string or a password.
std::optional<std::string> OpeningCheck(std::unique_ptr<UpgradeRunLock>& lock) {
  std::optional<std::string> reason;
  try {
    UpgradeConnection().Open(CompanyConnectionString(), "", "", -1);
    lock = CheckCompanyDatabaseForUpgrade();
  } catch (const std::bad_alloc&) {
    reason = kOutOfMemory;
  } catch (const std::exception& error) {
    reason = error.what();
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

// A file as the operator knows it.
QString PathOf(const std::string& file) { return QFile::decodeName(QByteArray::fromStdString(file)); }
QString ChosenPath() { return PathOf(DatabasePath()); }

// A reason of the database layer for not opening the file or for stopping
// the run, and the one step that removes its cause.
struct Remedy {
  QString given;  // as ReasonWithoutPath gives it; a reason that starts so matches
  QString shown;  // where the box says it otherwise: the layer's own advice is in `step`
  QString step;
  // The reason ends naming a file or folder, as ": '<path>'", which the box
  // shows on a line of its own.
  bool endsWithAPath = false;
  QString holds = {};  // where set, a reason matches only where it holds this too
};

// One of the database layer's reasons as ReasonWithoutPath gives it.
QString InTheBox(const char* reason) { return AsSentence(reason) + QLatin1Char('.'); }

QString ChooseTheDatabase() {
  return QStringLiteral("Run the upgrade again and choose the Vantorix company database.");
}

QString AllowChangesInThatFolder() {
  return QStringLiteral(
      "Allow changes in that folder (the upgrade keeps a journal beside the file while it works), then run "
      "the upgrade again.");
}

QString CheckTheFilesAccess() {
  return QStringLiteral(
      "Check that you may read and write the file and its folder (its permissions, or the network drive "
      "that holds it), then run the upgrade again.");
}

// Where the password goes, as the settings read at the start stand: no file
// yet, a file without Password, or a Password that is not this file's.
QString SetThePasswordStep() {
  const QString path = QDir::toNativeSeparators(SettingsFilePath());
  const Settings& settings = CurrentSettings();
  if (!settings.fromFile)
    return QStringLiteral(
               "Create the settings file %1 with the file's database password as Password under [Database], "
               "then run the upgrade again.")
        .arg(path);
  if (!settings.databasePassword)
    return QStringLiteral(
               "The settings file, %1, sets no Password: add the file's database password as Password under "
               "[Database], then run the upgrade again.")
        .arg(path);
  return QStringLiteral(
             "Set the file's database password as Password under [Database] in the settings file, %1, then "
             "run the upgrade again.")
      .arg(path);
}

// The variable that moves the database engine's temporary files elsewhere.
QString TemporaryFolderVariable() { return QString::fromLatin1(vx::TemporaryFolderVariable()); }

// The reasons that name the folder of the database engine's temporary
// files (database/temporary_folder.h), which is not the file's.
const QString kTemporaryFolder = QStringLiteral("The folder for the database engine's temporary files, ");

// Made anew for each ending: a step names the settings file.
std::vector<Remedy> Remedies() {
  const QString temporaryFolderVariable = TemporaryFolderVariable();
  return {
      {InTheBox(sqlite::kInUse), QStringLiteral("The file is in use by another program."),
       QStringLiteral("Close the file in that program, or wait until that program is done with it, then run "
                      "the upgrade again.")},
      {InTheBox(sqlite::kReadOnly),
       {},
       QStringLiteral("Allow changes to the file (its permissions, or its read-only attribute), then run the "
                      "upgrade again.")},
      {QStringLiteral("The file's folder is read-only."), {}, AllowChangesInThatFolder()},
      {QStringLiteral("The file is a link to a file whose folder is read-only"),
       {},
       AllowChangesInThatFolder(),
       true},
      {kTemporaryFolder,
       {},
       QStringLiteral("Set %1 to a folder with a shorter path that this program may write, then run the "
                      "upgrade again.")
           .arg(temporaryFolderVariable),
       true,
       QStringLiteral(" has a path of ")},
      {kTemporaryFolder,
       {},
       QStringLiteral("Free some space on the disk that holds that folder, or set %1 to a folder on a disk "
                      "with room, then run the upgrade again.")
           .arg(temporaryFolderVariable),
       true,
       QStringLiteral(" is on a full disk")},
      {kTemporaryFolder,
       {},
       QStringLiteral("Run the upgrade again. If this happens again, have the disk that holds that folder "
                      "checked, or set %1 to a folder on another disk.")
           .arg(temporaryFolderVariable),
       true},
      {QStringLiteral("The database engine has no folder for its temporary files"),
       {},
       QStringLiteral("Set %1 to a folder that this program may write, then run the upgrade again.")
           .arg(temporaryFolderVariable)},
      {QStringLiteral("The disk is full."),
       {},
       QStringLiteral("Free some space on the disk that holds the file, then run the upgrade again.")},
      {QStringLiteral("The file would pass the file size limit that this program runs under"),
       {},
       QStringLiteral(
           "Run the upgrade again without that limit (the shell's \"ulimit -f\", or whatever starts "
           "this program with it), or with one that leaves the file room to grow.")},
      {QStringLiteral("The file would pass the largest size that its disk's file system takes."),
       {},
       QStringLiteral("Move the file to a disk whose file system takes larger files, then run the upgrade "
                      "again.")},
      {QStringLiteral("The disk could not be read or written."),
       {},
       QStringLiteral(
           "Run the upgrade again. If this happens again, have the disk that holds the file, or the "
           "network connection to it, checked.")},
      {InTheBox(sqlite::kDamaged),
       {},
       QStringLiteral("Restore the file from a backup, or have it repaired, then run the upgrade again.")},
      {QStringLiteral("The file or its journal could not be opened."), {}, CheckTheFilesAccess()},
      {QStringLiteral("The file's full path is "),
       {},
       QStringLiteral("Move the file, or its folder, to a shorter path, then run the upgrade again.")},
      {QStringLiteral("The file's name is "),
       {},
       QStringLiteral(
           "Rename the file to a shorter name (a letter outside ASCII counts as two or more bytes), "
           "then run the upgrade again.")},
      {QStringLiteral("The file is a link to a file whose name is "),
       {},
       QStringLiteral(
           "Rename that file to a shorter name (a letter outside ASCII counts as two or more bytes) and make "
           "the link lead to its new name, then run the upgrade again."),
       true},
      {QStringLiteral("It could not be opened"), {}, CheckTheFilesAccess()},
      {InTheBox(kOutOfMemory),
       {},
       QStringLiteral("Close other programs to free memory, then run the upgrade again.")},
      {QStringLiteral("Another upgrade of this file is running: wait for it to end."),
       QStringLiteral("Another upgrade of this file is running."),
       QStringLiteral("Let that upgrade finish: its own ending says whether the file needs anything more.")},
      {QStringLiteral("Could not find the file."),
       {},
       QStringLiteral("It may have been moved, renamed or deleted: run the upgrade again and choose it where "
                      "it is now.")},
      {QStringLiteral("It is a folder, not a database file."), {}, ChooseTheDatabase()},
      {QStringLiteral("It is not a database file."), {}, ChooseTheDatabase()},
      {QStringLiteral("It is not a database of this program."), {}, ChooseTheDatabase()},
      {QStringLiteral("Not a valid password."), {}, SetThePasswordStep()},
  };
}

// Why the upgrade did not start, or stopped, as the box says it, and what
// to do.
struct Cause {
  EndingPart reason;
  QString step;
};

// A reason that ends naming a file or folder, as ": '<path>'.", with that
// path on a line of its own, cut in its middle as the heading's is: cut at
// the end of the reason, it would lose the file's own name.
EndingPart QuoteTheReasonAndItsFile(const QString& reason) {
  const qsizetype at = reason.indexOf(QStringLiteral(": '"));
  if (at < 0 || !reason.endsWith(QStringLiteral("'."))) return QuoteTheSentence(reason);
  const QString file = WithoutTheLayersIsolates(reason.mid(at + 3).chopped(2));
  return QuoteTheSentence(reason.left(at + 1)) + Both(QStringLiteral("\n")) + Quote(file, Cut::InTheMiddle);
}

// A reason without the path that it may end naming, which may hold any
// words.
QString WithoutItsPath(const QString& reason) { return reason.left(reason.indexOf(QStringLiteral(": '"))); }

Cause CauseOf(const QString& reason) {
  for (const Remedy& remedy : Remedies()) {
    if (!reason.startsWith(remedy.given) || !WithoutItsPath(reason).contains(remedy.holds)) continue;
    if (remedy.endsWithAPath) return {QuoteTheReasonAndItsFile(reason), remedy.step};
    return {remedy.shown.isEmpty() ? QuoteTheSentence(reason) : Both(remedy.shown), remedy.step};
  }
  return {QuoteTheSentence(reason), QStringLiteral("Once the cause is removed, run the upgrade again.")};
}

// Where a stopped run that changed the file leaves it: not as it was, and
// not upgraded.
const QString kWhereTheStopLeavesTheFile = QStringLiteral(
    "The upgrade stopped part-way: the parts of it done before the stop are kept in the file, and only the "
    "changes it was making when it stopped were undone.");
// Where a run leaves a file that it did not change.
const QString kNothingChanged = QStringLiteral("This run changed nothing in the file.");

// What the run did to the file, and the step that removes the cause.
QString WhereTheRunLeavesTheFile(bool changed, const QString& step) {
  if (!changed) return kNothingChanged + QLatin1Char(' ') + step;
  return kWhereTheStopLeavesTheFile + QLatin1Char(' ') + step +
         QStringLiteral(" The next run finishes the upgrade.");
}

EndingBox Box(const EndingPart& ending) {
  return {ending.shown, ending.showsLess ? ending.whole : QString()};
}

// A list of an ending, one item a line: the box shows the first `shown`
// items and how many more there are, its details all of them.
EndingPart ListLines(const std::vector<std::string>& items, std::size_t shown) {
  EndingPart part;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const EndingPart line = ListLine(items[i]);
    part.whole += line.whole;
    if (i < shown) part.shown += line.shown;
    part.showsLess = part.showsLess || (i < shown && line.showsLess);
  }
  part.showsLess = part.showsLess || items.size() > shown;
  if (items.size() > shown)
    part.shown += QStringLiteral("\n- And %1 more, listed under Show Details.").arg(items.size() - shown);
  return part;
}

// How many items of each list, given their sizes, a box shows: the first
// of each, and as many more of the first lists as the box has room for.
// The lists may run into thousands, and the box must fit the screen with
// its details open.
std::vector<std::size_t> ItemsShown(const std::vector<std::size_t>& sizes) {
  constexpr std::size_t kItemsShown = 4;
  std::vector<std::size_t> shown(sizes.size());
  std::size_t left = kItemsShown;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // Room for the first item of each list that follows.
    const auto later =
        static_cast<std::size_t>(std::count_if(sizes.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                               sizes.end(), [](std::size_t size) { return size > 0; }));
    shown[i] = std::min(sizes[i], left > later ? left - later : 1);
    left -= std::min(left, shown[i]);
  }
  return shown;
}

// What of the objects that other programs made in the file this run did
// not keep, or left not working, and what earlier runs did whose ending
// was not seen to its end (killed, or the power lost, before its box was
// closed).
struct LostObjects {
  std::vector<std::string> thisRun = UpgradeOtherProgramsLost();
  std::vector<std::string> earlier = EarlierOtherProgramsLost();

  bool empty() const { return thisRun.empty() && earlier.empty(); }
  // Their sizes, as ItemsShown takes them: this run's first.
  std::vector<std::size_t> sizes() const { return {thisRun.size(), earlier.size()}; }
};

// The lost objects as paragraphs that follow the ending (which names the
// file), the box showing the first `shown` of each list (as sizes() gives
// them); empty where nothing was broken. The upgrade itself is done: those
// objects are the other programs' to make again, so the operator is told
// whom to tell.
EndingPart OtherProgramsText(const LostObjects& lost, const std::size_t* shown) {
  if (lost.empty()) return {};
  const QString changed = QStringLiteral(
      "changed tables that other programs use too, and some of their objects in the file were not kept or "
      "no longer work:");
  EndingPart part;
  if (!lost.thisRun.empty()) {
    part += Both(QStringLiteral("\n\nThe upgrade ") + changed);
    part += ListLines(lost.thisRun, shown[0]);
  }
  if (!lost.earlier.empty()) {
    part +=
        Both(QStringLiteral("\n\nAn earlier upgrade of this file, whose ending was not seen to its end, ") +
             changed);
    part += ListLines(lost.earlier, shown[1]);
  }
  part += Both(QStringLiteral(
      "\n\nTell whoever looks after those programs, so that they can make these again to suit the upgraded "
      "tables."));
  return part;
}

// The same where they are the only lists of the box.
EndingPart OtherProgramsText(const LostObjects& lost) {
  return OtherProgramsText(lost, ItemsShown(lost.sizes()).data());
}

// The beginning of an ending box: what happened, then the file on a line of
// its own (a long path inside a sentence breaks anywhere).
EndingPart Heading(const QString& happened, const QString& file) {
  return Both(happened + QStringLiteral("\n\n")) + Quote(file, Cut::InTheMiddle) +
         Both(QStringLiteral("\n\n"));
}

const QString kDidNotComplete = QStringLiteral("The upgrade did not complete.");

Cause StopCause(const UpgradeStop& stop) {
  if (!stop.ruleMessage)
    return CauseOf(ReasonWithoutPath(AsSentence(stop.failure), QString::fromStdString(stop.file)));
  EndingPart refused = Both(QStringLiteral(
      "A rule that another program keeps in this file (a trigger) refused one of the upgrade's changes"));
  if (!stop.ruleMessage->empty())
    refused += Both(QStringLiteral(", with the message \"")) +
               Quote(QString::fromStdString(*stop.ruleMessage)) + Both(QStringLiteral("\""));
  return {refused + Both(QStringLiteral(".")),
          QStringLiteral("Once that program allows the change (its message says why it refused), run the "
                         "upgrade again.")};
}

EndingPart StoppedText(const UpgradeStop& stop, const LostObjects& lost) {
  const Cause cause = StopCause(stop);
  EndingPart ending = Heading(kDidNotComplete, PathOf(stop.file)) + cause.reason +
                      Both(QStringLiteral("\n\n") + WhereTheRunLeavesTheFile(stop.fileChanged, cause.step));
  ending += OtherProgramsText(lost);
  return ending;
}

// What the steps left unfinished: for each table, what it keeps and the
// first few things to mend, then how many more there are; then what to do,
// and what the run broke of other programs' objects (`lost`).
EndingPart UnfinishedText(const std::vector<ToMend>& unfinished, const LostObjects& lost) {
  std::vector<std::size_t> sizes;
  for (const ToMend& table : unfinished) sizes.push_back(table.items.size());
  for (std::size_t size : lost.sizes()) sizes.push_back(size);
  const std::vector<std::size_t> shown = ItemsShown(sizes);

  EndingPart ending = Heading(kDidNotComplete, ChosenPath());
  for (std::size_t i = 0; i < unfinished.size(); ++i) {
    const ToMend& table = unfinished[i];
    ending += Both((i ? QStringLiteral("\n\n") : QString()) +
                   QString::fromStdString(table.table + " " + table.what) + QLatin1Char(':'));
    ending += ListLines(table.items, shown[i]);
  }
  ending += Both(QStringLiteral(
      "\n\nEverything else has been upgraded, and every row is kept. Change what is named (with the program "
      "that keeps these tables, or any database tool), then run the upgrade again."));
  ending += OtherProgramsText(lost, &shown[unfinished.size()]);
  return ending;
}

void ShowEndingError(QWidget& window, const EndingBox& box) {
  ShowEnding(&window, EndingKind::Error, box.text, box.details, ChosenPath());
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
  if (const std::optional<std::string> reason = OpeningCheck(lock)) {
    SetScreenPointer(ScreenPointer::Default);
    ShowEndingError(window, OpenFailureText(*reason));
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
    ShowEndingError(window, Box(StoppedText(*stopped, LostObjects())));
    lock.reset();
    ForgetOtherProgramsLostShown();
    EndPass(window, Outcome::Stopped);
    return;
  }
  if (const std::vector<ToMend> unfinished = UpgradeUnfinished(); !unfinished.empty()) {
    SetScreenPointer(ScreenPointer::Default);
    ShowEndingError(window, Box(UnfinishedText(unfinished, LostObjects())));
    lock.reset();
    ForgetOtherProgramsLostShown();
    EndPass(window, Outcome::Unfinished);
    return;
  }
  EndPass(window, runSteps ? Outcome::Upgraded : Outcome::NotUpgraded);
}

EndingBox OpenFailureText(const std::string& reason) {
  const Cause cause = CauseOf(ReasonWithoutPath(AsSentence(reason), QString::fromStdString(DatabasePath())));
  return Box(Heading(QStringLiteral("The database could not be opened."), ChosenPath()) + cause.reason +
             Both(QStringLiteral("\n\n") + WhereTheRunLeavesTheFile(false, cause.step)));
}

EndingBox UpgradedText() {
  const LostObjects lost;
  if (lost.empty()) return {kUpgradedMessage, {}};
  EndingPart ending = Both(kUpgradedMessage + QStringLiteral("\n\n")) + Quote(ChosenPath(), Cut::InTheMiddle);
  ending += OtherProgramsText(lost);
  return Box(ending);
}

void ShowUpgradedEnding(QWidget& window) {
  const EndingBox box = UpgradedText();
  if (box.text == kUpgradedMessage) {
    ShowMessage(&window, box.text);
    return;
  }
  ShowEnding(&window, EndingKind::Message, box.text, box.details, ChosenPath());
}

void ResetDriverState() {
  SelectedVersion().clear();
  UpgradeOutcome() = Outcome::NotUpgraded;
}

}  // namespace vx::app
