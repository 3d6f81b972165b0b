// SQLite's folder for temporary files, where their names do not fit: SQLite
// fails the statement that needs one with plain SQLITE_ERROR and "SQL logic
// error", as if the statement itself were wrong. The layer refuses such a
// folder before any change, naming it and the variable that chose it, and a
// statement that meets it all the same fails as a failure of the
// environment with that reason, never as a refusal to skip. Each case runs
// in a process of its own: SQLite reads TMPDIR once.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "database/database_file.h"
#include "database/error.h"
#include "database/isolated_text.h"
#include "database/tests/surroundings.h"
#include "database/tests/temp_dir.h"
#include "database/types.h"

namespace vx {
namespace {

// Whether the name of a temporary file, the folder and "/etilqs_" and up to
// 16 random hex digits, fits SQLite's buffer: past 486 bytes one of 16
// digits does not, past 501 none does.
enum class Names { Fit, SeldomFit, NeverFit };

struct FolderCase {
  const char* name;
  const char* variable;
  std::size_t bytes;
  Names names;
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

class TemporaryFolderTest : public ::testing::TestWithParam<FolderCase> {};

constexpr int kRows = 3000;

// A stock table large enough that a change of every row, made a second time
// in one transaction, keeps more than 64 KiB of the statement's journal.
std::shared_ptr<DatabaseFile> StockDatabase(const std::string& path) {
  auto file = DatabaseFile::Create(path, "");
  file->CreateTable({.name = "Stock",
                     .columns = {{"ProductNo", adWChar, 20, true},
                                 {"TaxCode", adWChar, 3, true},
                                 {"Description", adWChar, 100, true}}});
  std::vector<Row> rows;
  for (int i = 0; i < kRows; ++i)
    rows.push_back({{"ProductNo", "P" + std::to_string(i)},
                    {"TaxCode", "FRE"},
                    {"Description", "Oil filter for the engines of older vans, size " + std::to_string(i)}});
  file->InsertRows("Stock", rows);
  return file;
}

constexpr const char* kFirstChange = "UPDATE Stock SET TaxCode = 'GST'";
constexpr const char* kSecondChange = "UPDATE Stock SET Description = Description || '.'";

TEST_P(TemporaryFolderTest, IsRefusedBeforeAnyChangeAndStopsTheChangeThatNeedsIt) {
  const FolderCase& c = GetParam();
  const testing::TempDir dir;
  const std::string folder = testing::MakeFolderOfLength(dir.path().string(), c.bytes);
  const testing::TemporaryFolderForSqlite temporary(c.variable, folder);
  if (!temporary.set()) GTEST_SKIP() << testing::kSqliteStartedAlready;
  const bool refused = c.names != Names::Fit;
  const std::string reason = std::string("the folder for the database engine's temporary files, which ") +
                             c.variable + " names, has a path of " + std::to_string(c.bytes) +
                             " bytes, more than the 486 that leave room for their names: '" + folder + "'";
  const std::string path = dir.File("Stock.mdb");
  auto file = StockDatabase(path);

  std::optional<DbError> refusal;
  try {
    file->CheckReadyForChanges();
  } catch (const DbError& error) {
    refusal = error;
  }
  ASSERT_EQ(refusal.has_value(), refused);
  if (refusal) {
    EXPECT_TRUE(refusal->IsEnvironmentFailure());
    EXPECT_EQ(refusal->what(), reason);
  }

  // Past the check, as a run that did not make it would go, where the
  // outcome does not hang on the digits drawn.
  if (c.names == Names::SeldomFit) return;
  file->BeginGroup();
  file->Execute(kFirstChange);
  std::optional<DbError> failure;
  try {
    file->Execute(kSecondChange);
    file->EndGroup();
  } catch (const DbError& error) {
    failure = error;
    file->AbandonGroup();
  }
  ASSERT_EQ(failure.has_value(), refused);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, "unix"), SQLITE_OK);
  sqlite3_stmt* count = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM Stock WHERE TaxCode = 'GST' AND Description LIKE '%.'", -1,
                     &count, nullptr);
  ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(count, 0), refused ? 0 : kRows);
  sqlite3_finalize(count);
  if (!failure) {
    sqlite3_close(db);
    return;
  }
  EXPECT_TRUE(failure->IsEnvironmentFailure());
  EXPECT_EQ(failure->what(), reason);

  // Plain SQLite tells the same failure from a wrong statement by nothing
  // but its message.
  ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, kFirstChange, nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, kSecondChange, nullptr, nullptr, nullptr), SQLITE_ERROR);
  EXPECT_STREQ(sqlite3_errmsg(db), "SQL logic error");
  sqlite3_close(db);
}

const FolderCase kFolders[] = {
    {"TmpdirOf486Bytes", "TMPDIR", 486, Names::Fit},
    {"TmpdirOf487Bytes", "TMPDIR", 487, Names::SeldomFit},
    {"SqliteTmpdirOf502Bytes", "SQLITE_TMPDIR", 502, Names::NeverFit},
};

INSTANTIATE_TEST_SUITE_P(Folders, TemporaryFolderTest, ::testing::ValuesIn(kFolders),
                         [](const ::testing::TestParamInfo<FolderCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vx
