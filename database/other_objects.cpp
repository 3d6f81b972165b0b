// Other programs' objects around a rebuilt table (see other_objects.h).
#include "other_objects.h"

#include <algorithm>
#include <cctype>
#include <optional>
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

// The columns that a trigger's "UPDATE OF" names, read from its text: a
// trigger on columns that the new layout lacks would never fire again.
std::vector<std::string> UpdateOfColumns(const std::string& sql) {
  std::vector<std::string> columns;
  enum class Seen { Nothing, Update, Of } seen = Seen::Nothing;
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
    std::string word;
    bool quoted = false;
    if (c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      quoted = true;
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
    } else {
      const std::size_t start = i;
      while (i < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_' ||
                                static_cast<unsigned char>(sql[i]) >= 0x80))
        ++i;
      if (i == start) ++i;  // any other character
      word = sql.substr(start, i - start);
    }
    if (!quoted && EqualsNoCase(word, "ON")) break;
    if (seen == Seen::Of) {
      columns.push_back(word);
    } else if (!quoted && EqualsNoCase(word, "UPDATE")) {
      seen = Seen::Update;
    } else if (seen == Seen::Update) {
      seen = !quoted && EqualsNoCase(word, "OF") ? Seen::Of : Seen::Nothing;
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

// Why a trigger made again on the table would not work there, or nothing.
std::optional<std::string> TriggerFault(sqlite3* db, const NewTable& table, const std::string& sql,
                                        const Reasons& why) {
  std::vector<std::string> columns;
  for (const PhysicalColumn& column : table.columns) columns.push_back(column.info.name);
  for (const std::string& column : UpdateOfColumns(sql))
    if (!FindColumn(table.columns, column)) return "it fires on a change of " + why.Missing(column);
  for (const std::string& statement : FiringSql(table.name, columns))
    if (auto fault = PrepareFault(db, statement)) return why(*fault);
  return std::nullopt;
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

// The firing statements of every table and view with triggers, other than
// `table`, that prepare now. A statement that fails already (one of its
// triggers broken before the upgrade) is not checked again.
std::vector<FiringStatement> WorkingFiringStatements(sqlite3* db, const std::string& table) {
  std::vector<std::string> targets;
  {
    Statement read(db,
                   "SELECT DISTINCT tbl_name FROM sqlite_schema WHERE type = 'trigger' "
                   "AND tbl_name <> ?1 COLLATE NOCASE ORDER BY rowid");
    read.Bind(1, table);
    while (read.Step()) targets.push_back(read.Text(0));
  }
  std::vector<FiringStatement> working;
  for (const std::string& target : targets)
    for (std::string& sql : FiringSql(db, target))
      if (!PrepareFault(db, sql)) working.push_back({target, std::move(sql)});
  return working;
}

// The triggers of the statement's table or view that fail it, each with
// its fault: each is left alone there in turn, in a savepoint undone at the
// end, and counts where it fails the statement otherwise than none does.
std::vector<std::pair<std::string, std::string>> TriggersAtFault(sqlite3* db,
                                                                 const FiringStatement& statement) {
  std::vector<std::pair<std::string, std::string>> triggers;  // name, text
  {
    Statement read(db,
                   "SELECT name, sql FROM sqlite_schema WHERE type = 'trigger' "
                   "AND tbl_name = ?1 COLLATE NOCASE ORDER BY rowid");
    read.Bind(1, statement.target);
    while (read.Step()) triggers.emplace_back(read.Text(0), read.Text(1));
  }
  std::vector<std::pair<std::string, std::string>> faulty;
  const Transaction alone(db);
  for (const auto& [name, sql] : triggers) sqlite::Execute(db, "DROP TRIGGER " + QuoteName(name));
  const std::optional<std::string> withoutTriggers = PrepareFault(db, statement.sql);
  for (const auto& [name, sql] : triggers) {
    sqlite::Execute(db, sql);
    const std::optional<std::string> fault = PrepareFault(db, statement.sql);
    sqlite::Execute(db, "DROP TRIGGER " + QuoteName(name));
    if (fault && fault != withoutTriggers) faulty.emplace_back(name, *fault);
  }
  return faulty;
}

// Makes the other programs' indexes and triggers again on the new table,
// each on its own; returns what could not be made, and why.
std::vector<std::string> MakeAgain(sqlite3* db, const NewTable& table,
                                   const std::vector<OtherObject>& objects, const Reasons& why) {
  std::vector<std::string> left;
  for (const OtherObject& object : objects) {
    std::optional<std::string> fault;
    Transaction change(db);
    try {
      sqlite::Execute(db, object.sql);
      if (object.type == "trigger") fault = TriggerFault(db, table, object.sql, why);
    } catch (const DbError& error) {
      if (error.IsEnvironmentFailure()) throw;
      fault = why(error.what());
    }
    if (!fault) {
      change.Commit();
      continue;
    }
    left.push_back(object.type + " " + object.name + " of another program was not kept: " + *fault);
  }
  return left;
}

}  // namespace

OtherObjects::OtherObjects(sqlite3* db, const std::string& table, const std::vector<std::string>& oldColumns,
                           const std::vector<IndexInfo>& ownIndexes)
    : oldColumns_(oldColumns),
      onTable_(OtherObjectsOn(db, table, ownIndexes)),
      views_(WorkingViews(db)),
      firing_(WorkingFiringStatements(db, table)) {}

std::vector<std::string> OtherObjects::KeepOn(sqlite3* db, const NewTable& wanted) const {
  const Reasons why(wanted, oldColumns_);
  std::vector<std::string> left = MakeAgain(db, wanted, onTable_, why);
  // A view stays as it is; one that selects what the new layout lacks stops
  // working, and is named.
  for (const std::string& view : views_)
    if (auto fault = PrepareFault(db, "SELECT * FROM " + QuoteName(view)))
      left.push_back("view " + view + " of another program no longer works: " + why(*fault));
  // So do triggers elsewhere that read or write the table.
  std::vector<std::string> named;
  for (const FiringStatement& statement : firing_) {
    if (!PrepareFault(db, statement.sql)) continue;
    for (const auto& [trigger, fault] : TriggersAtFault(db, statement)) {
      if (std::find(named.begin(), named.end(), trigger) != named.end()) continue;
      named.push_back(trigger);
      left.push_back("trigger " + trigger + " of another program no longer works: " + why(fault));
    }
  }
  return left;
}

}  // namespace vx
