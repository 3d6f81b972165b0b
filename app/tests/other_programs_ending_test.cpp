// A pass that upgrades the file but breaks objects that other programs made
// in it ends "Database has been upgraded", status 0, and then names each of
// them with its reason and whom to tell: here a trigger on another table and
// an INSTEAD OF trigger on a view that write a column the rebuilt
// time-keeping header no longer has, and a unique index that its converted
// dates break.
#include "app/program.h"
#include "app/tests/app_test_support.h"

namespace vx::app::testing {
namespace {

// What the rebuild breaks of them, as the ending lists it.
const QString kLost =
    "- Index NameDay of another program was not kept: it allows each EmployeeeName and AppointmentDate "
    "together once, and with the values converted to the new layout two rows of MechTimeKeepHeaderTable "
    "hold the same.\n"
    "- Trigger ClockIn_Log of another program no longer works: it writes MechTimeKeepHeaderTable.Notes, "
    "which the upgrade removed.\n"
    "- Trigger DayNotes_Add of another program no longer works: it writes MechTimeKeepHeaderTable.Notes, "
    "which the upgrade removed.";

const QString kTellWhoever =
    "\n\nTell whoever looks after those programs, so that they can make these again to suit the upgraded "
    "tables.";

// The log of one pass through the upgrade of `company`, which ends well.
QStringList UpgradePass(const QString& company) {
  ModalScript script({Click("BTN_OK"), ClickEntry(), Press(QMessageBox::Yes), Press(QMessageBox::Ok)});
  RunRoad(company, script);
  EXPECT_EQ(script.messageDetails().value(1), "");  // the box shows every object
  EXPECT_EQ(ProgramExitStatus(), 0);
  return script.log();
}

// Two passes on `company`: the first ends "Database has been upgraded",
// the file, `heading` and the lost objects; the next, having shown them
// once, names nothing more.
void ExpectNamedOnce(const QString& company, const QString& heading) {
  const QString ending =
      "Database has been upgraded\n\n" + company + "\n\n" + heading + "\n" + kLost + kTellWhoever;
  EXPECT_EQ(UpgradePass(company), QStringList({"InitVX", "Version", "question", "message: " + ending}));
  ResetUpgradeState();
  EXPECT_EQ(UpgradePass(company),
            QStringList({"InitVX", "Version", "question", "message: Database has been upgraded"}));
}

TEST_F(AppTest, ObjectsOfOtherProgramsThatTheUpgradeBrokeAreNamedAfterItsMessage) {
  const QString company = Path(QStringLiteral("Company.mdb"));
  BuildCompanyWithOtherProgramsObjects(company);
  ExpectNamedOnce(company,
                  "The upgrade changed tables that other programs use too, and some of their objects in the "
                  "file were not kept or no longer work:");
}

// A run killed after the rebuild, before its ending: the next pass names
// what it broke, as an earlier run's doing.
TEST_F(AppTest, WhatARunKilledBeforeItsEndingBrokeIsNamedByTheNextPass) {
  const QString company = Path(QStringLiteral("Company.mdb"));
  BuildCompanyWithOtherProgramsObjects(company);
  DatabasePath() = company.toStdString();
  for (const StepProcedure& step : DatabaseSteps()) step();  // and no ending
  ResetUpgradeState();
  ExpectNamedOnce(
      company,
      "An earlier upgrade of this file, whose ending was not seen to its end, changed tables that "
      "other programs use too, and some of their objects in the file were not kept or no longer "
      "work:");
}

}  // namespace
}  // namespace vx::app::testing
