// Steps one and two when the disk fails part-way, for a moment: the run
// stops at the first failed write and attempts nothing more, and two later
// runs end exactly as two clean runs, column order included. Skipping the
// failed changes and going on would let later columns land before the
// skipped ones, an order that no later run restores.
#include "database/tests/fault_vfs.h"
#include "steps/tests/step_test_support.h"

namespace vx::tests {
namespace {

using vx::testing::FaultVfs;

TEST(StepsOneAndTwoStopped, AFailingDiskStopsTheRunAndTwoLaterRunsEndAsTwoCleanRuns) {
  FaultVfs::Install();  // before any connection opens
  const DatabasePair clean;
  FaultVfs::Heal();
  ASSERT_EQ(clean.RunStepsOneAndTwo(), std::nullopt);
  const long writes = FaultVfs::Writes();
  clean.RunStepsOneAndTwo();
  const json expected = clean.Dump();

  struct Failure {
    int code;
    std::string reason;
  };
  const Failure failures[] = {{SQLITE_FULL, "the disk is full ("},
                              {SQLITE_IOERR_WRITE, "the disk could not be read or written ("}};
  constexpr int kPoints = 4;
  for (int point = 1; point <= kPoints; ++point) {
    const Failure& failure = failures[point % 2];
    const long after = writes * point / (kPoints + 1);
    SCOPED_TRACE("three writes fail after " + std::to_string(after) + " of " + std::to_string(writes));
    const DatabasePair databases;
    FaultVfs::FailWrites(after, 3, failure.code);
    const std::optional<std::string> stopped = databases.RunStepsOneAndTwo();
    FaultVfs::Heal();
    ASSERT_TRUE(stopped.has_value());
    EXPECT_TRUE(stopped->starts_with(failure.reason)) << *stopped;

    EXPECT_EQ(databases.RunStepsOneAndTwo(), std::nullopt);
    EXPECT_EQ(databases.RunStepsOneAndTwo(), std::nullopt);
    for (const ScratchDatabase* file : {&databases.company, &databases.accounts})
      EXPECT_EQ(IntegrityCheck(*file->Open()), "ok");
    EXPECT_EQ(databases.Dump().dump(1), expected.dump(1));
  }
}

}  // namespace
}  // namespace vx::tests
