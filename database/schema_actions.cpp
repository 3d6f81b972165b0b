// The block interpreter and the objects it keeps between blocks (see
// schema_actions.h).
//
// Each action is split into the single operations of the original code, and
// each operation is attempted on its own: a failing append does not stop the
// next one, and a table object keeps whatever its earlier operations left.
// The first failure of an action's operations is its outcome in the upgrade
// log. An action that succeeded on a table object that no database holds
// changed only that object; the block's end settles what its line says
// (upgrade_log.h).
#include "schema_actions.h"

#include <filesystem>
#include <map>
#include <new>
#include <type_traits>

#include "ado.h"
#include "adox.h"
#include "names.h"
#include "resume_next.h"
#include "upgrade_log.h"
#include "upgrade_session.h"

namespace vx {
namespace {

// A column or index appended to a table object that no database held, whose
// line said "no effect": a later creation of its table makes it after all.
struct HeldItem {
  bool column;
  std::string name;
  BlockPlace place;
  int position;
};

struct TableObject {
  std::shared_ptr<Table> table;  // null: holds nothing
  std::vector<HeldItem> held;    // kept only while the log is on
};

// One table object per table name.
using TableObjects = std::map<std::string, TableObject, NoCaseLess>;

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

template <typename Body, typename... Kinds>
constexpr bool IsOneOf = (std::is_same_v<Body, Kinds> || ...);

// An action that changes the table object itself: what it does reaches the
// file only where the object is held by a database, or later appended to one.
bool ChangesTableObject(const Action& action) {
  return std::visit(
      [](const auto& body) {
        return IsOneOf<std::decay_t<decltype(body)>, act::NameTable, act::AddColumn, act::AddColumnByName,
                       act::SetColumnAttributes, act::AddIndex, act::DropIndex, act::ReplaceIndex,
                       act::SetParentCatalog>;
      },
      action.body);
}

// An action that puts the table object into the file.
bool AppendsTableObject(const Action& action) {
  return std::holds_alternative<act::CreateTable>(action.body) ||
         std::holds_alternative<act::ReplaceTable>(action.body);
}

// What of an action's changes to a table object its table is made with,
// where that table is created later: a column or an index.
std::optional<HeldItem> ItemMade(const Action& action, BlockPlace place, int position) {
  return std::visit(
      [&](const auto& body) -> std::optional<HeldItem> {
        using Body = std::decay_t<decltype(body)>;
        if constexpr (IsOneOf<Body, act::AddColumn, act::AddColumnByName>)
          return HeldItem{true, body.column, place, position};
        else if constexpr (IsOneOf<Body, act::AddIndex, act::ReplaceIndex>)
          return HeldItem{false, body.index.name, place, position};
        else
          return std::nullopt;
      },
      action.body);
}

std::string Describe(const HeldItem& item) {
  return std::string(item.column ? "the column " : "the index ") + item.name + " (step " +
         std::to_string(item.place.step) + ", block " + std::to_string(item.place.block) + ", action " +
         std::to_string(item.position) + ")";
}

// Keeps the log's account of the block; the upgrade runs the same where
// that fails.
template <typename Operation>
void ForTheLog(Operation&& operation) noexcept {
  try {
    operation();
  } catch (const std::exception&) {
    // The log is an account for people, nothing more.
  }
}

// The database a block works on, as its opening left it: open where the
// catalog is bound.
struct BlockDatabase {
  BlockTarget target = BlockTarget::Company;
  bool opened = false;

  // Why `table` is held by no database, where this one did not open.
  std::string Unreached(const std::string& table) const {
    const bool accounts = target == BlockTarget::Accounts;
    const std::string name = accounts ? "accounts database" : "company database";
    std::error_code error;
    if (!std::filesystem::exists(accounts ? AccountsDatabasePath() : DatabasePath(), error))
      return "there is no " + name + " to hold " + table;
    return table + " could not be reached, as the " + name + " did not open";
  }
};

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

  // For the log, after the action at `position` ran with `outcome`: what
  // the block's end needs to settle its line.
  void Follow(int position, const Action& action, const Attempts& outcome) {
    if (!AppendsTableObject(action) && !ChangesTableObject(action)) return;
    scope_ = action.scope;
    const std::shared_ptr<Table> object = Object(action.Table()).table;
    if (!object) return;
    if (AppendsTableObject(action)) {
      if (outcome.failure()) notAppended_.emplace_back(object, &action);
      return;
    }
    if (!outcome.failure() && !object->IsBound()) unheld_.push_back({position, &action, object});
  }

  // At the block's end: each action that succeeded on a table object that
  // still no database holds says "no effect", and why. Its column or index
  // stays with the object, for a later creation of its table to make.
  void Settle(BlockLog& lines, BlockPlace place, const BlockDatabase& database) {
    for (const Unheld& change : unheld_) {
      if (change.object->IsBound()) continue;  // the block put its table into the file
      if (!lines.NoEffect(change.position, WhyHeldByNone(change, database))) continue;
      scope_ = change.action->scope;
      TableObject& object = Object(change.action->Table());
      if (object.table != change.object) continue;
      if (auto item = ItemMade(*change.action, place, change.position)) object.held.push_back(*item);
    }
  }

 private:
  struct Unheld {
    int position;
    const Action* action;
    std::shared_ptr<Table> object;
  };

  std::string WhyHeldByNone(const Unheld& change, const BlockDatabase& database) const {
    const std::string& table = change.action->Table();
    if (!database.opened) return database.Unreached(table);
    for (const auto& [object, action] : notAppended_) {
      if (object != change.object) continue;
      if (std::holds_alternative<act::ReplaceTable>(action->body))
        return table + " was not made in its new layout";
      return table + " was not created";
    }
    return table + " is not in the file";
  }

  TableObject& Object(const std::string& table) {
    auto& tables = scope_ == TableScope::Step ? stepTables_ : Module().tables;
    return tables[table];
  }

  // Any use of a table object that holds nothing gives it a new, empty table.
  std::shared_ptr<Table>& UseSlot(const std::string& table) {
    auto& slot = Object(table).table;
    if (!slot) slot = Table::New();
    return slot;
  }

  // Where earlier blocks' lines said "no effect" of columns and indexes that
  // the table object still holds, creating its table makes them: the note of
  // the creation's line names them. Read before the creation, while the
  // object is detached and its lists cost nothing.
  std::string MadeWithTheTable(const std::string& table) {
    TableObject& object = Object(table);
    if (object.held.empty() || !object.table || object.table->IsBound()) return {};
    const auto columns = object.table->ColumnList();
    const auto indexes = object.table->IndexList();
    std::vector<std::string> made;
    for (const HeldItem& item : object.held) {
      const bool present =
          item.column
              ? FindPointerByName(columns, item.name, [](const auto& c) { return c.name; }) != nullptr
              : FindPointerByName(indexes, item.name, [](const auto& i) { return i.name; }) != nullptr;
      if (present) made.push_back(Describe(item));
    }
    if (made.empty()) return {};
    return "also made: " + Listed(made) + ", appended to " + table + " while it was not in the file";
  }

  // Appends the table object through `append`; the note of what came with it.
  template <typename Append>
  void AppendObject(const std::string& table, Attempts& attempt, Append append) {
    attempt([&] {
      std::string made = MadeWithTheTable(table);
      append(UseSlot(table));
      Object(table).held.clear();
      if (!made.empty()) attempt.Remark(std::move(made));
    });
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
    attempt([&] { Object(a.table) = {UpgradeCatalog().TableItem(a.table), {}}; });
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
    AppendObject(a.table, attempt, [](const auto& object) { UpgradeCatalog().AppendTable(object); });
  }
  void Run(const act::ReplaceTable& a, Attempts& attempt) {
    AppendObject(a.table, attempt, [&](const auto& object) {
      ReplacedTable replaced = UpgradeCatalog().ReplaceTable(object);
      for (std::string& left : replaced.lost) attempt.OtherProgramLost(std::move(left));
      if (replaced.notKept) attempt.Remark(*std::move(replaced.notKept));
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
  std::vector<Unheld> unheld_;
  // The table objects whose creation failed in this block, by that action.
  std::vector<std::pair<std::shared_ptr<Table>, const Action*>> notAppended_;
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
// changes, so a failed commit stops the run. A commit that wrote the file
// is noted for the ending of a stop.
void EndGroup(DatabaseFile& group, BlockLog* lines) noexcept {
  RunStop& stop = RunStop::Current();
  if (stop.stopped()) {
    group.AbandonGroup();
    if (lines) lines->RollBack();
    return;
  }
  try {
    if (group.EndGroup()) stop.NoteFileChanged();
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
    if (lines) ForTheLog([&] { runner.Follow(position, action, outcome); });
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
  // Lines on table objects that no database holds say "no effect"; after a
  // stop too, where the block had no transaction to roll back.
  if (lines) {
    ForTheLog([&] {
      runner.Settle(*lines, place, {.target = block.target, .opened = UpgradeCatalog().IsBound()});
    });
  }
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
