// Reading the settings file and handing its values to the database layer.
// The file's rules are the README's ("Settings"); what breaks them is
// refused with the line, the key and how to write it.
#include "app/settings.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>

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

QSettings OpenSettingsFile() {
  return QSettings(QSettings::IniFormat, QSettings::UserScope, kOrganizationName, kApplicationName);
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

bool IsKnownKey(const QString& key) {
  if (key == QLatin1String(kPasswordKey) || key == QLatin1String(kAccountsKey)) return true;
  return std::any_of(std::begin(kVideoKeys), std::end(kVideoKeys),
                     [&](const char* video) { return key == QLatin1String(video); });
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

QString HowToQuote(const Place& place) {
  return QStringLiteral(
             "Write the value in double quotes, with \\\" for each double quote and \\\\ for each "
             "backslash inside them, as in %1=\"one;two \\\"three\\\"\".")
      .arg(place.key);
}

// A value in double quotes: \" stands for a quote and \\ for a backslash;
// any other backslash is itself. Nothing may follow the closing quote.
QString QuotedValue(const QString& text, const Place& place) {
  QString value;
  for (qsizetype i = 1; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == '"') {
      if (i + 1 == text.size()) return value;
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
// quote as quoting: the value is refused rather than guessed at.
QString PlainValue(const QString& text, const Place& place) {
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

// The values of the known keys; the values of other keys are not looked at.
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
    const qsizetype equals = line.indexOf('=');
    if (equals < 0)
      throw Refused{
          QStringLiteral("Line %1 is neither a [section], a Key=value line nor a comment. Write each "
                         "setting as Key=value under its [section], and begin a comment with ; or #.")
              .arg(number)};
    const Place place{TrimBlanks(line.left(equals)), section, number};
    const QString key = section + '/' + place.key;
    if (!IsKnownKey(key)) continue;
    if (const auto seen = values.find(key); seen != values.end())
      throw Refused{
          QStringLiteral("%1 in [%2] is given twice, on lines %3 and %4. Keep the one you mean and "
                         "delete the other.")
              .arg(place.key, section, QString::number(seen->second.line), QString::number(number))};
    values[key] = FileValue{ValueOf(TrimBlanks(line.mid(equals + 1)), place), number};
  }
  return values;
}

// The file's text; nothing where there is no file.
std::optional<QString> SettingsText(const QString& path) {
  if (!QFileInfo::exists(path)) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw Refused{QStringLiteral("It could not be opened for reading (%1). Make it readable for this user.")
                      .arg(file.errorString())};
  const QByteArray bytes = file.readAll();
  QStringDecoder decoder(QStringDecoder::Utf8);
  QString text = decoder.decode(bytes);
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
  if (const QString* password = Find(values, kPasswordKey))
    settings.databasePassword = password->toStdString();
  if (const QString* accounts = Find(values, kAccountsKey); accounts && !accounts->isEmpty())
    settings.accountsDatabase = *accounts;
  for (std::size_t i = 0; i < kVideoCount; ++i)
    if (const QString* video = Find(values, kVideoKeys[i])) settings.videos[i] = *video;
  return settings;
}

}  // namespace

QString SettingsFilePath() { return OpenSettingsFile().fileName(); }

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
