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
std::vector<ToMend> UnfinishedByStepThree(const ScratchDatabase& company) {
  std::vector<ToMend> unfinished;
  RunAsProgram(company.path(), [&] {
    UpgradeSchemaPartTwo();
    EXPECT_EQ(UpgradeStopReason(), std::nullopt);
    unfinished = UpgradeUnfinished();
  });
  return unfinished;
}

// A row that the new layout refuses keeps the table in its old layout, with
// its rows: the run goes on, and says that it did not complete, naming the
// row and the column and what to change; once mended, the next run
// rebuilds the table.
TEST(StepThreeTimeKeeping, ARefusedRowIsNamedAndOnceMendedTheNextRunRebuildsTheTable) {
  struct Case {
    std::string name;
    json rows;           // of an older header table whose names are memo
    std::string damage;  // SQL that another program ran on it
    std::string toMend;
    std::string mend;
  };
  const std::string longName(300, 'n');
  const Case cases[] = {
      {"a name longer than its new column",
       json::array({json::array({"E01", kMonday, "Sam", nullptr, nullptr}),
                    json::array({"E02", kTuesday, longName, nullptr, nullptr})}),
       "", "EmployeeeName in row 2 (EmployeeNo 'E02', 2024-03-05) holds 300 characters; at most 40 fit",
       "UPDATE MechTimeKeepHeaderTable SET EmployeeeName = 'Ana' WHERE EmployeeNo = 'E02'"},
      {"two rows of one key",
       json::array({json::array({"E01", kMonday, "Sam", nullptr, nullptr}),
                    json::array({"e01", kMonday, "Sam", nullptr, "17:10"})}),
       "",
       "row 1 (EmployeeNo 'E01', 2024-03-04) and row 2 (EmployeeNo 'e01', 2024-03-04) hold the same "
       "EmployeeNo and AppointmentDate (capital and small letters count as the same), which the table takes "
       "once; change or delete all but one",
       "DELETE FROM MechTimeKeepHeaderTable WHERE EmployeeNo = 'e01'"},
      {"a byte that is not UTF-8", json::array({json::array({"E01", kMonday, "Sam", nullptr, nullptr})}),
       "UPDATE MechTimeKeepHeaderTable SET EmployeeeName = CAST(X'53616DFF' AS TEXT)",
       "EmployeeeName in row 1 (EmployeeNo 'E01', 2024-03-04) holds text that is not valid UTF-8",
       "UPDATE MechTimeKeepHeaderTable SET EmployeeeName = 'Sam'"},
      {"a key that is no date", json::array({json::array({"E01", kMonday, "Sam", nullptr, nullptr})}),
       "UPDATE MechTimeKeepHeaderTable SET AppointmentDate = '2024-02-30'",
       "AppointmentDate in row 1 (EmployeeNo 'E01', AppointmentDate '2024-02-30') holds '2024-02-30', which "
       "is not a date",
       "UPDATE MechTimeKeepHeaderTable SET AppointmentDate = '2024-02-29'"},
      {"a day number out of the dates' range in a date column that becomes text",
       json::array({json::array({"E01", kMonday, "Sam", nullptr, nullptr})}),
       "UPDATE MechTimeKeepHeaderTable SET EnteredBuilding = 3000000",
       "EnteredBuilding in row 1 (EmployeeNo 'E01', 2024-03-04) holds 3000000, which is not a date of the "
       "years 100 to 9999",
       "UPDATE MechTimeKeepHeaderTable SET EnteredBuilding = 45355.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json header = OlderTimeHeader(Column("EndOfDay", adWChar, 20), json::array(), c.rows);
    header["columns"][2] = Column("EmployeeeName", adLongVarWChar, 0);
    const ScratchDatabase company(Tables({header}));
    if (!c.damage.empty()) RunSql(company, c.damage);
    const json before = company.Dump(true);

    const std::vector<ToMend> unfinished = UnfinishedByStepThree(company);
    ASSERT_EQ(unfinished.size(), 1u);
    EXPECT_EQ(unfinished[0].table, kTimeHeader);
    EXPECT_EQ(unfinished[0].what, "keeps its old layout until these rows are mended");
    EXPECT_EQ(unfinished[0].items, std::vector<std::string>{c.toMend});
    const std::vector<json> replaced = LogOfStepThree(company, "ReplaceTable");
    ASSERT_EQ(replaced.size(), 2u);
    EXPECT_EQ(replaced[0]["reason"], unfinished[0].Text());
    EXPECT_EQ(TableIn(company.Dump(true), kTimeHeader).dump(1), TableIn(before, kTimeHeader).dump(1));
    EXPECT_TRUE(HasTable(company, "MechTimeKeepDetailTable"));  // the rest of the step ran

    RunSql(company, c.mend);
    EXPECT_TRUE(UnfinishedByStepThree(company).empty());
    EXPECT_EQ(company.Table(kTimeHeader).columns, FreshLayout(kTimeHeader).columns);
  }
}

// Every row to mend is named in one run, each by its own values, in the
// table's order: one round of mending and one more run are enough.
TEST(StepThreeTimeKeeping, OneRunNamesEveryRowToMend) {
  json rows = json::array();
  for (int i = 1; i <= 7; ++i) {
    const std::string name = i == 4 ? "Kim" : std::string(66 + i, 'a' + i);
    rows.push_back(json::array({i == 7 ? "e04" : "E0" + std::to_string(i), kMonday, name, nullptr, nullptr}));
  }
  json header = OlderTimeHeader(Column("EndOfDay", adWChar, 20), json::array(), rows);
  header["columns"][2] = Column("EmployeeeName", adLongVarWChar, 0);
  const ScratchDatabase company(Tables({header}));

  const std::vector<ToMend> unfinished = UnfinishedByStepThree(company);
  ASSERT_EQ(unfinished.size(), 1u);
  const std::vector<std::string> expected = {
      "EmployeeeName in row 1 (EmployeeNo 'E01', 2024-03-04) holds 67 characters; at most 40 fit",
      "EmployeeeName in row 2 (EmployeeNo 'E02', 2024-03-04) holds 68 characters; at most 40 fit",
      "EmployeeeName in row 3 (EmployeeNo 'E03', 2024-03-04) holds 69 characters; at most 40 fit",
      "row 4 (EmployeeNo 'E04', 2024-03-04) and row 7 (EmployeeNo 'e04', 2024-03-04) hold the same "
      "EmployeeNo and AppointmentDate (capital and small letters count as the same), which the table takes "
      "once; change or delete all but one",
      "EmployeeeName in row 5 (EmployeeNo 'E05', 2024-03-04) holds 71 characters; at most 40 fit",
      "EmployeeeName in row 6 (EmployeeNo 'E06', 2024-03-04) holds 72 characters; at most 40 fit",
      // A row refused for its name is one of a group of one key too.
      "EmployeeeName in row 7 (EmployeeNo 'e04', 2024-03-04) holds 73 characters; at most 40 fit",
  };
  EXPECT_EQ(unfinished[0].items, expected);

  RunSql(company,
         "UPDATE MechTimeKeepHeaderTable SET EmployeeeName = substr(EmployeeeName, 1, 40); "
         "DELETE FROM MechTimeKeepHeaderTable WHERE rowid = 7");
  EXPECT_TRUE(UnfinishedByStepThree(company).empty());
  EXPECT_EQ(company.Table(kTimeHeader).columns, FreshLayout(kTimeHeader).columns);
  EXPECT_EQ(company.Open()->RowCount(kTimeHeader), 6);
}

// A column that held dates holds them as text in the new layout: whatever
// another program stored there, a day number or a date text becomes the
// date's text, in the form of every other row; a text that is no date stays.
TEST(StepThreeTimeKeeping, DatesOfAnOlderDateColumnBecomeTheDatesText) {
  struct Case {
    std::string stored;  // SQL literal, as another program stored it
    json carried;
  };
  const Case cases[] = {
      {"45355.5", "2024-03-04 12:00:00"},
      {"45356", "2024-03-05 00:00:00"},
      {"-1", "1899-12-29 00:00:00"},
      {"'2024-03-05'", "2024-03-05 00:00:00"},
      {"'2024-03-04 07:55:00.000000'", "2024-03-04 07:55:00"},
      {"'45356'", "2024-03-05 00:00:00"},
      {"'07:58'", "1899-12-30 07:58:00"},
      {"'after lunch'", "after lunch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const ScratchDatabase company(Tables({OlderTimeHeader(
        Column("EndOfDay", adDate), HeaderKey(),
        json::array({json::array({"E01", kMonday, "Sam", "2024-03-04 07:55:00", "2024-03-04 17:10:00"})}))}));
    RunSql(company,
           "UPDATE MechTimeKeepHeaderTable SET EnteredBuilding = " + c.stored + ", EndOfDay = " + c.stored);
    EXPECT_TRUE(UnfinishedByStepThree(company).empty());
    const std::vector<Row> rows = company.Rows(kTimeHeader);
    ASSERT_EQ(rows.size(), 1u);
    for (const char* column : {"EnteredBuilding", "EndOfDay"})
      EXPECT_EQ(Field(rows[0], column), Value{c.carried.get<std::string>()}) << column;
  }
}

// One rule for every value of both tables, whatever becomes of the column
// types: a day serial or a date-only text that another program stored
// becomes the date text in the header and in the detail alike, so the
// detail's rows still find their header; a value that is no date is named
// in either table.
TEST(StepThreeTimeKeeping, HeaderAndDetailTakeTheirValuesByOneRule) {
  const json header = OlderTimeHeader(Column("EndOfDay", adWChar, 20), HeaderKey(),
                                      json::array({json::array({"E01", kMonday, "Sam", nullptr, nullptr}),
                                                   json::array({"E02", kTuesday, "Ana", nullptr, nullptr})}));
  const json detail = OlderTimeDetail(
      json::array({json::array({1, "E01", kMonday, "3.5"}), json::array({2, "E01", kMonday, nullptr}),
                   json::array({1, "E02", kTuesday, "1"})}));
  const std::string matches =
      "SELECT count(*) FROM MechTimeKeepDetailTable d JOIN MechTimeKeepHeaderTable h "
      "ON d.EmployeeNo = h.EmployeeNo AND d.AppointmentDate = h.AppointmentDate";
  const std::string storedAsWritten =
      "UPDATE MechTimeKeepHeaderTable SET AppointmentDate = 45355 WHERE EmployeeNo = 'E01'; "
      "UPDATE MechTimeKeepDetailTable SET AppointmentDate = 45355 WHERE EmployeeNo = 'E01'; "
      "UPDATE MechTimeKeepHeaderTable SET AppointmentDate = '2024-03-05' WHERE EmployeeNo = 'E02'; "
      "UPDATE MechTimeKeepDetailTable SET AppointmentDate = '2024-03-05' WHERE EmployeeNo = 'E02'";
  {
    const ScratchDatabase company(Tables({header, detail}));
    RunSql(company, storedAsWritten);
    ASSERT_EQ(QueryInt(company, matches), 3);
    EXPECT_TRUE(UnfinishedByStepThree(company).empty());
    EXPECT_EQ(company.Table(kTimeDetail).columns, FreshLayout(kTimeDetail).columns);
    EXPECT_EQ(QueryInt(company, matches), 3);
    EXPECT_EQ(QueryInt(company,
                       "SELECT count(*) FROM MechTimeKeepDetailTable WHERE AppointmentDate IN "
                       "('2024-03-04 00:00:00', '2024-03-05 00:00:00')"),
              3);
  }
  const ScratchDatabase company(Tables({header, detail}));
  RunSql(company,
         "UPDATE MechTimeKeepHeaderTable SET AppointmentDate = 'soon' WHERE EmployeeNo = 'E02'; "
         "UPDATE MechTimeKeepDetailTable SET AppointmentDate = 'soon' WHERE EmployeeNo = 'E02'");
  const json before = company.Dump(true);
  const std::vector<ToMend> unfinished = UnfinishedByStepThree(company);
  ASSERT_EQ(unfinished.size(), 2u);
  EXPECT_EQ(unfinished[0].table, kTimeHeader);
  EXPECT_EQ(
      unfinished[0].items,
      std::vector<std::string>{"AppointmentDate in row 2 (EmployeeNo 'E02', AppointmentDate 'soon') holds "
                               "'soon', which is not a date"});
  EXPECT_EQ(unfinished[1].table, kTimeDetail);
  EXPECT_EQ(unfinished[1].items,
            std::vector<std::string>{"AppointmentDate in row 3 (LineNo 1, EmployeeNo 'E02', AppointmentDate "
                                     "'soon') holds 'soon', which is not a date"});
  for (const char* table : {kTimeHeader, kTimeDetail})
    EXPECT_EQ(TableIn(company.Dump(true), table).dump(1), TableIn(before, table).dump(1));
}

// A header that cannot give its rows in their order is refused with what
// to do; a column that the new layout drops is not read, so a type that
// this layer does not know there is no hindrance.
TEST(StepThreeTimeKeeping, TablesOfOtherProgramsMakingAreRebuiltOrRefusedWithWhatToDo) {
  struct Case {
    std::string name;
    std::string sql;     // makes the header
    std::string toMend;  // empty: rebuilt
  };
  const Case cases[] = {
      {"WITHOUT ROWID",
       "CREATE TABLE MechTimeKeepHeaderTable (EmployeeNo WCHAR(40) COLLATE NOCASE, AppointmentDate DATETIME, "
       "PRIMARY KEY (EmployeeNo, AppointmentDate)) WITHOUT ROWID",
       "another program made it a WITHOUT ROWID table, whose rows the upgrade cannot carry over in their "
       "order; make it again as an ordinary table with the same columns and rows"},
      {"the row id hidden",
       "CREATE TABLE MechTimeKeepHeaderTable (EmployeeNo WCHAR(40), AppointmentDate DATETIME, RowID INTEGER, "
       "oid INTEGER, _ROWID_ INTEGER)",
       "its columns RowID, oid and _ROWID_ hide SQLite's row id, so its rows cannot be carried over in their "
       "order; rename one of these columns"},
      {"a dropped column of an unknown type",
       "CREATE TABLE MechTimeKeepHeaderTable (EmployeeNo WCHAR(40), AppointmentDate DATETIME, Notes TEXT)",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDatabase company(kNoTables);
    RunSql(company, c.sql +
                        "; INSERT INTO MechTimeKeepHeaderTable (EmployeeNo, AppointmentDate) VALUES "
                        "('E01', '2024-03-04 00:00:00')");
    const std::vector<ToMend> unfinished = UnfinishedByStepThree(company);
    if (c.toMend.empty()) {
      EXPECT_TRUE(unfinished.empty());
      EXPECT_EQ(company.Table(kTimeHeader).columns, FreshLayout(kTimeHeader).columns);
      EXPECT_EQ(company.Open()->RowCount(kTimeHeader), 1);
      continue;
    }
    ASSERT_EQ(unfinished.size(), 1u);
    EXPECT_EQ(unfinished[0].what, "keeps its old layout until it is mended");
    EXPECT_EQ(unfinished[0].items, std::vector<std::string>{c.toMend});
    EXPECT_EQ(QueryInt(company, "SELECT count(*) FROM MechTimeKeepHeaderTable"), 1);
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
       "AppointmentDate in row 2 (LineNo 2, EmployeeNo 'E01', AppointmentDate 'notadate') holds 'notadate', "
       "which is not a date"},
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
      EXPECT_EQ(replaced[1]["reason"],
                std::string(kTimeDetail) + " keeps its old layout until these rows are mended: " + c.reason);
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

// The disk fails while a refused rebuild is undone: the run stops for the
// disk, in its ending and in the log alike, never for a rule of another
// program; the file keeps its old table, and the next run, the disk mended,
// names the row to mend again.
TEST(StepThreeTimeKeeping, ADiskThatFailsWhileARefusedRebuildIsUndoneStopsTheRunForTheDisk) {
  testing::FaultVfs::Install();
  json header =
      OlderTimeHeader(Column("EndOfDay", adWChar, 20), HeaderKey(),
                      json::array({json::array({"E01", kMonday, std::string(41, 'n'), nullptr, nullptr})}));
  header["columns"][2] = Column("EmployeeeName", adLongVarWChar, 0);
  const ScratchDatabase company(Tables({header}));
  const json before = company.Dump(true);
  const ScratchDir dir;
  const std::string logPath = dir / "upgrade.log";
  setenv(kUpgradeLogVariable, logPath.c_str(), 1);
  RunAsProgram(company.path(), [&] {
    // A change is undone from its journal: nothing else reads it.
    testing::FaultVfs::Fail(testing::FaultVfs::Kind::Reads, 0, 1000000, SQLITE_IOERR_READ,
                            testing::FaultVfs::Files::JournalsOnly);
    for (const Block& block : UpgradeSteps()[2].blocks())
      if (block.actions.back().Kind() == "ReplaceTable" && block.actions.back().Table() == kTimeHeader)
        RunBlock(block);
    testing::FaultVfs::Heal();
    const std::optional<UpgradeStop> stopped = UpgradeStopped();
    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ(stopped->failure, "the disk could not be read or written");
    EXPECT_EQ(stopped->ruleMessage, std::nullopt);
  });
  unsetenv(kUpgradeLogVariable);
  std::ifstream input(logPath);
  std::vector<json> stops;
  for (std::string line; std::getline(input, line);)
    if (const json entry = json::parse(line); entry.value("stopsTheRun", false)) stops.push_back(entry);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0]["kind"], "ReplaceTable");
  EXPECT_EQ(stops[0]["reason"], "the disk could not be read or written");

  EXPECT_EQ(TableIn(company.Dump(true), kTimeHeader).dump(1), TableIn(before, kTimeHeader).dump(1));
  EXPECT_EQ(IntegrityCheck(*company.Open()), "ok");
  const std::vector<ToMend> unfinished = UnfinishedByStepThree(company);
  ASSERT_EQ(unfinished.size(), 1u);
  EXPECT_EQ(unfinished[0].items.size(), 1u);
}

}  // namespace
}  // namespace vx::tests
