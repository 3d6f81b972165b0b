// vx-bench: how long the schema changes of an upgrade take on a small and on
// a large table, and whether their cost grows with the number of rows.
//
// It generates one database in a temporary folder, with a table of 1,000
// rows ("Small") and one of 1,000,000 ("Big"), then runs a list of named
// measurements. A measurement that changes the file starts each repetition
// on a fresh copy of the generated database, opened before the clock starts,
// so every repetition sees the same state; the figure reported is the median.
// For each operation measured on both tables it prints the ratio large/small:
// near 1 means the operation does not touch the stored rows. On a large
// company database of an older version it times step two and the whole
// upgrade, a first and a second run, beside one UPDATE of every row of its
// largest table.
//
// Not a test: run it by hand (`vx-bench`, or `vx-bench --large-rows 100000`
// for a quick look; `--only TEXT` runs the measurements whose name holds
// TEXT, and generates only the databases they need). To measure another
// operation, add an entry to Measurements().
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/company_database.h"
#include "database/ado.h"
#include "database/connection_string.h"
#include "database/database_file.h"
#include "database/resume_next.h"
#include "database/sql_dialect.h"
#include "database/types.h"
#include "database/upgrade_session.h"
#include "steps/steps.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kSmall = "Small";
constexpr const char* kBig = "Big";
constexpr const char* kCompanyTable = "Company";

struct Settings {
  std::int64_t smallRows = 1'000;
  std::int64_t largeRows = 1'000'000;
  int repetitions = 7;
  bool keep = false;
  std::string only;  // runs only the measurements whose name holds it
};

// ---- Generating the database ----------------------------------------------

vx::TableInfo BenchTable(const std::string& name) {
  using namespace vx;
  return TableInfo{.name = name,
                   .columns = {{.name = "Id", .type = adInteger, .definedSize = 0, .nullable = false},
                               {.name = "Name", .type = adWChar, .definedSize = 40, .nullable = true},
                               {.name = "Address", .type = adWChar, .definedSize = 60, .nullable = true},
                               {.name = "Notes", .type = adLongVarWChar, .definedSize = 0, .nullable = true},
                               {.name = "Amount", .type = adDouble, .definedSize = 0, .nullable = true},
                               {.name = "Quantity", .type = adInteger, .definedSize = 0, .nullable = true},
                               {.name = "Flag", .type = adBoolean, .definedSize = 0, .nullable = false},
                               {.name = "Posted", .type = adBoolean, .definedSize = 0, .nullable = false}},
                   .indexes = {{.name = "PrimaryKey",
                                .keys = {"Id"},
                                .primaryKey = true,
                                .unique = true,
                                .nulls = adIndexNullsDisallow},
                               {.name = "Name_Index",
                                .keys = {"Name"},
                                .primaryKey = false,
                                .unique = false,
                                .nulls = adIndexNullsIgnore}}};
}

void Check(sqlite3* db, int result, const char* what) {
  if (result != SQLITE_OK && result != SQLITE_DONE) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
  }
}

// Rows go in through SQLite directly, in one transaction with one prepared
// statement: inserting a million rows one layer call at a time would take
// longer than everything measured.
void FillTable(vx::DatabaseFile& file, const std::string& table, std::int64_t rows) {
  sqlite3* db = file.handle();
  Check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "begin");
  sqlite3_stmt* insert = nullptr;
  const std::string sql = "INSERT INTO \"" + table +
                          "\" (Id, Name, Address, Notes, Amount, Quantity, Flag, Posted) "
                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
  Check(db, sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr), "prepare");
  std::mt19937 random(20240229);
  std::uniform_int_distribution<int> amount(0, 999'999);
  for (std::int64_t id = 1; id <= rows; ++id) {
    const std::string name = "Customer " + std::to_string(random() % 100'000);
    const std::string address = std::to_string(id % 997) + " Workshop Road, Unit " + std::to_string(id);
    sqlite3_bind_int64(insert, 1, id);
    sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, address.c_str(), -1, SQLITE_TRANSIENT);
    if (id % 3 == 0) {
      sqlite3_bind_null(insert, 4);
    } else {
      sqlite3_bind_text(insert, 4, "Service due at next visit", -1, SQLITE_STATIC);
    }
    sqlite3_bind_double(insert, 5, amount(random) / 100.0);
    sqlite3_bind_int64(insert, 6, id % 50);
    sqlite3_bind_int64(insert, 7, id % 2 == 0 ? -1 : 0);
    sqlite3_bind_int64(insert, 8, 0);
    Check(db, sqlite3_step(insert), "insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
}

// Invoice headers and vehicles for the last block of step five, which fills
// the headers' vehicle numbers from the vehicles of the same customer and
// registration: with `oneKey`, every row has the same customer and
// registration (a walk-in customer whose cars have no registration, common
// in a workshop), otherwise each row has its own.
constexpr std::int64_t kVehicleHeaders = 50'000;
constexpr std::int64_t kVehicles = 5'000;

void GenerateVehicles(const std::string& path, bool oneKey) {
  using namespace vx;
  const auto text = [](const char* name, int size) {
    return ColumnInfo{.name = name, .type = adWChar, .definedSize = size, .nullable = true};
  };
  const auto file = DatabaseFile::Create(path, DatabasePassword());
  file->CreateTable(
      {.name = "CarsTable",
       .columns = {text("CustomerNo", 40), text("RegoNo", 15), text("VinNumber", 60), text("ChasisNo", 25)},
       .indexes = {}});
  file->CreateTable({.name = "InvoiceHeaderTable",
                     .columns = {text("InvoiceNo", 20), text("CustomerNo", 40), text("RegoNo", 15),
                                 text("VinNumber", 40), text("ChasisNo", 25), text("VinNumber2", 40)},
                     .indexes = {}});
  const auto key = [oneKey](std::int64_t i) {
    return oneKey ? std::pair<std::string, std::string>{"CASH", ""}
                  : std::pair{"C" + std::to_string(i), "R" + std::to_string(i)};
  };
  sqlite3* db = file->handle();
  Check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "begin");
  for (std::int64_t i = 0; i < kVehicles; ++i) {
    const auto [customer, rego] = key(i);
    file->InsertRow("CarsTable",
                    {{"CustomerNo", customer}, {"RegoNo", rego}, {"VinNumber", "V" + std::to_string(i)}});
  }
  for (std::int64_t i = 0; i < kVehicleHeaders; ++i) {
    const auto [customer, rego] = key(i);
    file->InsertRow("InvoiceHeaderTable",
                    {{"InvoiceNo", "I" + std::to_string(i)}, {"CustomerNo", customer}, {"RegoNo", rego}});
  }
  Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
}

// Time-keeping headers of an older layout, for the rebuild of step three:
// with `refused`, every tenth row holds a name too long for the new layout,
// so the rebuild reads on to name them all.
constexpr std::int64_t kTimeKeepingRows = 100'000;
constexpr const char* kTimeKeepingHeader = "MechTimeKeepHeaderTable";

void GenerateTimeKeeping(const std::string& path, bool refused) {
  using namespace vx;
  const auto date = [](const char* name) {
    return ColumnInfo{.name = name, .type = adDate, .definedSize = 0, .nullable = true};
  };
  const auto file = DatabaseFile::Create(path, DatabasePassword());
  file->CreateTable(
      {.name = kTimeKeepingHeader,
       .columns = {{.name = "EmployeeNo", .type = adWChar, .definedSize = 40, .nullable = true},
                   date("AppointmentDate"),
                   {.name = "EmployeeeName", .type = adLongVarWChar, .definedSize = 0, .nullable = true},
                   date("EnteredBuilding"),
                   {.name = "EndOfDay", .type = adWChar, .definedSize = 20, .nullable = true}},
       .indexes = {{.name = "EmployeeeNo_AppointmentDate_Index",
                    .keys = {"EmployeeNo", "AppointmentDate"},
                    .primaryKey = true,
                    .unique = true,
                    .nulls = adIndexNullsDisallow}}});
  sqlite3* db = file->handle();
  Check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "begin");
  sqlite3_stmt* insert = nullptr;
  Check(db,
        sqlite3_prepare_v2(db,
                           "INSERT INTO MechTimeKeepHeaderTable VALUES (?1, date((19431 + ?2 / 50) * 86400, "
                           "'unixepoch') || ' 00:00:00', ?3, NULL, '17:10')",
                           -1, &insert, nullptr),
        "prepare");
  for (std::int64_t i = 0; i < kTimeKeepingRows; ++i) {
    const std::string employee = "E" + std::to_string(i % 50);
    const std::string name = refused && i % 10 == 0 ? std::string(60, 'n') : "Employee " + employee;
    sqlite3_bind_text(insert, 1, employee.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 2, i);
    sqlite3_bind_text(insert, 3, name.c_str(), -1, SQLITE_TRANSIENT);
    Check(db, sqlite3_step(insert), "insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
}

// The same header, all rows fitting, with a Notes column that the new layout
// drops, beside tables of other programs, each with a trigger that writes
// the header: with `breaking`, each writes Notes too, so that the rebuild
// breaks every one of them and names them all.
constexpr int kOtherTables = 2'000;

void GenerateTimeKeepingWithTriggers(const std::string& path, bool breaking) {
  GenerateTimeKeeping(path, false);
  const auto file = vx::DatabaseFile::Open(path, vx::DatabasePassword());
  file->AddColumn(kTimeKeepingHeader,
                  {.name = "Notes", .type = vx::adWChar, .definedSize = 50, .nullable = true});
  const std::string notes = breaking ? ", Notes" : "";
  const std::string note = breaking ? ", 'clocked in'" : "";
  std::string sql = "BEGIN; ";
  for (int i = 0; i < kOtherTables; ++i) {
    const std::string table = "ClockIn" + std::to_string(i);
    sql += "CREATE TABLE " + table + " (EmployeeNo WCHAR(40), Day DATETIME); CREATE TRIGGER " + table +
           "_Log AFTER INSERT ON " + table + " BEGIN INSERT INTO " + kTimeKeepingHeader +
           " (EmployeeNo, AppointmentDate" + notes + ") VALUES (NEW.EmployeeNo, NEW.Day" + note + "); END; ";
  }
  sql += "COMMIT";
  sqlite3* db = file->handle();
  Check(db, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), "other programs' tables");
}

// The same header, all rows fitting, with `triggers` AFTER INSERT triggers
// of another program on it that keep working on the new layout: the
// rebuild makes each again and checks it.
constexpr int kHeaderTriggersFew = 500;
constexpr int kHeaderTriggersMany = 2'000;

void GenerateTimeKeepingWithHeaderTriggers(const std::string& path, int triggers) {
  GenerateTimeKeeping(path, false);
  const auto file = vx::DatabaseFile::Open(path, vx::DatabasePassword());
  std::string sql = "BEGIN; CREATE TABLE HeaderAudit (EmployeeNo WCHAR(40)); ";
  for (int i = 0; i < triggers; ++i)
    sql += "CREATE TRIGGER HeaderAudit" + std::to_string(i) + " AFTER INSERT ON " + kTimeKeepingHeader +
           " BEGIN INSERT INTO HeaderAudit VALUES (NEW.EmployeeNo); END; ";
  sql += "COMMIT";
  sqlite3* db = file->handle();
  Check(db, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), "triggers on the header");
}

void Generate(const std::string& path, const Settings& settings) {
  const auto file = vx::DatabaseFile::Create(path, vx::DatabasePassword());
  for (const auto& [table, rows] :
       {std::pair{kSmall, settings.smallRows}, std::pair{kBig, settings.largeRows}}) {
    file->CreateTable(BenchTable(table));
    FillTable(*file, table, rows);
  }
}

// ---- Measurements ---------------------------------------------------------

// How a repetition starts: on a fresh, opened copy of the generated
// database, or with nothing open (for measurements that open it themselves).
enum class Start { kFreshCopy, kNothingOpen };

// Which generated database a measurement works on: the one of the Small and
// Big tables, the large company database of an older version, or that
// database as step two leaves it (where step three starts in a run), or
// that database after one whole upgrade.
enum class Database {
  kTables,
  kCompany,
  kCompanyAfterStepTwo,
  kUpgradedCompany,
  kVehiclesOneKey,
  kVehiclesOwnKeys,
  kTimeKeepingFitting,
  kTimeKeepingRefused,
  kTimeKeepingTriggersBroken,
  kTimeKeepingTriggersWorking,
  kTimeKeepingHeaderTriggersFew,
  kTimeKeepingHeaderTriggersMany
};

struct Context {
  std::string path;                        // the database to work on
  std::shared_ptr<vx::DatabaseFile> file;  // open, for kFreshCopy
};

struct Measurement {
  std::string operation;
  std::string table;  // kSmall, kBig, or empty where no one table is concerned
  Start start;
  int repetitions;  // 0: the --repetitions setting
  std::function<void(Context&)> action;
  Database database = Database::kTables;
};

void AddOnBothTables(std::vector<Measurement>& list, const std::string& operation,
                     const std::function<void(Context&, const std::string& table)>& action) {
  for (const char* table : {kSmall, kBig}) {
    list.push_back({operation, table, Start::kFreshCopy, 0,
                    [action, table](Context& context) { action(context, table); }});
  }
}

void AddAppend(std::vector<Measurement>& list, const std::string& operation, int type, int size,
               bool nullable) {
  AddOnBothTables(list, operation, [=](Context& context, const std::string& table) {
    context.file->AddColumn(table,
                            {.name = "Added", .type = type, .definedSize = size, .nullable = nullable});
  });
}

void OpenDatabase(Context& context) { vx::DatabaseFile::Open(context.path, vx::DatabasePassword()); }

// Runs `run` as one program run would, on `company`, with no accounts
// database.
template <class Run>
void RunAsProgram(const std::string& company, Run run) {
  vx::ResetUpgradeState();
  vx::DatabasePath() = company;
  vx::SetAccountsDatabasePath(company + ".no-accounts");
  run();
  vx::ResetUpgradeState();
}

void RunStep(const Context& context, void (*step)()) { RunAsProgram(context.path, step); }

// Step two's ALTER statements, in run order.
std::vector<std::string> StepTwoAlters() {
  std::vector<std::string> alters;
  for (const vx::Block& block : vx::SchemaPartOneBlocks())
    for (const vx::Action& action : block.actions)
      if (const auto* sql = std::get_if<vx::act::ExecuteSql>(&action.body);
          sql && sql->sql.starts_with("ALTER"))
        alters.push_back(sql->sql);
  return alters;
}

// Steps `first` to `last`, in one program run.
void RunSteps(const std::string& company, int first, int last) {
  RunAsProgram(company, [=] {
    for (const vx::UpgradeStep& step : vx::UpgradeSteps())
      if (step.number >= first && step.number <= last) step.run();
  });
}

void RunWholeUpgrade(const std::string& company) { RunSteps(company, 1, 5); }

void AddStepTwo(std::vector<Measurement>& list) {
  list.push_back({"step two, whole", kCompanyTable, Start::kFreshCopy, 3,
                  [](Context& context) { RunSteps(context.path, 2, 2); }, Database::kCompany});
  list.push_back({"step two, its " + std::to_string(StepTwoAlters().size()) + " ALTERs together",
                  kCompanyTable, Start::kFreshCopy, 3,
                  [](Context& context) {
                    vx::Connection connection;
                    connection.Open(vx::BuildConnectionString(context.path, vx::DatabasePassword()));
                    // As in the step, a statement on a missing table or column fails alone.
                    for (const std::string& sql : StepTwoAlters())
                      vx::Attempt([&] { connection.Execute(sql); });
                  },
                  Database::kCompany});
  list.push_back({"update every row of the largest table", kCompanyTable, Start::kFreshCopy, 3,
                  [](Context& context) {
                    vx::ExecuteDialect(*context.file, std::string("UPDATE ") + vx::bench::kLargestTable +
                                                          " SET " + vx::bench::kLargestTable +
                                                          ".VinNumber = " + vx::bench::kLargestTable +
                                                          ".ChasisNo;");
                  },
                  Database::kCompany});
}

// Step three whole, and its two time-keeping blocks alone, which rebuild
// the time-keeping tables with their rows.
void AddStepThree(std::vector<Measurement>& list) {
  list.push_back({"step three, whole", kCompanyTable, Start::kFreshCopy, 3,
                  [](Context& context) { RunStep(context, vx::UpgradeSchemaPartTwo); },
                  Database::kCompanyAfterStepTwo});
  list.push_back({"step three, time-keeping blocks", kCompanyTable, Start::kFreshCopy, 3,
                  [](Context& context) {
                    RunStep(context, [] {
                      for (const vx::Block& block : vx::SchemaPartTwoBlocks())
                        for (const vx::Action& action : block.actions)
                          if (std::holds_alternative<vx::act::ReplaceTable>(action.body)) vx::RunBlock(block);
                    });
                  },
                  Database::kCompanyAfterStepTwo});
}

// The last block of step five on the two vehicle databases: it must cost
// about the same whatever the rows' keys share.
void AddVehicleNumbers(std::vector<Measurement>& list) {
  const auto block = [](Context& context) {
    RunAsProgram(context.path, [] { vx::RunBlock(vx::UpgradeSteps()[4].blocks().back()); });
  };
  list.push_back(
      {"vehicle numbers, one shared key", "", Start::kFreshCopy, 3, block, Database::kVehiclesOneKey});
  list.push_back({"vehicle numbers, own keys", "", Start::kFreshCopy, 3, block, Database::kVehiclesOwnKeys});
}

std::string HeaderTriggersOperation(int triggers) {
  return "time-keeping rebuild, " + std::to_string(triggers) + " triggers on it";
}

// The time-keeping header's rebuild where every row fits, and where a tenth
// of the rows do not: naming them all must cost about what the copy does.
// And beside other programs' triggers that it breaks, and that keep working:
// finding each broken one must cost about what checking them does. And
// with other programs' triggers on the header itself, made again and
// checked: four times as many must cost at most four times as much.
void AddTimeKeepingRebuild(std::vector<Measurement>& list) {
  const auto block = [](Context& context) {
    RunAsProgram(context.path, [] {
      for (const vx::Block& block : vx::SchemaPartTwoBlocks())
        for (const vx::Action& action : block.actions)
          if (const auto* replace = std::get_if<vx::act::ReplaceTable>(&action.body);
              replace && replace->table == kTimeKeepingHeader)
            vx::RunBlock(block);
    });
  };
  list.push_back({"time-keeping rebuild, every row fits", "", Start::kFreshCopy, 3, block,
                  Database::kTimeKeepingFitting});
  list.push_back({"time-keeping rebuild, a tenth refused", "", Start::kFreshCopy, 3, block,
                  Database::kTimeKeepingRefused});
  list.push_back({"time-keeping rebuild, triggers broken", "", Start::kFreshCopy, 3, block,
                  Database::kTimeKeepingTriggersBroken});
  list.push_back({"time-keeping rebuild, triggers working", "", Start::kFreshCopy, 3, block,
                  Database::kTimeKeepingTriggersWorking});
  for (const auto& [database, triggers] :
       {std::pair{Database::kTimeKeepingHeaderTriggersFew, kHeaderTriggersFew},
        std::pair{Database::kTimeKeepingHeaderTriggersMany, kHeaderTriggersMany}})
    list.push_back({HeaderTriggersOperation(triggers), "", Start::kFreshCopy, 3, block, database});
}

void AddWholeUpgrade(std::vector<Measurement>& list) {
  list.push_back({"whole upgrade, run 1", kCompanyTable, Start::kFreshCopy, 3,
                  [](Context& context) { RunWholeUpgrade(context.path); }, Database::kCompany});
  list.push_back({"whole upgrade, run 2", kCompanyTable, Start::kFreshCopy, 3,
                  [](Context& context) { RunWholeUpgrade(context.path); }, Database::kUpgradedCompany});
}

std::vector<Measurement> Measurements() {
  std::vector<Measurement> list;
  // The password check is slow on purpose and remembered per process, so
  // the first opening is reported apart from the later ones.
  list.push_back({"open database, first in process", "", Start::kNothingOpen, 1, OpenDatabase});
  list.push_back({"open database", "", Start::kNothingOpen, 0, OpenDatabase});
  AddOnBothTables(list, "widen text column to 150", [](Context& context, const std::string& table) {
    vx::ExecuteDialect(*context.file, "ALTER Table " + table + " ALTER COLUMN Name Text(150)");
  });
  AddAppend(list, "append nullable text column", vx::adWChar, 50, true);
  AddAppend(list, "append not-nullable text column", vx::adWChar, 50, false);
  AddAppend(list, "append nullable Yes/No column", vx::adBoolean, 0, true);
  AddAppend(list, "append not-nullable Yes/No column", vx::adBoolean, 0, false);
  list.push_back({"update every row", kBig, Start::kFreshCopy, 3, [](Context& context) {
                    vx::ExecuteDialect(*context.file, "UPDATE Big SET Big.Flag = -1;");
                  }});
  AddStepTwo(list);
  AddStepThree(list);
  AddVehicleNumbers(list);
  AddTimeKeepingRebuild(list);
  AddWholeUpgrade(list);
  return list;
}

// ---- Running and reporting ------------------------------------------------

struct Result {
  const Measurement* measurement;
  std::vector<double> milliseconds;
  std::string failure;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  if (values.size() % 2 != 0) return values[middle];
  return (values[middle - 1] + values[middle]) / 2;
}

// A fresh copy sits in the page cache unwritten; the first commit's sync
// would write all of it and charge the measured operation for the copy.
void FlushToDisk(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  const int result = fsync(fd);
  close(fd);
  if (result != 0) throw std::runtime_error("cannot sync " + path);
}

Context Prepare(const Measurement& measurement, const std::string& generated, const std::string& work) {
  if (measurement.start == Start::kNothingOpen) return {.path = generated, .file = nullptr};
  fs::remove(work);
  fs::copy_file(generated, work);
  FlushToDisk(work);
  return {.path = work, .file = vx::DatabaseFile::Open(work, vx::DatabasePassword())};
}

Result Run(const Measurement& measurement, const Settings& settings, const std::string& generated,
           const std::string& work) {
  Result result{&measurement, {}, {}};
  const int repetitions = measurement.repetitions ? measurement.repetitions : settings.repetitions;
  for (int i = 0; i < repetitions; ++i) {
    Context context = Prepare(measurement, generated, work);
    const auto begin = Clock::now();
    try {
      measurement.action(context);
    } catch (const std::exception& error) {
      result.failure = error.what();
      return result;
    }
    const std::chrono::duration<double, std::milli> elapsed = Clock::now() - begin;
    result.milliseconds.push_back(elapsed.count());
  }
  return result;
}

std::string Rows(const Measurement& measurement, const Settings& settings) {
  if (measurement.table == kSmall) return std::to_string(settings.smallRows);
  if (measurement.table == kBig) return std::to_string(settings.largeRows);
  if (measurement.table == kCompanyTable) return std::to_string(settings.largeRows);
  return "-";
}

void PrintFigures(const std::vector<Result>& results, const Settings& settings) {
  std::printf("\n%-36s %-6s %9s %5s %12s %12s %12s\n", "operation", "table", "rows", "reps", "median ms",
              "min ms", "max ms");
  for (const Result& result : results) {
    const Measurement& m = *result.measurement;
    const char* table = m.table.empty() ? "-" : m.table.c_str();
    if (!result.failure.empty()) {
      std::printf("%-36s %-6s %9s  failed: %s\n", m.operation.c_str(), table, Rows(m, settings).c_str(),
                  result.failure.c_str());
      continue;
    }
    const auto [low, high] = std::minmax_element(result.milliseconds.begin(), result.milliseconds.end());
    std::printf("%-36s %-6s %9s %5zu %12.3f %12.3f %12.3f\n", m.operation.c_str(), table,
                Rows(m, settings).c_str(), result.milliseconds.size(), Median(result.milliseconds), *low,
                *high);
  }
}

void PrintRatios(const std::vector<Result>& results) {
  std::map<std::string, std::map<std::string, double>> medians;  // operation -> table -> ms
  std::vector<std::string> order;
  for (const Result& result : results) {
    const Measurement& m = *result.measurement;
    if (m.table.empty() || !result.failure.empty()) continue;
    if (!medians.count(m.operation)) order.push_back(m.operation);
    medians[m.operation][m.table] = Median(result.milliseconds);
  }
  std::printf("\n%-36s %12s\n", "operation", "large/small");
  for (const std::string& operation : order) {
    const auto& byTable = medians[operation];
    if (!byTable.count(kSmall) || !byTable.count(kBig)) continue;
    std::printf("%-36s %12.2f\n", operation.c_str(), byTable.at(kBig) / byTable.at(kSmall));
  }
}

const Result* FindResult(const std::vector<Result>& results, const std::string& operation) {
  for (const Result& result : results)
    if (result.failure.empty() && result.measurement->operation.find(operation) != std::string::npos)
      return &result;
  return nullptr;
}

// Step two's ALTERs together, step three and the whole upgrade beside one
// full-table UPDATE of the largest table: the widenings must not cost what
// rewriting a table costs, step three's cost is that of the tables it
// rebuilds, and the whole upgrade not much more than a few such UPDATEs.
void PrintComparisons(const std::vector<Result>& results) {
  const Result* update = FindResult(results, "update every row of the largest table");
  if (!update) return;
  std::printf("\n%-36s %12s\n", "operation", "/ UPDATE");
  for (const char* operation : {"ALTERs together", "step three, whole", "step three, time-keeping",
                                "whole upgrade, run 1", "whole upgrade, run 2"}) {
    if (const Result* result = FindResult(results, operation))
      std::printf("%-36s %12.2f\n", result->measurement->operation.c_str(),
                  Median(result->milliseconds) / Median(update->milliseconds));
  }
}

// `title`: the ratio of the medians of two measurements, where both ran.
void PrintRatio(const std::vector<Result>& results, const std::string& title, const char* numerator,
                const char* denominator) {
  const Result* top = FindResult(results, numerator);
  const Result* bottom = FindResult(results, denominator);
  if (!top || !bottom) return;
  std::printf("\n%s %.2f\n", title.c_str(), Median(top->milliseconds) / Median(bottom->milliseconds));
}

std::optional<std::int64_t> PositiveNumber(const std::string& text) {
  std::size_t used = 0;
  try {
    const long long number = std::stoll(text, &used);
    if (used != text.size() || number < 1) return std::nullopt;
    return number;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<Settings> ParseSettings(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--keep") {
      settings.keep = true;
      continue;
    }
    if (argument == "--only" && i + 1 < argc) {
      settings.only = argv[++i];
      continue;
    }
    const std::optional<std::int64_t> value = i + 1 < argc ? PositiveNumber(argv[++i]) : std::nullopt;
    if (!value) return std::nullopt;
    if (argument == "--large-rows") {
      settings.largeRows = *value;
    } else if (argument == "--repetitions") {
      settings.repetitions = static_cast<int>(std::min<std::int64_t>(*value, 1000));
    } else {
      return std::nullopt;
    }
  }
  return settings;
}

// The temporary folder, removed with what it holds unless --keep was given.
class WorkFolder {
 public:
  explicit WorkFolder(bool keep) : keep_(keep) {
    std::string pattern = (fs::temp_directory_path() / "vx-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
  }
  ~WorkFolder() {
    if (keep_) {
      std::printf("kept %s\n", path_.c_str());
      return;
    }
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const fs::path& path() const { return path_; }

 private:
  bool keep_;
  fs::path path_;
};

double SecondsSince(Clock::time_point begin) {
  return std::chrono::duration<double>(Clock::now() - begin).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Settings> settings = ParseSettings(argc, argv);
  if (!settings) {
    std::cerr << "usage: vx-bench [--large-rows N] [--repetitions N] [--only TEXT] [--keep]\n";
    return 2;
  }
  try {
    const WorkFolder folder(settings->keep);
    const fs::path& dir = folder.path();
    const std::string work = (dir / "work.db").string();

    const auto start = Clock::now();
    std::vector<Measurement> measurements = Measurements();
    std::erase_if(measurements, [&](const Measurement& m) {
      return m.operation.find(settings->only) == std::string::npos;
    });
    const auto needed = [&](Database database) {
      return std::any_of(measurements.begin(), measurements.end(),
                         [&](const Measurement& m) { return m.database == database; });
    };
    std::map<Database, std::string> databases;
    if (needed(Database::kTables)) {
      const std::string generated = (dir / "generated.db").string();
      std::printf("generating %lld + %lld rows in %s ...\n", static_cast<long long>(settings->smallRows),
                  static_cast<long long>(settings->largeRows), dir.c_str());
      std::fflush(stdout);
      Generate(generated, *settings);
      std::printf("generated in %.1f s, %.1f MB\n", SecondsSince(start),
                  static_cast<double>(fs::file_size(generated)) / 1e6);
      databases[Database::kTables] = generated;
    }
    if (needed(Database::kCompany) || needed(Database::kCompanyAfterStepTwo) ||
        needed(Database::kUpgradedCompany)) {
      const std::string company = (dir / "company.db").string();
      std::printf("generating a company database with %lld rows in %s ...\n",
                  static_cast<long long>(settings->largeRows), vx::bench::kLargestTable);
      std::fflush(stdout);
      vx::bench::GenerateCompanyDatabase(company, settings->largeRows);
      std::printf("generated, %.1f MB\n", static_cast<double>(fs::file_size(company)) / 1e6);
      const std::string afterStepTwo = (dir / "company-after-step-two.db").string();
      fs::copy_file(company, afterStepTwo);
      RunSteps(afterStepTwo, 1, 2);
      const std::string upgraded = (dir / "company-upgraded.db").string();
      fs::copy_file(company, upgraded);
      RunWholeUpgrade(upgraded);
      databases[Database::kCompany] = company;
      databases[Database::kCompanyAfterStepTwo] = afterStepTwo;
      databases[Database::kUpgradedCompany] = upgraded;
    }
    for (const auto& [database, oneKey] :
         {std::pair{Database::kVehiclesOneKey, true}, std::pair{Database::kVehiclesOwnKeys, false}}) {
      if (!needed(database)) continue;
      const std::string path = (dir / (oneKey ? "vehicles-one-key.db" : "vehicles-own-keys.db")).string();
      GenerateVehicles(path, oneKey);
      databases[database] = path;
    }

    for (const auto& [database, refused] :
         {std::pair{Database::kTimeKeepingFitting, false}, std::pair{Database::kTimeKeepingRefused, true}}) {
      if (!needed(database)) continue;
      const std::string path = (dir / (refused ? "time-keeping-refused.db" : "time-keeping.db")).string();
      GenerateTimeKeeping(path, refused);
      databases[database] = path;
    }
    for (const auto& [database, breaking] : {std::pair{Database::kTimeKeepingTriggersBroken, true},
                                             std::pair{Database::kTimeKeepingTriggersWorking, false}}) {
      if (!needed(database)) continue;
      const std::string path =
          (dir / (breaking ? "time-keeping-triggers-broken.db" : "time-keeping-triggers.db")).string();
      GenerateTimeKeepingWithTriggers(path, breaking);
      databases[database] = path;
    }
    for (const auto& [database, triggers] :
         {std::pair{Database::kTimeKeepingHeaderTriggersFew, kHeaderTriggersFew},
          std::pair{Database::kTimeKeepingHeaderTriggersMany, kHeaderTriggersMany}}) {
      if (!needed(database)) continue;
      const std::string path = (dir / ("time-keeping-" + std::to_string(triggers) + "-triggers.db")).string();
      GenerateTimeKeepingWithHeaderTriggers(path, triggers);
      databases[database] = path;
    }

    std::vector<Result> results;
    for (const Measurement& measurement : measurements)
      results.push_back(Run(measurement, *settings, databases.at(measurement.database), work));
    PrintFigures(results, *settings);
    PrintRatios(results);
    PrintComparisons(results);
    PrintRatio(results,
               "vehicle numbers, " + std::to_string(kVehicleHeaders) + " headers and " +
                   std::to_string(kVehicles) + " cars: one shared key / own keys",
               "vehicle numbers, one shared key", "vehicle numbers, own keys");
    PrintRatio(results,
               "time-keeping rebuild, " + std::to_string(kTimeKeepingRows) +
                   " rows: a tenth refused / every row fits",
               "time-keeping rebuild, a tenth refused", "time-keeping rebuild, every row fits");
    PrintRatio(results,
               "time-keeping rebuild, " + std::to_string(kOtherTables) +
                   " other programs' triggers: all broken / all working",
               "time-keeping rebuild, triggers broken", "time-keeping rebuild, triggers working");
    PrintRatio(results,
               "time-keeping rebuild, other programs' triggers on the header: " +
                   std::to_string(kHeaderTriggersMany) + " / " + std::to_string(kHeaderTriggersFew) +
                   " (at most 4)",
               HeaderTriggersOperation(kHeaderTriggersMany).c_str(),
               HeaderTriggersOperation(kHeaderTriggersFew).c_str());
    std::printf("\ntotal %.1f s\n", SecondsSince(start));
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "vx-bench: " << error.what() << "\n";
    return 1;
  }
}
