// Replacing a table by a new layout without losing its rows (see
// DatabaseFile::ReplaceTable in database_file.h).
//
// The order is the one that SQLite's documentation gives for changing a
// table's layout (lang_altertable.html, section 7): the new table is
// created under a reserved name, every row is copied into it, the old
// table is dropped and the new one renamed to the real name. Moving the old
// table aside instead would make SQLite rewrite every view, trigger and
// foreign key of other programs that names it to name the aside table, which
// is then dropped. The rename runs with legacy_alter_table on: it then
// changes the table's own text only, and does not check every view and
// trigger of the file, so another program's view that is broken already
// cannot stop it. Views and foreign keys name the table, and find the new one
// under its name. The indexes and triggers that other programs made on the
// table go with the old table; they are made again on the new one where it
// has their columns (a trigger broken before the run as it was), and the
// others are reported, as are views and triggers elsewhere that stop
// working (other_objects.h).
//
// Rows keep their row ids, and so their stored order, and every value of
// every row goes in as an assignment stores it, whatever the old column's
// type, except that a date column's dates stay dates where the new column
// is text (CarryOver): one statement copies them through that conversion
// as an SQL function. All of it is one transaction: a row that does not fit
// the new layout, or a kill part-way, leaves the old table, its rows,
// indexes and triggers exactly as they were. Where rows do not fit, the
// copy goes on row by row, so that one pass names every row to mend (and
// every group of rows that hold one key), each with what to change.
#include <sqlite3.h>

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "column_types.h"
#include "database_file.h"
#include "dates.h"
#include "error.h"
#include "isolated_text.h"
#include "names.h"
#include "other_objects.h"
#include "sqlite_util.h"
#include "stored_values.h"
#include "table_text.h"
#include "types.h"

namespace vx {

using sqlite::QuoteName;
using sqlite::Statement;
using sqlite::Transaction;

namespace {

// Where the new table is built before it takes the real name; reserved,
// so no table of the catalog can have it.
constexpr std::string_view kNewTable = "vx_rebuilt_table";

// A column as it shapes the layout: Yes/No columns are never Null, whatever
// attribute they were given.
bool SameColumn(const ColumnInfo& a, const ColumnInfo& b) {
  return a.name == b.name && a.type == b.type && a.definedSize == b.definedSize &&
         StoresNotNull(a) == StoresNotNull(b);
}

bool SameLayout(const NewTable& wanted, const std::vector<PhysicalColumn>& columns,
                const std::vector<IndexInfo>& indexes) {
  return std::equal(
             wanted.columns.begin(), wanted.columns.end(), columns.begin(), columns.end(),
             [](const PhysicalColumn& a, const PhysicalColumn& b) { return SameColumn(a.info, b.info); }) &&
         wanted.indexes == indexes;
}

// A column of the old table as stored: its name, and whether it was
// declared a date. Its type is not read otherwise: a column that the new
// layout drops may have any declared type.
struct StoredColumn {
  std::string name;
  bool date;
};

// A column of the new table and the old column of the same name whose
// values it takes.
struct CopiedColumn {
  const ColumnInfo* to;
  std::string from;
  bool fromDate;
};

// A value of an old date column as a date: the date text of its day serial
// or of its date text; nothing for any other value.
std::optional<std::string> DateOf(const Value& value) {
  if (const auto* whole = std::get_if<std::int64_t>(&value))
    return DateTextOfSerial(static_cast<double>(*whole));
  if (const auto* number = std::get_if<double>(&value)) return DateTextOfSerial(*number);
  if (const auto* text = std::get_if<std::string>(&value)) return DateTextOf(*text);
  return std::nullopt;
}

bool IsNumber(const Value& value) {
  return std::holds_alternative<std::int64_t>(value) || std::holds_alternative<double>(value);
}

// A value of the old column as the new column takes it: the value stored,
// where it converts, and why the new column refuses it, where it does.
struct Carried {
  std::optional<Value> stored;
  std::optional<std::string> why;
};

// An old date column holds dates, whatever another program stored there:
// where the new column takes text, a day serial or a date text there
// becomes the date's text, as every other row holds it, and a number that
// is no date is refused; a text that is no date stays as it is, since
// nothing is lost. Otherwise the value is converted as an assignment
// converts it.
Carried CarryOver(const CopiedColumn& column, const Value& old) {
  const ColumnInfo& to = *column.to;
  Value value = old;
  if (column.fromDate && IsTextType(to.type)) {
    if (auto date = DateOf(old)) {
      value = *std::move(date);
    } else if (IsNumber(old)) {
      return {.stored = std::nullopt, .why = WhyNotStored(ColumnInfo{.name = to.name, .type = adDate}, old)};
    }
  }
  Carried carried;
  try {
    carried.stored = StoredValue(to, value);
  } catch (const DbError& error) {
    if (error.IsEnvironmentFailure()) throw;
    return {.stored = std::nullopt, .why = WhyNotStored(to, value)};
  }
  carried.why = WhyItDoesNotFit(to, *carried.stored);
  return carried;
}

// What keeps a table in its old layout, in the words of the operator who
// mends it.
[[noreturn]] void FailToMend(const std::string& table, std::string what, std::vector<std::string> items) {
  FailUnfinished(ToMend{.table = table, .what = std::move(what), .items = std::move(items)});
}

[[noreturn]] void FailTableToMend(const std::string& table, std::string why) {
  FailToMend(table, "keeps its old layout until it is mended", {std::move(why)});
}

bool IsWithoutRowId(sqlite3* db, const std::string& table) {
  Statement read(db, "SELECT wr FROM pragma_table_list(?1)");
  read.Bind(1, table);
  return read.Step() && read.Int(0) != 0;
}

std::vector<StoredColumn> StoredColumns(sqlite3* db, const std::string& table) {
  std::vector<StoredColumn> columns;
  Statement read(db, "SELECT name, type FROM pragma_table_xinfo(?1)");
  read.Bind(1, table);
  while (read.Step()) {
    const auto declared = ParseDeclaredType(read.Text(1));
    columns.push_back({read.Text(0), declared && declared->first == adDate});
  }
  return columns;
}

std::vector<std::string> NamesOf(const std::vector<StoredColumn>& columns) {
  std::vector<std::string> names;
  for (const StoredColumn& column : columns) names.push_back(column.name);
  return names;
}

// A key value as a row is named by it: a date bare ("2024-03-05", its time
// where it has one), anything else after its column's name.
std::string KeyValueText(const ColumnInfo& column, const Value& value) {
  const auto* text = std::get_if<std::string>(&value);
  if (column.type == adDate && text && DateTextOf(*text) == *text) {
    constexpr std::string_view kMidnight = " 00:00:00";
    return text->ends_with(kMidnight) ? text->substr(0, text->size() - kMidnight.size()) : *text;
  }
  return column.name + " " + ValueForMessage(value);
}

// The rows of the old table as the copy reads them, and how the operator
// finds one: by its place in stored order and its values of the new primary
// key's columns.
class OldRows {
 public:
  OldRows(sqlite3* db, const std::string& table, const std::vector<StoredColumn>& stored,
          const NewTable& wanted) {
    const std::vector<std::string> names = NamesOf(stored);
    // Fails, with what to do, where the rows have no order to keep.
    if (IsWithoutRowId(db, table))
      FailTableToMend(
          table,
          "another program made it a WITHOUT ROWID table, whose rows the upgrade cannot carry "
          "over in their order; make it again as an ordinary table with the same columns and rows");
    const auto rowId = FreeRowIdName(names, [](const std::string& name) { return name; });
    if (!rowId) {
      std::vector<std::string> hiding = names;
      std::erase_if(hiding, [](const std::string& name) { return !IsRowIdName(name); });
      for (std::string& name : hiding) name = Isolated(name);
      FailTableToMend(table, "its columns " + Listed(hiding) +
                                 " hide SQLite's row id, so its rows cannot be carried over in their order; "
                                 "rename one of these columns");
    }
    for (const PhysicalColumn& column : wanted.columns) {
      const auto old = std::find_if(stored.begin(), stored.end(), [&](const StoredColumn& candidate) {
        return EqualsNoCase(candidate.name, column.info.name);
      });
      if (old != stored.end()) copied_.push_back({&column.info, old->name, old->date});
    }
    for (const IndexInfo& index : wanted.indexes) {
      if (!index.primaryKey) continue;
      for (const std::string& key : index.keys)
        for (std::size_t i = 0; i < copied_.size(); ++i)
          if (EqualsNoCase(copied_[i].to->name, key)) keyPlaces_.push_back(i);
    }
    rowId_ = *rowId;
    from_ = " FROM " + QuoteName(table) + " ORDER BY " + rowId_;
  }

  const std::vector<CopiedColumn>& copied() const { return copied_; }
  // Of the new primary key's columns, in copied().
  const std::vector<std::size_t>& keyPlaces() const { return keyPlaces_; }

  // The row id, then each copied column's value as `value` gives it
  // (the column's quoted name, and its place in copied()).
  template <typename ValueText>
  std::string Select(ValueText value) const {
    std::string select = "SELECT " + rowId_;
    for (std::size_t i = 0; i < copied_.size(); ++i) select += ", " + value(QuoteName(copied_[i].from), i);
    return select + from_;
  }

  // "row 2 (EmployeeNo 'E02', 2024-03-05)": the `position`th row in stored
  // order, whose values of the key's columns are `keys`.
  std::string Name(std::int64_t position, const std::vector<Value>& keys) const {
    std::string text = "row " + std::to_string(position);
    for (std::size_t i = 0; i < keys.size(); ++i)
      text += (i ? ", " : " (") + KeyValueText(*copied_[keyPlaces_[i]].to, keys[i]);
    return keys.empty() ? text : text + ")";
  }

 private:
  std::vector<CopiedColumn> copied_;
  std::vector<std::size_t> keyPlaces_;
  std::string rowId_;  // a name of the row id that no column hides
  std::string from_;
};

// A thing to mend, and the place in stored order of the first row it names:
// the operator reads them in the table's order.
struct RowToMend {
  std::int64_t position;
  std::string text;
};

// The places in stored order of the old rows, by row id.
class RowPlaces {
 public:
  void Add(std::int64_t rowId) { rowIds_.push_back(rowId); }  // in stored order
  bool empty() const { return rowIds_.empty(); }
  std::int64_t Of(std::int64_t rowId) const {
    return std::lower_bound(rowIds_.begin(), rowIds_.end(), rowId) - rowIds_.begin() + 1;
  }

 private:
  std::vector<std::int64_t> rowIds_;
};

// The conversion of an assignment as an SQL function, stored_value(place,
// value), for as long as it lives: one statement copies every row as an
// assignment would store its values, and a value that the column refuses
// fails the statement.
class StoredValueFunction {
 public:
  StoredValueFunction(sqlite3* db, const std::vector<CopiedColumn>& copied) : db_(db) {
    const int rc = sqlite3_create_function_v2(db_, kName, 2, SQLITE_UTF8,
                                              const_cast<std::vector<CopiedColumn>*>(&copied), &Call, nullptr,
                                              nullptr, nullptr);
    if (rc != SQLITE_OK) sqlite::FailWithCode(db_, rc, "The copy could not begin");
  }
  ~StoredValueFunction() {
    sqlite3_create_function_v2(db_, kName, 2, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  StoredValueFunction(const StoredValueFunction&) = delete;
  StoredValueFunction& operator=(const StoredValueFunction&) = delete;

  static constexpr const char* kName = "vx_stored_value";

 private:
  static void Call(sqlite3_context* context, int, sqlite3_value** arguments) {
    const auto& copied = *static_cast<const std::vector<CopiedColumn>*>(sqlite3_user_data(context));
    const CopiedColumn& column = copied.at(static_cast<std::size_t>(sqlite3_value_int64(arguments[0])));
    try {
      const std::optional<Value> value = sqlite::ValueOf(arguments[1]);
      if (!value) return sqlite3_result_error_nomem(context);
      const Carried carried = CarryOver(column, *value);
      if (carried.why) return sqlite3_result_error(context, "refused", -1);
      Result(context, *carried.stored);
    } catch (const std::bad_alloc&) {
      sqlite3_result_error_nomem(context);
    } catch (const std::exception&) {
      sqlite3_result_error(context, "refused", -1);
    }
  }

  static void Result(sqlite3_context* context, const Value& value) {
    if (const auto* whole = std::get_if<std::int64_t>(&value)) return sqlite3_result_int64(context, *whole);
    if (const auto* number = std::get_if<double>(&value)) return sqlite3_result_double(context, *number);
    if (const auto* text = std::get_if<std::string>(&value))
      return sqlite3_result_text64(context, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (const auto* bytes = std::get_if<Blob>(&value))
      return bytes->empty() ? sqlite3_result_zeroblob(context, 0)
                            : sqlite3_result_blob64(context, bytes->data(), bytes->size(), SQLITE_TRANSIENT);
    sqlite3_result_null(context);
  }

  sqlite3* db_;
};

std::string InsertInto(const OldRows& rows) {
  std::string to = "rowid";
  for (const CopiedColumn& c : rows.copied()) to += ", " + QuoteName(c.to->name);
  return "INSERT INTO " + QuoteName(kNewTable) + " (" + to + ") ";
}

// Copies every row that fits into the new table, row by row, and returns
// what the others need; `places` learns every row's place. A row that does
// not fit goes in too, with Null for each value that the new layout
// refuses, so that the groups of rows that hold one key are found among all
// rows whose key values convert; the rebuild is undone anyway.
std::vector<RowToMend> CopyFittingRows(sqlite3* db, const OldRows& rows, RowPlaces& places) {
  const auto& copied = rows.copied();
  std::string values = "?1";
  for (std::size_t i = 0; i < copied.size(); ++i) values += ", ?" + std::to_string(i + 2);
  Statement read(db, rows.Select([](const std::string& column, std::size_t) { return column; }));
  Statement write(db, InsertInto(rows) + "VALUES (" + values + ")");
  std::vector<RowToMend> toMend;
  std::vector<Value> shown(copied.size());  // what the row is named by: stored, or as it was
  std::vector<Value> stored(copied.size());
  std::vector<std::pair<std::size_t, std::string>> faults;  // column, why
  std::vector<Value> keys;
  for (std::int64_t position = 1; read.Step(); ++position) {
    const std::int64_t rowId = read.Int(0);
    places.Add(rowId);
    faults.clear();
    for (std::size_t i = 0; i < copied.size(); ++i) {
      shown[i] = read.ValueAt(static_cast<int>(i) + 1);
      Carried carried = CarryOver(copied[i], shown[i]);
      if (carried.why) faults.emplace_back(i, *std::move(carried.why));
      if (!carried.stored) continue;
      shown[i] = *carried.stored;
      stored[i] = *std::move(carried.stored);
    }
    keys.clear();
    for (std::size_t place : rows.keyPlaces()) keys.push_back(shown[place]);
    for (const auto& [i, why] : faults) {
      toMend.push_back({position, copied[i].to->name + " in " + rows.Name(position, keys) + " " + why});
      stored[i] = std::monostate{};
    }
    write.Reset();
    write.Bind(1, rowId);
    for (std::size_t i = 0; i < copied.size(); ++i) write.BindValue(static_cast<int>(i) + 2, stored[i]);
    try {
      write.Run();
    } catch (const DbError& error) {
      if (error.IsEnvironmentFailure()) throw;
      // A row named already may miss a value that the layout requires.
      if (faults.empty())
        toMend.push_back({position, rows.Name(position, keys) +
                                        " is refused: " + DescribeRefusal(db, std::string(kNewTable))});
    }
  }
  return toMend;
}

// Copies every row of the old table into the new one under its row id,
// each value as an assignment stores it, in one statement; where a row
// does not fit, copies the rows that fit one by one and returns what the
// others need.
std::vector<RowToMend> CopyRows(sqlite3* db, const OldRows& rows, RowPlaces& places) {
  {
    const StoredValueFunction function(db, rows.copied());
    try {
      Statement(db, InsertInto(rows) + rows.Select([](const std::string& column, std::size_t place) {
        return std::string(StoredValueFunction::kName) + "(" + std::to_string(place) + ", " + column + ")";
      })).Run();
      return {};
    } catch (const DbError& error) {
      // A refused statement is undone whole; the copy row by row names
      // every row that does not fit.
      if (error.IsEnvironmentFailure()) throw;
    }
  }
  return CopyFittingRows(db, rows, places);
}

// The rows of `table` (holding the rows that fit) that hold one key of a
// unique index of the new layout, found as the index compares keys: each
// group of them, every row named by its own values.
void AddDuplicateKeys(sqlite3* db, const std::string& table, const NewTable& wanted, const OldRows& rows,
                      RowPlaces& places, std::vector<RowToMend>& toMend) {
  if (places.empty()) {
    Statement read(db, "SELECT rowid FROM " + QuoteName(table) + " ORDER BY rowid");
    while (read.Step()) places.Add(read.Int(0));
  }
  std::string keyColumns;
  for (std::size_t place : rows.keyPlaces()) keyColumns += ", " + QuoteName(rows.copied()[place].to->name);
  Statement readKeys(db, "SELECT rowid" + keyColumns + " FROM " + QuoteName(table) + " WHERE rowid = ?1");
  for (const IndexInfo& index : wanted.indexes) {
    if (!index.primaryKey && !index.unique) continue;
    std::string keys;
    std::string present;
    for (const std::string& key : index.keys) {
      keys += (keys.empty() ? "" : ", ") + QuoteName(key);
      // SQLite's unique indexes take any number of rows with a Null key.
      present += (present.empty() ? " WHERE " : " AND ") + QuoteName(key) + " IS NOT NULL";
    }
    Statement groups(db, "SELECT group_concat(rowid) FROM " + QuoteName(table) + present + " GROUP BY " +
                             keys + " HAVING count(*) > 1");
    while (groups.Step()) {
      std::vector<std::int64_t> rowIds;
      const std::string listed = groups.Text(0);
      for (std::size_t at = 0; at < listed.size();) {
        const std::size_t comma = std::min(listed.find(',', at), listed.size());
        rowIds.push_back(std::stoll(listed.substr(at, comma - at)));
        at = comma + 1;
      }
      std::sort(rowIds.begin(), rowIds.end());
      std::vector<std::string> named;
      std::vector<Value> first;
      bool spelledAlike = true;
      for (std::int64_t rowId : rowIds) {
        readKeys.Reset();
        readKeys.Bind(1, rowId);
        readKeys.Step();
        std::vector<Value> values;
        for (std::size_t i = 0; i < rows.keyPlaces().size(); ++i)
          values.push_back(readKeys.ValueAt(static_cast<int>(i) + 1));
        if (first.empty()) first = values;
        spelledAlike = spelledAlike && values == first;
        named.push_back(rows.Name(places.Of(rowId), values));
      }
      readKeys.Reset();
      // Keys that differ as shown differ in letter case only: the index
      // compares text that way, which the operator cannot see.
      const std::string lettersAlike = spelledAlike ? "" : " (capital and small letters count as the same)";
      toMend.push_back({places.Of(rowIds.front()), Listed(named) + " hold the same " + Listed(index.keys) +
                                                       lettersAlike +
                                                       ", which the table takes once; change or delete "
                                                       "all but one"});
    }
  }
}

[[noreturn]] void FailRowsToMend(const std::string& table, std::vector<RowToMend> toMend) {
  std::stable_sort(toMend.begin(), toMend.end(),
                   [](const RowToMend& a, const RowToMend& b) { return a.position < b.position; });
  std::vector<std::string> items;
  items.reserve(toMend.size());
  for (RowToMend& row : toMend) items.push_back(std::move(row.text));
  FailToMend(table, "keeps its old layout until these rows are mended", std::move(items));
}

// A setting of the connection (an SQLITE_DBCONFIG_ option that is on or
// off) as `value` while it lives, and as it was after.
class ConnectionSetting {
 public:
  ConnectionSetting(sqlite3* db, int option, int value) : db_(db), option_(option) {
    sqlite3_db_config(db_, option_, -1, &was_);
    sqlite3_db_config(db_, option_, value, nullptr);
  }
  ~ConnectionSetting() { sqlite3_db_config(db_, option_, was_, nullptr); }
  ConnectionSetting(const ConnectionSetting&) = delete;
  ConnectionSetting& operator=(const ConnectionSetting&) = delete;

 private:
  sqlite3* db_;
  int option_;
  int was_ = 0;
};

// legacy_alter_table on while it lives: see the top of this file.
class LegacyRename : ConnectionSetting {
 public:
  explicit LegacyRename(sqlite3* db) : ConnectionSetting(db, SQLITE_DBCONFIG_LEGACY_ALTER_TABLE, 1) {}
};

// Rebuilds `stored` in the layout `wanted` (see the top of this file);
// returns what of other programs was not kept or no longer works.
std::vector<std::string> Rebuild(sqlite3* db, const std::string& stored, const NewTable& wanted) {
  const std::vector<StoredColumn> oldColumns = StoredColumns(db, stored);
  const OldRows rows(db, stored, oldColumns, wanted);
  const OtherObjects others(db, stored, NamesOf(oldColumns), ReadIndexes(db, stored));
  sqlite::Execute(db, CreateTableSql(kNewTable, wanted.columns));
  RowPlaces places;
  if (std::vector<RowToMend> toMend = CopyRows(db, rows, places); !toMend.empty()) {
    AddDuplicateKeys(db, std::string(kNewTable), wanted, rows, places, toMend);
    FailRowsToMend(stored, std::move(toMend));
  }
  Statement(db, "DELETE FROM vx_index WHERE table_name = ?1").Bind(1, stored).Run();
  sqlite::Execute(db, "DROP TABLE " + QuoteName(stored));
  {
    const LegacyRename legacy(db);
    sqlite::Execute(db, "ALTER TABLE " + QuoteName(kNewTable) + " RENAME TO " + QuoteName(wanted.name));
  }
  for (const IndexInfo& index : wanted.indexes) {
    try {
      WriteIndex(db, wanted.name, index);
    } catch (const DbError& error) {
      if (error.IsEnvironmentFailure() || !(index.primaryKey || index.unique)) throw;
      std::vector<RowToMend> toMend;
      AddDuplicateKeys(db, wanted.name, wanted, rows, places, toMend);
      if (toMend.empty()) throw;
      FailRowsToMend(stored, std::move(toMend));
    }
  }
  return others.KeepOn(db, wanted);
}

// Whether the table is in the new layout already. A table that this layer
// cannot read (a column of a type it does not know) is not.
bool InLayout(sqlite3* db, const std::string& stored, const NewTable& wanted) {
  try {
    return SameLayout(wanted, ReadColumns(db, stored), ReadIndexes(db, stored));
  } catch (const DbError& error) {
    if (error.IsEnvironmentFailure()) throw;
    return false;
  }
}

// The rows of vx_database that keep what rebuilds broke of other programs'
// objects, in the order kept (by row id). A row is the upgrade's own only
// where its key is the one made from its own row id ("lost 000042" for row
// id 42) and its value is text: other programs may write any row there,
// and one that merely looks like ours is neither shown nor forgotten.
constexpr std::string_view kOwnLostRows = "key = printf('lost %06d', rowid) AND typeof(value) = 'text'";

// Other programs' triggers are off on the connection while it lives, and as
// they were after. The keeping and forgetting of the list write vx_database
// with them off: a trigger there that refuses would otherwise block them
// for good, one that raises ROLLBACK would undo the whole rebuild (no
// savepoint survives that), and one that writes would change what is kept.
// Only TEMP triggers still fire, which only this connection could make.
// Turning triggers off or on expires every prepared statement of the
// connection, so that none runs as compiled for the other setting: the
// statements kept for reuse (sqlite_util.cpp) are prepared again on their
// next use, which costs a little, and none is running meanwhile.
class TriggersOff : ConnectionSetting {
 public:
  explicit TriggersOff(sqlite3* db) : ConnectionSetting(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0) {}
};

// Keeps `lost` as rows of the upgrade's own form, all or none. SQLite
// chooses each row id, and the key is then made from it: no number that
// another program wrote is read or counted on. The row goes in under a
// Null key, which a TEXT PRIMARY KEY of a table with row ids takes and
// which matches no other key. Where a row of another program holds the key
// that the row id gives, the next row id is taken; each such try meets
// another row, so there are no more tries than rows.
void KeepOtherProgramsLost(sqlite3* db, const std::vector<std::string>& lost) {
  const TriggersOff triggersOff(db);
  Transaction keeping(db);
  const std::int64_t rows = sqlite::QueryInt(db, "SELECT count(*) FROM vx_database");
  Statement add(db, "INSERT INTO vx_database (key, value) VALUES (NULL, ?1)");
  Statement name(db,
                 "UPDATE vx_database SET key = printf('lost %06d', rowid) WHERE rowid = ?1 AND NOT EXISTS "
                 "(SELECT 1 FROM vx_database WHERE key = printf('lost %06d', ?1))");
  Statement drop(db, "DELETE FROM vx_database WHERE rowid = ?1");
  for (const std::string& what : lost) {
    std::optional<std::int64_t> taken;  // a row of ours whose key another row holds
    for (std::int64_t tries = 0;; ++tries) {
      if (tries > rows) Fail("every key that SQLite's row ids gave was held by another row");
      add.Reset();
      add.Bind(1, what).Run();
      const std::int64_t rowId = sqlite3_last_insert_rowid(db);
      // Dropped only now, or SQLite would give its row id again.
      if (taken) {
        drop.Reset();
        drop.Bind(1, *taken).Run();
      }
      name.Reset();
      name.Bind(1, rowId).Run();
      if (sqlite3_changes(db) == 1) break;
      taken = rowId;
    }
  }
  keeping.Commit();
}

// Keeps `lost` for a later run (KeepOtherProgramsLost); where that is
// refused, says why in the words of the log's note, and the rebuild stays:
// this run's ending names them all the same.
std::optional<std::string> WhyNotKept(sqlite3* db, const std::vector<std::string>& lost) {
  if (lost.empty()) return std::nullopt;
  try {
    KeepOtherProgramsLost(db, lost);
    return std::nullopt;
  } catch (const DbError& error) {
    if (error.IsEnvironmentFailure()) throw;
    // Where the disk failed the undo of the keeping, the file holds a part
    // of it that nothing may commit.
    if (std::optional<std::string> undoFailed = sqlite::TakeUndoFailure(db)) FailEnvironment(*undoFailed);
    return "what it broke of other programs' objects could not be kept in the file for a later run: " +
           std::string(error.what());
  }
}

}  // namespace

std::vector<std::string> DatabaseFile::OtherProgramsLostKept() const {
  std::vector<std::string> kept;
  Statement read(DbWithTextsWaiting(),
                 "SELECT value FROM vx_database WHERE " + std::string(kOwnLostRows) + " ORDER BY rowid");
  while (read.Step()) kept.push_back(read.Text(0));
  return kept;
}

void DatabaseFile::ForgetOtherProgramsLost(const std::vector<std::string>& shown) {
  sqlite3* db = Db();
  const TriggersOff triggersOff(db);
  Transaction transaction(db);
  Statement forget(db, "DELETE FROM vx_database WHERE " + std::string(kOwnLostRows) + " AND value = ?1");
  for (const std::string& what : shown) {
    forget.Reset();
    forget.Bind(1, what).Run();
  }
  transaction.Commit();
}

ReplacedTable DatabaseFile::ReplaceTable(const TableInfo& table) {
  const std::optional<std::string> stored = FindTable(table.name);
  if (!stored) {
    CreateTable(table);
    return {};
  }
  const NewTable wanted = CheckNewTable(table);
  sqlite3* db = Db();
  Transaction transaction(db);
  ReplacedTable left;
  try {
    if (InLayout(db, *stored, wanted)) return {};
    left.lost = Rebuild(db, *stored, wanted);
    left.notKept = WhyNotKept(db, left.lost);
  } catch (const DbError& error) {
    if (error.IsEnvironmentFailure() || error.LeavesUpgradeUnfinished()) throw;
    FailTableToMend(*stored, Isolated(error.what()));
  }
  transaction.Commit();
  return left;
}

}  // namespace vx
