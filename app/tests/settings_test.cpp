// The settings file: its values reach the database layer and the links,
// missing values fall back to the defaults, and reading never writes it.
// Each value is read as written, commas and backslashes included, or the
// whole file is refused in a box before anything opens; so is whatever is
// not a regular file of at most 1 MiB, without waiting on it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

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
      {"names in other capitals",
       "[database]\npassword=a\n[HELPVIDEOS]\neasyinvoicing=https://videos.example/\n", "a", nullptr,
       "https://videos.example/"},
      {"a plain note under another section", "[Notes]\nthe office's copy, see Anne\n[Database]\nPassword=a\n",
       "a", nullptr, nullptr},
      {"a plain note before any section", "the office's copy\n[Database]\nPassword=a\n", "a", nullptr,
       nullptr},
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

QString CommentAdvice(const char* place, const char* key) {
  return QString::fromLatin1(place) +
         " has a ; after its value, as a comment would. A comment goes on a line of its own, beginning with "
         "; "
         "or #: move it there. If the ; is part of the value, w" +
         HowToQuote(key).mid(1);
}

// The start shows the settings box with `reason` (how it begins), and
// nothing else: no window, the defaults untouched.
void ExpectTheStartRefused(const QString& reason) {
  ModalScript script({Press(QMessageBox::Ok)});
  EXPECT_FALSE(StartProgram());

  EXPECT_EQ(script.log(), QStringList({"error"}));
  const QStringList parts = script.messageTexts().value(0).split("\n\n");
  ASSERT_EQ(parts.size(), 4) << script.messageTexts().value(0).toStdString();
  EXPECT_EQ(parts[0], "The settings file could not be read.");
  EXPECT_EQ(parts[1], SettingsFilePath());
  EXPECT_TRUE(parts[2].startsWith(reason)) << parts[2].toStdString();
  EXPECT_EQ(parts[3], "Nothing has been opened or changed. Correct the file, then start the utility again.");
  EXPECT_FALSE(script.messageTexts().value(0).contains("hunter")) << "the password is shown";

  EXPECT_EQ(StartVx::Existing(), nullptr);
  EXPECT_EQ(DatabasePassword(), StartupPassword());
  EXPECT_EQ(QString::fromStdString(AccountsDatabasePath()), DefaultAccounts());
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
       CommentAdvice("AccountsDatabase in [Database] (line 2)", "AccountsDatabase")},
      {"comment after a tab", "[Database]\nPassword=hunter2\t; mine\n",
       CommentAdvice("Password in [Database] (line 2)", "Password")},
      {"comment after a quoted value", "[Database]\nPassword=\"hunter2\" ; mine\n",
       CommentAdvice("Password in [Database] (line 2)", "Password")},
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
      {"given twice in other capitals", "[Database]\nPassword=hunter2\n[database]\nPASSWORD=hunter3\n",
       "PASSWORD in [database] is given twice, on lines 2 and 4."},
      {"section not closed under another section", "[Notes]\n[Database\nPassword=hunter2\n",
       "Line 2 is neither a [section], a Key=value line nor a comment."},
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
    ExpectTheStartRefused(c.reason);
    EXPECT_EQ(ReadBytes(SettingsFilePath()), c.file);
  }
}

// A FIFO at `path` for as long as it lives, with a writer that opens it
// each time a reader does and closes it again at once: a reader that would
// wait for a writer is let go and reads nothing, so it fails the test
// instead of hanging it.
class FifoWithAWriterAtHand {
 public:
  explicit FifoWithAWriterAtHand(const QString& path) : path_(QFile::encodeName(path)) {
    EXPECT_EQ(mkfifo(path_.constData(), 0600), 0);
    writer_ = std::thread([this] {
      while (!done_) {
        const int fd = ::open(path_.constData(), O_WRONLY);
        if (fd < 0) return;
        ::close(fd);
      }
    });
  }
  ~FifoWithAWriterAtHand() {
    // A reader of our own lets the writer out of its wait.
    done_ = true;
    const int reader = ::open(path_.constData(), O_RDONLY | O_NONBLOCK);
    writer_.join();
    if (reader >= 0) ::close(reader);
  }

 private:
  const QByteArray path_;
  std::atomic<bool> done_ = false;
  std::thread writer_;
};

// Whatever the path leads to, the start shows the box; only a regular file
// of at most 1 MiB is read.
TEST_F(AppTest, WhatIsNotARegularFileOfAtMostOneMebibyteIsRefused) {
  using Fifo = std::unique_ptr<FifoWithAWriterAtHand>;
  struct Case {
    const char* name;
    std::function<Fifo(const QString& path)> put;
    QString reason;
  };
  const QString putAFile = "Put a plain text file with the settings in its place.";
  const Case cases[] = {
      {"folder",
       [](const QString& path) {
         EXPECT_TRUE(QDir().mkpath(path));
         return Fifo();
       },
       "It is a folder, not a file. " + putAFile},
      {"FIFO without a writer",
       [](const QString& path) { return std::make_unique<FifoWithAWriterAtHand>(path); },
       "It is a named pipe (FIFO), not a file. " + putAFile},
      {"link to an endless device",
       [](const QString& path) {
         EXPECT_TRUE(QFile::link("/dev/zero", path));
         return Fifo();
       },
       "It is a device, not a file. " + putAFile},
      {"2 MiB",
       [](const QString&) {
         WriteSettingsFile("[Database]\nPassword=hunter2\n" + QByteArray(2 * 1024 * 1024, ';'));
         return Fifo();
       },
       "It is larger than 1 MiB, far larger than any settings file. Check that it is the settings file, and "
       "keep only the settings in it."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = SettingsFilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    Fifo fifo = c.put(path);
    const SettingsReading reading = ReadSettings();
    EXPECT_EQ(reading.refusal, c.reason);
    EXPECT_EQ(reading.settings.accountsDatabase, DefaultAccounts());
    ExpectTheStartRefused(c.reason);
    fifo.reset();  // while the FIFO is there for its writer to be let go
    ASSERT_TRUE(QFile::remove(path) || QDir(path).removeRecursively());
  }
}

// The step of the wrong-password box says where the password goes as the
// settings read at the start stand.
TEST_F(AppTest, TheWrongPasswordStepFitsTheSettingsFile) {
  struct Case {
    const char* name;
    std::optional<QByteArray> file;  // nothing: no file
    QString step;                    // %1: the file
  };
  const Case cases[] = {
      {"no file", std::nullopt,
       "Create the settings file %1 with the file's database password as Password under [Database], then "
       "run the upgrade again."},
      {"a file without Password", "[Database]\nAccountsDatabase=/srv/x\n[Other]\nPassword=x\n",
       "The settings file, %1, sets no Password: add the file's database password as Password under "
       "[Database], then run the upgrade again."},
      {"a Password in other capitals", "[database]\npassword=x\n",
       "Set the file's database password as Password under [Database] in the settings file, %1, then run "
       "the upgrade again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(SettingsFilePath());
    if (c.file) WriteSettingsFile(*c.file);
    const SettingsReading reading = ReadSettings();
    ASSERT_EQ(reading.refusal, QString());
    ApplySettings(reading.settings);
    const QString text = OpenFailureText("Not a valid password.").text;
    EXPECT_TRUE(text.endsWith(c.step.arg(SettingsFilePath()))) << text.toStdString();
  }
}

}  // namespace
}  // namespace vx::app::testing
