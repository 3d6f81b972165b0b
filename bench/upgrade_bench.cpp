// vx-bench-upgrade: the whole upgrade beside its floor, plain SQLite making
// the same changes.
//
// It generates an older company database of about 700,000 rows (100,000
// invoice headers, 500,000 invoice lines, 20,000 customers and vehicles,
// 10,000 inventory items and time-keeping rows of each kind, a thousand rows
// in every other table; --scale multiplies them), and runs on fresh copies:
//   run 1: the whole upgrade with the upgrade log on, timed; then the floor
//          of that run (bench/upgrade_floor.h) on another copy, timed;
//   run 2: the same again on the two files as run 1 left them.
// It prints both times and their ratio for each run, the fixed cost of a
// second run on the same tables without rows, and what the password checks
// cost. The upgrade is timed as the program runs it; the password's slow
// hash is checked once per file and process, and that check is timed apart.
//
// Not a test: run it by hand (`vx-bench-upgrade`, `--scale 0.1` for a quick
// look).
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/company_database.h"
#include "bench/upgrade_floor.h"
#include "database/database_file.h"
#include "database/password.h"
#include "database/upgrade_log.h"
#include "database/upgrade_session.h"
#include "steps/steps.h"
#include "tools/fixture.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Settings {
  double scale = 1.0;
  int repetitions = 3;
  bool keep = false;
};

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::int64_t RowsFor(const std::string& table, double scale) {
  static const std::map<std::string, std::int64_t> kRows = {
      {"InvoiceHeaderTable", 100'000},     {"InvoiceDetailTable", 500'000},
      {"CustomerTable", 20'000},           {"CarsTable", 20'000},
      {"InventoryTable", 10'000},          {"MechTimeKeepHeaderTable", 10'000},
      {"MechTimeKeepDetailTable", 10'000},
  };
  const auto found = kRows.find(table);
  return std::max<std::int64_t>(
      1, static_cast<std::int64_t>((found == kRows.end() ? 1'000 : found->second) * scale));
}

// A copy that is on disk before it is timed: otherwise the first commit's
// sync would write the whole copy and charge it to what is measured.
void CopyToDisk(const std::string& from, const std::string& to) {
  fs::remove(to);
  fs::copy_file(from, to);
  const int fd = open(to.c_str(), O_RDONLY);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

// The whole upgrade as one program run makes it, logged to `log` where
// one is named (the log's cost is counted; it is small).
double TimeUpgrade(const std::string& company, const std::string& log = {}) {
  if (!log.empty()) fs::remove(log);
  if (log.empty())
    unsetenv(vx::kUpgradeLogVariable);
  else
    setenv(vx::kUpgradeLogVariable, log.c_str(), 1);
  vx::ResetUpgradeState();
  vx::DatabasePath() = company;
  vx::SetAccountsDatabasePath(company + ".no-accounts");
  const auto start = Clock::now();
  for (const vx::UpgradeStep& step : vx::UpgradeSteps()) step.run();
  const double seconds = SecondsSince(start);
  const auto stopped = vx::UpgradeStopReason();
  vx::ResetUpgradeState();
  unsetenv(vx::kUpgradeLogVariable);
  if (stopped) throw std::runtime_error("the upgrade stopped: " + *stopped);
  return seconds;
}

double TimeFloor(const std::string& file, const std::string& log) {
  const auto changes = vx::bench::FloorChanges(log);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
    throw std::runtime_error("cannot open " + file);
  sqlite3_busy_timeout(db, 5000);
  try {
    const double seconds = vx::bench::ApplyFloor(db, changes);
    sqlite3_close_v2(db);
    return seconds;
  } catch (...) {
    sqlite3_close_v2(db);
    throw;
  }
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::optional<Settings> ParseSettings(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--keep") {
      settings.keep = true;
    } else if (argument == "--scale" && i + 1 < argc) {
      settings.scale = std::atof(argv[++i]);
      if (!(settings.scale > 0)) return std::nullopt;
    } else if (argument == "--repetitions" && i + 1 < argc) {
      settings.repetitions = std::clamp(std::atoi(argv[++i]), 1, 100);
    } else {
      return std::nullopt;
    }
  }
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Settings> settings = ParseSettings(argc, argv);
  if (!settings) {
    std::cerr << "usage: vx-bench-upgrade [--scale F] [--repetitions N] [--keep]\n";
    return 2;
  }
  std::string pattern = (fs::temp_directory_path() / "vx-bench-upgrade-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::cerr << "vx-bench-upgrade: cannot create a temporary folder\n";
    return 1;
  }
  const fs::path dir = pattern;
  int status = 0;
  try {
    const std::string generated = (dir / "company.db").string();
    const std::string noRows = (dir / "no-rows.db").string();
    const auto start = Clock::now();
    vx::bench::GenerateCompanyDatabase(generated,
                                       [&](const std::string& t) { return RowsFor(t, settings->scale); });
    vx::bench::GenerateCompanyDatabase(noRows, [](const std::string&) { return 0; });
    std::int64_t rows = 0;
    {
      const auto file = vx::DatabaseFile::Open(generated, vx::DatabasePassword());
      for (const auto& table : file->TableNames()) rows += file->RowCount(table);
    }
    std::printf("generated %lld rows, %.0f MB, in %.1f s (%s)\n", static_cast<long long>(rows),
                static_cast<double>(fs::file_size(generated)) / 1e6, SecondsSince(start), dir.c_str());

    // The password's slow hash, checked once per file and process (the
    // generation has checked it for these files already).
    const std::string hash = vx::HashPassword(vx::DatabasePassword());
    const auto hashStart = Clock::now();
    vx::PasswordMatches(hash, vx::DatabasePassword());
    std::printf("password check, once per file and process: %.3f s\n", SecondsSince(hashStart));

    const std::string ours = (dir / "upgrade.db").string(), floor = (dir / "floor.db").string();
    const std::string log = (dir / "upgrade.log").string();
    std::vector<double> upgrade[2], plain[2];
    for (int repetition = 0; repetition < settings->repetitions; ++repetition) {
      CopyToDisk(generated, ours);
      CopyToDisk(generated, floor);
      for (int run = 0; run < 2; ++run) {
        upgrade[run].push_back(TimeUpgrade(ours, log));
        plain[run].push_back(TimeFloor(floor, log));
      }
    }
    std::printf("\n%-8s %12s %12s %8s   (median of %d)\n", "", "upgrade (s)", "floor (s)", "ratio",
                settings->repetitions);
    for (int run = 0; run < 2; ++run) {
      const double ourTime = Median(upgrade[run]), floorTime = Median(plain[run]);
      std::printf("run %d    %12.3f %12.3f %8.2f\n", run + 1, ourTime, floorTime, ourTime / floorTime);
    }

    // The fixed cost: a second run on the same tables without rows, with the
    // log off as the operator runs it.
    const std::string empty = (dir / "no-rows-upgraded.db").string();
    std::vector<double> fixed;
    for (int repetition = 0; repetition < settings->repetitions; ++repetition) {
      CopyToDisk(noRows, empty);
      TimeUpgrade(empty);
      fixed.push_back(TimeUpgrade(empty));
    }
    std::printf("\nrun 2 on the same tables without rows, log off: %.3f s (password checks apart)\n",
                Median(fixed));
  } catch (const std::exception& error) {
    std::cerr << "vx-bench-upgrade: " << error.what() << "\n";
    status = 1;
  }
  if (settings->keep) {
    std::printf("kept %s\n", dir.c_str());
  } else {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  return status;
}
