// The whole upgrade killed part-way. A run of all five steps in a child
// process is killed at a random moment; two full runs follow. Both database
// files must pass the integrity check, keep every row they had (the
// time-keeping rows that step three carries into its new layout among
// them), and end exactly as two clean runs leave them: every action either
// took effect whole or not at all, and the run order mends what a killed
// run left undone.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "steps/tests/step_test_support.h"

namespace vx::tests {
namespace {

// Runs the upgrade in a child process and kills it after `delay`
// unless it has ended by then. Returns whether it was killed.
bool RunKilledAfter(const DatabasePair& databases, std::chrono::microseconds delay) {
  ResetUpgradeState();  // nothing of ours open across the fork
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    databases.RunUpgrade();
    _exit(0);
  }
  const auto deadline = std::chrono::steady_clock::now() + delay;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(child, &status, WNOHANG) == child) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return WIFSIGNALED(status);
}

// How long one run of the upgrade takes here, to spread the kills over it.
std::chrono::microseconds RunLength() {
  const DatabasePair scratch;
  const auto start = std::chrono::steady_clock::now();
  RunKilledAfter(scratch, std::chrono::hours(1));
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

TEST(UpgradeKilled, TwoFullRunsEndAsTwoCleanRuns) {
  const DatabasePair clean;
  clean.RunUpgrade();
  clean.RunUpgrade();
  const json expected = clean.Dump();

  const auto length = RunLength();
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> jitter(0.0, 1.0);
  constexpr int kKills = 12;
  int killed = 0;
  for (int i = 0; i < kKills; ++i) {
    // One kill in each twelfth of the run, at a random place within it.
    const auto delay =
        std::chrono::microseconds(static_cast<std::int64_t>(length.count() * (i + jitter(random)) / kKills));
    SCOPED_TRACE("seed " + std::to_string(seed) + ", kill after " + std::to_string(delay.count()) + " us");
    const DatabasePair databases;
    killed += RunKilledAfter(databases, delay);
    databases.RunUpgrade();
    databases.RunUpgrade();

    for (const ScratchDatabase* file : {&databases.company, &databases.accounts}) {
      EXPECT_EQ(IntegrityCheck(*file->Open()), "ok");
    }
    const json before = LoadFixture("older_company.json");
    for (const json& table : before["tables"]) {
      // Step three adds one supplier row.
      const std::int64_t added = table["name"] == "SupplierTable" ? 1 : 0;
      EXPECT_EQ(databases.company.Open()->RowCount(table["name"]),
                static_cast<std::int64_t>(table["rows"].size()) + added)
          << table["name"];
    }
    EXPECT_EQ(databases.Dump().dump(1), expected.dump(1));
  }
  // A kill that comes after the run has ended proves nothing.
  RecordProperty("killedRuns", killed);
  EXPECT_GT(killed, 0);
}

}  // namespace
}  // namespace vx::tests
