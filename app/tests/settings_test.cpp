// The settings file: its values reach the database layer and the links,
// missing values fall back to the defaults, and reading never writes it.
#include <QFile>
#include <QStandardPaths>

#include "app/tests/app_test_support.h"

namespace vx::app::testing {
namespace {

TEST_F(AppTest, WithoutASettingsFileTheDefaultsHoldAndNoFileIsMade) {
  const Settings settings = ReadSettings();
  ApplySettings(settings);
  EXPECT_FALSE(QFile::exists(SettingsFilePath()));
  EXPECT_FALSE(settings.databasePassword.has_value());
  EXPECT_EQ(DatabasePassword(), StartupPassword());
  const QString expectedAccounts = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                   "/Vantorix/vx-upgrade/C/Vx7/Accounts.mdb";
  EXPECT_EQ(settings.accountsDatabase, expectedAccounts);
  EXPECT_EQ(QString::fromStdString(AccountsDatabasePath()), expectedAccounts);
}

TEST_F(AppTest, TheSettingsFileReachesTheDatabaseLayerAndIsLeftAsItWas) {
  UseSettings([this](QSettings& settings) {
    settings.setValue("Database/Password", "p=1; \"two\"");
    settings.setValue("Database/AccountsDatabase", Path("elsewhere/Accounts.mdb"));
    settings.setValue("HelpVideos/PurchasesCashBook", "https://videos.example/cash");
  });
  QFile file(SettingsFilePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();

  ApplySettings(ReadSettings());
  EXPECT_EQ(DatabasePassword(), "p=1; \"two\"");
  EXPECT_EQ(QString::fromStdString(AccountsDatabasePath()), Path("elsewhere/Accounts.mdb"));
  EXPECT_EQ(CurrentSettings().VideoAddress(Video::PurchasesCashBook), "https://videos.example/cash");
  EXPECT_TRUE(CurrentSettings().VideoAddress(Video::EasyInvoicing).startsWith("https://"));

  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
}

}  // namespace
}  // namespace vx::app::testing
