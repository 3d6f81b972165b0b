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
#include "isolated_text.h"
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

// As SQLite's tokenizer reads a bare word: a name begins with a letter, `_`
// or a byte of 0x80 and up, and goes on over those, digits and `$`. A word
// that begins with a digit or `$` (a number, a variable) goes on over the
// same characters, and is never a name.
bool IsIdChar(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return std::isalnum(byte) || c == '_' || c == '$' || byte >= 0x80;
}

bool IsName(const Word& word) {
  return word.quoted || (!word.text.empty() && !std::isdigit(static_cast<unsigned char>(word.text[0])) &&
                         word.text[0] != '$' && IsIdChar(word.text[0]));
}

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
    while (i < sql.size() && IsIdChar(sql[i])) ++i;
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
    names.push_back(Isolated(key.substr(key.find('.') + 1)));  // npos + 1 is 0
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
    return table_ + "." + Isolated(column) +
           (removed ? ", which the upgrade removed" : ", which it does not have");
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
    return "it does not fit the new layout of " + table_ + " (" + Isolated(reason) + ")";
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
  // A table, index or view of the file, as its text makes it again.
  struct Object {
    std::string type;
    std::string name;
    std::string table;  // of an index
    std::string sql;
  };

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
      names_.insert(object.name);
      if (object.type == "index") {
        indexes_[object.table].push_back(place);
      } else {
        byName_.try_emplace(object.name, place);
      }
    }
  }

  // The tables and views that `trigger` names and those that these views
  // name in turn, in making order: what preparing the statements that fire
  // it can reach. A word of its text that only looks like a name brings a
  // table along that does no harm. The tables' indexes come along only
  // where an upsert's conflict target or INDEXED BY may name one: nothing
  // else needs them to prepare, and each costs a change of the copy's
  // schema.
  std::vector<const Object*> Reached(const OtherTrigger& trigger) const {
    std::set<std::size_t> reached;  // places, in making order
    std::vector<std::string> names{trigger.target};
    bool indexed = false;
    const auto read = [&](std::string_view sql) {
      for (Word& word : Words(sql)) {
        indexed = indexed || (!word.quoted &&
                              (EqualsNoCase(word.text, "CONFLICT") || EqualsNoCase(word.text, "INDEXED")));
        if (IsName(word)) names.push_back(std::move(word.text));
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
    std::vector<const Object*> texts;
    for (std::size_t place : reached) texts.push_back(&objects_[place]);
    return texts;
  }

  // Whether the file holds a table, index or view of that name.
  bool Holds(const std::string& name) const { return names_.contains(name); }

 private:
  std::vector<Object> objects_;                                          // in making order
  std::map<std::string, std::size_t, NoCaseLess> byName_;                // tables and views
  std::map<std::string, std::vector<std::size_t>, NoCaseLess> indexes_;  // by table
  std::set<std::string, NoCaseLess> names_;                              // of all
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

  bool Holds(const std::string& name) const {
    Statement find(db_, "SELECT 1 FROM sqlite_schema WHERE name = ?1 COLLATE NOCASE");
    find.Bind(1, name);
    return find.Step();
  }

 private:
  sqlite3* db_ = nullptr;
};

// The table, view or index that SQLite's fault says is missing, where it
// says so.
std::optional<std::string> MissingObject(const std::string& fault) {
  for (const std::string_view marker : {"no such table: ", "no such view: ", "no such index: "}) {
    if (!fault.starts_with(marker)) continue;
    std::string name = fault.substr(marker.size());
    if (name.starts_with("main.")) name.erase(0, std::string_view("main.").size());
    return name;
  }
  return std::nullopt;
}

// What a trigger alone in a copy gave: its fault there, and whether the
// copy holds all that its text names. Where it does not, the fault tells
// nothing of the file.
struct CopyCheck {
  std::optional<std::string> fault;
  bool complete = true;
};

// Where `trigger`, alone on its table or view in a copy of what it reaches
// in `schema`, fails one of the statements that fire it (`statements`, or
// those of its table or view in the copy) otherwise than the statement
// fails without it: that fault. A trigger that the copy cannot hold fails
// by that, and one whose view does not work there by that. A virtual
// table's shadow tables are made by the virtual table, not by their texts.
CopyCheck OwnFault(const SchemaTexts& schema, const OtherTrigger& trigger,
                   std::optional<std::vector<std::string>> statements) {
  const Scratch copy;
  const std::vector<const SchemaTexts::Object*> reached = schema.Reached(trigger);
  for (const SchemaTexts::Object* object : reached) ExecuteFault(copy.db(), object->sql);
  CopyCheck check;
  check.complete = std::all_of(reached.begin(), reached.end(),
                               [&](const SchemaTexts::Object* object) { return copy.Holds(object->name); });
  check.fault = [&]() -> std::optional<std::string> {
    if (!statements) statements = FiringSql(copy.db(), trigger.target);
    if (statements->empty()) return "its view does not work";
    std::vector<std::optional<std::string>> without;
    for (const std::string& statement : *statements) without.push_back(PrepareFault(copy.db(), statement));
    if (auto fault = ExecuteFault(copy.db(), trigger.sql)) return fault;
    for (std::size_t i = 0; i < statements->size(); ++i)
      if (auto fault = PrepareFault(copy.db(), (*statements)[i]); fault && fault != without[i]) return fault;
    return std::nullopt;
  }();
  // A name that the scan of the text did not reach.
  if (const auto missing = check.fault ? MissingObject(*check.fault) : std::nullopt;
      missing && schema.Holds(*missing))
    check.complete = false;
  return check;
}

// What the statements that fire a table's or view's triggers gave in the
// file, in FiringSql's order: nothing for each that prepared.
using Fired = std::vector<std::optional<std::string>>;

Fired FiredIn(sqlite3* db, const std::vector<std::string>& statements) {
  Fired fired;
  for (const std::string& statement : statements) fired.push_back(PrepareFault(db, statement));
  return fired;
}

bool AnyFault(const Fired& fired) {
  return std::any_of(fired.begin(), fired.end(), [](const auto& fault) { return fault.has_value(); });
}

// Those of `statements` that failed.
std::vector<std::string> Failing(const std::vector<std::string>& statements, const Fired& fired) {
  std::vector<std::string> failing;
  for (std::size_t i = 0; i < statements.size(); ++i)
    if (fired[i]) failing.push_back(statements[i]);
  return failing;
}

}  // namespace

// The file as it was before the rebuild: its schema texts, and what the
// statements that fire the triggers of the table and of each table or view
// with triggers elsewhere gave there.
class Before {
 public:
  Before(sqlite3* db, const std::string& table, bool triggersOnTable,
         const std::vector<OtherTrigger>& elsewhere)
      : schema(db) {
    if (triggersOnTable) fired_.emplace(table, FiredIn(db, FiringSql(db, table)));
    for (const OtherTrigger& trigger : elsewhere)
      if (!fired_.contains(trigger.target))
        fired_.emplace(trigger.target, FiredIn(db, FiringSql(db, trigger.target)));
  }

  const Fired& On(const std::string& target) const {
    static const Fired kNothing;
    const auto found = fired_.find(target);
    return found == fired_.end() ? kNothing : found->second;
  }

  const SchemaTexts schema;

 private:
  std::map<std::string, Fired, NoCaseLess> fired_;
};

namespace {

// The triggers of one table or view on one side of the rebuild, each
// checked alone in a copy of what it reaches then (see other_objects.h),
// beside what the file's own statements that fire them gave then (`fired`).
class Side {
 public:
  Side(const SchemaTexts& schema, std::vector<OtherTrigger> triggers, Fired fired,
       std::optional<std::vector<std::string>> statements = std::nullopt)
      : schema_(schema),
        triggers_(std::move(triggers)),
        fired_(std::move(fired)),
        statements_(std::move(statements)),
        copies_(triggers_.size()) {}

  const CopyCheck& Copy(std::size_t place) {
    if (!copies_[place]) copies_[place] = OwnFault(schema_, triggers_[place], statements_);
    return *copies_[place];
  }

  const Fired& fired() const { return fired_; }

  // Whether another trigger of the group fails with `fault` alone in a copy
  // that holds all it names: the file's statement met that one first.
  bool ShownByAnother(const std::string& fault, std::size_t place) {
    for (std::size_t other = 0; other < triggers_.size(); ++other) {
      if (other == place) continue;
      const CopyCheck& check = Copy(other);
      if (check.complete && check.fault == fault) return true;
    }
    return false;
  }

  // Whether the trigger is at fault on this side: in its copy, or where
  // that cannot tell, by a fault of the file that no other trigger shows.
  bool AtFault(std::size_t place) {
    const CopyCheck& own = Copy(place);
    if (own.complete) return own.fault.has_value();
    return std::any_of(fired_.begin(), fired_.end(), [&](const std::optional<std::string>& fault) {
      return fault && !ShownByAnother(*fault, place);
    });
  }

 private:
  const SchemaTexts& schema_;
  std::vector<OtherTrigger> triggers_;
  Fired fired_;
  std::optional<std::vector<std::string>>
      statements_;                                // those of the copies: the ones that failed in the file
  std::vector<std::optional<CopyCheck>> copies_;  // each made when first needed
};

// What the rebuild did to a trigger, found from both sides of it.
struct Verdict {
  enum { kWorks, kBrokenBefore, kBroken } kind;
  std::string fault;  // of kBroken
};

// Where both copies hold all that the trigger names, they tell. Otherwise
// the file does: a fault of its statement after the rebuild that no other
// trigger shows, and that the same statement did not give before.
// The trigger is at `placeAfter` of one side and at `placeBefore` of the
// other.
Verdict Judge(Side& after, std::size_t placeAfter, Side& before, std::size_t placeBefore) {
  const CopyCheck& now = after.Copy(placeAfter);
  if (now.complete && !now.fault) return {Verdict::kWorks, {}};
  if (now.complete && before.Copy(placeBefore).complete) {
    if (before.Copy(placeBefore).fault) return {Verdict::kBrokenBefore, {}};
    return {Verdict::kBroken, *now.fault};
  }
  const Fired& was = before.fired();
  for (std::size_t i = 0; i < after.fired().size(); ++i) {
    const std::optional<std::string>& fault = after.fired()[i];
    if (fault && !after.ShownByAnother(*fault, placeAfter) && (i >= was.size() || was[i] != fault))
      return {Verdict::kBroken, *fault};
  }
  return {Verdict::kWorks, {}};  // what fails now failed so before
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

// Makes an object of another program again from its text, on its own;
// SQLite's message where it cannot be made.
std::optional<std::string> MakeFault(sqlite3* db, const std::string& sql) {
  Transaction change(db);
  try {
    sqlite::Execute(db, sql);
  } catch (const DbError& error) {
    if (error.IsEnvironmentFailure()) throw;
    return error.what();
  }
  change.Commit();
  return std::nullopt;
}

// A column of the old layout only that the trigger's "UPDATE OF" names.
std::optional<std::string> MissingUpdateOf(const NewTable& table, const std::string& sql) {
  for (std::string& column : UpdateOfColumns(sql))
    if (!FindColumn(table.columns, column)) return std::move(column);
  return std::nullopt;
}

std::string NotKept(const OtherObject& object, const std::string& why) {
  return object.type + " " + Isolated(object.name) + " of another program was not kept: " + why;
}

// Makes the other programs' indexes and then their triggers again on the
// new table, each on its own; returns what could not be made, and why.
// The triggers are all made before the statements that fire them are
// prepared, once: each prepare compiles every trigger made so far. Only
// where one fails is each trigger tried alone; one at fault that was at
// fault before already is made again as it was, after the others.
std::vector<std::string> MakeAgain(sqlite3* db, const NewTable& table, const std::string& stored,
                                   const std::vector<OtherObject>& objects, const Before& beforeFile,
                                   SchemaAfter& after, const Reasons& why) {
  std::vector<std::string> left;
  std::vector<const OtherObject*> triggers;
  for (const OtherObject& object : objects) {
    if (object.type == "trigger") {
      triggers.push_back(&object);
    } else if (auto fault = MakeFault(db, object.sql)) {
      left.push_back(NotKept(object, why(*fault)));
    }
  }
  std::vector<OtherTrigger> was;  // as they were on the old table
  for (const OtherObject* trigger : triggers) was.push_back({trigger->name, stored, trigger->sql});
  Side before(beforeFile.schema, was, beforeFile.On(stored));
  std::vector<std::size_t> made;
  std::vector<std::size_t> asTheyWere;  // broken before: made again last
  for (std::size_t place = 0; place < triggers.size(); ++place) {
    if (auto column = MissingUpdateOf(table, triggers[place]->sql)) {
      if (before.AtFault(place)) {
        asTheyWere.push_back(place);
      } else {
        left.push_back(NotKept(*triggers[place], "it fires on a change of " + why.Missing(*column)));
      }
    } else if (auto fault = MakeFault(db, triggers[place]->sql)) {
      left.push_back(NotKept(*triggers[place], why(*fault)));
    } else {
      made.push_back(place);
    }
  }
  std::vector<std::string> columns;
  for (const PhysicalColumn& column : table.columns) columns.push_back(column.info.name);
  const std::vector<std::string> statements = FiringSql(table.name, columns);
  const Fired fired = made.empty() ? Fired{} : FiredIn(db, statements);
  if (AnyFault(fired)) {
    std::vector<OtherTrigger> now;
    for (const std::size_t place : made)
      now.push_back({triggers[place]->name, table.name, triggers[place]->sql});
    Side checkAfter(after.get(), std::move(now), fired, Failing(statements, fired));
    for (std::size_t i = 0; i < made.size(); ++i) {
      const std::size_t place = made[i];
      const Verdict verdict = Judge(checkAfter, i, before, place);
      if (verdict.kind == Verdict::kWorks) continue;
      sqlite::Execute(db, "DROP TRIGGER " + QuoteName(triggers[place]->name));
      if (verdict.kind == Verdict::kBrokenBefore) {
        asTheyWere.push_back(place);
      } else {
        left.push_back(NotKept(*triggers[place], why(verdict.fault)));
      }
    }
  }
  std::sort(asTheyWere.begin(), asTheyWere.end());
  for (const std::size_t place : asTheyWere)
    if (auto fault = MakeFault(db, triggers[place]->sql))
      left.push_back(NotKept(*triggers[place], why(*fault)));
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
      groups_[place->second].push_back(trigger);
    }
  }

  const std::vector<std::vector<OtherTrigger>>& all() const { return groups_; }

  std::vector<OtherTrigger> On(std::string_view target) const {
    const auto place = places_.find(target);
    return place == places_.end() ? std::vector<OtherTrigger>{} : groups_[place->second];
  }

 private:
  std::vector<std::vector<OtherTrigger>> groups_;
  std::map<std::string_view, std::size_t, NoCaseLess> places_;
};

bool HasTrigger(const std::vector<OtherObject>& objects) {
  return std::any_of(objects.begin(), objects.end(),
                     [](const OtherObject& object) { return object.type == "trigger"; });
}

}  // namespace

OtherObjects::OtherObjects(sqlite3* db, const std::string& table, const std::vector<std::string>& oldColumns,
                           const std::vector<IndexInfo>& ownIndexes)
    : table_(table),
      oldColumns_(oldColumns),
      onTable_(OtherObjectsOn(db, table, ownIndexes)),
      views_(WorkingViews(db)),
      triggers_(TriggersElsewhere(db, table)),
      before_(std::make_shared<const Before>(db, table, HasTrigger(onTable_), triggers_)) {}

std::vector<std::string> OtherObjects::KeepOn(sqlite3* db, const NewTable& wanted) const {
  const Reasons why(wanted, oldColumns_);
  const Before& before = *before_;
  SchemaAfter after(db);  // read when first needed: after the indexes are made again
  std::vector<std::string> left = MakeAgain(db, wanted, table_, onTable_, before, after, why);
  const TriggerGroups groups(triggers_);
  // A view stays as it is; one that selects what the new layout lacks stops
  // working, and is named with its triggers, which go when it is made again.
  for (const std::string& view : views_) {
    const std::optional<std::string> fault = PrepareFault(db, "SELECT * FROM " + QuoteName(view));
    if (!fault) continue;
    left.push_back("view " + Isolated(view) + " of another program no longer works: " + why(*fault));
    const std::vector<OtherTrigger> triggers = groups.On(view);
    Side checkBefore(before.schema, triggers, before.On(view));
    for (std::size_t place = 0; place < triggers.size(); ++place)
      if (!checkBefore.AtFault(place))
        left.push_back("trigger " + Isolated(triggers[place].name) +
                       " of another program no longer works: it is on view " + Isolated(view) +
                       ", which no longer works, and making the view again drops it");
  }
  // So do triggers elsewhere that read or write the table: where a statement
  // fails, each trigger that it fires is tried alone.
  for (const std::vector<OtherTrigger>& triggers : groups.all()) {
    const std::string& target = triggers.front().target;
    const std::vector<std::string> statements = FiringSql(db, target);
    const Fired fired = FiredIn(db, statements);
    if (!AnyFault(fired)) continue;
    Side checkAfter(after.get(), triggers, fired, Failing(statements, fired));
    Side checkBefore(before.schema, triggers, before.On(target));
    for (std::size_t place = 0; place < triggers.size(); ++place) {
      const Verdict verdict = Judge(checkAfter, place, checkBefore, place);
      if (verdict.kind != Verdict::kBroken) continue;
      left.push_back("trigger " + Isolated(triggers[place].name) +
                     " of another program no longer works: " + why(verdict.fault));
    }
  }
  return left;
}

}  // namespace vx
