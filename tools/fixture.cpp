// Dumping a database to JSON and building one from JSON (fixture.h).
//
// The reader checks a whole description, every key and every value, before
// the builder creates the file, so that a typing mistake in a fixture is
// reported with its place ("tables[1].columns[2]: ...") instead of leaving a
// half-built database. Unknown keys are errors for the same reason: a
// misspelt "nullable" would otherwise quietly take its default.
//
// The dump is written once, as a template over the JSON type, so that
// DumpDatabase returns plain nlohmann::json (objects compare regardless of
// key order) while DumpText prints the keys in reading order, name first.
#include "tools/fixture.h"

#include "database/names.h"
#include "database/text.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <limits>
#include <random>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vx {
namespace {

using Json = nlohmann::json;

// Yes/No values as the original engine stores them.
constexpr std::int64_t kYes = -1;
constexpr std::int64_t kNo = 0;

bool NameLess(const std::string& a, const std::string& b) {
  if (!EqualsNoCase(a, b)) return NoCaseLess()(a, b);
  return a < b;  // only for names that differ in case, to keep the order fixed
}

// ---- Dumping ---------------------------------------------------------------

std::string ToHex(const Blob& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0f]);
  }
  return hex;
}

template <class JsonType>
JsonType ValueToJson(const Value& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
  if (const auto* real = std::get_if<double>(&value)) return *real;
  // Text that the layer would not store (not UTF-8, or holding a NUL) may
  // come from another program; JSON cannot carry it as text, so its bytes
  // are given.
  const auto hex = [](const auto& bytes) {
    JsonType object = JsonType::object();
    object["hex"] = ToHex(Blob(bytes.begin(), bytes.end()));
    return object;
  };
  if (const auto* text = std::get_if<std::string>(&value))
    return IsStorableText(*text) ? JsonType(*text) : hex(*text);
  if (const auto* bytes = std::get_if<Blob>(&value)) return hex(*bytes);
  return nullptr;
}

const Value* FindField(const Row& row, const std::string& column) {
  const auto* field = FindPointerByName(row, column, [](const auto& f) { return f.first; });
  return field ? &field->second : nullptr;
}

template <class JsonType>
JsonType DumpColumn(const ColumnInfo& column) {
  return {{"name", column.name},
          {"type", column.type},
          {"size", column.definedSize},
          {"nullable", column.nullable}};
}

template <class JsonType>
JsonType DumpIndex(const IndexInfo& index) {
  return {{"name", index.name},
          {"keys", index.keys},
          {"primaryKey", index.primaryKey},
          {"unique", index.unique},
          {"nulls", index.nulls}};
}

template <class JsonType>
JsonType DumpRows(const DatabaseFile& file, const TableInfo& table) {
  JsonType rows = JsonType::array();
  for (const Row& row : file.ReadRows(table.name)) {
    JsonType values = JsonType::array();
    for (const ColumnInfo& column : table.columns) {
      const Value* value = FindField(row, column.name);
      values.push_back(value ? ValueToJson<JsonType>(*value) : JsonType(nullptr));
    }
    rows.push_back(std::move(values));
  }
  return rows;
}

template <class JsonType>
JsonType DumpTable(const DatabaseFile& file, const std::string& name, bool withRows) {
  const TableInfo table = file.Table(name);
  JsonType result = JsonType::object();
  result["name"] = table.name;
  JsonType& columns = result["columns"] = JsonType::array();
  for (const ColumnInfo& column : table.columns) columns.push_back(DumpColumn<JsonType>(column));
  JsonType& indexes = result["indexes"] = JsonType::array();
  for (const IndexInfo& index : table.indexes) indexes.push_back(DumpIndex<JsonType>(index));
  result["rowCount"] = file.RowCount(table.name);
  if (withRows) result["rows"] = DumpRows<JsonType>(file, table);
  return result;
}

template <class JsonType>
JsonType Dump(const DatabaseFile& file, bool withRows) {
  std::vector<std::string> names = file.TableNames();
  std::sort(names.begin(), names.end(), NameLess);
  JsonType tables = JsonType::array();
  for (const std::string& name : names) tables.push_back(DumpTable<JsonType>(file, name, withRows));
  JsonType result = JsonType::object();
  result["tables"] = std::move(tables);
  return result;
}

// Tables, their lists and the document around them are spread over lines;
// each column, index and row stays on one line, so a fixture reads like a
// table and a change to one row shows as a one-line difference.
constexpr int kExpandedLevels = 4;

void AppendText(const nlohmann::ordered_json& value, int depth, std::string& out) {
  const bool expanded = depth < kExpandedLevels && value.is_structured() && !value.empty();
  // Names that another program wrote may not be UTF-8; they print with
  // U+FFFD in place of what is not.
  constexpr auto kReplace = nlohmann::ordered_json::error_handler_t::replace;
  if (!expanded) {
    out += value.dump(-1, ' ', false, kReplace);
    return;
  }
  const std::string indent(2 * (depth + 1), ' ');
  out += value.is_object() ? "{\n" : "[\n";
  for (auto item = value.begin(); item != value.end(); ++item) {
    if (item != value.begin()) out += ",\n";
    out += indent;
    if (value.is_object()) out += nlohmann::ordered_json(item.key()).dump(-1, ' ', false, kReplace) + ": ";
    AppendText(*item, depth + 1, out);
  }
  out += "\n" + std::string(2 * depth, ' ') + (value.is_object() ? "}" : "]");
}

// ---- Reading a description -------------------------------------------------

struct TableDescription {
  TableInfo info;
  std::vector<Row> rows;
};

[[noreturn]] void Reject(const std::string& where, const std::string& problem) {
  throw FixtureError(where + ": " + problem);
}

void RequireKind(const Json& value, Json::value_t kind, const std::string& where, const char* expected) {
  if (value.type() != kind) Reject(where, std::string("expected ") + expected);
}

void RequireOnlyKeys(const Json& object, std::initializer_list<std::string_view> allowed,
                     const std::string& where) {
  RequireKind(object, Json::value_t::object, where, "an object");
  for (const auto& [key, value] : object.items()) {
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
      Reject(where, "unknown key \"" + key + "\"");
    }
  }
}

const Json* Optional(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

const Json& Required(const Json& object, const char* key, const std::string& where) {
  const Json* value = Optional(object, key);
  if (!value) Reject(where, std::string("missing \"") + key + "\"");
  return *value;
}

std::string ReadName(const Json& object, const std::string& where) {
  const Json& name = Required(object, "name", where);
  RequireKind(name, Json::value_t::string, where + ".name", "a string");
  if (name.get_ref<const std::string&>().empty()) Reject(where + ".name", "empty name");
  return name.get<std::string>();
}

bool IsWholeNumber(const Json& value) { return value.is_number_integer(); }

std::int64_t ReadInteger(const Json& value, const std::string& where) {
  if (!IsWholeNumber(value)) Reject(where, "expected a whole number");
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
    Reject(where, "number out of range");
  }
  return value.get<std::int64_t>();
}

int ReadSmallInteger(const Json& value, const std::string& where) {
  const std::int64_t number = ReadInteger(value, where);
  if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
    Reject(where, "number out of range");
  }
  return static_cast<int>(number);
}

int OptionalInt(const Json& object, const char* key, int fallback, const std::string& where) {
  const Json* value = Optional(object, key);
  return value ? ReadSmallInteger(*value, where + "." + key) : fallback;
}

bool OptionalBool(const Json& object, const char* key, bool fallback, const std::string& where) {
  const Json* value = Optional(object, key);
  if (!value) return fallback;
  RequireKind(*value, Json::value_t::boolean, where + "." + key, "true or false");
  return value->get<bool>();
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Blob ReadHex(const Json& object, const std::string& where) {
  RequireOnlyKeys(object, {"hex"}, where);
  const Json& hex = Required(object, "hex", where);
  RequireKind(hex, Json::value_t::string, where + ".hex", "a string of hex digits");
  const auto& digits = hex.get_ref<const std::string&>();
  if (digits.size() % 2 != 0) Reject(where + ".hex", "odd number of hex digits");
  Blob bytes;
  bytes.reserve(digits.size() / 2);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int high = HexDigit(digits[i]);
    const int low = HexDigit(digits[i + 1]);
    if (high < 0 || low < 0) Reject(where + ".hex", "not a hex digit");
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

ColumnInfo ReadColumn(const Json& object, const std::string& where) {
  RequireOnlyKeys(object, {"name", "type", "size", "nullable"}, where);
  ColumnInfo column;
  column.name = ReadName(object, where);
  column.type = ReadSmallInteger(Required(object, "type", where), where + ".type");
  column.definedSize = OptionalInt(object, "size", column.definedSize, where);
  column.nullable = OptionalBool(object, "nullable", column.nullable, where);
  return column;
}

IndexInfo ReadIndex(const Json& object, const std::string& where) {
  RequireOnlyKeys(object, {"name", "keys", "primaryKey", "unique", "nulls"}, where);
  IndexInfo index;
  index.name = ReadName(object, where);
  const Json& keys = Required(object, "keys", where);
  RequireKind(keys, Json::value_t::array, where + ".keys", "an array of column names");
  for (std::size_t i = 0; i < keys.size(); ++i) {
    RequireKind(keys[i], Json::value_t::string, where + ".keys[" + std::to_string(i) + "]", "a column name");
    index.keys.push_back(keys[i].get<std::string>());
  }
  index.primaryKey = OptionalBool(object, "primaryKey", index.primaryKey, where);
  index.unique = OptionalBool(object, "unique", index.unique, where);
  index.nulls = OptionalInt(object, "nulls", index.nulls, where);
  return index;
}

const ColumnInfo* FindColumn(const TableInfo& table, const std::string& name) {
  return FindPointerByName(table.columns, name, [](const ColumnInfo& c) { return c.name; });
}

// A row is either an array of values in column order or an object of
// column name to value.
// A row's or a value's place in the description, spelt out only for a
// message: a description may hold millions of values.
using Place = std::function<std::string()>;

// A row's value. Its place is spelt out only for a message.
Value ReadValue(const Json& value, const Place& where) {
  switch (value.type()) {
    case Json::value_t::null:
      return std::monostate{};
    case Json::value_t::boolean:
      return value.get<bool>() ? kYes : kNo;
    case Json::value_t::number_integer:
      return value.get<std::int64_t>();
    case Json::value_t::number_unsigned:
      return ReadInteger(value, where());
    case Json::value_t::number_float:
      return value.get<double>();
    case Json::value_t::string:
      return value.get<std::string>();
    case Json::value_t::object:
      return ReadHex(value, where());
    default:
      Reject(where(), "expected null, a number, true or false, a string or {\"hex\": ...}");
  }
}

Row ReadRow(const Json& row, const TableInfo& table, const Place& where) {
  Row fields;
  if (row.is_array()) {
    if (row.size() != table.columns.size()) {
      Reject(where(),
             std::to_string(row.size()) + " values for " + std::to_string(table.columns.size()) + " columns");
    }
    fields.reserve(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
      fields.emplace_back(table.columns[i].name,
                          ReadValue(row[i], [&] { return where() + "[" + std::to_string(i) + "]"; }));
    }
    return fields;
  }
  RequireKind(row, Json::value_t::object, where(), "an array of values or an object");
  // Not a structured binding: clang before 16 lets no lambda capture one.
  for (const auto& item : row.items()) {
    const std::string& key = item.key();
    const ColumnInfo* column = FindColumn(table, key);
    if (!column) Reject(where(), "no column \"" + key + "\"");
    fields.emplace_back(column->name, ReadValue(item.value(), [&] { return where() + "." + key; }));
  }
  return fields;
}

std::vector<Row> ReadRows(const Json& object, const TableInfo& table, const std::string& where) {
  std::vector<Row> rows;
  const Json* list = Optional(object, "rows");
  if (!list) return rows;
  RequireKind(*list, Json::value_t::array, where + ".rows", "an array");
  rows.reserve(list->size());
  for (std::size_t i = 0; i < list->size(); ++i)
    rows.push_back(ReadRow((*list)[i], table, [&] { return where + ".rows[" + std::to_string(i) + "]"; }));
  return rows;
}

template <class Item, class ReadItem>
std::vector<Item> ReadList(const Json& object, const char* key, const std::string& where, ReadItem readItem) {
  std::vector<Item> items;
  const Json* list = Optional(object, key);
  if (!list) return items;
  const std::string listWhere = where + "." + key;
  RequireKind(*list, Json::value_t::array, listWhere, "an array");
  for (std::size_t i = 0; i < list->size(); ++i) {
    items.push_back(readItem((*list)[i], listWhere + "[" + std::to_string(i) + "]"));
  }
  return items;
}

TableDescription ReadTable(const Json& object, const std::string& where) {
  RequireOnlyKeys(object, {"name", "columns", "indexes", "rowCount", "rows"}, where);
  TableDescription table;
  table.info.name = ReadName(object, where);
  table.info.columns = ReadList<ColumnInfo>(object, "columns", where, ReadColumn);
  table.info.indexes = ReadList<IndexInfo>(object, "indexes", where, ReadIndex);
  table.rows = ReadRows(object, table.info, where);
  // A dump carries rowCount; fed back, it must agree with the rows given,
  // or a dump made without --rows would quietly build empty tables.
  if (const Json* rowCount = Optional(object, "rowCount")) {
    const std::int64_t expected = ReadInteger(*rowCount, where + ".rowCount");
    if (expected != static_cast<std::int64_t>(table.rows.size())) {
      Reject(where + ".rowCount",
             std::to_string(expected) + " rows announced, " + std::to_string(table.rows.size()) + " given");
    }
  }
  return table;
}

std::vector<TableDescription> ReadDescription(const Json& description) {
  RequireOnlyKeys(description, {"tables"}, "description");
  Required(description, "tables", "description");
  return ReadList<TableDescription>(description, "tables", "description", ReadTable);
}

bool AnythingAt(const std::string& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

// Whether `path` names its file in a folder that is not there: the
// temporary file could not be made, and its name would hide the cause.
bool FolderIsMissing(const std::filesystem::path& path) {
  std::error_code unknown;  // then creating the file says what is wrong
  return path.has_parent_path() &&
         std::filesystem::status(path.parent_path(), unknown).type() == std::filesystem::file_type::not_found;
}

// A name beside `path` for the file while it is being built.
std::string PartialName(const std::string& path) {
  std::random_device random;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%08x", random());
  return path + ".partial-" + suffix;
}

// Moves the finished file to `path`, never over anything that is there.
void MoveIntoPlace(const std::string& partial, const std::string& path) {
  if (renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return;
  if (errno == EEXIST) throw FixtureError(path + ": exists already; not overwritten");
  // A file system without RENAME_NOREPLACE: a hard link fails just as well
  // on an existing name.
  if (errno == EINVAL && link(partial.c_str(), path.c_str()) == 0) {
    unlink(partial.c_str());
    return;
  }
  throw FixtureError(path + ": " + std::strerror(errno));
}

}  // namespace

nlohmann::json DumpDatabase(const DatabaseFile& file, bool withRows) {
  return Dump<nlohmann::json>(file, withRows);
}

std::string DumpText(const DatabaseFile& file, bool withRows) {
  std::string text;
  AppendText(Dump<nlohmann::ordered_json>(file, withRows), 0, text);
  return text + "\n";
}

void BuildDatabase(const nlohmann::json& description, const std::string& path, const std::string& password) {
  const std::vector<TableDescription> tables = ReadDescription(description);
  if (!IsDatabaseFileName(path)) throw FixtureError(path + ": does not name a database file");
  if (AnythingAt(path)) throw FixtureError(path + ": exists already; not overwritten");
  if (FolderIsMissing(path))
    throw FixtureError(path + ": the folder " + std::filesystem::path(path).parent_path().string() +
                       " does not exist");

  // Built under another name and moved into place only when complete, so
  // that a failure, a full disk or a kill part-way leaves nothing at `path`.
  const std::string partial = PartialName(path);
  try {
    std::shared_ptr<DatabaseFile> file = DatabaseFile::Create(partial, password);
    // One transaction for the whole file: one sync, not one per row.
    file->BeginGroup();
    for (const TableDescription& table : tables) {
      file->CreateTable(table.info);
      file->InsertRows(table.info.name, table.rows);
    }
    file->EndGroup();
    file.reset();  // closed before it moves
    MoveIntoPlace(partial, path);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    throw;
  }
}

}  // namespace vx
