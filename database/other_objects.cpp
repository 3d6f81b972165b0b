// Other programs' objects around a rebuilt table (see other_objects.h).
#include "other_objects.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "error.h"
#include "names.h"
#include "sqlite_util.h"

namespace vx {

using sqlite::QuoteName;
using sqlite::Statement;
using sqlite::Transaction;

namespace {

std::vector<OtherObject> OtherObjectsOn(sqlite3* db, const std::string& table,
                                        const std::vector<IndexInfo>& ownIndexes) {
  std::vector<OtherObject> objects;
  // Indexes that SQLite makes for a table's own constraints have no text.
  Statement read(db,
                 "SELECT type, name, sql FROM sqlite_schema WHERE tbl_name = ?1 COLLATE NOCASE "
                 "AND type IN ('index', 'trigger') AND sql IS NOT NULL ORDER BY rowid");
  read.Bind(1, table);
  while (read.Step()) {
    const std::string name = read.Text(1);
    // The table may be stored under another letter case than its indexes
    // were named after; SQLite's names do not tell case apart either.
    const bool own = std::any_of(ownIndexes.begin(), ownIndexes.end(), [&](const IndexInfo& index) {
      return EqualsNoCase(PhysicalIndexName(table, index.name), name);
    });
    if (!own) objects.push_back({read.Text(0), name, read.Text(2)});
  }
  return objects;
}

// A word of an SQL text: a name or keyword, bare or quoted, a string, or
// another character.
struct Word {
  std::string text;
  bool quoted;
};

// The words of `sql`, without blanks, commas and comments.
std::vector<Word> Words(std::string_view sql) {
  std::vector<Word> words;
  std::size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',') {
      ++i;
      continue;
    }
    if (sql.compare(i, 2, "--") == 0) {
      i = std::min(sql.find('\n', i), sql.size());
      continue;
    }
    if (sql.compare(i, 2, "/*") == 0) {
      const std::size_t end = sql.find("*/", i + 2);
      i = end == std::string::npos ? sql.size() : end + 2;
      continue;
    }
    if (c == '"' || c == '`' || c == '[' || c == '\'') {
      const char close = c == '[' ? ']' : c;
      std::string word;
      for (++i; i < sql.size(); ++i) {
        if (sql[i] != close) {
          word += sql[i];
        } else if (close != ']' && i + 1 < sql.size() && sql[i + 1] == close) {
          word += sql[++i];
        } else {
          break;
        }
      }
      ++i;
      words.push_back({std::move(word), true});
      continue;
    }
    const std::size_t start = i;
    while (i < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_' ||
                              static_cast<unsigned char>(sql[i]) >= 0x80))
      ++i;
    if (i == start) ++i;  // any other character
    words.push_back({std::string(sql.substr(start, i - start)), false});
  }
  return words;
}

// The columns that a trigger's "UPDATE OF" names, read from its text: a
// trigger on columns that the new layout lacks would never fire again.
std::vector<std::string> UpdateOfColumns(const std::string& sql) {
  std::vector<std::string> columns;
  enum class Seen { Nothing, Update, Of } seen = Seen::Nothing;
  for (Word& word : Words(sql)) {
    const auto is = [&](std::string_view keyword) {
      return !word.quoted && EqualsNoCase(word.text, keyword);
    };
    if (is("ON")) break;
    if (seen == Seen::Of) {
      columns.push_back(std::move(word.text));
    } else if (is("UPDATE")) {
      seen = Seen::Update;
    } else if (seen == Seen::Update) {
      seen = is("OF") ? Seen::Of : Seen::Nothing;
    }
  }
  return columns;
}

// Prepares `sql` only: preparing a statement that writes a table or view
// builds the programs of the triggers it fires, where their faults show.
std::optional<std::string> PrepareFault(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
  sqlite3_finalize(stmt);
  if (rc == SQLITE_OK) return std::nullopt;
  if (auto reason = sqlite::EnvironmentReason(rc)) FailEnvironment(*reason);
  return std::string(sqlite3_errmsg(db));
}

// The text after `marker` in `text`, where it holds one.
std::optional<std::string> After(const std::string& text, std::string_view marker) {
  const std::size_t at = text.find(marker);
  if (at == std::string::npos) return std::nullopt;
  return text.substr(at + marker.size());
}

// "EmployeeNo and AppointmentDate" from SQLite's "T.EmployeeNo, T.AppointmentDate".
std::string KeyNames(const std::string& keys) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= keys.size()) {
    const std::size_t end = std::min(keys.find(", ", start), keys.size());
    const std::string key = keys.substr(start, end - start);
    names.push_back(key.substr(key.find('.') + 1));  // npos + 1 is 0
    start = end + 2;
  }
  return Listed(names);
}

// Why an object no longer fits the new table, in the operator's words
// where SQLite's reason is one of the usual ones: a column that the upgrade
// removed, or a unique index that the converted values break.
class Reasons {
 public:
  Reasons(const NewTable& table, const std::vector<std::string>& oldColumns) : table_(table.name) {
    for (const std::string& column : oldColumns)
      if (!FindColumn(table.columns, column)) removed_.push_back(column);
  }

  std::string Missing(const std::string& column) const {
    const bool removed = std::any_of(removed_.begin(), removed_.end(),
                                     [&](const std::string& name) { return EqualsNoCase(name, column); });
    return table_ + "." + column + (removed ? ", which the upgrade removed" : ", which it does not have");
  }

  std::string operator()(const std::string& fault) const {
    if (auto column = After(fault, "has no column named ")) return "it writes " + Missing(*column);
    if (auto column = After(fault, "no such column: "))
      return "it uses " + Missing(column->substr(column->rfind('.') + 1));  // without "NEW." and the like
    if (auto keys = After(fault, "UNIQUE constraint failed: ")) {
      const bool expressions = keys->starts_with("index ");
      const bool several = keys->find(", ") != std::string::npos;
      return "it allows each " + (expressions ? std::string("of its keys") : KeyNames(*keys)) +
             (several ? " together" : "") +
             " once, and with the values converted to the new layout two rows of " + table_ +
             " hold the same";
    }
    std::string reason = fault;
    constexpr std::string_view kRefused = "Statement refused: ";
    if (reason.starts_with(kRefused)) reason.erase(0, kRefused.size());
    return "it does not fit the new layout of " + table_ + " (" + reason + ")";
  }

 private:
  std::string table_;
  std::vector<std::string> removed_;
};

// The statements that fire every trigger of a table or view with those
// columns: an insert, a delete and an update of each column.
std::vector<std::string> FiringSql(const std::string& target, const std::vector<std::string>& columns) {
  const std::string name = QuoteName(target);
  std::vector<std::string> statements{"INSERT INTO " + name + " DEFAULT VALUES", "DELETE FROM " + name};
  std::string sets;
  for (const std::string& column : columns)
    sets += (sets.empty() ? "" : ", ") + QuoteName(column) + " = " + QuoteName(column);
  if (!sets.empty()) statements.push_back("UPDATE " + name + " SET " + sets);
  return statements;
}

// The views of the file that work now; a rebuild checks them again after.
std::vector<std::string> WorkingViews(sqlite3* db) {
  std::vector<std::string> views;
  Statement read(db, "SELECT name FROM sqlite_schema WHERE type = 'view' ORDER BY rowid");
  while (read.Step()) views.push_back(read.Text(0));
  std::erase_if(views, [&](const std::string& view) {
    return PrepareFault(db, "SELECT * FROM " + QuoteName(view)).has_value();
  });
  return views;
}

// The same for a table or view of the file; nothing where its columns
// cannot be read (a view that does not work).
std::vector<std::string> FiringSql(sqlite3* db, const std::string& target) {
  std::vector<std::string> columns;
  try {
    Statement read(db, "SELECT name FROM pragma_table_xinfo(?1) WHERE hidden = 0");
    read.Bind(1, target);
    while (read.Step()) columns.push_back(read.Text(0));
  } catch (const DbError& error) {
    if (error.IsEnvironmentFailure()) throw;
    return {};
  }
  return FiringSql(target, columns);
}

// Every trigger of the file that is not on `table`, in the file's order.
std::vector<OtherTrigger> TriggersElsewhere(sqlite3* db, const std::string& table) {
  std::vector<OtherTrigger> triggers;
  Statement read(db,
                 "SELECT name, tbl_name, sql FROM sqlite_schema WHERE type = 'trigger' "
                 "AND tbl_name <> ?1 COLLATE NOCASE ORDER BY rowid");
  read.Bind(1, table);
  while (read.Step()) triggers.push_back({read.Text(0), read.Text(1), read.Text(2)});
  return triggers;
}

// Runs the first statement of `sql`, a text of the file's schema; SQLite's
// message where it fails otherwise than by the environment. Only the first:
// SQLite reads no more of a schema text when it opens the file, and
// another program may have left more there (an ATTACH, which would make a
// file anywhere).
std::optional<std::string> ExecuteFault(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc == SQLITE_OK && stmt) {
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) rc = SQLITE_OK;
  }
  std::optional<std::string> fault;
  if (rc != SQLITE_OK) fault = sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  if (!fault) return std::nullopt;
  if (auto reason = sqlite::EnvironmentReason(rc)) FailEnvironment(*reason);
  return fault;
}

}  // namespace

// The file's tables, indexes and views as their texts make them again, read
// at one moment (before the rebuild, or after it), and what of them a
// trigger reaches.
class SchemaTexts {
 public:
  explicit SchemaTexts(sqlite3* db) {
    // Virtual tables first, so that they make their own shadow tables;
    // then tables, indexes and views, each kind in the file's order.
    Statement read(db,
                   "SELECT type, name, tbl_name, sql FROM sqlite_schema "
                   "WHERE type IN ('table', 'index', 'view') AND sql IS NOT NULL "
                   "ORDER BY CASE WHEN sql LIKE 'CREATE VIRTUAL%' THEN 0 WHEN type = 'table' THEN 1 "
                   "WHEN type = 'index' THEN 2 ELSE 3 END, rowid");
    while (read.Step()) {
      const std::size_t place = objects_.size();
      objects_.push_back({read.Text(0), read.Text(1), read.Text(2), read.Text(3)});
      const Object& object = objects_.back();
      if (object.type == "index") {
        indexes_[object.table].push_back(place);
      } else {
        byName_.try_emplace(object.name, place);
      }
    }
  }

  // The texts that make, in order, the tables and views that `trigger`
  // names and those that these views name in turn: what preparing the
  // statements that fire it can reach. A word of its text that only looks
  // like a name brings a table along that does no harm. The tables' indexes
  // come along only where an upsert's conflict target or INDEXED BY may
  // name one: nothing else needs them to prepare, and each costs a change of
  // the copy's schema.
  std::vector<const std::string*> Reached(const OtherTrigger& trigger) const {
    std::set<std::size_t> reached;  // places, in making order
    std::vector<std::string> names{trigger.target};
    bool indexed = false;
    const auto read = [&](std::string_view sql) {
      for (Word& word : Words(sql)) {
        indexed = indexed || (!word.quoted &&
                              (EqualsNoCase(word.text, "CONFLICT") || EqualsNoCase(word.text, "INDEXED")));
        names.push_back(std::move(word.text));
      }
    };
    read(trigger.sql);
    while (!names.empty()) {
      const auto found = byName_.find(names.back());
      names.pop_back();
      if (found == byName_.end() || !reached.insert(found->second).second) continue;
      if (objects_[found->second].type == "view") read(objects_[found->second].sql);
    }
    if (indexed) {
      for (const std::size_t place : std::set<std::size_t>(reached))
        if (const auto indexes = indexes_.find(objects_[place].name); indexes != indexes_.end())
          reached.insert(indexes->second.begin(), indexes->second.end());
    }
    std::vector<const std::string*> texts;
    for (std::size_t place : reached) texts.push_back(&objects_[place].sql);
    return texts;
  }

 private:
  struct Object {
    std::string type;
    std::string name;
    std::string table;  // of an index
    std::string sql;
  };

  std::vector<Object> objects_;                                          // in making order
  std::map<std::string, std::size_t, NoCaseLess> byName_;                // tables and views
  std::map<std::string, std::vector<std::size_t>, NoCaseLess> indexes_;  // by table
};

namespace {

// A database in memory of its own, for a copy of what one trigger reaches;
// read and written only through this file's helpers.
class Scratch {
 public:
  Scratch() {
    sqlite::ConfigureLibrary();
    const int rc = sqlite3_open(":memory:", &db_);  // a handle even where it fails
    if (rc != SQLITE_OK) {
      sqlite3_close(db_);
      sqlite::FailWithCode(nullptr, rc, "The check of other programs' objects could not begin");
    }
    sqlite3_extended_result_codes(db_, 1);
    // The copy is of a few tables and views: it never reaches another file.
    sqlite3_limit(db_, SQLITE_LIMIT_ATTACHED, 0);
    // As the file's own connection reads names in double quotes.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  }
  ~Scratch() {
    sqlite::ForgetStatements(db_);
    sqlite3_close(db_);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  sqlite3* db() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// Where `trigger`, alone on its table or view in a copy of what it reaches
// in `schema`, fails one of the statements that fire it (`statements`, or
// those of its table or view in the copy) otherwise than the statement
// fails without it: that fault. A trigger that the copy cannot hold fails
// by that, and one whose view does not work there by that; an object that
// cannot be copied (a virtual table's shadow table, made by the virtual
// table) is left out.
std::optional<std::string> OwnFault(const SchemaTexts& schema, const OtherTrigger& trigger,
                                    std::optional<std::vector<std::string>> statements = std::nullopt) {
  const Scratch copy;
  for (const std::string* text : schema.Reached(trigger)) ExecuteFault(copy.db(), *text);
  if (!statements) statements = FiringSql(copy.db(), trigger.target);
  if (statements->empty()) return "its view does not work";
  std::vector<std::optional<std::string>> without;
  for (const std::string& statement : *statements) without.push_back(PrepareFault(copy.db(), statement));
  if (auto fault = ExecuteFault(copy.db(), trigger.sql)) return fault;
  for (std::size_t i = 0; i < statements->size(); ++i)
    if (auto fault = PrepareFault(copy.db(), (*statements)[i]); fault && fault != without[i]) return fault;
  return std::nullopt;
}

// Whether `trigger` was at fault before the rebuild, alone in a copy of
// what it reached then (`before`); so is one on a view that did not work.
bool AtFaultBefore(const SchemaTexts& before, const OtherTrigger& trigger) {
  return OwnFault(before, trigger).has_value();
}

// The file's schema after the rebuild, read when first needed.
class SchemaAfter {
 public:
  explicit SchemaAfter(sqlite3* db) : db_(db) {}
  const SchemaTexts& get() {
    if (!schema_) schema_.emplace(db_);
    return *schema_;
  }

 private:
  sqlite3* db_;
  std::optional<SchemaTexts> schema_;
};

// Those of `statements` that fail in `db` now.
std::vector<std::string> Failing(sqlite3* db, std::vector<std::string> statements) {
  std::erase_if(statements, [&](const std::string& sql) { return !PrepareFault(db, sql); });
  return statements;
}

// Why `trigger`, made again on the new table, does not work there, or
// nothing. Where a statement that fires it fails, it is tried alone in
// `after`: another trigger that the statement fires may be at fault.
std::optional<std::string> TriggerFault(sqlite3* db, const NewTable& table, const OtherTrigger& trigger,
                                        SchemaAfter& after, const Reasons& why) {
  for (const std::string& column : UpdateOfColumns(trigger.sql))
    if (!FindColumn(table.columns, column)) return "it fires on a change of " + why.Missing(column);
  std::vector<std::string> columns;
  for (const PhysicalColumn& column : table.columns) columns.push_back(column.info.name);
  const std::vector<std::string> failing = Failing(db, FiringSql(table.name, columns));
  if (failing.empty()) return std::nullopt;
  if (auto fault = OwnFault(after.get(), trigger, failing)) return why(*fault);
  return std::nullopt;
}

// Makes the other programs' indexes and then their triggers again on the
// new table, each on its own; returns what could not be made, and why. A
// trigger that fails there and was at fault before already is made again as
// it was, after the others.
std::vector<std::string> MakeAgain(sqlite3* db, const NewTable& table, const std::string& stored,
                                   const std::vector<OtherObject>& objects, const SchemaTexts& before,
                                   SchemaAfter& after, const Reasons& why) {
  std::vector<const OtherObject*> ordered;
  for (const OtherObject& object : objects) ordered.push_back(&object);
  std::stable_partition(ordered.begin(), ordered.end(),
                        [](const OtherObject* object) { return object->type == "index"; });
  std::vector<std::string> left;
  std::vector<const OtherObject*> brokenBefore;
  for (const OtherObject* object : ordered) {
    const bool trigger = object->type == "trigger";
    std::optional<std::string> fault;
    bool made = false;
    Transaction change(db);
    try {
      sqlite::Execute(db, object->sql);
      made = true;
      if (trigger) fault = TriggerFault(db, table, {object->name, table.name, object->sql}, after, why);
    } catch (const DbError& error) {
      if (error.IsEnvironmentFailure()) throw;
      fault = why(error.what());
    }
    if (!fault) {
      change.Commit();
      continue;
    }
    if (made && trigger && AtFaultBefore(before, {object->name, stored, object->sql})) {
      brokenBefore.push_back(object);
      continue;
    }
    left.push_back(object->type + " " + object->name + " of another program was not kept: " + *fault);
  }
  for (const OtherObject* object : brokenBefore) {
    Transaction change(db);
    try {
      sqlite::Execute(db, object->sql);
      change.Commit();
    } catch (const DbError& error) {
      if (error.IsEnvironmentFailure()) throw;
      left.push_back("trigger " + object->name + " of another program was not kept: " + why(error.what()));
    }
  }
  return left;
}

// The triggers grouped by their table or view, as SQLite compares names:
// each group in the file's order, and the groups in that of their first.
class TriggerGroups {
 public:
  explicit TriggerGroups(const std::vector<OtherTrigger>& triggers) {
    for (const OtherTrigger& trigger : triggers) {
      const auto [place, added] = places_.try_emplace(trigger.target, groups_.size());
      if (added) groups_.emplace_back();
      groups_[place->second].push_back(&trigger);
    }
  }

  const std::vector<std::vector<const OtherTrigger*>>& all() const { return groups_; }

  std::vector<const OtherTrigger*> On(std::string_view target) const {
    const auto place = places_.find(target);
    return place == places_.end() ? std::vector<const OtherTrigger*>{} : groups_[place->second];
  }

 private:
  std::vector<std::vector<const OtherTrigger*>> groups_;
  std::map<std::string_view, std::size_t, NoCaseLess> places_;
};

}  // namespace

OtherObjects::OtherObjects(sqlite3* db, const std::string& table, const std::vector<std::string>& oldColumns,
                           const std::vector<IndexInfo>& ownIndexes)
    : table_(table),
      oldColumns_(oldColumns),
      onTable_(OtherObjectsOn(db, table, ownIndexes)),
      views_(WorkingViews(db)),
      triggers_(TriggersElsewhere(db, table)),
      before_(std::make_shared<const SchemaTexts>(db)) {}

std::vector<std::string> OtherObjects::KeepOn(sqlite3* db, const NewTable& wanted) const {
  const Reasons why(wanted, oldColumns_);
  const SchemaTexts& before = *before_;
  SchemaAfter after(db);  // read when first needed: after the indexes are made again
  std::vector<std::string> left = MakeAgain(db, wanted, table_, onTable_, before, after, why);
  const TriggerGroups groups(triggers_);
  // A view stays as it is; one that selects what the new layout lacks stops
  // working, and is named with its triggers, which go when it is made again.
  for (const std::string& view : views_) {
    const std::optional<std::string> fault = PrepareFault(db, "SELECT * FROM " + QuoteName(view));
    if (!fault) continue;
    left.push_back("view " + view + " of another program no longer works: " + why(*fault));
    for (const OtherTrigger* trigger : groups.On(view))
      if (!AtFaultBefore(before, *trigger))
        left.push_back("trigger " + trigger->name + " of another program no longer works: it is on view " +
                       view + ", which no longer works, and making the view again drops it");
  }
  // So do triggers elsewhere that read or write the table: where a statement
  // fails, each trigger that it fires is tried alone in copies of the file.
  for (const std::vector<const OtherTrigger*>& triggers : groups.all()) {
    const std::vector<std::string> failing = Failing(db, FiringSql(db, triggers.front()->target));
    if (failing.empty()) continue;
    for (const OtherTrigger* trigger : triggers) {
      const std::optional<std::string> fault = OwnFault(after.get(), *trigger, failing);
      if (!fault || AtFaultBefore(before, *trigger)) continue;
      left.push_back("trigger " + trigger->name + " of another program no longer works: " + why(*fault));
    }
  }
  return left;
}

}  // namespace vx
