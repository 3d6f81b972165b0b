// Upgrade blocks run through the interpreter against real files: table
// objects across blocks, failed binds and creations, row writes, and
// databases that do not open.
#include "database/schema_actions.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "database/database_file.h"
#include "database/tests/fault_vfs.h"
#include "database/tests/integrity_check.h"
#include "database/tests/temp_dir.h"
#include "database/upgrade_log.h"
#include "database/upgrade_session.h"

namespace vx {
namespace {

using testing::TempDir;

constexpr ColumnDef kA{"A", adWChar, 10, kNullable};
constexpr ColumnDef kB{"B", adInteger, 0, kNullable};
constexpr ColumnDef kC{"C", adBoolean, 0, kNotNullable};

class SchemaActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::FaultVfs::Install();
    ResetUpgradeState();
    path = dir.File("company.mdb");
    auto file = DatabaseFile::Create(path, DatabasePassword());
    file->CreateTable({.name = "CustomerTable",
                       .columns = {{"CustomerNo", adWChar, 20, true}, {"Surname", adWChar, 20, true}},
                       .indexes = {{"CustomerNo_Index", {"CustomerNo"}, true, false, adIndexNullsIgnore}}});
    file->CreateTable(
        {.name = "ControlTable3", .columns = {{"Name", adWChar, 10, true}, {"Flag", adBoolean, 0, false}}});
    file->CreateTable({.name = "EmptyTable", .columns = {{"Name", adWChar, 10, true}}});
    file->InsertRow("CustomerTable", {{"CustomerNo", "C1"}, {"Surname", "Smith"}});
    file->InsertRow("CustomerTable", {{"CustomerNo", "C2"}, {"Surname", "Jones"}});
    DatabasePath() = path;
  }
  void TearDown() override {
    testing::FaultVfs::Heal();
    unsetenv(kUpgradeLogVariable);
    ResetUpgradeState();
  }

  TableInfo Read(const std::string& table) {
    return DatabaseFile::Open(path, DatabasePassword())->Table(table);
  }
  std::vector<Row> Rows(const std::string& table) {
    return DatabaseFile::Open(path, DatabasePassword())->ReadRows(table);
  }
  bool Exists(const std::string& table) {
    return DatabaseFile::Open(path, DatabasePassword())->FindTable(table).has_value();
  }
  static std::vector<std::string> Names(const TableInfo& table) {
    std::vector<std::string> names;
    for (const auto& c : table.columns) names.push_back(c.name);
    return names;
  }

  TempDir dir;
  std::string path;
};

// Inside a block, the edits of a table's text wait for SQLite to read them
// once; whatever follows them in the block or in the next one (a statement
// of the dialect, an index, a row written, the catalog read) sees them.
TEST_F(SchemaActionsTest, WhatFollowsATextEditInTheRunSeesIt) {
  constexpr ColumnDef kTown{"Town", adWChar, 12, kNullable};
  constexpr ColumnDef kVip{"Vip", adBoolean, 0, kNotNullable};
  RunBlock({.actions = {BindTable("CustomerTable"), AddColumn("CustomerTable", kTown),
                        ExecuteSql("UPDATE CustomerTable SET CustomerTable.Town = 'Hillside'"),
                        AddColumn("CustomerTable", kVip),
                        ExecuteSql("ALTER Table CustomerTable ALTER COLUMN Town Text(30)"),
                        ExecuteSql(
                            "UPDATE CustomerTable SET Town = 'Hillside Valley Road' WHERE CustomerNo = 'C2'"),
                        AddIndex("CustomerTable", {"Town_Index", {"Town"}, false, std::nullopt}),
                        WriteRow({.table = "CustomerTable",
                                  .mode = RowMode::MoveFirst,
                                  .fields = {{"Vip", std::int16_t{-1}}}})}},
           nullptr, {2, 1});
  RunBlock(
      {.actions = {BindTable("CustomerTable"), AddColumn("CustomerTable", {"Region", adWChar, 5, kNullable}),
                   WriteRow(
                       {.table = "CustomerTable", .fields = {{"CustomerNo", "C3"}, {"Region", "North"}}})}},
      nullptr, {2, 2});
  EXPECT_EQ(UpgradeStopReason(), std::nullopt);

  const TableInfo table = Read("CustomerTable");
  EXPECT_EQ(Names(table), (std::vector<std::string>{"CustomerNo", "Surname", "Town", "Vip", "Region"}));
  EXPECT_EQ(table.columns[2].definedSize, 30);
  EXPECT_EQ(table.indexes.size(), 2u);
  const std::vector<Row> rows = Rows("CustomerTable");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][2].second, Value{std::string("Hillside")});
  EXPECT_EQ(rows[0][3].second, Value{std::int64_t{-1}});
  EXPECT_EQ(rows[1][2].second, Value{std::string("Hillside Valley Road")});
  EXPECT_EQ(rows[2][4].second, Value{std::string("North")});
  EXPECT_EQ(testing::IntegrityCheck(*DatabaseFile::Open(path, DatabasePassword())), "ok");
}

TEST_F(SchemaActionsTest, DetachedObjectCollectsAcrossFailedBindsUntilCreated) {
  RunBlock({.actions = {BindTable("NewTable"), AddColumn("NewTable", kA), AddColumn("NewTable", kB)}});
  EXPECT_FALSE(Exists("NewTable"));
  RunBlock({.actions = {BindTable("NewTable"), AddColumn("NewTable", kC), AddColumn("NewTable", kA)}});
  RunBlock({.actions = {NameTable("NewTable"), AddIndex("NewTable", {"A_Index", {"A"}, true, std::nullopt}),
                        CreateTable("NewTable"), AddColumn("NewTable", {"D", adDate, 0, kNullable})}});
  const TableInfo table = Read("NewTable");
  EXPECT_EQ(Names(table), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_FALSE(table.columns[2].nullable);
  ASSERT_EQ(table.indexes.size(), 1u);
  EXPECT_TRUE(table.indexes[0].primaryKey);
  EXPECT_EQ(table.indexes[0].nulls, adIndexNullsIgnore);
}

TEST_F(SchemaActionsTest, CreatingAnExistingTableChangesNothingAndALaterBindDropsTheDetachedContent) {
  const TableInfo before = Read("CustomerTable");
  RunBlock({.actions = {NameTable("CustomerTable"), AddColumn("CustomerTable", kA),
                        CreateTable("CustomerTable")}});
  EXPECT_EQ(Read("CustomerTable").columns, before.columns);
  RunBlock({.actions = {BindTable("CustomerTable"), AddColumn("CustomerTable", kB)}});
  EXPECT_EQ(Names(Read("CustomerTable")), (std::vector<std::string>{"CustomerNo", "Surname", "B"}));
}

TEST_F(SchemaActionsTest, DuplicateColumnsAndIndexesFailAloneAndTheNextActionRuns) {
  RunBlock({.actions = {BindTable("CustomerTable"),
                        AddColumn("CustomerTable", {"surname", adWChar, 50, kNullable}),
                        AddColumn("CustomerTable", kA),
                        AddIndex("CustomerTable", {"CustomerNo_Index", {"Surname"}, std::nullopt, false}),
                        AddIndex("CustomerTable", {"Surname_Index", {"Surname"}, true, std::nullopt}),
                        AddIndex("CustomerTable", {"A_Index", {"A"}, std::nullopt, false})}});
  const TableInfo table = Read("CustomerTable");
  EXPECT_EQ(table.columns[1].definedSize, 20);
  EXPECT_EQ(Names(table), (std::vector<std::string>{"CustomerNo", "Surname", "A"}));
  ASSERT_EQ(table.indexes.size(), 2u);  // the second primary key was refused
  EXPECT_EQ(table.indexes[0].keys, std::vector<std::string>{"CustomerNo"});
  EXPECT_EQ(table.indexes[1].name, "A_Index");
}

TEST_F(SchemaActionsTest, ColumnsByNameAreRequiredUnlessTheirAttributeIsSet) {
  RunBlock({.actions = {NameTable("EstimateHeaderTable"),
                        AddColumnByName("EstimateHeaderTable", {"EstimateNo", adWChar, 20, kNullable}),
                        SetColumnAttributes("EstimateHeaderTable", "EstimateNo"),
                        AddColumnByName("EstimateHeaderTable", {"Printed", adBoolean, 0, kNullable}),
                        AddColumnByName("EstimateHeaderTable", {"Comment", adWChar, 40, kNullable}),
                        SetColumnAttributes("EstimateHeaderTable", "NoSuchColumn"),
                        AddColumnByName("EstimateHeaderTable", {"TransNo", adDouble, 0, kNullable}),
                        SetColumnAttributes("EstimateHeaderTable", "TransNo"),
                        CreateTable("EstimateHeaderTable")}});
  const TableInfo table = Read("EstimateHeaderTable");
  ASSERT_EQ(Names(table), (std::vector<std::string>{"EstimateNo", "Printed", "Comment", "TransNo"}));
  EXPECT_TRUE(table.columns[0].nullable);
  EXPECT_FALSE(table.columns[1].nullable);
  EXPECT_FALSE(table.columns[2].nullable);
  EXPECT_TRUE(table.columns[3].nullable);
  EXPECT_EQ(table.columns[2].definedSize, 40);
}

TEST_F(SchemaActionsTest, NotNullableColumnsJoinATableWithRows) {
  RunBlock({.actions = {BindTable("CustomerTable"), AddColumn("CustomerTable", kC),
                        AddColumn("CustomerTable", {"Balance", adCurrency, 0, kNotNullable})}});
  const auto rows = Rows("CustomerTable");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][2].second, Value{std::int64_t{0}});
  EXPECT_EQ(rows[1][3].second, Value{std::int64_t{0}});
}

TEST_F(SchemaActionsTest, ABoundObjectKeepsWorkingAfterTheCatalogIsBoundAnew) {
  RunBlock({.actions = {BindTable("CustomerTable")}});
  RunBlock({.actions = {AddColumn("CustomerTable", kA)}});
  RunBlock({.actions = {}});
  RunBlock({.actions = {AddColumn("CustomerTable", kB),
                        AddIndex("CustomerTable", {"B_Index", {"B"}, std::nullopt, false})}});
  const TableInfo table = Read("CustomerTable");
  EXPECT_EQ(Names(table), (std::vector<std::string>{"CustomerNo", "Surname", "A", "B"}));
  EXPECT_EQ(table.indexes.back().name, "B_Index");
}

TEST_F(SchemaActionsTest, RowWrites) {
  const WriteRowDef addCustomer{.table = "CustomerTable",
                                .options = adCmdTable,
                                .mode = RowMode::AddNew,
                                .fields = {{"CustomerNo", "c1"}, {"Surname", "Duplicate"}}};
  RunBlock({.actions = {WriteRow(addCustomer)}});
  EXPECT_EQ(Rows("CustomerTable").size(), 2u);  // the key exists, case aside

  // The next block opens and works as usual.
  RunBlock({.actions = {BindTable("CustomerTable"), AddColumn("CustomerTable", kA)}});
  EXPECT_EQ(Read("CustomerTable").columns.size(), 3u);

  RunBlock({.actions = {WriteRow({.table = "EmptyTable",
                                  .options = adCmdTableDirect,
                                  .mode = RowMode::MoveFirst,
                                  .fields = {{"Name", "x"}}})}});
  EXPECT_TRUE(Rows("EmptyTable").empty());

  // A missing field fails alone; the row is written with the others.
  RunBlock({.actions = {WriteRow(
                {.table = "ControlTable3",
                 .setCursorTypeFirst = true,
                 .mode = RowMode::AddNew,
                 .fields = {{"Name", "Cont"}, {"Missing", std::int16_t{1}}, {"Flag", std::int16_t{1}}}})}});
  auto rows = Rows("ControlTable3");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][1].second, Value{std::int64_t{-1}});

  RunBlock({.actions = {WriteRow({.table = "ControlTable3",
                                  .options = adCmdTableDirect,
                                  .mode = RowMode::MoveFirst,
                                  .fields = {{"Flag", std::int16_t{0}}}})}});
  EXPECT_EQ(Rows("ControlTable3")[0][1].second, Value{std::int64_t{0}});
}

TEST_F(SchemaActionsTest, ARowWithAKeyFieldIsAddedOnlyOnce) {
  const WriteRowDef row{.table = "ControlTable3",
                        .mode = RowMode::AddNew,
                        .fields = {{"Name", "Cont"}},
                        .onlyIfNewKey = "Name"};
  RunBlock({.actions = {WriteRow(row)}});
  RunBlock({.actions = {WriteRow(row)}});
  EXPECT_EQ(Rows("ControlTable3").size(), 1u);
}

// Two upgrades of one file at once: the other adds the row between this
// one's look and its write, unless look and write are one statement.
TEST_F(SchemaActionsTest, ARowWithAKeyFieldIsAddedOnlyOnceWhenAnotherUpgradeAddsItAtTheSameTime) {
  struct Other {
    std::string path;
    bool added = false;
  } other{path};
  RunBlock({.actions = {}, .closeConnection = false});  // the next block works on this connection
  sqlite3_trace_v2(
      UpgradeConnection().file().handle(), SQLITE_TRACE_STMT,
      [](unsigned, void* context, void*, void* sql) {
        auto* other = static_cast<Other*>(context);
        if (other->added || !std::string_view(static_cast<const char*>(sql)).starts_with("INSERT")) return 0;
        other->added = true;
        sqlite3* db = nullptr;
        sqlite3_open(other->path.c_str(), &db);
        sqlite3_exec(db, "INSERT INTO ControlTable3 (Name, Flag) VALUES ('Cont', 0)", nullptr, nullptr,
                     nullptr);
        sqlite3_close(db);
        return 0;
      },
      &other);
  RunBlock({.actions = {
                WriteRow({.table = "ControlTable3", .fields = {{"Name", "Cont"}}, .onlyIfNewKey = "Name"})}});
  EXPECT_TRUE(other.added);
  EXPECT_EQ(Rows("ControlTable3").size(), 1u);
}

std::vector<std::string> LogLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream input(path);
  for (std::string line; std::getline(input, line);) lines.push_back(line);
  return lines;
}

bool Holds(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

// A full disk is no change to skip: the run stops at the action that met
// it, and nothing more is attempted in that block or any later one, until
// the next run.
TEST_F(SchemaActionsTest, AFailureOfTheEnvironmentStopsTheRunAtItsAction) {
  const std::string log = dir.File("upgrade.log");
  setenv(kUpgradeLogVariable, log.c_str(), 1);
  RunBlock({.actions = {BindTable("CustomerTable"), AddColumn("CustomerTable", kA)}}, nullptr, {2, 1});
  testing::FaultVfs::FailWrites(0, 1000000, SQLITE_FULL);
  RunBlock(
      {.actions = {AddColumn("CustomerTable", kB), ExecuteSql("UPDATE CustomerTable SET Surname = 'X'")}},
      nullptr, {2, 2});
  testing::FaultVfs::Heal();
  RunBlock({.actions = {AddColumn("CustomerTable", kC)}}, nullptr, {3, 1});

  EXPECT_EQ(UpgradeStopReason(), "the disk is full (" + path + ")");
  EXPECT_EQ(Names(Read("CustomerTable")), (std::vector<std::string>{"CustomerNo", "Surname", "A"}));
  EXPECT_EQ(std::get<std::string>(Rows("CustomerTable")[0][1].second), "Smith");
  EXPECT_EQ(testing::IntegrityCheck(*DatabaseFile::Open(path, DatabasePassword())), "ok");
  const auto lines = LogLines(log);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_TRUE(Holds(lines[1], R"("block":1,"action":2,"kind":"AddColumn")") &&
              Holds(lines[1], R"("outcome":"ok")"));
  EXPECT_TRUE(Holds(lines[2], R"("block":2,"action":1,"kind":"AddColumn")")) << lines[2];
  EXPECT_TRUE(Holds(lines[2], R"("outcome":"failed","reason":"the disk is full","stopsTheRun":true)"))
      << lines[2];
  for (std::size_t i : {3u, 4u}) EXPECT_TRUE(Holds(lines[i], R"("outcome":"not attempted")")) << lines[i];

  // A new run starts afresh.
  ResetUpgradeState();
  EXPECT_EQ(UpgradeStopReason(), std::nullopt);
  RunBlock({.actions = {BindTable("CustomerTable"), AddColumn("CustomerTable", kB)}});
  EXPECT_EQ(Names(Read("CustomerTable")), (std::vector<std::string>{"CustomerNo", "Surname", "A", "B"}));
}

// What is appended to a table object that no database holds is in no file:
// its line says "no effect" and why, unless the block creates the table
// from that object. What the object keeps comes into the file with a later
// creation of its table, whose line names it.
TEST_F(SchemaActionsTest, TheLogSaysNoEffectOfWhatATableObjectThatNoDatabaseHoldsKeeps) {
  const std::string log = dir.File("upgrade.log");
  setenv(kUpgradeLogVariable, log.c_str(), 1);
  RunBlock({.actions = {BindTable("NewTable"), AddColumn("NewTable", kA), AddColumn("NewTable", kB)}},
           nullptr, {2, 1});
  RunBlock({.actions = {NameTable("NewTable"), AddIndex("NewTable", {"A_Index", {"A"}, true, std::nullopt}),
                        CreateTable("NewTable")}},
           nullptr, {2, 2});
  RunBlock(
      {.actions = {NameTable("CustomerTable"), AddColumn("CustomerTable", kC), CreateTable("CustomerTable")}},
      nullptr, {2, 3});
  // Rows that do not fit the new layout keep the table as it was.
  RunBlock({.actions = {StepLocal(AddColumn("CustomerTable", {"CustomerNo", adWChar, 1, kNullable})),
                        StepLocal(NameTable("CustomerTable")), StepLocal(ReplaceTable("CustomerTable"))}},
           nullptr, {2, 4});
  DatabasePath() = dir.File("missing.mdb");
  RunBlock({.actions = {BindTable("OtherTable"), AddColumn("OtherTable", kC)}}, nullptr, {2, 5});

  EXPECT_EQ(UpgradeStopReason(), std::nullopt);
  EXPECT_EQ(Names(Read("NewTable")), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(Read("NewTable").indexes.size(), 1u);
  EXPECT_EQ(Names(Read("CustomerTable")), (std::vector<std::string>{"CustomerNo", "Surname"}));
  const auto lines = LogLines(log);
  const std::string noEffect = R"(","outcome":"no effect","reason":")";
  const std::pair<std::size_t, std::string> expected[] = {
      {1, R"({"step":2,"block":1,"action":2,"kind":"AddColumn","table":"NewTable","name":"A)" + noEffect +
              R"(NewTable is not in the file, so the column was not added"})"},
      {3, R"({"step":2,"block":2,"action":1,"kind":"NameTable","table":"NewTable","outcome":"ok"})"},
      {4,
       R"({"step":2,"block":2,"action":2,"kind":"AddIndex","table":"NewTable","name":"A_Index","outcome":"ok"})"},
      {5,
       R"({"step":2,"block":2,"action":3,"kind":"CreateTable","table":"NewTable","outcome":"ok","note":")"
       R"(also made: the column A (step 2, block 1, action 2) and the column B (step 2, block 1, action 3), )"
       R"(appended to NewTable while it was not in the file"})"},
      {6, R"({"step":2,"block":3,"action":1,"kind":"NameTable","table":"CustomerTable)" + noEffect +
              R"(CustomerTable was not created, so naming it changed nothing in the file"})"},
      {7, R"({"step":2,"block":3,"action":2,"kind":"AddColumn","table":"CustomerTable","name":"C)" +
              noEffect + R"(CustomerTable was not created, so the column was not added"})"},
      {9, R"({"step":2,"block":4,"action":1,"kind":"AddColumn","table":"CustomerTable","name":"CustomerNo)" +
              noEffect + R"(CustomerTable was not made in its new layout, so the column was not added"})"},
      {13, R"({"step":2,"block":5,"action":2,"kind":"AddColumn","table":"OtherTable","name":"C)" + noEffect +
               R"(there is no company database to hold OtherTable, so the column was not added"})"},
  };
  ASSERT_EQ(lines.size(), 14u);
  for (const auto& [index, line] : expected) EXPECT_EQ(lines[index], line);
}

// A file that has become read-only stops the run where a block opens it,
// unlike a file that is missing (the next test), whose blocks are skipped.
TEST_F(SchemaActionsTest, AFileThatBecameReadOnlyStopsTheRunAtTheOpeningOfABlock) {
  const std::string log = dir.File("upgrade.log");
  setenv(kUpgradeLogVariable, log.c_str(), 1);
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  RunBlock({.actions = {BindTable("CustomerTable"), AddColumn("CustomerTable", kA)}}, nullptr, {2, 7});
  std::filesystem::permissions(path,
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  RunBlock({.actions = {BindTable("CustomerTable"), AddColumn("CustomerTable", kA)}}, nullptr, {2, 8});

  EXPECT_EQ(UpgradeStopReason(), "the file is read-only (" + path + ")");
  EXPECT_EQ(Read("CustomerTable").columns.size(), 2u);
  const auto lines = LogLines(log);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_TRUE(Holds(lines[0],
                    R"({"step":2,"block":7,"action":0,"kind":"OpenCompanyDatabase","outcome":"failed",)"
                    R"("reason":"the file is read-only","stopsTheRun":true})"))
      << lines[0];
  for (std::size_t i = 1; i < lines.size(); ++i)
    EXPECT_TRUE(Holds(lines[i], R"("outcome":"not attempted")")) << lines[i];
}

// A block whose transaction cannot start (another program holds the write
// lock past the wait, the disk fails under the read that BEGIN makes) stops
// the run with a line of its own that says why; its actions and every later
// one are not attempted.
TEST_F(SchemaActionsTest, ABlockThatCannotBeginStopsTheRunWithALineThatSaysWhy) {
  struct Case {
    const char* name;
    std::function<void(sqlite3*& other)> arm;
    std::string reason;
  };
  const Case cases[] = {
      {"another program holds the write lock",
       [&](sqlite3*& other) {
         ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
         ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
       },
       "the file is in use by another program: close it and try again"},
      {"a read fails",
       [](sqlite3*&) {
         testing::FaultVfs::Fail(testing::FaultVfs::Kind::Reads, 0, 1000000, SQLITE_IOERR_READ);
       },
       "the disk could not be read or written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetUpgradeState();
    const std::string log = dir.File("upgrade.log");
    std::filesystem::remove(log);
    setenv(kUpgradeLogVariable, log.c_str(), 1);
    // The file is open from the block before, as in a run.
    RunBlock({.actions = {BindTable("CustomerTable")}}, nullptr, {2, 1});
    sqlite3* other = nullptr;
    c.arm(other);
    RunBlock({.actions = {BindTable("CustomerTable"), AddColumn("CustomerTable", kA)}}, nullptr, {2, 2});
    testing::FaultVfs::Heal();
    sqlite3_close(other);
    RunBlock({.actions = {AddColumn("CustomerTable", kB)}}, nullptr, {3, 1});

    EXPECT_EQ(UpgradeStopReason(), c.reason + " (" + path + ")");
    EXPECT_EQ(Read("CustomerTable").columns.size(), 2u);
    const auto lines = LogLines(log);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], R"({"step":2,"block":2,"action":0,"kind":"Begin","outcome":"failed","reason":")" +
                            c.reason + R"(","stopsTheRun":true})");
    for (std::size_t i : {2u, 3u, 4u})
      EXPECT_TRUE(Holds(lines[i], R"("outcome":"not attempted")")) << lines[i];
  }
}

TEST_F(SchemaActionsTest, ABlockOnADatabaseThatDoesNotOpenChangesNothingAndTheNextOpensAsUsual) {
  DatabasePath() = dir.File("missing.mdb");
  RunBlock({.actions = {BindTable("CustomerTable"), AddColumn("CustomerTable", kA),
                        ExecuteSql("UPDATE CustomerTable SET Surname = 'X'")}});
  EXPECT_FALSE(UpgradeConnection().IsOpen());
  EXPECT_FALSE(UpgradeCatalog().IsBound());
  EXPECT_EQ(UpgradeStopReason(), std::nullopt);
  DatabasePath() = path;
  RunBlock({.actions = {AddColumn("CustomerTable", kB), NameTable("CustomerTable"),
                        CreateTable("CustomerTable")}});
  EXPECT_EQ(Read("CustomerTable").columns.size(), 2u);  // the object stayed detached; its append failed
  EXPECT_EQ(std::get<std::string>(Rows("CustomerTable")[0][1].second), "Smith");
  RunBlock({.actions = {BindTable("CustomerTable"), AddColumn("CustomerTable", kB)}});
  EXPECT_EQ(Names(Read("CustomerTable")), (std::vector<std::string>{"CustomerNo", "Surname", "B"}));
}

TEST_F(SchemaActionsTest, TwoOpeningsInARowKeepTheConnectionAndBindTheCatalogAnew) {
  RunBlock({.actions = {BindTable("CustomerTable")}, .closeConnection = false});
  EXPECT_TRUE(UpgradeConnection().IsOpen());
  RunBlock({.actions = {ExecuteSql("UPDATE CustomerTable SET Surname = 'X' WHERE CustomerNo = 'C1'"),
                        DropTable("EmptyTable")},
            .closeConnection = false});
  EXPECT_TRUE(UpgradeConnection().IsOpen());
  EXPECT_TRUE(UpgradeCatalog().IsBound());
  RunBlock({.actions = {}});
  EXPECT_FALSE(UpgradeConnection().IsOpen());
  EXPECT_FALSE(Exists("EmptyTable"));
  EXPECT_EQ(Rows("CustomerTable")[0][1].second, Value{std::string("X")});
}

TEST_F(SchemaActionsTest, ReplaceIndexPutsTheOldKeyBackWhenTheNewOneIsRefused) {
  RunBlock({.actions = {WriteRow(
                {.table = "CustomerTable", .fields = {{"CustomerNo", "C3"}, {"Surname", "smith"}}})}});
  RunBlock({.actions = {BindTable("CustomerTable"),
                        ReplaceIndex("CustomerTable", "CustomerNo_Index",
                                     {"CustomerNo_Index", {"Surname"}, true, std::nullopt})}});
  EXPECT_EQ(Read("CustomerTable").indexes[0].keys, std::vector<std::string>{"CustomerNo"});
  RunBlock({.actions = {BindTable("CustomerTable"),
                        ReplaceIndex("CustomerTable", "CustomerNo_Index",
                                     {"CustomerNo_Index", {"CustomerNo", "Surname"}, true, std::nullopt})}});
  EXPECT_EQ(Read("CustomerTable").indexes[0].keys, (std::vector<std::string>{"CustomerNo", "Surname"}));
}

// The catalog keeps the file open until the program ends, as the run
// leaves it; the program's end must then close it cleanly.
TEST_F(SchemaActionsTest, TheProgramEndsCleanlyWithTheCatalogsFileStillOpen) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RunBlock({.actions = {BindTable("CustomerTable"), AddColumn("CustomerTable", kA),
                          ExecuteSql("UPDATE CustomerTable SET Surname = 'X'")}});
    std::exit(UpgradeCatalog().IsBound() ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the program ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Names(Read("CustomerTable")), (std::vector<std::string>{"CustomerNo", "Surname", "A"}));
}

TEST_F(SchemaActionsTest, StepLocalObjectsLiveForOneRunOfBlocks) {
  const Block name{
      .actions = {StepLocal(NameTable("LocationTable")), StepLocal(AddColumn("LocationTable", kA))}};
  const Block create{.actions = {StepLocal(CreateTable("LocationTable"))}};
  RunBlocks(std::vector<Block>{name});
  RunBlocks(std::vector<Block>{create});  // a new run: the object holds nothing, its creation fails
  EXPECT_FALSE(Exists("LocationTable"));
  RunBlocks(std::vector<Block>{name, create});
  EXPECT_EQ(Names(Read("LocationTable")), std::vector<std::string>{"A"});
}

}  // namespace
}  // namespace vx
