// Upgrade blocks as data, and the one interpreter that runs them.
//
// A block is an ordered list of schema actions on named table objects. The
// interpreter opens the database, attempts each action's operations in
// resume-next mode (a failing operation is skipped, the next one runs) and
// closes the connection. Table objects, NewColumn, NewIndex and the
// recordsets persist across blocks and steps until ResetUpgradeState().
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "types.h"

namespace vx {

inline constexpr bool kNullable = true;
inline constexpr bool kNotNullable = false;

struct ColumnDef {
  std::string_view name{};
  int type = adWChar;
  int size = 0;  // characters, for text and memo columns
  bool nullable = kNullable;
};

struct IndexDef {
  std::string_view name{};
  std::vector<std::string_view> keys{};
  std::optional<bool> primaryKey{};  // set explicitly where the definition sets it
  std::optional<bool> unique{};
};

enum class RowMode { AddNew, MoveFirst };

struct FieldValue {
  std::string_view field{};
  std::variant<std::int16_t, std::string_view> value{};
};

struct WriteRowDef {
  std::string_view table{};
  int options = adCmdTable;        // adCmdTable or adCmdTableDirect
  bool setCursorTypeFirst = false; // sets CursorType 2 before opening
  RowMode mode = RowMode::AddNew;
  std::vector<FieldValue> fields{};
  // For an add: where set, the row is added only when no stored row holds
  // this field's value already (a settings row must not be added twice).
  std::string_view onlyIfNewKey{};
};

enum class ActionKind {
  BindTable,
  NameTable,
  AddColumn,
  AddColumnByName,
  SetColumnAttributes,
  AddIndex,
  DropIndex,
  ReplaceIndex,  // DropIndex then AddIndex, the old index restored if the new one is refused
  CreateTable,
  DropTable,
  SetParentCatalog,
  ExecuteSql,
  WriteRow,
};

// Which set of table objects an action's table object belongs to: the
// module-wide one, or the one local to the running step.
enum class TableScope { Module, Step };

struct Action {
  ActionKind kind = ActionKind::ExecuteSql;
  std::string_view table{};  // the table object, named after its table
  std::string_view text{};   // column (SetColumnAttributes), index (DropIndex), SQL (ExecuteSql)
  ColumnDef column{};
  IndexDef index{};
  WriteRowDef row{};
  TableScope scope = TableScope::Module;
};

using Actions = std::vector<Action>;
Actions operator+(Actions first, const Actions& second);

Action BindTable(std::string_view table);
Action NameTable(std::string_view table);
Action AddColumn(std::string_view table, const ColumnDef& column);
Actions AddColumns(std::string_view table, std::span<const ColumnDef> columns);
Action AddColumnByName(std::string_view table, const ColumnDef& column);
Action SetColumnAttributes(std::string_view table, std::string_view column);
Action AddIndex(std::string_view table, IndexDef index);
Action DropIndex(std::string_view table, std::string_view index);
Action ReplaceIndex(std::string_view table, std::string_view dropped, IndexDef index);
Action CreateTable(std::string_view table);
Action DropTable(std::string_view table);
Action SetParentCatalog(std::string_view table);
Action ExecuteSql(std::string_view sql);
Actions ExecuteSql(std::span<const std::string_view> statements);
Action WriteRow(WriteRowDef row);
// The same action on the step-local table object.
Action StepLocal(Action action);

enum class BlockTarget { Company, Accounts };

struct Block {
  std::vector<Action> actions{};
  BlockTarget target = BlockTarget::Company;
  bool closeConnection = true;
};

// Table objects local to one run of a step (step two's LocationTable).
class StepTables {
 public:
  StepTables();
  ~StepTables();
  StepTables(const StepTables&) = delete;
  StepTables& operator=(const StepTables&) = delete;

 private:
  friend void RunBlock(const struct Block& block, StepTables* stepTables) noexcept;
  struct Objects;
  std::unique_ptr<Objects> objects_;
};

// Runs one block; never throws.
void RunBlock(const Block& block, StepTables* stepTables = nullptr) noexcept;
// Runs blocks in order, with one set of step-local table objects.
void RunBlocks(std::span<const Block> blocks) noexcept;

// Drops every table object, NewColumn, NewIndex and recordset (part of
// ResetUpgradeState).
void ResetSchemaObjects();

}  // namespace vx
