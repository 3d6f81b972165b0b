// Building actions, and each action's one-line description (see
// schema_actions.h). The descriptions make the step listing that reviewers
// read beside the block tables, so they say everything an action holds.
#include <type_traits>

#include "column_types.h"
#include "schema_actions.h"

namespace vx {
namespace {

template <typename... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

std::string Qualified(const std::string& table, const std::string& item) { return table + "." + item; }

std::string Nullability(bool nullable) { return nullable ? "nullable" : "not nullable"; }

std::string Flag(std::string_view name, const std::optional<bool>& value) {
  if (!value) return {};
  return " " + std::string(name) + "=" + (*value ? "True" : "False");
}

std::string DescribeIndex(const IndexDef& index) {
  std::string text = index.name + " (";
  for (std::size_t i = 0; i < index.keys.size(); ++i) text += (i ? ", " : "") + index.keys[i];
  return text + ")" + Flag("PrimaryKey", index.primaryKey) + Flag("Unique", index.unique);
}

std::string DescribeValue(const FieldValue& field) {
  if (const auto* number = std::get_if<std::int16_t>(&field.value)) return std::to_string(*number);
  return "'" + std::get<std::string>(field.value) + "'";
}

std::string DescribeRow(const act::WriteRow& row) {
  std::string text = row.table + (row.mode == RowMode::AddNew ? " AddNew" : " MoveFirst");
  text += row.options == adCmdTableDirect ? " adCmdTableDirect" : " adCmdTable";
  if (row.setCursorTypeFirst) text += " CursorType=2 first";
  text += ":";
  for (std::size_t i = 0; i < row.fields.size(); ++i)
    text += (i ? ", " : " ") + row.fields[i].field + "=" + DescribeValue(row.fields[i]);
  if (!row.onlyIfNewKey.empty()) text += "; only where no row holds its " + row.onlyIfNewKey;
  return text;
}

std::string DescribeBody(const ActionBody& body) {
  return std::visit(
      Overloaded{
          [](const act::BindTable& a) { return a.table; },
          [](const act::NameTable& a) { return a.table; },
          [](const act::AddColumn& a) {
            return Qualified(a.table, a.column) + " " + DeclaredType(a.type, a.size) + " " +
                   Nullability(a.nullable);
          },
          [](const act::AddColumnByName& a) {
            return Qualified(a.table, a.column) + " " + DeclaredType(a.type, a.size);
          },
          [](const act::SetColumnAttributes& a) { return Qualified(a.table, a.column) + " nullable"; },
          [](const act::AddIndex& a) { return a.table + "." + DescribeIndex(a.index); },
          [](const act::DropIndex& a) { return Qualified(a.table, a.index); },
          [](const act::ReplaceIndex& a) {
            return Qualified(a.table, a.dropped) + " by " + DescribeIndex(a.index);
          },
          [](const act::CreateTable& a) { return a.table; },
          [](const act::ReplaceTable& a) { return a.table + ", its rows kept"; },
          [](const act::DropTable& a) { return a.table; },
          [](const act::SetParentCatalog& a) { return a.table; },
          [](const act::ExecuteSql& a) { return a.sql; },
          [](const act::WriteRow& a) { return DescribeRow(a); },
      },
      body);
}

}  // namespace

std::string_view Action::Kind() const {
  static constexpr std::string_view kNames[] = {
      "BindTable", "NameTable",        "AddColumn",    "AddColumnByName", "SetColumnAttributes",
      "AddIndex",  "DropIndex",        "ReplaceIndex", "CreateTable",     "ReplaceTable",
      "DropTable", "SetParentCatalog", "ExecuteSql",   "WriteRow",
  };
  static_assert(std::size(kNames) == std::variant_size_v<ActionBody>);
  return kNames[body.index()];
}

const std::string& Action::Table() const {
  static const std::string kNone;
  return std::visit(
      [](const auto& a) -> const std::string& {
        if constexpr (std::is_same_v<std::decay_t<decltype(a)>, act::ExecuteSql>)
          return kNone;
        else
          return a.table;
      },
      body);
}

std::string Action::Describe() const {
  std::string text = std::string(Kind()) + " " + DescribeBody(body);
  if (scope == TableScope::Step) text += " [step-local]";
  return text;
}

Actions operator+(Actions first, const Actions& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

Action BindTable(std::string_view table) { return {act::BindTable{std::string(table)}}; }
Action NameTable(std::string_view table) { return {act::NameTable{std::string(table)}}; }

Action AddColumn(std::string_view table, const ColumnDef& column) {
  return {act::AddColumn{std::string(table), std::string(column.name), column.type, column.size,
                         column.nullable}};
}

Actions AddColumns(std::string_view table, std::span<const ColumnDef> columns) {
  Actions actions;
  for (const auto& column : columns) actions.push_back(AddColumn(table, column));
  return actions;
}

Action AddColumnByName(std::string_view table, const ColumnDef& column) {
  return {act::AddColumnByName{std::string(table), std::string(column.name), column.type, column.size}};
}

Action SetColumnAttributes(std::string_view table, std::string_view column) {
  return {act::SetColumnAttributes{std::string(table), std::string(column)}};
}

Action AddIndex(std::string_view table, IndexDef index) {
  return {act::AddIndex{std::string(table), std::move(index)}};
}

Action DropIndex(std::string_view table, std::string_view index) {
  return {act::DropIndex{std::string(table), std::string(index)}};
}

Action ReplaceIndex(std::string_view table, std::string_view dropped, IndexDef index) {
  return {act::ReplaceIndex{std::string(table), std::string(dropped), std::move(index)}};
}

Action CreateTable(std::string_view table) { return {act::CreateTable{std::string(table)}}; }
Action ReplaceTable(std::string_view table) { return {act::ReplaceTable{std::string(table)}}; }
Action DropTable(std::string_view table) { return {act::DropTable{std::string(table)}}; }
Action SetParentCatalog(std::string_view table) { return {act::SetParentCatalog{std::string(table)}}; }
Action ExecuteSql(std::string_view sql) { return {act::ExecuteSql{std::string(sql)}}; }

Actions ExecuteSql(std::span<const std::string_view> statements) {
  Actions actions;
  for (auto sql : statements) actions.push_back(ExecuteSql(sql));
  return actions;
}

Actions ExecuteSql(std::span<const std::string> statements) {
  Actions actions;
  for (const auto& sql : statements) actions.push_back(ExecuteSql(sql));
  return actions;
}

Action WriteRow(WriteRowDef row) { return {std::move(row)}; }

Action StepLocal(Action action) {
  action.scope = TableScope::Step;
  return action;
}

}  // namespace vx
