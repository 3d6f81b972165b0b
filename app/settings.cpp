// Reading the settings file and handing its values to the database layer.
// The file's rules are the README's ("Settings"); what breaks them is
// refused with the line, the key and how to write it.
#include "app/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>

#include <cerrno>

#include <algorithm>
#include <iterator>
#include <map>

#include "app/trimmed.h"
#include "database/upgrade_session.h"

namespace vx::app {
namespace {

const char* const kVideoKeys[kVideoCount] = {
    "HelpVideos/EasyInvoicing",
    "HelpVideos/MechanicInvoice",
    "HelpVideos/PurchasesCashBook",
    "HelpVideos/UsingTheDemoDatabase",
};

const char* const kDefaultVideos[kVideoCount] = {
    "https://www.youtube.com/results?search_query=motor+mechanic+easy+invoicing",
    "https://www.youtube.com/results?search_query=motor+mechanic+invoice",
    "https://www.youtube.com/results?search_query=purchases+cash+book",
    "https://www.youtube.com/results?search_query=using+a+demo+database",
};

constexpr auto kPasswordKey = "Database/Password";
constexpr auto kAccountsKey = "Database/AccountsDatabase";
const char* const kSections[] = {"Database", "HelpVideos"};

// Far more than any settings take, and little enough to hold.
constexpr qsizetype kMaxFileBytes = 1024 * 1024;

QString& SettingsFolder() {
  static QString folder;
  return folder;
}

Settings DefaultSettings() {
  Settings defaults;
  defaults.accountsDatabase = DefaultAccountsDatabasePath();
  for (std::size_t i = 0; i < kVideoCount; ++i) defaults.videos[i] = QString::fromLatin1(kDefaultVideos[i]);
  return defaults;
}

Settings& Current() {
  static Settings settings = DefaultSettings();
  return settings;
}

// --- Reading the file ----------------------------------------------------------

// Why the file is not read, and how to write it.
struct Refused {
  QString reason;
};

// A value of the file, by its "Section/Key", and the line it is on.
struct FileValue {
  QString value;
  int line = 0;
};
using FileValues = std::map<QString, FileValue>;

char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c; }

// Names are compared as INI readers do, without letter case, but only that
// of A to Z: no other letter folds onto one of a name.
bool SameName(const QString& written, const char* name) {
  const QLatin1String known(name);
  return written.size() == known.size() &&
         std::equal(written.begin(), written.end(), known.begin(), [](QChar mine, char theirs) {
           return AsciiLower(mine.unicode()) == AsciiLower(static_cast<unsigned char>(theirs));
         });
}

bool IsKnownSection(const QString& section) {
  return std::any_of(std::begin(kSections), std::end(kSections),
                     [&](const char* known) { return SameName(section, known); });
}

// The known key that `section` and `key` name, as the program spells it;
// null for another key.
const char* KnownKey(const QString& section, const QString& key) {
  const QString written = section + '/' + key;
  const char* const known[] = {kPasswordKey,  kAccountsKey,  kVideoKeys[0],
                               kVideoKeys[1], kVideoKeys[2], kVideoKeys[3]};
  const auto found = std::find_if(std::begin(known), std::end(known),
                                  [&](const char* name) { return SameName(written, name); });
  return found == std::end(known) ? nullptr : *found;
}

bool IsBlank(QChar c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs: a no-break space at the end of a password is its own.
QString TrimBlanks(const QString& text) { return TrimmedOf(text, IsBlank); }

bool IsComment(const QString& line) { return line.startsWith(';') || line.startsWith('#'); }

bool IsSectionLine(const QString& line) { return line.startsWith('[') && line.endsWith(']'); }

// Where a value is, for the operator: "Password in [Database] (line 2)".
struct Place {
  QString key;
  QString section;
  int line;

  QString Describe() const {
    return QStringLiteral("%1 in [%2] (line %3)").arg(key, section, QString::number(line));
  }
};

QString QuotingRule(const Place& place) {
  return QStringLiteral(
             "in double quotes, with \\\" for each double quote and \\\\ for each backslash inside them, "
             "as in %1=\"one;two \\\"three\\\"\".")
      .arg(place.key);
}

QString HowToQuote(const Place& place) { return QStringLiteral("Write the value ") + QuotingRule(place); }

// A ; after the value reads as a comment, which the file takes only on a
// line of its own; quoting it would make it part of the value.
Refused CommentAfterValue(const Place& place) {
  return Refused{
      place.Describe() +
      QStringLiteral(
          " has a ; after its value, as a comment would. A comment goes on a line of its own, "
          "beginning with ; or #: move it there. If the ; is part of the value, write the value ") +
      QuotingRule(place)};
}

bool StartsAComment(const QString& rest) { return TrimBlanks(rest).startsWith(';'); }

// A value in double quotes: \" stands for a quote and \\ for a backslash;
// any other backslash is itself. Nothing may follow the closing quote.
QString QuotedValue(const QString& text, const Place& place) {
  QString value;
  for (qsizetype i = 1; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == '"') {
      if (i + 1 == text.size()) return value;
      if (StartsAComment(text.mid(i + 1))) throw CommentAfterValue(place);
      throw Refused{place.Describe() + QStringLiteral(" goes on after its closing double quote. ") +
                    HowToQuote(place)};
    }
    const bool escape = c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\');
    value += escape ? text[++i] : c;
  }
  throw Refused{place.Describe() + QStringLiteral(" begins with a double quote that no other closes. ") +
                HowToQuote(place)};
}

// A value without quotes is taken as written, commas and backslashes
// included. A semicolon could be meant as the start of a comment, and a
// quote as quoting: the value is refused rather than guessed at. A ; first
// or after a blank is most likely a comment.
QString PlainValue(const QString& text, const Place& place) {
  if (const qsizetype semicolon = text.indexOf(';');
      semicolon == 0 || (semicolon > 0 && IsBlank(text[semicolon - 1])))
    throw CommentAfterValue(place);
  if (text.contains(';'))
    throw Refused{place.Describe() + QStringLiteral(" holds a ; outside double quotes. ") +
                  HowToQuote(place)};
  if (text.contains('"'))
    throw Refused{place.Describe() + QStringLiteral(" holds a double quote but does not begin with one. ") +
                  HowToQuote(place)};
  return text;
}

QString ValueOf(const QString& text, const Place& place) {
  return text.startsWith('"') ? QuotedValue(text, place) : PlainValue(text, place);
}

Refused NotASettingsLine(int number) {
  return Refused{
      QStringLiteral("Line %1 is neither a [section], a Key=value line nor a comment. Write each setting as "
                     "Key=value under its [section], and begin a comment with ; or #.")
          .arg(number)};
}

// The values of the known keys; the lines of other sections and the values
// of other keys are not looked at. A line that begins with [ must be a
// section wherever it is: it may be meant to begin a known one.
FileValues ParseSettingsText(const QString& text) {
  static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
  const QStringList lines = text.split(lineEnd);
  FileValues values;
  QString section;
  for (qsizetype n = 0; n < lines.size(); ++n) {
    const QString line = TrimBlanks(lines[n]);
    const int number = static_cast<int>(n + 1);
    if (line.isEmpty() || IsComment(line)) continue;
    if (IsSectionLine(line)) {
      section = TrimBlanks(line.mid(1, line.size() - 2));
      continue;
    }
    if (line.startsWith('[')) throw NotASettingsLine(number);
    if (!IsKnownSection(section)) continue;
    const qsizetype equals = line.indexOf('=');
    if (equals < 0) throw NotASettingsLine(number);
    const Place place{TrimBlanks(line.left(equals)), section, number};
    const char* const known = KnownKey(section, place.key);
    if (!known) continue;
    const QString key = QLatin1String(known);
    if (const auto seen = values.find(key); seen != values.end())
      throw Refused{
          QStringLiteral("%1 in [%2] is given twice, on lines %3 and %4. Keep the one you mean and "
                         "delete the other.")
              .arg(place.key, section, QString::number(seen->second.line), QString::number(number))};
    values[key] = FileValue{ValueOf(TrimBlanks(line.mid(equals + 1)), place), number};
  }
  return values;
}

// Closes the file on every way out.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

QString NotAFile(mode_t mode) {
  const QString kind = S_ISDIR(mode)    ? QStringLiteral("a folder")
                       : S_ISFIFO(mode) ? QStringLiteral("a named pipe (FIFO)")
                       : S_ISSOCK(mode) ? QStringLiteral("a socket")
                                        : QStringLiteral("a device");
  return QStringLiteral("It is %1, not a file. Put a plain text file with the settings in its place.")
      .arg(kind);
}

Refused TooLarge() {
  return Refused{QStringLiteral(
      "It is larger than 1 MiB, far larger than any settings file. Check that it is the settings file, and "
      "keep only the settings in it.")};
}

Refused CouldNotRead(int error) {
  return Refused{
      QStringLiteral("It could not be read (%1). Check the disk that holds it.").arg(qt_error_string(error))};
}

// The file's bytes; nothing where there is no file. Whatever the path leads
// to, this never blocks and never holds more than the bound: the file is
// opened without waiting (a FIFO without a writer would wait for good), and
// what was opened, not the path, which may change meanwhile, must be a
// regular file.
std::optional<QByteArray> SettingsBytes(const QString& path) {
  const Descriptor file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw Refused{QStringLiteral("It could not be opened for reading (%1). Make it readable for this user.")
                      .arg(qt_error_string(errno))};
  }
  struct stat status {};
  if (::fstat(file.fd, &status) != 0) throw CouldNotRead(errno);
  if (!S_ISREG(status.st_mode)) throw Refused{NotAFile(status.st_mode)};
  if (status.st_size > kMaxFileBytes) throw TooLarge();
  // One byte more than the bound shows a file that grew since.
  QByteArray bytes(kMaxFileBytes + 1, Qt::Uninitialized);
  qsizetype size = 0;
  while (size < bytes.size()) {
    const ssize_t got = ::read(file.fd, bytes.data() + size, static_cast<size_t>(bytes.size() - size));
    if (got == 0) break;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw CouldNotRead(errno);
    size += got;
  }
  if (size > kMaxFileBytes) throw TooLarge();
  bytes.truncate(size);
  return bytes;
}

// The file's text; nothing where there is no file.
std::optional<QString> SettingsText(const QString& path) {
  const std::optional<QByteArray> bytes = SettingsBytes(path);
  if (!bytes) return std::nullopt;
  QStringDecoder decoder(QStringDecoder::Utf8);
  QString text = decoder.decode(*bytes);
  if (decoder.hasError())
    throw Refused{QStringLiteral("It is not UTF-8 text. Save it as UTF-8 (plain text) again.")};
  return text;
}

const QString* Find(const FileValues& values, const char* key) {
  const auto found = values.find(QLatin1String(key));
  return found == values.end() ? nullptr : &found->second.value;
}

Settings SettingsFrom(const FileValues& values) {
  Settings settings = DefaultSettings();
  settings.fromFile = true;
  if (const QString* password = Find(values, kPasswordKey))
    settings.databasePassword = password->toStdString();
  if (const QString* accounts = Find(values, kAccountsKey); accounts && !accounts->isEmpty())
    settings.accountsDatabase = *accounts;
  for (std::size_t i = 0; i < kVideoCount; ++i)
    if (const QString* video = Find(values, kVideoKeys[i])) settings.videos[i] = *video;
  return settings;
}

}  // namespace

QString SettingsFilePath() {
  const QString folder = SettingsFolder().isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                             : SettingsFolder();
  return folder + '/' + kOrganizationName + '/' + kApplicationName + QStringLiteral(".ini");
}

void SetSettingsFolder(const QString& folder) { SettingsFolder() = folder; }

QString DefaultAccountsDatabasePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + '/' + kOrganizationName +
         '/' + kApplicationName + QStringLiteral("/C/Vx7/Accounts.mdb");
}

SettingsReading ReadSettings() {
  try {
    const std::optional<QString> text = SettingsText(SettingsFilePath());
    if (!text) return {DefaultSettings(), {}};
    return {SettingsFrom(ParseSettingsText(*text)), {}};
  } catch (const Refused& refused) {
    return {DefaultSettings(), refused.reason};
  }
}

QString SettingsRefusalText(const QString& refusal) {
  return QStringLiteral("The settings file could not be read.\n\n") + SettingsFilePath() +
         QStringLiteral("\n\n") + refusal +
         QStringLiteral(
             "\n\nNothing has been opened or changed. Correct the file, then start the utility "
             "again.");
}

void ApplySettings(const Settings& settings) {
  if (settings.databasePassword) SetDatabasePassword(*settings.databasePassword);
  SetAccountsDatabasePath(QFile::encodeName(settings.accountsDatabase).toStdString());
  Current() = settings;
}

const Settings& CurrentSettings() { return Current(); }

}  // namespace vx::app
