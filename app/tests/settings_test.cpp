// The settings file: its values reach the database layer and the links,
// missing values fall back to the defaults, and reading never writes it.
// Each value is read as written, commas and backslashes included, or the
// whole file is refused in a box before anything opens.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/program.h"
#include "app/start_vx.h"
#include "app/tests/app_test_support.h"

namespace vx::app::testing {
namespace {

QString DefaultAccounts() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         "/Vantorix/vx-upgrade/C/Vx7/Accounts.mdb";
}

// Writes the settings file byte for byte, as an operator's editor would.
void WriteSettingsFile(const QByteArray& bytes) {
  const QString path = SettingsFilePath();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST_F(AppTest, WithoutASettingsFileTheDefaultsHoldAndNoFileIsMade) {
  const SettingsReading reading = ReadSettings();
  ApplySettings(reading.settings);
  EXPECT_TRUE(reading.refusal.isEmpty());
  EXPECT_FALSE(QFile::exists(SettingsFilePath()));
  EXPECT_FALSE(reading.settings.databasePassword.has_value());
  EXPECT_EQ(DatabasePassword(), StartupPassword());
  EXPECT_EQ(reading.settings.accountsDatabase, DefaultAccounts());
  EXPECT_EQ(QString::fromStdString(AccountsDatabasePath()), DefaultAccounts());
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

  ApplySettings(ReadSettings().settings);
  EXPECT_EQ(DatabasePassword(), "p=1; \"two\"");
  EXPECT_EQ(QString::fromStdString(AccountsDatabasePath()), Path("elsewhere/Accounts.mdb"));
  EXPECT_EQ(CurrentSettings().VideoAddress(Video::PurchasesCashBook), "https://videos.example/cash");
  EXPECT_TRUE(CurrentSettings().VideoAddress(Video::EasyInvoicing).startsWith("https://"));

  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
}

// A comma once made a list of the value (an empty password, the default
// accounts path in place of the one written) and a backslash an escape.
TEST_F(AppTest, EachValueIsReadAsWritten) {
  struct Case {
    const char* name;
    const char* file;
    std::optional<std::string> password;  // nothing: the built-in one
    const char* accounts;                 // nullptr: the default path
    const char* easyInvoicing;            // nullptr: the default address
  };
  const Case cases[] = {
      {"comma", "[Database]\nPassword=a,b\n", "a,b", nullptr, nullptr},
      {"comma and blank", "[Database]\nPassword=a, b\n", "a, b", nullptr, nullptr},
      {"comma in a path", "[Database]\nAccountsDatabase=/srv/a,b/Accounts.mdb\n", std::nullopt,
       "/srv/a,b/Accounts.mdb", nullptr},
      {"backslash", "[Database]\nPassword=a\\b\n", "a\\b", nullptr, nullptr},
      {"backslash at the end", "[Database]\nPassword=ab\\\n", "ab\\", nullptr, nullptr},
      {"two backslashes", "[Database]\nPassword=a\\\\b\n", "a\\\\b", nullptr, nullptr},
      {"what other readers take for escapes", "[Database]\nPassword=\\x41\\n\\0@\n", "\\x41\\n\\0@", nullptr,
       nullptr},
      {"an at sign first", "[Database]\nPassword=@ByteArray(x)\n", "@ByteArray(x)", nullptr, nullptr},
      {"equals signs", "[Database]\nPassword=p=1=2\n", "p=1=2", nullptr, nullptr},
      {"backslash in a path", "[Database]\nAccountsDatabase=/srv/a\\b/Accounts.mdb\n", std::nullopt,
       "/srv/a\\b/Accounts.mdb", nullptr},
      {"comma in an address", "[HelpVideos]\nEasyInvoicing=https://videos.example/?q=a,b\n", std::nullopt,
       nullptr, "https://videos.example/?q=a,b"},
      {"quoted", "[Database]\nPassword=\"p=1; \\\"two\\\"\"\n", "p=1; \"two\"", nullptr, nullptr},
      {"the README's plain example", "[Database]\nPassword=a,b\\c\n", "a,b\\c", nullptr, nullptr},
      {"the README's quoted example", "[Database]\nPassword=\"one;two \\\"three\\\"\"\n", "one;two \"three\"",
       nullptr, nullptr},
      {"quoted comma and backslash", "[Database]\nPassword=\"a,b\\c\"\n", "a,b\\c", nullptr, nullptr},
      {"quoted backslashes", "[Database]\nPassword=\"a\\\\b\\\\\"\n", "a\\b\\", nullptr, nullptr},
      {"quoted blanks", "[Database]\nPassword=\" x \"\n", " x ", nullptr, nullptr},
      {"quoted nothing", "[Database]\nPassword=\"\"\n", "", nullptr, nullptr},
      {"nothing", "[Database]\nPassword=\n", "", nullptr, nullptr},
      {"blanks around", "[Database]\n  Password \t=  a,b \t\n", "a,b", nullptr, nullptr},
      {"comments, byte order mark and CRLF",
       "\xEF\xBB\xBF; the office\r\n# settings\r\n[Database]\r\nPassword=a,b\r\nAccountsDatabase=/srv/x\r\n",
       "a,b", "/srv/x", nullptr},
      {"other keys are not looked at", "[Other]\nAnything=\"open\nMore=a;b\"\n[Database]\nPassword=a\n", "a",
       nullptr, nullptr},
      {"an empty path is the default", "[Database]\nAccountsDatabase=\n", std::nullopt, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetDatabasePassword(StartupPassword());
    WriteSettingsFile(c.file);
    const SettingsReading reading = ReadSettings();
    ASSERT_EQ(reading.refusal, QString());
    ApplySettings(reading.settings);
    EXPECT_EQ(reading.settings.databasePassword, c.password);
    EXPECT_EQ(DatabasePassword(), c.password.value_or(StartupPassword()));
    const QString accounts = c.accounts ? QString::fromUtf8(c.accounts) : DefaultAccounts();
    EXPECT_EQ(QString::fromStdString(AccountsDatabasePath()), accounts);
    if (c.easyInvoicing)
      EXPECT_EQ(CurrentSettings().VideoAddress(Video::EasyInvoicing), QString::fromUtf8(c.easyInvoicing));
    else
      EXPECT_TRUE(
          CurrentSettings().VideoAddress(Video::EasyInvoicing).startsWith("https://www.youtube.com/"));
  }
}

QString HowToQuote(const char* key) {
  return QStringLiteral(
             "Write the value in double quotes, with \\\" for each double quote and \\\\ for each backslash "
             "inside them, as in %1=\"one;two \\\"three\\\"\".")
      .arg(QString::fromLatin1(key));
}

// The box names the file, the line and key, and how to write the value; the
// password itself is never shown. Nothing is opened and no window shows.
TEST_F(AppTest, AFileThatCannotBeReadAsWrittenIsRefusedBeforeAnythingOpens) {
  struct Case {
    const char* name;
    QByteArray file;
    QString reason;  // how the box's reason begins
  };
  const Case cases[] = {
      {"semicolon outside quotes", "[Database]\nPassword=hunter2;x\n",
       "Password in [Database] (line 2) holds a ; outside double quotes. " + HowToQuote("Password")},
      {"trailing comment", "[Database]\nAccountsDatabase=/srv/a,b/Accounts.mdb ; moved\n",
       "AccountsDatabase in [Database] (line 2) holds a ; outside double quotes. " +
           HowToQuote("AccountsDatabase")},
      {"quote inside", "[Database]\nPassword=say \"hunter2\"\n",
       "Password in [Database] (line 2) holds a double quote but does not begin with one. " +
           HowToQuote("Password")},
      {"quote not closed", "; mine\n[Database]\nPassword=\"hunter2,x\n",
       "Password in [Database] (line 3) begins with a double quote that no other closes. " +
           HowToQuote("Password")},
      {"closing quote taken by a backslash", "[Database]\nPassword=\"hunter2\\\"\n",
       "Password in [Database] (line 2) begins with a double quote that no other closes. " +
           HowToQuote("Password")},
      {"text after the closing quote", "[Database]\nPassword=\"hunter2\"x\n",
       "Password in [Database] (line 2) goes on after its closing double quote. " + HowToQuote("Password")},
      {"address", "[HelpVideos]\nMechanicInvoice=https://videos.example/?a=1;b=2\n",
       "MechanicInvoice in [HelpVideos] (line 2) holds a ; outside double quotes. " +
           HowToQuote("MechanicInvoice")},
      {"given twice", "[Database]\nPassword=hunter2\n\n[Database]\nPassword=hunter3\n",
       "Password in [Database] is given twice, on lines 2 and 5. Keep the one you mean and delete the "
       "other."},
      {"no equals sign", "[Database]\nPassword hunter2\n",
       "Line 2 is neither a [section], a Key=value line nor a comment. Write each setting as Key=value under "
       "its [section], and begin a comment with ; or #."},
      {"section not closed", "[Database\nPassword=hunter2\n",
       "Line 1 is neither a [section], a Key=value line nor a comment."},
      {"not UTF-8", "[Database]\nPassword=hunter2\xE9\n",
       "It is not UTF-8 text. Save it as UTF-8 (plain text) again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSettingsFile(c.file);
    ModalScript script({Press(QMessageBox::Ok)});
    EXPECT_FALSE(StartProgram());

    EXPECT_EQ(script.log(), QStringList({"error"}));
    const QStringList parts = script.messageTexts().value(0).split("\n\n");
    ASSERT_EQ(parts.size(), 4) << script.messageTexts().value(0).toStdString();
    EXPECT_EQ(parts[0], "The settings file could not be read.");
    EXPECT_EQ(parts[1], SettingsFilePath());
    EXPECT_TRUE(parts[2].startsWith(c.reason)) << parts[2].toStdString();
    EXPECT_EQ(parts[3],
              "Nothing has been opened or changed. Correct the file, then start the utility again.");
    EXPECT_FALSE(script.messageTexts().value(0).contains("hunter")) << "the password is shown";

    EXPECT_EQ(StartVx::Existing(), nullptr);
    EXPECT_EQ(DatabasePassword(), StartupPassword());
    EXPECT_EQ(QString::fromStdString(AccountsDatabasePath()), DefaultAccounts());
    EXPECT_EQ(ReadBytes(SettingsFilePath()), c.file);
  }
}

TEST_F(AppTest, ASettingsFileThatCannotBeOpenedIsRefused) {
  ASSERT_TRUE(QDir().mkpath(SettingsFilePath()));  // a folder where the file belongs
  const SettingsReading reading = ReadSettings();
  EXPECT_TRUE(reading.refusal.startsWith("It could not be opened for reading ("))
      << reading.refusal.toStdString();
  EXPECT_TRUE(reading.refusal.endsWith(". Make it readable for this user.")) << reading.refusal.toStdString();
  EXPECT_EQ(reading.settings.accountsDatabase, DefaultAccounts());
}

}  // namespace
}  // namespace vx::app::testing
