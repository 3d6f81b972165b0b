// The settings of the utility, read from one file in the user's
// configuration folder (SettingsFilePath()); the program never writes it.
//
// [Database] Password         the database password of both databases; when
//                              missing, the database layer's built-in one
// [Database] AccountsDatabase where the accounts database lives
// [HelpVideos] EasyInvoicing, MechanicInvoice, PurchasesCashBook,
//              UsingTheDemoDatabase: the four help-video addresses
#pragma once

#include <QString>

#include <array>
#include <optional>
#include <string>

namespace vx::app {

inline const QString kOrganizationName = QStringLiteral("Vantorix");
inline const QString kApplicationName = QStringLiteral("vx-upgrade");

// The help videos, in the order of their settings: the first also serves the
// search link of the help window.
enum class Video { EasyInvoicing, MechanicInvoice, PurchasesCashBook, UsingTheDemoDatabase };
inline constexpr std::size_t kVideoCount = 4;

struct Settings {
  // Whether a settings file was read: the wrong-password box tells where to
  // create one, or that the one there sets no password.
  bool fromFile = false;
  std::optional<std::string> databasePassword;
  QString accountsDatabase;
  std::array<QString, kVideoCount> videos;

  const QString& VideoAddress(Video video) const { return videos[static_cast<std::size_t>(video)]; }
};

// <user configuration folder>/Vantorix/vx-upgrade.ini, where QSettings keeps
// it; found without QSettings, which would read whatever is there.
QString SettingsFilePath();
// Test seam: the folder that stands for the user configuration folder; empty
// for the user's own.
void SetSettingsFolder(const QString& folder);
// <user data folder>/Vantorix/vx-upgrade/C/Vx7/Accounts.mdb: the old fixed
// path's layout, with a folder standing for drive C.
QString DefaultAccountsDatabasePath();

// What reading the settings file gave.
struct SettingsReading {
  // The file's values, defaults where a value is missing; all defaults where
  // the file is refused.
  Settings settings;
  // Empty where the file was read as written; otherwise which line or key
  // could not be read so, and how to write it.
  QString refusal;
};

// Reads the settings file as the README describes it: a value is taken as
// written, commas and backslashes included, or in double quotes; a file that
// cannot be read so is refused whole, never read in part. Only a regular
// file of at most 1 MiB is read, and reading it never blocks.
SettingsReading ReadSettings();

// The error box for a refused settings file: what happened, the file, the
// refusal and what to do.
QString SettingsRefusalText(const QString& refusal);

// Makes `settings` the program's: the password and the accounts database go
// to the database layer, the video addresses stay here.
void ApplySettings(const Settings& settings);
const Settings& CurrentSettings();

}  // namespace vx::app
