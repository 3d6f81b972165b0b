// Opening a database through a connection string: which inputs open, which
// fail, and that neither creates nor changes a file or leaks the password.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "database/ado.h"
#include "database/adox.h"
#include "database/connection_string.h"
#include "database/error.h"
#include "database/isolated_text.h"
#include "database/tests/long_path.h"
#include "database/tests/temp_dir.h"
#include "database/upgrade_session.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr const char* kPassword = "Pass word;=\"'";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Every file below the folder with its content: what "nothing created or
// changed" is checked against.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    files[entry.path().string()] = entry.is_regular_file() ? ReadAll(entry.path()) : "<dir>";
  return files;
}

void MakeDatabase(const std::string& path, const std::string& password) {
  DatabaseFile::Create(path, password)->CreateTable({.name = "T", .columns = {{"A", adWChar, 5, true}}});
}

struct OpenCase {
  const char* what;
  std::string path;
  std::string password;
  bool opens;
};

TEST(OpenTest, EachInputOpensOrFailsAsItShouldAndNoFileChanges) {
  TempDir dir;
  const std::string good = dir.File("Company.mdb");
  MakeDatabase(good, kPassword);
  MakeDatabase(dir.File("open.mdb"), "");
  const std::string awkward[] = {"semi;colon.mdb",    "equals=sign.mdb",    "quote\"double.mdb",
                                 "quote'single.mdb",  " leading blank.mdb", "trailing blank.mdb ",
                                 "Ünïcødé データ.mdb"};
  for (const auto& name : awkward) MakeDatabase(dir.File(name), kPassword);
  const std::string longPath = dir.File(std::string(200, 'd') + "/" + std::string(200, 'f') + ".mdb");
  fs::create_directories(fs::path(longPath).parent_path());
  MakeDatabase(longPath, kPassword);
  std::ofstream(dir.File("notes.mdb")) << "This is a text file, not a database.\n";
  std::ofstream(dir.File("empty.mdb"));
  std::ofstream(dir.File("binary.mdb"), std::ios::binary) << std::string(4096, '\x7f');
  fs::create_directories(dir.File("folder.mdb"));
  sqlite3* foreign = nullptr;
  sqlite3_open(dir.File("foreign.mdb").c_str(), &foreign);
  sqlite3_exec(foreign, "CREATE TABLE T (A TEXT)", nullptr, nullptr, nullptr);
  sqlite3_close(foreign);

  std::vector<OpenCase> cases = {
      {"the right password", good, kPassword, true},
      {"another password", good, DatabasePassword(), false},
      {"an empty password", good, "", false},
      {"a file without password opens with any", dir.File("open.mdb"), "anything", true},
      {"a missing file", dir.File("missing.mdb"), kPassword, false},
      {"a folder", dir.File("folder.mdb"), kPassword, false},
      {"an empty path", "", kPassword, false},
      {"a text file named .mdb", dir.File("notes.mdb"), kPassword, false},
      {"an empty file", dir.File("empty.mdb"), kPassword, false},
      {"bytes that are no database", dir.File("binary.mdb"), kPassword, false},
      {"an SQLite file of another program", dir.File("foreign.mdb"), kPassword, false},
      {"a path with blanks cut off", dir.File("trailing blank.mdb"), kPassword, false},
      {"a path longer than 350 characters", longPath, kPassword, true},
      {"a name that tries to add a key", dir.File("x.mdb;Provider=Other"), kPassword, false},
  };
  for (const auto& name : awkward) cases.push_back({"an awkward name", dir.File(name), kPassword, true});

  const auto before = Snapshot(dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": [" + c.path + "]");
    Connection connection;
    Catalog catalog;
    const std::string connectionString = BuildConnectionString(c.path, c.password);
    if (c.opens) {
      EXPECT_NO_THROW(connection.Open(connectionString));
      EXPECT_NO_THROW(catalog.SetActiveConnection(connectionString));
      EXPECT_TRUE(catalog.IsBound());
      EXPECT_NO_THROW(catalog.TableItem("T"));
      continue;
    }
    try {
      connection.Open(connectionString);
      ADD_FAILURE() << "opened";
    } catch (const DbError& error) {
      const std::string message = error.what();
      EXPECT_EQ(message.find(connectionString), std::string::npos) << message;
      if (!c.password.empty()) {
        EXPECT_EQ(message.find(c.password), std::string::npos) << message;
      }
    }
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_THROW(catalog.SetActiveConnection(connectionString), DbError);
    EXPECT_FALSE(catalog.IsBound());
  }
  EXPECT_EQ(Snapshot(dir.path()), before);
}

TEST(OpenTest, TheFileKeepsOnlyASaltedHashOfItsPassword) {
  TempDir dir;
  MakeDatabase(dir.File("a.mdb"), DatabasePassword());
  MakeDatabase(dir.File("b.mdb"), DatabasePassword());
  const std::string a = ReadAll(dir.File("a.mdb"));
  EXPECT_EQ(a.find(DatabasePassword()), std::string::npos);
  const auto hashOf = [](const std::string& content) { return content.substr(content.find("$argon2"), 90); };
  EXPECT_NE(hashOf(a), hashOf(ReadAll(dir.File("b.mdb"))));
}

// A stored hash names the costs its check runs at. Raised costs would make
// every opening run for hours, whatever password is given; such a hash was
// not made here and matches nothing.
TEST(OpenTest, AHashWithOtherCostsThanOursMatchesNoPasswordAtOnce) {
  TempDir dir;
  const std::string path = dir.File("a.mdb");
  MakeDatabase(path, kPassword);
  {
    auto file = DatabaseFile::Open(path, kPassword);
    sqlite3* db = file->handle();
    ASSERT_EQ(sqlite3_exec(db,
                           "UPDATE vx_database SET value = replace(replace(value, ',t=2,', ',t=4000000,'), "
                           "'m=65536', 'm=1048576') WHERE key = 'password'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_changes(db), 1);
  }
  for (const std::string& password : {std::string(kPassword), std::string("another")}) {
    try {
      DatabaseFile::Open(path, password);
      ADD_FAILURE() << "opened";
    } catch (const DbError& error) {
      EXPECT_STREQ(error.what(), "Not a valid password");
    }
  }
}

// What opening the file in a child process says: "opened", or the
// failure's reason, marked where it is a failure of the environment. With
// `limited`, the child's address space is capped well below the 64 MiB
// that the password check needs.
std::string OpenInChild(const std::string& path, const std::string& password, bool limited) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    std::string said = "opened";
    if (limited) {
      std::ifstream status("/proc/self/status");
      long kib = 0;
      for (std::string key; status >> key;)
        if (key == "VmSize:" && status >> kib) break;
      const rlim_t limit = (static_cast<rlim_t>(kib) + 24 * 1024) * 1024;
      const rlimit cap{limit, limit};
      if (kib == 0 || setrlimit(RLIMIT_AS, &cap) != 0) said = "no limit";
    }
    try {
      if (said == "opened") DatabaseFile::Open(path, password);
    } catch (const DbError& error) {
      said = std::string(error.IsEnvironmentFailure() ? "environment: " : "") + error.what();
    }
    const ssize_t written = write(pipeEnds[1], said.data(), said.size());
    _exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
  }
  close(pipeEnds[1]);
  std::string said;
  char buffer[256];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
  close(pipeEnds[0]);
  waitpid(child, nullptr, 0);
  return said;
}

// A check of the password that cannot run for want of memory says so; it
// never calls the right password wrong.
TEST(OpenTest, TooLittleMemoryForThePasswordCheckIsNoWrongPassword) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs far more address space than the cap leaves";
#endif
  TempDir dir;
  const std::string path = dir.File("a.mdb");
  MakeDatabase(path, kPassword);
  const struct {
    const char* what;
    std::string password;
    bool limited;
    std::string said;
  } cases[] = {
      {"the right password", kPassword, false, "opened"},
      {"another password", "another", false, "Not a valid password"},
      {"the right password, too little memory", kPassword, true, std::string("environment: ") + kOutOfMemory},
      {"another password, too little memory", "another", true, std::string("environment: ") + kOutOfMemory},
  };
  for (const auto& c : cases) EXPECT_EQ(OpenInChild(path, c.password, c.limited), c.said) << c.what;
}

// Run a statement on another connection of this process, as another
// program would hold the file.
sqlite3* OtherWriter(const std::string& path, const char* sql) {
  sqlite3* other = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  return other;
}

// A file that cannot be read now is a fault of the moment, not a file of
// another program.
TEST(OpenTest, ALockedOrReadOnlyFileIsNotCalledForeign) {
  TempDir dir;
  const std::string locked = dir.File("locked.mdb");
  MakeDatabase(locked, "");
  sqlite3* other = OtherWriter(locked, "BEGIN EXCLUSIVE");
  try {
    DatabaseFile::Open(locked, "");
    ADD_FAILURE() << "opened";
  } catch (const DbError& error) {
    EXPECT_TRUE(error.IsEnvironmentFailure());
    EXPECT_NE(std::string(error.what()).find("in use by another program"), std::string::npos) << error.what();
  }
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  // A writer killed in a change leaves a journal that the next opening
  // must roll back; a read-only file cannot be.
  const std::string journaled = dir.File("journaled.mdb");
  MakeDatabase(journaled, "");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sqlite3* db = nullptr;
    sqlite3_open(journaled.c_str(), &db);
    sqlite3_exec(
        db,
        "PRAGMA cache_size = 1; BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
        "WHERE i < 3000) INSERT INTO T SELECT 'x' FROM n",
        nullptr, nullptr, nullptr);
    raise(SIGKILL);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(fs::exists(journaled + "-journal"));
  fs::permissions(journaled, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  for (Access access : {Access::ReadWrite, Access::ReadOnly}) {
    try {
      DatabaseFile::Open(journaled, "", access);
      if (access == Access::ReadWrite) ADD_FAILURE() << "opened for writing";
    } catch (const DbError& error) {
      EXPECT_TRUE(error.IsEnvironmentFailure()) << error.what();
      EXPECT_NE(std::string(error.what()).find("read-only"), std::string::npos) << error.what();
    }
  }
}

// Whether SQLite itself opens the file at `path` and writes it, with its
// journal beside it.
bool SqliteWrites(const std::string& path) {
  sqlite3* db = nullptr;
  const bool opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                      sqlite3_exec(db, "CREATE TABLE Written (x)", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return opened;
}

// Why `act` fails, where that is a failure of the environment; nothing
// where it succeeds.
std::optional<std::string> EnvironmentRefusal(const std::function<void()>& act) {
  try {
    act();
  } catch (const DbError& error) {
    EXPECT_TRUE(error.IsEnvironmentFailure()) << error.what();
    return error.what();
  }
  return std::nullopt;
}

// Why the file at `path` does not open for writing, where that is a failure
// of the environment; nothing where it opens.
std::optional<std::string> RefusalToWrite(const std::string& path) {
  return EnvironmentRefusal([&] { DatabaseFile::Open(path, kPassword); });
}

// A path longer than SQLite opens is refused before it opens, with its
// length and the longest that opens, in bytes of the full path that SQLite
// makes: a relative one from the working folder, a letter outside ASCII of
// two bytes. The longest that SQLite opens and writes still opens.
TEST(OpenTest, APathLongerThanTheEngineOpensIsRefusedForItsLength) {
  const std::size_t longest = testing::LongestOpenablePath();
  const auto tooLong = [&](std::size_t bytes) {
    return "the file's full path is " + std::to_string(bytes) + " bytes long, more than the " +
           std::to_string(longest) + " that the database engine can open";
  };
  const struct {
    const char* what;
    std::size_t bytes;  // of the full path
    std::string filler = "folder";
    bool relative = false;
  } cases[] = {
      {"the longest", longest},
      {"one byte longer", longest + 1},
      {"600 characters", 600},
      {"fewer characters than bytes", longest + 1, "\xc3\xa9"},  // é
      {"relative to the working folder", longest + 1, "folder", true},
  };
  const fs::path workingFolder = fs::current_path();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    MakeDatabase(dir.File("Company.mdb"), kPassword);
    const std::string path = testing::MoveToPathOfLength(dir.File("Company.mdb"), c.bytes, c.filler);
    ASSERT_EQ(path.size(), c.bytes);
    std::string opened = path;
    if (c.relative) {
      fs::current_path(fs::path(path).parent_path());
      opened = fs::path(path).filename().string();
    }
    const std::string before = ReadAll(path);
    const std::optional<std::string> refused = RefusalToWrite(opened);
    fs::current_path(workingFolder);
    EXPECT_EQ(refused, c.bytes > longest ? std::optional(tooLong(c.bytes)) : std::nullopt);
    EXPECT_EQ(ReadAll(path), before);
    // The limit is SQLite's own: no stricter, and no laxer.
    EXPECT_EQ(SqliteWrites(path), c.bytes <= longest);
  }
}

// A file name of `bytes` bytes ending ".mdb", of `filler` repeated and
// letters to make up the rest.
std::string NameOfLength(std::size_t bytes, const std::string& filler) {
  std::string name;
  while (name.size() + filler.size() + 4 <= bytes) name += filler;
  return name + std::string(bytes - 4 - name.size(), 'n') + ".mdb";
}

// Puts the file into WAL journal mode, as another program may have left it.
void SetWalMode(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  ASSERT_EQ(ReadAll(path).substr(18, 2), std::string("\2\2"));
}

// A name that leaves no room for the names of the files that SQLite keeps
// beside the file is refused, with its length and the longest that fits, in
// bytes of the name that SQLite opens (a link's target's, which the reason
// names), where SQLite would make such a file: by the check before changes,
// and at a change of a file opened for writing, which leaves it as it was.
// In rollback mode the journal adds "-journal", and neither a reading nor a
// change that writes nothing makes one; in WAL mode the log and its index
// add "-wal" and "-shm", and a reading makes them too.
TEST(OpenTest, ANameTooLongForTheFilesBesideItIsRefusedWhereTheyAreMade) {
  const std::string kAlef = "\xd7\x90";  // a letter that runs right to left
  const auto nameMax = static_cast<std::size_t>(pathconf(fs::temp_directory_path().c_str(), _PC_NAME_MAX));
  const struct {
    const char* what;
    bool wal;
    std::size_t bytes;  // of the file's own name
    std::string filler = "n";
    bool throughLink = false;
  } cases[] = {
      {"rollback mode, the longest", false, nameMax - 8},
      {"rollback mode, one byte longer", false, nameMax - 7},
      {"rollback mode, fewer characters than bytes", false, nameMax - 7, "\xc3\xa9"},  // é
      {"rollback mode, through a link of a short name", false, nameMax - 7, "n", true},
      {"rollback mode, through a link, a name that runs right to left", false, nameMax - 7, kAlef, true},
      {"WAL mode, too long for a journal", true, nameMax - 4},
      {"WAL mode, one byte longer", true, nameMax - 3},
      {"WAL mode, through a link of a short name", true, nameMax - 3, "n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    MakeDatabase(dir.File("Company.mdb"), kPassword);
    if (c.wal) SetWalMode(dir.File("Company.mdb"));
    const std::string path = dir.File(NameOfLength(c.bytes, c.filler));
    fs::rename(dir.File("Company.mdb"), path);
    std::string opened = path;
    if (c.throughLink) {
      opened = dir.File("short.mdb");
      fs::create_symlink(path, opened);
    }
    const std::size_t longest = nameMax - (c.wal ? 4 : 8);
    std::optional<std::string> refused;
    if (c.bytes > longest) {
      const std::string lengths =
          std::to_string(c.bytes) + " bytes long, more than the " + std::to_string(longest) +
          (c.wal ? " that the database engine can open in that folder (the files it keeps beside the file in "
                   "its WAL journal mode add \"-wal\" and \"-shm\" to the name)"
                 : " that the database engine can change in that folder (the journal it keeps beside the "
                   "file adds \"-journal\" to the name)");
      // The target stands in an isolate where it could turn the words around it.
      const std::string target = fs::canonical(path).string();
      const std::string quoted =
          c.filler == kAlef ? std::string(kIsolateStart) + target + std::string(kIsolateEnd) : target;
      refused = c.throughLink ? "the file is a link to a file whose name is " + lengths + ": '" + quoted + "'"
                              : "the file's name is " + lengths;
    }
    const std::string before = ReadAll(path);

    EXPECT_EQ(EnvironmentRefusal([&] { DatabaseFile::Open(opened, kPassword)->CheckReadyForChanges(); }),
              refused);
    EXPECT_EQ(
        EnvironmentRefusal([&] { DatabaseFile::Open(opened, kPassword, Access::ReadOnly)->RowCount("T"); }),
        c.wal ? refused : std::nullopt);
    // A change that the file does not need writes nothing.
    EXPECT_EQ(
        EnvironmentRefusal([&] { DatabaseFile::Open(opened, kPassword)->AlterColumnToText("T", "A", 5); }),
        c.wal ? refused : std::nullopt);
    EXPECT_EQ(EnvironmentRefusal([&] {
                DatabaseFile::Open(opened, kPassword)->InsertRow("T", {{"A", "x"}});
              }),
              refused);
    if (refused) {
      EXPECT_EQ(ReadAll(path), before);
    }
    // The limit is the file system's own: no stricter, and no laxer.
    EXPECT_EQ(SqliteWrites(opened), !refused);
  }
}

TEST(ConnectionStringTest, ValuesComeBackExactlyAndKeysCannotBeAdded) {
  for (const std::string value : {"plain.mdb", "/data/My Company.mdb", "a;b.mdb", "a=b", "say \"hi\"", "it's",
                                  "both '\"", " lead", "trail ", "Ünïcødé", ";Provider=Other;Mode=Read"}) {
    SCOPED_TRACE(value);
    const ConnectionSettings settings = ParseConnectionString(BuildConnectionString(value, value));
    EXPECT_EQ(settings.dataSource, value);
    EXPECT_EQ(settings.password, value);
  }
  EXPECT_EQ(BuildConnectionString("/data/Company.mdb", "Secret"),
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/Company.mdb; Jet OLEDB:Database "
            "Password=Secret;Mode=ReadWrite|Share Deny None;");
  for (const char* bad : {
           "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Data Source=b.mdb;",
           "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;provider=Other;",
           "Provider=Other;Data Source=a.mdb;",
           "Data Source=a.mdb;",
           "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Mode=Read;",
           "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"a.mdb;",
           "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"a.mdb\"x;",
           "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Extended Properties=x;",
           "Provider=Microsoft.Jet.OLEDB.4.0;Data Source",
       }) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ParseConnectionString(bad), DbError);
  }
}

TEST(OpenTest, AConnectionOpensOnceAndClosesOnce) {
  TempDir dir;
  MakeDatabase(dir.File("a.mdb"), "");
  Connection connection;
  EXPECT_THROW(connection.Close(), DbError);
  EXPECT_THROW(connection.Execute("UPDATE T SET A = 'x'"), DbError);
  connection.Open(BuildConnectionString(dir.File("a.mdb"), ""));
  EXPECT_THROW(connection.Open(BuildConnectionString(dir.File("a.mdb"), "")), DbError);
  EXPECT_TRUE(connection.IsOpen());
  connection.Execute("UPDATE T SET A = 'x'");
  connection.Close();
  EXPECT_FALSE(connection.IsOpen());
}

TEST(OpenTest, TheCompanyConnectionStringCarriesThePathExactlyAndThePasswordSetting) {
  DatabasePath() = "  /data/Company.mdb  ";
  const std::string saved = DatabasePassword();
  SetDatabasePassword("other");
  const ConnectionSettings settings = ParseConnectionString(CompanyConnectionString());
  EXPECT_EQ(settings.dataSource, "  /data/Company.mdb  ");
  EXPECT_EQ(settings.password, "other");
  SetDatabasePassword(saved);
  DatabasePath().clear();
}

}  // namespace
}  // namespace vx
