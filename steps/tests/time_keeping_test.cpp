// The time-keeping tables of step three: created where missing, and where
// they exist in another layout rebuilt in the new one with their rows, in
// their order, each value converted as an assignment converts it. Other
// programs' views, triggers, indexes and foreign keys go on working; a row
// that does not fit keeps the table as it was and is named; a full disk
// during the copy stops the run with the old table intact.
#include <fstream>
#include <string>
#include <vector>

#include "database/tests/fault_vfs.h"
#include "database/upgrade_log.h"
#include "steps/tests/step_test_support.h"

namespace vx::tests {
namespace {

constexpr const char* kTimeHeader = "MechTimeKeepHeaderTable";
constexpr const char* kTimeDetail = "MechTimeKeepDetailTable";

// An older header table: no initials and no total, the day's times as dates.
json OlderTimeHeader(const json& endOfDay, const json& indexes, const json& rows) {
  return TableOf(
      kTimeHeader,
      json::array({Column("EmployeeNo", adWChar, 40), Column("AppointmentDate", adDate),
                   Column("EmployeeeName", adWChar, 40), Column("EnteredBuilding", adDate), endOfDay}),
      indexes, rows);
}

json HeaderKey() {
  return json::array({IndexOn("EmployeeeNo_AppointmentDate_Index", {"EmployeeNo", "AppointmentDate"}, true)});
}

// An older detail table with its hours as text.
json OlderTimeDetail(const json& rows) {
  return TableOf(kTimeDetail,
                 json::array({Column("LineNo", adInteger), Column("EmployeeNo", adWChar, 40),
                              Column("AppointmentDate", adDate), Column("ActualHours", adWChar, 10)}),
                 json::array(), rows);
}

const json kMonday = "2024-03-04 00:00:00";
const json kTuesday = "2024-03-05 00:00:00";

TEST(StepThreeTimeKeeping, TablesKeepTheirRowsOrStayAsTheyWere) {
  enum class After { kNewLayout, kUnchanged };
  struct Case {
    std::string name;
    std::vector<json> tables;  // as before the run
    After header;
    After detail;
    std::int64_t headerRows;
    std::int64_t detailRows;
  };
  const json fittingHeaderRows =
      json::array({json::array({"E01", kMonday, "Sam", "2024-03-04 07:55:00", "17:10"}),
                   json::array({"E02", kMonday, "Ana", nullptr, nullptr})});
  const Case cases[] = {
      {"absent", {}, After::kNewLayout, After::kNewLayout, 0, 0},
      {"in the layout, with rows",
       {FreshTable(kTimeHeader, json::array({json::array(
                                    {"E01", kMonday, "Sam", "S", "Okafor", "07:55", "17:10", 9.25})})),
        FreshTable(kTimeDetail,
                   json::array({json::array({1, "E01", kMonday, "No", 3, "OIL-5W30", "Oil", "J100", 1.0, 1.5,
                                             90.0, 30.0, 15.0, 0.0, "N", "08:00", "09:30", "Yes"})}))},
       After::kUnchanged,
       After::kUnchanged,
       1,
       1},
      {"older layout, rows that fit",
       {OlderTimeHeader(Column("EndOfDay", adWChar, 20), HeaderKey(), fittingHeaderRows),
        OlderTimeDetail(
            json::array({json::array({1, "E01", kMonday, "3.5"}), json::array({2, "E01", kMonday, nullptr}),
                         json::array({1, "E01", kTuesday, "0.75"})}))},
       After::kNewLayout,
       After::kNewLayout,
       2,
       3},
      {"a value longer than its new column",
       {OlderTimeHeader(
           Column("EndOfDay", adWChar, 30), HeaderKey(),
           json::array({json::array({"E01", kMonday, "Sam", nullptr, "Left at a quarter past five"})}))},
       After::kUnchanged,
       After::kNewLayout,
       1,
       0},
      {"rows that the new primary key refuses",
       {OlderTimeHeader(Column("EndOfDay", adWChar, 20), json::array(),
                        json::array({json::array({"E01", kMonday, "Sam", nullptr, "17:10"}),
                                     json::array({"E01", kMonday, "Sam", nullptr, "17:40"})}))},
       After::kUnchanged,
       After::kNewLayout,
       2,
       0},
      {"a value that does not convert",
       {OlderTimeDetail(json::array(
           {json::array({1, "E01", kMonday, "3.5"}), json::array({2, "E01", kMonday, "all day"})}))},
       After::kNewLayout,
       After::kUnchanged,
       0,
       2},
  };
  const TableInfo freshHeader = FreshLayout(kTimeHeader);
  const TableInfo freshDetail = FreshLayout(kTimeDetail);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDatabase company(Tables(c.tables));
    const json before = company.Dump(true);
    RunStepThree(company);
    const json afterFirst = company.Dump(true);

    struct Expected {
      const char* table;
      After after;
      std::int64_t rows;
      const TableInfo& fresh;
    };
    for (const Expected& e : {Expected{kTimeHeader, c.header, c.headerRows, freshHeader},
                              Expected{kTimeDetail, c.detail, c.detailRows, freshDetail}}) {
      SCOPED_TRACE(e.table);
      ASSERT_TRUE(HasTable(company, e.table));
      EXPECT_EQ(company.Open()->RowCount(e.table), e.rows);
      if (e.after == After::kUnchanged) {
        EXPECT_EQ(TableIn(afterFirst, e.table).dump(1), TableIn(before, e.table).dump(1));
      } else {
        const TableInfo table = company.Table(e.table);
        EXPECT_EQ(table.columns, e.fresh.columns);
        EXPECT_EQ(table.indexes, e.fresh.indexes);
      }
    }
    EXPECT_EQ(IntegrityCheck(*company.Open()), "ok");
    // A second run leaves everything as the first left it.
    RunStepThree(company);
    EXPECT_EQ(company.Dump(true).dump(1), afterFirst.dump(1));
  }
}

TEST(StepThreeTimeKeeping, RowsOfAnOlderLayoutAreCarriedOverValueByValue) {
  const json header =
      OlderTimeHeader(Column("EndOfDay", adWChar, 20), HeaderKey(),
                      json::array({json::array({"E01", kMonday, "Sam", "2024-03-04 07:55:00", "17:10"}),
                                   json::array({"E02", kMonday, "Ana", nullptr, nullptr})}));
  const json detail = OlderTimeDetail(
      json::array({json::array({1, "E01", kMonday, "3.5"}), json::array({2, "E01", kMonday, nullptr})}));
  const ScratchDatabase company(Tables({header, detail}));
  RunStepThree(company);

  ExpectRowsCarried(header, company.Rows(kTimeHeader));
  const std::vector<Row> rows = company.Rows(kTimeDetail);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(Field(rows[0], "ActualHours"), Value{3.5});  // text of a number, now a number
  EXPECT_TRUE(IsNull(Field(rows[1], "ActualHours")));
  EXPECT_TRUE(IsNull(Field(rows[0], "Description")));  // new columns are empty
  // The new key holds: a second line of the same number, employee and day is refused.
  EXPECT_THROW(company.Open()->InsertRow(kTimeDetail, {{"LineNo", std::int64_t{1}},
                                                       {"EmployeeNo", std::string("E01")},
                                                       {"AppointmentDate", kMonday.get<std::string>()}}),
               DbError);
}

// The lines of the upgrade log that a run of step three writes, by kind.
std::vector<json> LogOfStepThree(const ScratchDatabase& company, const std::string& kind) {
  const ScratchDir dir;
  const std::string logPath = dir / "upgrade.log";
  setenv(kUpgradeLogVariable, logPath.c_str(), 1);
  RunStepThree(company);
  unsetenv(kUpgradeLogVariable);
  std::vector<json> lines;
  std::ifstream input(logPath);
  for (std::string line; std::getline(input, line);) {
    const json entry = json::parse(line);
    if (entry["kind"] == kind) lines.push_back(entry);
  }
  return lines;
}

// What a run of step three left unfinished.
std::vector<std::string> UnfinishedByStepThree(const ScratchDatabase& company) {
  std::vector<std::string> unfinished;
  RunAsProgram(company.path(), [&] {
    UpgradeSchemaPartTwo();
    EXPECT_EQ(UpgradeStopReason(), std::nullopt);
    unfinished = UpgradeUnfinished();
  });
  return unfinished;
}

// A row that the new layout refuses keeps the table in its old layout, with
// its rows: the run goes on, and says that it did not complete, naming the
// row and the column so that the operator can mend it; once mended, the
// next run rebuilds the table.
TEST(StepThreeTimeKeeping, ARefusedRowIsNamedAndOnceMendedTheNextRunRebuildsTheTable) {
  struct Case {
    std::string name;
    json rows;           // of an older header table whose names are memo
    std::string damage;  // SQL that another program ran on it
    std::string reason;  // after "MechTimeKeepHeaderTable keeps its old layout: "
    std::string mend;
  };
  const std::string longName(300, 'n');
  const Case cases[] = {
      {"a name longer than its new column",
       json::array({json::array({"E01", kMonday, "Sam", nullptr, nullptr}),
                    json::array({"E02", kMonday, longName, nullptr, nullptr})}),
       "",
       "in row 2 (EmployeeNo 'E02', AppointmentDate '2024-03-04 00:00:00'): EmployeeeName holds 300 "
       "characters, "
       "more than its 40",
       "UPDATE MechTimeKeepHeaderTable SET EmployeeeName = 'Ana' WHERE EmployeeNo = 'E02'"},
      {"two rows of one key",
       json::array({json::array({"E01", kMonday, "Sam", nullptr, nullptr}),
                    json::array({"e01", kMonday, "Sam", nullptr, "17:10"})}),
       "",
       "rows 1 and 2 hold the same EmployeeNo 'E01' and AppointmentDate '2024-03-04 00:00:00', which its key "
       "EmployeeeNo_AppointmentDate_Index takes once",
       "DELETE FROM MechTimeKeepHeaderTable WHERE EmployeeNo = 'e01'"},
      {"a date of 26 characters for a time of 20",
       json::array({json::array({"E01", kMonday, "Sam", nullptr, nullptr})}),
       "UPDATE MechTimeKeepHeaderTable SET EnteredBuilding = '2024-03-04 07:55:00.000000'",
       "in row 1 (EmployeeNo 'E01', AppointmentDate '2024-03-04 00:00:00'): EnteredBuilding holds 26 "
       "characters, "
       "more than its 20",
       "UPDATE MechTimeKeepHeaderTable SET EnteredBuilding = '2024-03-04 07:55:00'"},
      {"a byte that is not UTF-8", json::array({json::array({"E01", kMonday, "Sam", nullptr, nullptr})}),
       "UPDATE MechTimeKeepHeaderTable SET EmployeeeName = CAST(X'53616DFF' AS TEXT)",
       "in row 1 (EmployeeNo 'E01', AppointmentDate '2024-03-04 00:00:00'): The value for field "
       "'EmployeeeName' is "
       "not valid text (UTF-8 without NUL)",
       "UPDATE MechTimeKeepHeaderTable SET EmployeeeName = 'Sam'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json header = OlderTimeHeader(Column("EndOfDay", adWChar, 20), json::array(), c.rows);
    header["columns"][2] = Column("EmployeeeName", adLongVarWChar, 0);
    const ScratchDatabase company(Tables({header}));
    if (!c.damage.empty()) RunSql(company, c.damage);
    const json before = company.Dump(true);

    const std::string reason = std::string(kTimeHeader) + " keeps its old layout: " + c.reason;
    EXPECT_EQ(UnfinishedByStepThree(company), std::vector<std::string>{reason});
    const std::vector<json> replaced = LogOfStepThree(company, "ReplaceTable");
    ASSERT_EQ(replaced.size(), 2u);
    EXPECT_EQ(replaced[0]["reason"], reason);
    EXPECT_EQ(TableIn(company.Dump(true), kTimeHeader).dump(1), TableIn(before, kTimeHeader).dump(1));
    EXPECT_TRUE(HasTable(company, "MechTimeKeepDetailTable"));  // the rest of the step ran

    RunSql(company, c.mend);
    EXPECT_EQ(UnfinishedByStepThree(company), std::vector<std::string>{});
    EXPECT_EQ(company.Table(kTimeHeader).columns, FreshLayout(kTimeHeader).columns);
  }
}

TEST(StepThreeTimeKeeping, RefusedRebuildIsInTheUpgradeLog) {
  const ScratchDatabase company(Tables({OlderTimeHeader(
      Column("EndOfDay", adWChar, 30), HeaderKey(),
      json::array({json::array({"E01", kMonday, "Sam", nullptr, "Left at a quarter past five"})}))}));
  const std::vector<json> replaced = LogOfStepThree(company, "ReplaceTable");
  ASSERT_EQ(replaced.size(), 2u);
  EXPECT_EQ(replaced[0]["table"], kTimeHeader);
  EXPECT_EQ(replaced[0]["outcome"], "failed");
  EXPECT_NE(replaced[0]["reason"].get<std::string>().find(kTimeHeader), std::string::npos) << replaced[0];
  EXPECT_EQ(replaced[1]["table"], kTimeDetail);
  EXPECT_EQ(replaced[1]["outcome"], "ok");
}

std::int64_t QueryInt(const ScratchDatabase& company, const std::string& sql) {
  const auto file = company.Open();
  sqlite3_stmt* stmt = nullptr;
  std::int64_t value = -1;
  if (sqlite3_prepare_v2(file->handle(), sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW)
    value = sqlite3_column_int64(stmt, 0);
  else
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(file->handle());
  sqlite3_finalize(stmt);
  return value;
}

std::string QueryText(const ScratchDatabase& company, const std::string& sql) {
  const auto file = company.Open();
  sqlite3_stmt* stmt = nullptr;
  std::string value;
  if (sqlite3_prepare_v2(file->handle(), sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
    value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  return value;
}

// Another program's view, trigger, index and foreign key on each table,
// and a view elsewhere that is broken already: after the rebuild they name
// the new tables and work on them, through a second run too. A trigger that
// names a column of the old layout only is not made again, and the log says
// so: made again, it would fire on nothing, or make every insert fail.
TEST(StepThreeTimeKeeping, OtherProgramsObjectsWorkOnTheRebuiltTables) {
  json header =
      OlderTimeHeader(Column("EndOfDay", adWChar, 20), HeaderKey(),
                      json::array({json::array({"E01", kMonday, "Sam", nullptr, "17:10", "early"}),
                                   json::array({"E02", kMonday, "Ana", nullptr, nullptr, "late"})}));
  header["columns"].push_back(Column("Shift", adWChar, 10));  // not in the new layout
  const json detail = OlderTimeDetail(
      json::array({json::array({1, "E01", kMonday, "3.5"}), json::array({2, "E01", kMonday, nullptr})}));
  const json audit =
      TableOf("TimeAudit", json::array({Column("Employee", adWChar, 40)}), json::array(), json::array());
  const ScratchDatabase company(Tables({header, detail, audit}));
  for (const std::string table : {kTimeHeader, kTimeDetail}) {
    RunSql(company, "CREATE VIEW \"" + table + "View\" AS SELECT EmployeeNo, AppointmentDate FROM " + table +
                        "; CREATE TRIGGER \"" + table + "Audit\" AFTER INSERT ON " + table +
                        " BEGIN INSERT INTO TimeAudit VALUES (NEW.EmployeeNo); END; CREATE INDEX \"" + table +
                        "ByDay\" ON " + table + " (AppointmentDate, EmployeeNo); CREATE TABLE \"" + table +
                        "Pay\" (\"EmployeeNo\" WCHAR(40), \"Day\" DATETIME, FOREIGN KEY (EmployeeNo, Day) "
                        "REFERENCES " +
                        table + " (EmployeeNo, AppointmentDate))");
  }
  RunSql(company,
         "CREATE TRIGGER ShiftWatch AFTER UPDATE OF Shift ON MechTimeKeepHeaderTable BEGIN "
         "INSERT INTO TimeAudit VALUES ('shift'); END; "
         "CREATE TRIGGER ShiftCopy AFTER INSERT ON MechTimeKeepHeaderTable BEGIN "
         "INSERT INTO TimeAudit VALUES (NEW.Shift); END; "
         "CREATE VIEW Shifts AS SELECT Shift FROM MechTimeKeepHeaderTable; "
         "CREATE TABLE Gone (x WCHAR(5)); CREATE VIEW Broken AS SELECT x FROM Gone; DROP TABLE Gone");

  const std::vector<json> replaced = LogOfStepThree(company, "ReplaceTable");
  ASSERT_EQ(replaced.size(), 2u);
  for (const json& line : replaced) EXPECT_EQ(line["outcome"], "ok") << line;
  const std::string note = replaced[0].value("note", "");
  for (const char* dropped : {"trigger ShiftWatch", "trigger ShiftCopy", "view Shifts"})
    EXPECT_NE(note.find(dropped), std::string::npos) << note;
  EXPECT_FALSE(replaced[1].contains("note")) << replaced[1];

  const json afterFirst = company.Dump(true);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("after run " + std::to_string(run));
    for (const std::string table : {kTimeHeader, kTimeDetail}) {
      SCOPED_TRACE(table);
      const TableInfo fresh = FreshLayout(table);
      EXPECT_EQ(company.Table(table).columns, fresh.columns);
      EXPECT_EQ(company.Table(table).indexes, fresh.indexes);
      EXPECT_EQ(QueryInt(company, "SELECT count(*) FROM \"" + table + "View\""), 2);
      EXPECT_EQ(QueryText(company, "SELECT \"table\" FROM pragma_foreign_key_list('" + table + "Pay')"),
                table);
      EXPECT_EQ(QueryInt(company, "SELECT count(*) FROM sqlite_schema WHERE name IN ('" + table +
                                      "ByDay', '" + table + "Audit')"),
                2);
    }
    // The two views stay, the two triggers are gone.
    EXPECT_EQ(
        QueryInt(company, "SELECT count(*) FROM sqlite_schema WHERE name LIKE 'Shift%' OR name = 'Broken'"),
        2);
    if (run == 2) break;
    RunStepThree(company);
    EXPECT_EQ(company.Dump(true).dump(1), afterFirst.dump(1));
  }
  // The triggers fire on the new tables.
  const auto file = company.Open();
  file->InsertRow(kTimeHeader,
                  {{"EmployeeNo", std::string("E03")}, {"AppointmentDate", kTuesday.get<std::string>()}});
  file->InsertRow(kTimeDetail, {{"LineNo", std::int64_t{1}},
                                {"EmployeeNo", std::string("E03")},
                                {"AppointmentDate", kTuesday.get<std::string>()}});
  EXPECT_EQ(QueryInt(company, "SELECT count(*) FROM TimeAudit WHERE Employee = 'E03'"), 2);
  EXPECT_EQ(IntegrityCheck(*file), "ok");
}

// A column named like SQLite's row id hides it from a plain "rowid": the
// copy finds the rows' order by another of its names, and where a table
// hides all three it is refused and left as it was.
TEST(StepThreeTimeKeeping, AColumnNamedRowIdNeitherReordersNorMixesTheRows) {
  const json rows = json::array({json::array({"E01", kMonday, "Sam", nullptr, "17:10"}),
                                 json::array({"E02", kMonday, "Ana", nullptr, "17:20"}),
                                 json::array({"E03", kMonday, "Kim", nullptr, "17:30"})});
  const json header = OlderTimeHeader(Column("EndOfDay", adWChar, 20), HeaderKey(), rows);
  {
    const ScratchDatabase company(Tables({header}));
    RunSql(company,
           "ALTER TABLE MechTimeKeepHeaderTable ADD COLUMN RowID INTEGER; "
           "UPDATE MechTimeKeepHeaderTable SET RowID = 100 - rowid");
    RunStepThree(company);
    EXPECT_EQ(company.Table(kTimeHeader).columns, FreshLayout(kTimeHeader).columns);
    ExpectRowsCarried(header, company.Rows(kTimeHeader));
  }
  const ScratchDatabase company(Tables({header}));
  RunSql(company,
         "ALTER TABLE MechTimeKeepHeaderTable ADD COLUMN RowID INTEGER; "
         "ALTER TABLE MechTimeKeepHeaderTable ADD COLUMN OID INTEGER; "
         "ALTER TABLE MechTimeKeepHeaderTable ADD COLUMN _RowID_ INTEGER");
  const json before = company.Dump(true);
  const std::vector<json> replaced = LogOfStepThree(company, "ReplaceTable");
  ASSERT_EQ(replaced.size(), 2u);
  EXPECT_EQ(replaced[0]["outcome"], "failed");
  EXPECT_NE(replaced[0]["reason"].get<std::string>().find("row id"), std::string::npos) << replaced[0];
  EXPECT_EQ(TableIn(company.Dump(true), kTimeHeader).dump(1), TableIn(before, kTimeHeader).dump(1));
}

// Values that an older layout kept in another type are converted as an
// assignment converts them: a number in a date column is a day serial, a
// text must name a date. A text that names none keeps the table as it was,
// and the log names the row and the column.
TEST(StepThreeTimeKeeping, OlderDatesAreConvertedAsAnAssignmentConvertsThem) {
  struct Case {
    std::string name;
    int type;  // of the older AppointmentDate
    json values;
    json converted;  // null: the table keeps its old layout
    std::string reason;
  };
  const Case cases[] = {
      {"day serials", adDouble, json::array({45351.5, 45352}),
       json::array({"2024-02-29 12:00:00", "2024-03-01 00:00:00"}), ""},
      {"date texts", adWChar, json::array({"2024-03-04", "2024-03-05 08:15"}),
       json::array({"2024-03-04 00:00:00", "2024-03-05 08:15:00"}), ""},
      {"a text that is no date", adWChar, json::array({"2024-03-04", "notadate"}), nullptr,
       "in row 2 (LineNo 2, EmployeeNo 'E01', AppointmentDate 'notadate'): 'notadate' is not a date for "
       "field "
       "'AppointmentDate'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json detail =
        TableOf(kTimeDetail,
                json::array({Column("LineNo", adInteger), Column("EmployeeNo", adWChar, 40),
                             Column("AppointmentDate", c.type, c.type == adWChar ? 20 : 0)}),
                json::array(),
                json::array({json::array({1, "E01", c.values[0]}), json::array({2, "E01", c.values[1]})}));
    const ScratchDatabase company(Tables({detail}));
    const json before = company.Dump(true);
    const std::vector<json> replaced = LogOfStepThree(company, "ReplaceTable");
    ASSERT_EQ(replaced.size(), 2u);
    if (c.converted.is_null()) {
      EXPECT_EQ(replaced[1]["outcome"], "failed");
      EXPECT_EQ(replaced[1]["reason"], std::string(kTimeDetail) + " keeps its old layout: " + c.reason);
      EXPECT_EQ(TableIn(company.Dump(true), kTimeDetail).dump(1), TableIn(before, kTimeDetail).dump(1));
      continue;
    }
    const std::vector<Row> rows = company.Rows(kTimeDetail);
    ASSERT_EQ(rows.size(), 2u);
    for (std::size_t i = 0; i < rows.size(); ++i)
      EXPECT_EQ(Field(rows[i], "AppointmentDate"), Value{c.converted[i].get<std::string>()});
  }
}

// A full disk while the rows are copied is a failure of the environment:
// the run stops there, the old table is as it was, and a later run, the
// disk mended, rebuilds it.
TEST(StepThreeTimeKeeping, AFullDiskDuringTheCopyStopsTheRunWithTheOldTableIntact) {
  testing::FaultVfs::Install();
  // More than SQLite's page cache holds (2 MB), so that the copy itself
  // writes to the database file.
  constexpr int kLines = 6000;
  const std::string description(500, 'd');
  json rows = json::array();
  for (int line = 1; line <= kLines; ++line)
    rows.push_back(json::array(
        {line, "E" + std::to_string(line % 7), kMonday, std::to_string(line % 9) + ".5", description}));
  json detail = OlderTimeDetail(rows);
  detail["columns"].push_back(Column("Description", adLongVarWChar, 4000));
  const ScratchDatabase company(Tables({detail}));
  const json before = company.Dump(true);

  RunAsProgram(company.path(), [&] {
    // The database file is first written when the copy no longer fits the
    // page cache.
    testing::FaultVfs::FailWrites(0, 1000000, SQLITE_FULL, testing::FaultVfs::Files::DatabasesOnly);
    for (const Block& block : UpgradeSteps()[2].blocks())
      if (block.actions.back().Kind() == "ReplaceTable" && block.actions.back().Table() == kTimeDetail)
        RunBlock(block);
    testing::FaultVfs::Heal();
    ASSERT_TRUE(UpgradeStopReason().has_value());
    EXPECT_TRUE(UpgradeStopReason()->starts_with("the disk is full")) << *UpgradeStopReason();
  });
  EXPECT_EQ(TableIn(company.Dump(true), kTimeDetail).dump(1), TableIn(before, kTimeDetail).dump(1));
  EXPECT_EQ(IntegrityCheck(*company.Open()), "ok");

  RunStepThree(company);
  EXPECT_EQ(company.Table(kTimeDetail).columns, FreshLayout(kTimeDetail).columns);
  EXPECT_EQ(company.Open()->RowCount(kTimeDetail), kLines);
}

}  // namespace
}  // namespace vx::tests
