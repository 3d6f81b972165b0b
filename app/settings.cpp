// Reading the settings file and handing its values to the database layer.
#include "app/settings.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>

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

}  // namespace

QString SettingsFilePath() { return OpenSettingsFile().fileName(); }

QString DefaultAccountsDatabasePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + '/' + kOrganizationName +
         '/' + kApplicationName + QStringLiteral("/C/Vx7/Accounts.mdb");
}

Settings ReadSettings() {
  const QSettings file = OpenSettingsFile();
  Settings settings = DefaultSettings();
  if (file.contains(QStringLiteral("Database/Password")))
    settings.databasePassword = file.value(QStringLiteral("Database/Password")).toString().toStdString();
  const QString accounts = file.value(QStringLiteral("Database/AccountsDatabase")).toString();
  if (!accounts.isEmpty()) settings.accountsDatabase = accounts;
  for (std::size_t i = 0; i < kVideoCount; ++i) {
    const QString key = QString::fromLatin1(kVideoKeys[i]);
    if (file.contains(key)) settings.videos[i] = file.value(key).toString();
  }
  return settings;
}

void ApplySettings(const Settings& settings) {
  if (settings.databasePassword) SetDatabasePassword(*settings.databasePassword);
  SetAccountsDatabasePath(QFile::encodeName(settings.accountsDatabase).toStdString());
  Current() = settings;
}

const Settings& CurrentSettings() { return Current(); }

}  // namespace vx::app
