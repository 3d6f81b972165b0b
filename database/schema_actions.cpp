// The block interpreter and the objects it keeps between blocks (see
// schema_actions.h).
//
// Each action is split into the single operations of the original code, and
// each operation is attempted on its own: a failing append does not stop the
// next one, and a table object keeps whatever its earlier operations left.
// The first failure of an action's operations is its outcome in the upgrade
// log.
#include "schema_actions.h"

#include <map>
#include <new>

#include "ado.h"
#include "adox.h"
#include "names.h"
#include "resume_next.h"
#include "upgrade_log.h"
#include "upgrade_session.h"

namespace vx {
namespace {

// One table object per table name; a null pointer holds nothing.
using TableObjects = std::map<std::string, std::shared_ptr<Table>, NoCaseLess>;

struct ModuleObjects {
  TableObjects tables;
  std::unique_ptr<Column> newColumn;
  std::unique_ptr<Index> newIndex;
  std::map<std::string, Recordset, NoCaseLess> recordsets;
};

ModuleObjects& Module() {
  static ModuleObjects objects;
  return objects;
}

Value ToValue(const FieldValue& field) {
  if (const auto* number = std::get_if<std::int16_t>(&field.value)) return std::int64_t{*number};
  return std::get<std::string>(field.value);
}

}  // namespace

struct StepTables::Objects {
  TableObjects tables;
};

StepTables::StepTables() : objects_(std::make_unique<Objects>()) {}
StepTables::~StepTables() = default;

// Runs the actions of one block; `attempts` collects the outcome of the
// action running.
class BlockRunner {
 public:
  explicit BlockRunner(StepTables& stepTables) : stepTables_(stepTables.objects_->tables) {}

  // Runs the action; its failure, where it had one, and its remarks.
  Attempts Run(const Action& action) {
    Attempts attempts;
    scope_ = action.scope;
    std::visit([&](const auto& body) { Run(body, attempts); }, action.body);
    return attempts;
  }

 private:
  std::shared_ptr<Table>& Slot(const std::string& table) {
    auto& tables = scope_ == TableScope::Step ? stepTables_ : Module().tables;
    return tables[table];
  }

  // Any use of a table object that holds nothing gives it a new, empty table.
  std::shared_ptr<Table>& UseSlot(const std::string& table) {
    auto& slot = Slot(table);
    if (!slot) slot = Table::New();
    return slot;
  }
  Table& Use(const std::string& table) { return *UseSlot(table); }

  static Index& DefineIndex(const IndexDef& def) {
    auto& index = Module().newIndex;
    index = std::make_unique<Index>();
    index->SetName(def.name);
    for (const auto& key : def.keys) index->AppendColumn(key);
    if (def.primaryKey) index->SetPrimaryKey(*def.primaryKey);
    if (def.unique) index->SetUnique(*def.unique);
    index->SetIndexNulls(adIndexNullsIgnore);
    return *index;
  }

  void Run(const act::BindTable& a, Attempts& attempt) {
    attempt([&] { Slot(a.table) = UpgradeCatalog().TableItem(a.table); });
  }
  void Run(const act::NameTable& a, Attempts& attempt) {
    attempt([&] { Use(a.table).SetName(a.table); });
  }
  void Run(const act::AddColumn& a, Attempts& attempt) {
    auto& column = Module().newColumn;
    column = std::make_unique<Column>();
    column->SetName(a.column);
    column->SetType(a.type);
    if (HasDefinedSize(a.type)) column->SetDefinedSize(a.size);
    if (a.nullable) column->SetAttributes(adColNullable);
    attempt([&] { Use(a.table).AppendColumn(*column); });
  }
  void Run(const act::AddColumnByName& a, Attempts& attempt) {
    attempt([&] { Use(a.table).AppendColumn(a.column, a.type, a.size); });
  }
  void Run(const act::SetColumnAttributes& a, Attempts& attempt) {
    attempt([&] { Use(a.table).ColumnItem(a.column)->SetAttributes(adColNullable); });
  }
  void Run(const act::AddIndex& a, Attempts& attempt) {
    Index& index = DefineIndex(a.index);
    attempt([&] { Use(a.table).AppendIndex(index); });
  }
  void Run(const act::DropIndex& a, Attempts& attempt) {
    attempt([&] { Use(a.table).DeleteIndex(a.index); });
  }
  void Run(const act::ReplaceIndex& a, Attempts& attempt) {
    Index& index = DefineIndex(a.index);
    attempt([&] { Use(a.table).ReplaceIndex(a.dropped, index); });
  }
  void Run(const act::CreateTable& a, Attempts& attempt) {
    attempt([&] { UpgradeCatalog().AppendTable(UseSlot(a.table)); });
  }
  void Run(const act::ReplaceTable& a, Attempts& attempt) {
    attempt([&] {
      for (std::string& left : UpgradeCatalog().ReplaceTable(UseSlot(a.table)))
        attempt.OtherProgramLost(std::move(left));
    });
  }
  void Run(const act::DropTable& a, Attempts& attempt) {
    attempt([&] { UpgradeCatalog().DeleteTable(a.table); });
  }
  void Run(const act::SetParentCatalog& a, Attempts& attempt) {
    attempt([&] { Use(a.table).SetParentCatalog(UpgradeCatalog()); });
  }
  void Run(const act::ExecuteSql& a, Attempts& attempt) {
    attempt([&] { UpgradeConnection().Execute(a.sql, adCmdUnspecified); });
  }

  void Run(const act::WriteRow& row, Attempts& attempt) {
    Recordset& recordset = Module().recordsets[row.table];
    if (row.setCursorTypeFirst) recordset.SetCursorType(adOpenDynamic);
    attempt([&] {
      recordset.Open(row.table, UpgradeConnection(), adOpenDynamic, adLockOptimistic, row.options);
    });
    const bool adding = row.mode == RowMode::AddNew;
    attempt([&] {
      if (adding)
        recordset.AddNew();
      else
        recordset.MoveFirst();
    });
    for (const auto& field : row.fields) attempt([&] { recordset.SetField(field.field, ToValue(field)); });
    if (adding && !row.onlyIfNewKey.empty()) {
      attempt([&] {
        if (!recordset.UpdateIfNewKey(row.onlyIfNewKey))
          attempt.Note("A row with this " + row.onlyIfNewKey + " exists already in '" + row.table + "'");
      });
    } else {
      attempt([&] { recordset.Update(); });
    }
    attempt([&] { recordset.Close(); });
  }

  TableObjects& stepTables_;
  TableScope scope_ = TableScope::Module;
};

namespace {

// Where the file has undone the block's transaction on its own (another
// program's trigger that raises ROLLBACK, a constraint of its own that rolls
// back), the block's earlier changes are gone with it: that is no refusal of
// one action to skip, and the run stops. The action's failure is the rule's
// message. Where the disk failed while a refused change was undone, the run
// stops for the disk, whatever the file undid: the action's failure is then
// no rule's.
void StopWhereTheBlockWasUndone(const DatabaseFile& file, const std::optional<std::string>& failure) {
  RunStop& stop = RunStop::Current();
  if (stop.stopped()) return;
  if (std::optional<std::string> undoFailed = file.TakeUndoFailure()) return stop.Stop(*undoFailed);
  if (file.GroupLost()) stop.StopByRule(failure.value_or(""));
}

// Commits the block's changes; where the run stopped inside the block, or
// the commit fails, undoes them whole, as a kill would: the next run makes
// the block again from its start. Every later block builds on this one's
// changes, so a failed commit stops the run.
void EndGroup(DatabaseFile& group, BlockLog* lines) noexcept {
  RunStop& stop = RunStop::Current();
  if (stop.stopped()) {
    group.AbandonGroup();
    if (lines) lines->RollBack();
    return;
  }
  try {
    group.EndGroup();
    return;
  } catch (const DbError& error) {
    stop.Stop(error.IsEnvironmentFailure()
                  ? error.what()
                  : std::string("the changes in progress were not saved: ") + error.what());
  } catch (const std::bad_alloc&) {
    stop.Stop(kOutOfMemory);
  } catch (const std::exception& error) {
    stop.Stop(error.what());
  }
  if (lines) lines->AddFailedCommit(stop.failure());
}

}  // namespace

void RunBlock(const Block& block, StepTables* stepTables, BlockPlace place) noexcept {
  StepTables ownTables;
  BlockRunner runner(stepTables ? *stepTables : ownTables);
  const auto log = UpgradeLog::FromEnvironment();
  std::optional<BlockLog> lines;
  if (log) lines.emplace(place);
  RunStop& stop = RunStop::Current();
  const bool accounts = block.target == BlockTarget::Accounts;
  const bool stoppedBefore = stop.stopped();
  // What the block was doing when a failure before its first action
  // stopped the run: the stop line of the log names it.
  std::string_view starting = accounts ? "OpenAccountsDatabase" : "OpenCompanyDatabase";
  if (!stoppedBefore) {
    Attempt([&] { stop.SetFile(accounts ? AccountsDatabasePath() : DatabasePath()); });
    if (accounts)
      OpenAccountsDatabase();
    else
      OpenCompanyDatabase();
    if (!stop.stopped()) starting = "Begin";
  }
  // The block's changes go to the file as one group: one commit for all.
  std::shared_ptr<DatabaseFile> group;
  Attempt([&] {
    if (!UpgradeConnection().IsOpen()) return;
    UpgradeConnection().file().BeginGroup();
    group = UpgradeConnection().sharedFile();
  });
  if (!stoppedBefore && stop.stopped() && lines) lines->AddStoppedStart(starting, stop.failure());
  int position = 0;
  std::vector<std::string> lost;
  for (const auto& action : block.actions) {
    ++position;
    if (stop.stopped()) {
      if (lines) lines->Add(position, action, std::nullopt, LogMark::NotAttempted);
      continue;
    }
    const Attempts outcome = runner.Run(action);
    Attempt([&] {
      lost.insert(lost.end(), outcome.otherProgramsLost().begin(), outcome.otherProgramsLost().end());
    });
    if (group) StopWhereTheBlockWasUndone(*group, outcome.failure());
    if (!lines) continue;
    if (!stop.stopped()) {
      lines->Add(position, action, outcome.failure(), LogMark::None, outcome.remarks());
      continue;
    }
    // The reason the run stopped: where the file undid the block, more than
    // the action's own failure.
    lines->Add(position, action, stop.failure(), LogMark::StopsTheRun);
  }
  if (group) EndGroup(*group, lines ? &*lines : nullptr);
  // Only a block whose changes are in the file has broken anything.
  if (!stop.stopped()) stop.NoteOtherProgramsLost(lost);
  // Closing releases the file; it is done after a stop as well.
  if (block.closeConnection) {
    try {
      UpgradeConnection().Close();
    } catch (const std::exception&) {
      // Closing a closed connection fails; nothing to do.
    }
  }
  if (log) {
    try {
      log->Write(lines->Lines());
    } catch (const std::exception&) {
      // The log is an account for people; the upgrade runs the same without it.
    }
  }
}

void RunBlocks(std::span<const Block> blocks, int step) noexcept {
  StepTables stepTables;
  int number = 0;
  for (const auto& block : blocks) RunBlock(block, &stepTables, {.step = step, .block = ++number});
}

void ResetSchemaObjects() { Module() = ModuleObjects{}; }

}  // namespace vx
