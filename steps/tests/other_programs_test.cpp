// Other programs' objects around the time-keeping header that step three
// rebuilds: whatever the new layout breaks (a trigger on another table or
// an INSTEAD OF trigger on a view that writes or reads a removed column, a
// unique index that the converted values break) is named for the ending,
// kind, name and why, and in the log's note, whatever else beside it was
// broken before; what goes on working, or was broken before, is not named.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "database/upgrade_log.h"
#include "steps/tests/step_test_support.h"

namespace vx::tests {
namespace {

// An older header: the day's times as dates, and a Notes column that the
// new layout does not have.
json OlderHeaderWithNotes() {
  return TableOf(
      "MechTimeKeepHeaderTable",
      json::array({Column("EmployeeNo", adWChar, 40), Column("AppointmentDate", adDate),
                   Column("EmployeeeName", adWChar, 40), Column("EnteredBuilding", adDate),
                   Column("EndOfDay", adWChar, 20), Column("Notes", adWChar, 50)}),
      json::array({IndexOn("EmployeeeNo_AppointmentDate_Index", {"EmployeeNo", "AppointmentDate"}, true)}),
      json::array({json::array({"E01", "2024-03-04 00:00:00", "Sam", nullptr, "17:10", "early"}),
                   json::array({"E02", "2024-03-04 00:00:00", "Ana", nullptr, nullptr, nullptr})}));
}

// What a run of step three reported of other programs' objects, to the
// ending and to the log's note on the header's rebuild.
struct Reported {
  std::vector<std::string> lost;
  std::string note;
};

Reported RunStepThreeReporting(const ScratchDatabase& company) {
  const ScratchDir dir;
  const std::string logPath = dir / "upgrade.log";
  setenv(kUpgradeLogVariable, logPath.c_str(), 1);
  Reported reported;
  RunAsProgram(company.path(), [&] {
    UpgradeSchemaPartTwo();
    EXPECT_EQ(UpgradeStopReason(), std::nullopt);
    EXPECT_TRUE(UpgradeUnfinished().empty());
    reported.lost = UpgradeOtherProgramsLost();
  });
  unsetenv(kUpgradeLogVariable);
  std::ifstream input(logPath);
  for (std::string line; std::getline(input, line);) {
    const json entry = json::parse(line);
    if (entry["kind"] == "ReplaceTable" && entry["table"] == "MechTimeKeepHeaderTable")
      reported.note = entry.value("note", "");
  }
  return reported;
}

constexpr const char* kClockIn = "CREATE TABLE ClockIn (EmployeeNo WCHAR(40), Day DATETIME); ";
constexpr const char* kDayView =
    "CREATE VIEW DayNotes AS SELECT EmployeeNo, AppointmentDate FROM MechTimeKeepHeaderTable; ";

TEST(StepThreeOtherPrograms, WhatTheNewLayoutBreaksIsNamedAndNothingElse) {
  struct Case {
    std::string name;
    std::string sql;                // what another program made before the run
    std::vector<std::string> lost;  // as reported
    std::string worksAfter;         // SQL that still runs: the other program's, or a look for what it kept
  };
  const std::string removed = "MechTimeKeepHeaderTable.Notes, which the upgrade removed";
  const Case cases[] = {
      {"a trigger on another table writes a removed column",
       std::string(kClockIn) +
           "CREATE TRIGGER ClockIn_Log AFTER INSERT ON ClockIn BEGIN INSERT INTO MechTimeKeepHeaderTable "
           "(EmployeeNo, AppointmentDate, Notes) VALUES (NEW.EmployeeNo, NEW.Day, 'clocked in'); END",
       {"trigger ClockIn_Log of another program no longer works: it writes " + removed},
       ""},
      {"an INSTEAD OF trigger on a view writes a removed column",
       std::string(kDayView) +
           "CREATE TRIGGER DayNotes_Add INSTEAD OF INSERT ON DayNotes BEGIN INSERT INTO "
           "MechTimeKeepHeaderTable (EmployeeNo, AppointmentDate, Notes) VALUES (NEW.EmployeeNo, "
           "NEW.AppointmentDate, 'by view'); END",
       {"trigger DayNotes_Add of another program no longer works: it writes " + removed},
       "SELECT count(*) FROM DayNotes"},
      {"a trigger on another table reads a removed column",
       std::string(kClockIn) +
           "CREATE TRIGGER ClockIn_Copy AFTER UPDATE OF Day ON ClockIn BEGIN UPDATE ClockIn SET EmployeeNo = "
           "(SELECT Notes FROM MechTimeKeepHeaderTable WHERE EmployeeNo = NEW.EmployeeNo); END",
       {"trigger ClockIn_Copy of another program no longer works: it uses " + removed},
       "INSERT INTO ClockIn VALUES ('E01', '2024-03-06 00:00:00')"},
      {"a unique index that the converted dates break",
       "UPDATE MechTimeKeepHeaderTable SET EmployeeeName = 'Sam', AppointmentDate = CASE EmployeeNo "
       "WHEN 'E01' THEN 45355 ELSE '2024-03-04' END; "
       "CREATE UNIQUE INDEX NameDay ON MechTimeKeepHeaderTable (EmployeeeName, AppointmentDate)",
       {"index NameDay of another program was not kept: it allows each EmployeeeName and AppointmentDate "
        "together once, and with the values converted to the new layout two rows of MechTimeKeepHeaderTable "
        "hold the same"},
       ""},
      {"a trigger that the upgrade breaks, beside one broken before and one that works on its event",
       std::string(kClockIn) +
           "CREATE TRIGGER ClockIn_Stale AFTER INSERT ON ClockIn BEGIN INSERT INTO Missing VALUES (1); END; "
           "CREATE TRIGGER ClockIn_Log AFTER INSERT ON ClockIn BEGIN INSERT INTO MechTimeKeepHeaderTable "
           "(EmployeeNo, AppointmentDate, Notes) VALUES (NEW.EmployeeNo, NEW.Day, 'clocked in'); END; "
           "CREATE TRIGGER ClockIn_Close AFTER INSERT ON ClockIn BEGIN UPDATE MechTimeKeepHeaderTable "
           "SET EndOfDay = '17:00' WHERE EmployeeNo = NEW.EmployeeNo; END",
       {"trigger ClockIn_Log of another program no longer works: it writes " + removed},
       "DROP TRIGGER ClockIn_Stale; DROP TRIGGER ClockIn_Log; "
       "INSERT INTO ClockIn VALUES ('E01', '2024-03-04 00:00:00')"},
      {"an upsert that the upgrade breaks, whose conflict target needs an index, beside a trigger broken "
       "before",
       std::string(kClockIn) +
           "CREATE UNIQUE INDEX NameDay ON MechTimeKeepHeaderTable (EmployeeeName, AppointmentDate); "
           "CREATE TRIGGER ClockIn_Stale AFTER INSERT ON ClockIn BEGIN INSERT INTO Missing VALUES (1); END; "
           "CREATE TRIGGER ClockIn_Again AFTER INSERT ON ClockIn BEGIN INSERT INTO MechTimeKeepHeaderTable "
           "(EmployeeeName, AppointmentDate) VALUES (NEW.EmployeeNo, NEW.Day) ON CONFLICT (EmployeeeName, "
           "AppointmentDate) DO UPDATE SET Notes = 'again'; END",
       {"trigger ClockIn_Again of another program no longer works: it uses " + removed},
       ""},
      {"a view that the upgrade breaks, with its INSTEAD OF trigger that worked and one broken before",
       "CREATE VIEW DayNotes AS SELECT EmployeeNo, AppointmentDate, Notes FROM MechTimeKeepHeaderTable; "
       "CREATE TRIGGER DayNotes_Add INSTEAD OF INSERT ON DayNotes BEGIN INSERT INTO MechTimeKeepHeaderTable "
       "(EmployeeNo, AppointmentDate) VALUES (NEW.EmployeeNo, NEW.AppointmentDate); END; "
       "CREATE TRIGGER DayNotes_Stale INSTEAD OF DELETE ON DayNotes BEGIN DELETE FROM Missing; END",
       {"view DayNotes of another program no longer works: it uses " + removed,
        "trigger DayNotes_Add of another program no longer works: it is on view DayNotes, which no longer "
        "works, and making the view again drops it"},
       ""},
      {"triggers on the header: one broken before is made again as it was, one that the upgrade breaks "
       "beside it is named",
       "CREATE TRIGGER Header_Stale AFTER INSERT ON MechTimeKeepHeaderTable BEGIN INSERT INTO Missing "
       "VALUES (1); END; "
       "CREATE TRIGGER Header_Copy AFTER INSERT ON MechTimeKeepHeaderTable BEGIN UPDATE "
       "MechTimeKeepHeaderTable SET EndOfDay = NEW.Notes WHERE rowid = NEW.rowid; END",
       {"trigger Header_Copy of another program was not kept: it uses " + removed},
       "DROP TRIGGER Header_Stale"},
      {"a trigger on another table that names a table whose bare name holds a dollar sign",
       std::string(kClockIn) +
           "CREATE TABLE a$b (x); "
           "CREATE TRIGGER ClockIn_Keep AFTER INSERT ON ClockIn BEGIN INSERT INTO a$b VALUES "
           "(NEW.EmployeeNo); "
           "UPDATE MechTimeKeepHeaderTable SET Notes = 1 WHERE EmployeeNo = NEW.EmployeeNo; END",
       {"trigger ClockIn_Keep of another program no longer works: it uses " + removed},
       "DROP TRIGGER ClockIn_Keep; INSERT INTO a$b VALUES (1)"},
      // A copy cannot make a table of SQLite's own: those triggers are
      // checked by the file's statements.
      {"triggers elsewhere that write a table of SQLite's own: the one that the upgrade breaks is named, "
       "one broken before beside one that the upgrade breaks is not",
       std::string(kClockIn) +
           "CREATE TABLE Badge (EmployeeNo WCHAR(40)); ANALYZE; "
           "CREATE TRIGGER ClockIn_Stat AFTER INSERT ON ClockIn BEGIN INSERT INTO sqlite_stat1 VALUES "
           "('ClockIn', NULL, '1'); UPDATE MechTimeKeepHeaderTable SET Notes = 'in' WHERE EmployeeNo = "
           "NEW.EmployeeNo; END; "
           "CREATE TRIGGER Badge_Stale AFTER INSERT ON Badge BEGIN INSERT INTO sqlite_stat1 VALUES ('Badge', "
           "NULL, '1'); INSERT INTO Missing VALUES (1); END; "
           "CREATE TRIGGER Badge_Log AFTER INSERT ON Badge BEGIN INSERT INTO MechTimeKeepHeaderTable "
           "(EmployeeNo, AppointmentDate, Notes) VALUES (NEW.EmployeeNo, '2024-03-04 00:00:00', 'badge'); "
           "END",
       {"trigger ClockIn_Stat of another program no longer works: it uses " + removed,
        "trigger Badge_Log of another program no longer works: it writes " + removed},
       ""},
      {"triggers on the header: one that writes a table of SQLite's own and that the upgrade breaks is "
       "named, one broken before is made again as it was",
       "ANALYZE; "
       "CREATE TRIGGER Header_Stale AFTER INSERT ON MechTimeKeepHeaderTable BEGIN INSERT INTO Missing "
       "VALUES (1); END; "
       "CREATE TRIGGER Header_Stat AFTER INSERT ON MechTimeKeepHeaderTable BEGIN INSERT INTO sqlite_stat1 "
       "VALUES ('x', NULL, '1'); UPDATE MechTimeKeepHeaderTable SET EndOfDay = NEW.Notes WHERE rowid = "
       "NEW.rowid; END",
       {"trigger Header_Stat of another program was not kept: it uses " + removed},
       "DROP TRIGGER Header_Stale"},
      {"the table stored under another letter case, and what works on the new layout",
       "ALTER TABLE MechTimeKeepHeaderTable RENAME TO Aside; "
       "ALTER TABLE Aside RENAME TO mechtimekeepheadertable; " +
           std::string(kClockIn) + kDayView +
           "CREATE TRIGGER ClockIn_Log AFTER INSERT ON ClockIn BEGIN INSERT INTO MechTimeKeepHeaderTable "
           "(EmployeeNo, AppointmentDate) VALUES (NEW.EmployeeNo, NEW.Day); END; "
           "CREATE TRIGGER DayNotes_Add INSTEAD OF INSERT ON DayNotes BEGIN INSERT INTO "
           "MechTimeKeepHeaderTable (EmployeeNo, AppointmentDate) VALUES (NEW.EmployeeNo, "
           "NEW.AppointmentDate); END; "
           // Broken before the upgrade: not the upgrade's to name.
           "CREATE TRIGGER ClockIn_Stale AFTER DELETE ON ClockIn BEGIN INSERT INTO MechTimeKeepHeaderTable "
           "(Nowhere) VALUES (1); END",
       {},
       "INSERT INTO ClockIn VALUES ('E03', '2024-03-06 00:00:00'); "
       "INSERT INTO DayNotes VALUES ('E04', '2024-03-06 00:00:00')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDatabase company(Tables({OlderHeaderWithNotes()}));
    RunSql(company, c.sql);
    const Reported reported = RunStepThreeReporting(company);
    EXPECT_EQ(reported.lost, c.lost);
    EXPECT_EQ(reported.note.empty(), c.lost.empty()) << reported.note;
    for (const std::string& lost : c.lost) {
      EXPECT_NE(reported.note.find(lost), std::string::npos) << reported.note;
    }
    EXPECT_EQ(company.Table("MechTimeKeepHeaderTable").columns,
              FreshLayout("MechTimeKeepHeaderTable").columns);
    if (!c.worksAfter.empty()) RunSql(company, c.worksAfter);
    EXPECT_EQ(IntegrityCheck(*company.Open()), "ok");
  }
}

// Every row of vx_database, in row id order, with its row id and values.
std::string VxDatabaseRows(const ScratchDatabase& company) {
  const auto file = company.Open();
  const char* sql =
      "SELECT group_concat(rowid || ' ' || quote(key) || ' ' || quote(value), char(10)) FROM "
      "(SELECT rowid, key, value FROM vx_database ORDER BY rowid)";
  sqlite3_stmt* stmt = nullptr;
  std::string rows;
  if (sqlite3_prepare_v2(file->handle(), sql, -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
    rows = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  else
    ADD_FAILURE() << sqlite3_errmsg(file->handle());
  sqlite3_finalize(stmt);
  return rows;
}

// What other programs write in vx_database, where the upgrade keeps what a
// rebuild broke until an ending has shown it, neither undoes the rebuild
// nor keeps this run's ending from naming what it broke; their rows are
// never shown as ours, nor changed, and once shown ours are gone.
TEST(StepThreeOtherPrograms, OtherProgramsRowsAndTriggersInTheKeptListNeitherBlockItNorShow) {
  struct Case {
    std::string name;
    std::string sql;  // what another program wrote in vx_database before the run
    bool kept;        // whether the list is kept for a later run
  };
  std::vector<Case> cases = {
      {"a row whose number is past any whole number",
       "INSERT INTO vx_database VALUES ('lost 99999999999999999999', 'theirs')", true},
      {"rows that look like ours under other row ids, holding the keys of the next row ids",
       "INSERT INTO vx_database (rowid, key, value) VALUES (-5, 'lost 000005', 'theirs'), "
       "(3, 'lost 000004', 'theirs too'), (-1, 'lost 000001', 'line one' || char(10) || 'line two')",
       true},
      {"the last row id taken, so that SQLite picks row ids at random",
       "INSERT INTO vx_database (rowid, key, value) VALUES (9223372036854775807, 'lost 000001', 'theirs')",
       true},
      {"a row in our form whose value is no text",
       "INSERT INTO vx_database (rowid, key, value) VALUES (3, 'lost 000003', x'6f757273')", true},
      {"the table made again so that it refuses our rows",
       "CREATE TABLE Aside AS SELECT * FROM vx_database; DROP TABLE vx_database; "
       "CREATE TABLE vx_database (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL); "
       "INSERT INTO vx_database SELECT * FROM Aside; DROP TABLE Aside",
       false},
  };
  for (const std::string event : {"INSERT", "UPDATE", "DELETE"}) {
    for (const std::string raise : {"ABORT", "FAIL", "ROLLBACK"}) {
      cases.push_back({"a trigger that raises " + raise + " on " + event,
                       "CREATE TRIGGER Theirs BEFORE " + event + " ON vx_database BEGIN SELECT RAISE(" +
                           raise + ", 'not here'); END",
                       true});
    }
  }
  const std::vector<std::string> lost = {
      "trigger ClockIn_Log of another program no longer works: it writes MechTimeKeepHeaderTable.Notes, "
      "which the upgrade removed"};
  const std::vector<ColumnInfo> rebuilt = FreshLayout("MechTimeKeepHeaderTable").columns;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDatabase company(Tables({OlderHeaderWithNotes()}));
    RunSql(company,
           std::string(kClockIn) +
               "CREATE TRIGGER ClockIn_Log AFTER INSERT ON ClockIn BEGIN INSERT INTO "
               "MechTimeKeepHeaderTable (EmployeeNo, AppointmentDate, Notes) VALUES (NEW.EmployeeNo, "
               "NEW.Day, 'clocked in'); END; " +
               c.sql);
    const std::string rowsBefore = VxDatabaseRows(company);

    const Reported reported = RunStepThreeReporting(company);
    EXPECT_EQ(reported.lost, lost);
    EXPECT_EQ(company.Table("MechTimeKeepHeaderTable").columns, rebuilt);
    EXPECT_NE(reported.note.find(lost[0]), std::string::npos) << reported.note;
    EXPECT_EQ(reported.note.find("could not be kept in the file for a later run") != std::string::npos,
              !c.kept)
        << reported.note;
    EXPECT_EQ(company.Open()->OtherProgramsLostKept(), c.kept ? lost : std::vector<std::string>{});

    // As an ending that has shown them forgets them.
    company.Open()->ForgetOtherProgramsLost(reported.lost);
    EXPECT_EQ(company.Open()->OtherProgramsLostKept(), std::vector<std::string>{});
    EXPECT_EQ(VxDatabaseRows(company), rowsBefore);
    EXPECT_EQ(IntegrityCheck(*company.Open()), "ok");
  }
}

// SQLite reads only the first statement of a text of the schema; another
// program may have left more after it. The check of its objects runs no
// more either: here an ATTACH that would make a file.
TEST(StepThreeOtherPrograms, TheCheckRunsNothingThatASchemaTextHoldsAfterItsStatement) {
  const ScratchDir dir;
  const std::string made = dir / "made.db";
  const std::string attach = "; ATTACH ''" + made + "'' AS elsewhere; CREATE TABLE elsewhere.t (x)";
  const ScratchDatabase company(Tables({OlderHeaderWithNotes()}));
  RunSql(company, std::string(kClockIn) +
                      "CREATE TRIGGER ClockIn_Log AFTER INSERT ON ClockIn BEGIN INSERT INTO "
                      "MechTimeKeepHeaderTable (EmployeeNo, AppointmentDate, Notes) VALUES (NEW.EmployeeNo, "
                      "NEW.Day, 'clocked in'); END; "
                      "PRAGMA writable_schema = ON; "
                      "UPDATE sqlite_schema SET sql = sql || '" +
                      attach + "' WHERE name IN ('ClockIn', 'ClockIn_Log'); PRAGMA writable_schema = OFF");

  const Reported reported = RunStepThreeReporting(company);
  EXPECT_EQ(reported.lost, std::vector<std::string>{"trigger ClockIn_Log of another program no longer works: "
                                                    "it writes MechTimeKeepHeaderTable.Notes, which the "
                                                    "upgrade removed"});
  EXPECT_FALSE(std::filesystem::exists(made));
  EXPECT_EQ(IntegrityCheck(*company.Open()), "ok");
}

}  // namespace
}  // namespace vx::tests
