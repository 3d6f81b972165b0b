// Stored values and the row operations of DatabaseFile (see
// stored_values.h and database_file.h).
#include "stored_values.h"

#include <charconv>
#include <cmath>

#include "column_types.h"
#include "dates.h"
#include "error.h"
#include "isolated_text.h"
#include "names.h"
#include "sqlite_util.h"
#include "table_text.h"
#include "text.h"
#include "types.h"

namespace vx {

using sqlite::QuoteName;
using sqlite::Statement;

namespace {

std::optional<double> ParseNumber(const std::string& text) {
  double value = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  while (begin < end && *begin == ' ') ++begin;
  while (end > begin && end[-1] == ' ') --end;
  if (begin == end) return std::nullopt;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::optional<double> AsNumber(const Value& value) {
  if (auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
  if (auto* d = std::get_if<double>(&value)) return *d;
  if (auto* s = std::get_if<std::string>(&value)) return ParseNumber(*s);
  return std::nullopt;
}

std::string AsText(const Value& value) {
  if (auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(&value)) {
    char buffer[32];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, *d);
    return std::string(buffer, ptr);
  }
  if (auto* s = std::get_if<std::string>(&value)) return *s;
  const auto& b = std::get<Blob>(value);
  return std::string(b.begin(), b.end());
}

// Converts a value to what the column stores, as the original engine would
// on assignment; a value that does not convert is refused.

}  // namespace

Value StoredValue(const ColumnInfo& column, const Value& value) {
  if (std::holds_alternative<std::monostate>(value)) return value;
  const auto mismatch = [&] { return DbError("Type mismatch in field '" + column.name + "'"); };
  switch (column.type) {
    case adBoolean: {
      auto number = AsNumber(value);
      if (!number) throw mismatch();
      return std::int64_t{*number != 0 ? -1 : 0};  // any non-zero value means Yes
    }
    case adSmallInt:
    case adInteger: {
      auto number = AsNumber(value);
      if (!number) throw mismatch();
      const double rounded = std::nearbyint(*number);
      const double limit = column.type == adSmallInt ? 32768.0 : 2147483648.0;
      if (rounded < -limit || rounded >= limit)
        throw DbError("Value out of range for field '" + column.name + "'");
      return static_cast<std::int64_t>(rounded);
    }
    case adDouble:
    case adCurrency: {
      auto number = AsNumber(value);
      if (!number) throw mismatch();
      return *number;
    }
    case adDate: {
      // A number is a day serial; a text must name a date. Either is stored
      // as the date's text.
      const auto* number = std::get_if<double>(&value);
      const auto* whole = std::get_if<std::int64_t>(&value);
      const auto* text = std::get_if<std::string>(&value);
      std::optional<std::string> date;
      if (number) date = DateTextOfSerial(*number);
      if (whole) date = DateTextOfSerial(static_cast<double>(*whole));
      if (text) date = DateTextOf(*text);
      if (date) return *std::move(date);
      if (text && IsStorableText(*text))
        throw DbError(ValueForMessage(value) + " is not a date for field '" + column.name + "'");
      if (number || whole) throw DbError("Value out of range for field '" + column.name + "'");
      throw mismatch();
    }
    case adLongVarBinary:
      if (auto* b = std::get_if<Blob>(&value)) return *b;
      if (auto* s = std::get_if<std::string>(&value)) return Blob(s->begin(), s->end());
      throw mismatch();
    default: {  // text and memo
      std::string text = AsText(value);
      if (!IsStorableText(text))
        throw DbError("The value for field '" + column.name + "' is not valid text (UTF-8 without NUL)");
      return text;
    }
  }
}

std::optional<std::string> WhyItDoesNotFit(const ColumnInfo& column, const Value& stored) {
  if (std::holds_alternative<std::monostate>(stored)) {
    if (StoresNotNull(column)) return "is empty; it needs a value";
    return std::nullopt;
  }
  const int limit = TextLimit(column.type, column.definedSize);
  const auto* text = std::get_if<std::string>(&stored);
  if (!limit || !text) return std::nullopt;
  const std::size_t length = CharacterCount(*text).value_or(0);
  if (length <= static_cast<std::size_t>(limit)) return std::nullopt;
  return "holds " + std::to_string(length) + " characters; at most " + std::to_string(limit) + " fit";
}

std::string WhyNotStored(const ColumnInfo& column, const Value& value) {
  const bool bytes = std::holds_alternative<Blob>(value);
  const auto* text = std::get_if<std::string>(&value);
  if (text && !IsStorableText(*text)) return "holds text that is not valid UTF-8";
  const std::string holds =
      "holds " + ValueForMessage(value) + (bytes ? ", which are not " : ", which is not ");
  switch (column.type) {
    case adDate:
      return holds + (text || bytes ? "a date" : "a date of the years 100 to 9999");
    case adBoolean:
      return holds + "Yes or No";
    case adSmallInt:
    case adInteger:
      return holds + (AsNumber(value) ? "a whole number in its range" : "a whole number");
    case adDouble:
    case adCurrency:
      return holds + "a number";
    case adLongVarBinary:
      return holds + "bytes";
    default:
      return bytes ? "holds bytes that are not valid UTF-8 text" : holds + "text";
  }
}

std::string ValueForMessage(const Value& value) {
  constexpr std::size_t kShown = 40;  // characters
  if (std::holds_alternative<std::monostate>(value)) return "Null";
  if (std::holds_alternative<Blob>(value)) return "bytes";
  const auto* text = std::get_if<std::string>(&value);
  if (!text) return AsText(value);
  if (!IsStorableText(*text)) return "a text that is not valid UTF-8";
  std::size_t end = 0;
  for (std::size_t characters = 0; end < text->size() && characters < kShown; ++characters) {
    ++end;
    while (end < text->size() && (static_cast<unsigned char>((*text)[end]) & 0xC0) == 0x80) ++end;
  }
  return "'" + Isolated(text->substr(0, end)) + (end < text->size() ? "...'" : "'");
}

const ColumnInfo& RequireField(const std::vector<ColumnInfo>& columns, const std::string& table,
                               std::string_view field) {
  if (const ColumnInfo* column =
          FindPointerByName(columns, field, [](const ColumnInfo& c) { return c.name; }))
    return *column;
  Fail("Table '" + table + "' has no field '" + std::string(field) + "'");
}

std::string DescribeRefusal(sqlite3* db, const std::string& table) {
  std::string reason = sqlite3_errmsg(db);
  if (reason.find("UNIQUE") != std::string::npos) return "The row would duplicate a key of '" + table + "'";
  if (reason.find("CHECK") != std::string::npos)
    return "A value is too long or out of range for '" + table + "'";
  if (reason.find("NOT NULL") != std::string::npos) return "A required field of '" + table + "' is empty";
  return "The row was refused: " + Isolated(reason);
}

namespace {

// SQLite's row id goes by three names; a column of one of them hides it.
void RequireRowId(const TableInfo& table) {
  for (const auto& column : table.columns)
    if (IsRowIdName(column.name))
      Fail("Table '" + table.name + "' has a column named '" + column.name + "': its rows cannot be written");
}

// One INSERT of a table, prepared once for any number of rows: a row names
// some of the columns, the others get Null, or No in a Yes/No column.
class RowInsert {
 public:
  RowInsert(sqlite3* db, const TableInfo& table, const std::string& onlyIfNewKey)
      : db_(db), table_(table), insert_(db, Sql(onlyIfNewKey)) {}

  // Whether the row was added (not where its key was there already).
  bool Run(const Row& fields) {
    // One vector for every row of a run: the values are bound in place, and
    // the next row binds its own before the statement steps again.
    std::vector<Value>& values = values_;
    values.clear();
    for (const auto& column : table_.columns)
      values.push_back(IsYesNo(column) ? Value{std::int64_t{0}} : Value{});
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const auto& [field, value] = fields[i];
      // Rows usually name the columns in their order.
      const ColumnInfo& column = i < table_.columns.size() && EqualsNoCase(table_.columns[i].name, field)
                                     ? table_.columns[i]
                                     : RequireField(table_.columns, table_.name, field);
      const auto position = static_cast<std::size_t>(&column - table_.columns.data());
      values[position] = StoredValue(column, value);
    }
    insert_.Reset();
    // The values outlive the step: bound in place.
    for (std::size_t i = 0; i < values.size(); ++i)
      insert_.BindValue(static_cast<int>(i + 1), values[i], false);
    if (key_) {
      const auto position = static_cast<std::size_t>(key_ - table_.columns.data());
      insert_.BindValue(static_cast<int>(values.size() + 1), values[position]);
    }
    try {
      insert_.Run();
    } catch (const DbError& error) {
      if (error.IsEnvironmentFailure()) throw;
      Fail(DescribeRefusal(db_, table_.name));
    }
    return sqlite3_changes(db_) > 0;
  }

 private:
  std::string Sql(const std::string& onlyIfNewKey) {
    std::string sql = "INSERT INTO " + QuoteName(table_.name) + " (";
    std::string placeholders;
    for (std::size_t i = 0; i < table_.columns.size(); ++i) {
      sql += (i ? ", " : "") + QuoteName(table_.columns[i].name);
      placeholders += (i ? ", ?" : "?") + std::to_string(i + 1);
    }
    // A plain VALUES row is SQLite's quickest insert; the key condition needs
    // the SELECT form.
    if (onlyIfNewKey.empty()) return sql + ") VALUES (" + placeholders + ")";
    sql += ") SELECT " + placeholders;
    key_ = &RequireField(table_.columns, table_.name, onlyIfNewKey);
    // One statement: it takes the write lock before it looks, so no other
    // writer can add the same key in between.
    return sql + " WHERE NOT EXISTS (SELECT 1 FROM " + QuoteName(table_.name) + " WHERE " +
           QuoteName(key_->name) + " = ?" + std::to_string(table_.columns.size() + 1) + ")";
  }

  sqlite3* db_;
  const TableInfo& table_;
  const ColumnInfo* key_ = nullptr;
  Statement insert_;
  std::vector<Value> values_;
};

}  // namespace

bool DatabaseFile::InsertRow(const std::string& name, const Row& fields, const std::string& onlyIfNewKey) {
  const TableInfo table = Table(name);
  return RowInsert(Db(), table, onlyIfNewKey).Run(fields);
}

void DatabaseFile::InsertRows(const std::string& name, const std::vector<Row>& rows) {
  const TableInfo table = Table(name);
  sqlite3* db = Db();
  sqlite::Transaction transaction(db);
  RowInsert insert(db, table, {});
  for (const Row& row : rows) insert.Run(row);
  transaction.Commit();
}

std::optional<std::int64_t> DatabaseFile::FirstRowId(const std::string& name) const {
  const TableInfo table = Table(name);
  RequireRowId(table);
  Statement read(Db(), "SELECT rowid FROM " + QuoteName(table.name) + " ORDER BY rowid LIMIT 1");
  if (!read.Step()) return std::nullopt;
  return read.Int(0);
}

void DatabaseFile::UpdateRow(const std::string& name, std::int64_t rowId, const Row& fields) {
  if (fields.empty()) return;
  const TableInfo table = Table(name);
  RequireRowId(table);
  std::string sql = "UPDATE " + QuoteName(table.name) + " SET ";
  std::vector<Value> values;
  for (const auto& [field, value] : fields) {
    const ColumnInfo& column = RequireField(table.columns, table.name, field);
    sql += (values.empty() ? "" : ", ") + QuoteName(column.name) + " = ?" + std::to_string(values.size() + 1);
    values.push_back(StoredValue(column, value));
  }
  sqlite3* db = Db();
  Statement update(db, sql + " WHERE rowid = ?" + std::to_string(values.size() + 1));
  for (std::size_t i = 0; i < values.size(); ++i) update.BindValue(static_cast<int>(i + 1), values[i]);
  update.Bind(static_cast<int>(values.size() + 1), rowId);
  try {
    update.Run();
  } catch (const DbError& error) {
    if (error.IsEnvironmentFailure()) throw;
    Fail(DescribeRefusal(db, table.name));
  }
}

std::vector<Row> DatabaseFile::ReadRows(const std::string& name) const {
  const TableInfo table = Table(name);
  std::string sql = "SELECT ";
  for (std::size_t i = 0; i < table.columns.size(); ++i)
    sql += (i ? ", " : "") + QuoteName(table.columns[i].name);
  sql += " FROM " + QuoteName(table.name);
  // In stored order: by row id, under a name that no column hides.
  if (auto rowId = FreeRowIdName(table.columns, [](const ColumnInfo& c) { return c.name; }))
    sql += " ORDER BY " + std::string(*rowId);
  Statement read(Db(), sql);
  std::vector<Row> rows;
  while (read.Step()) {
    Row row;
    for (std::size_t i = 0; i < table.columns.size(); ++i)
      row.emplace_back(table.columns[i].name, read.ValueAt(static_cast<int>(i)));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace vx
