// Upgrade blocks as data, and the one interpreter that runs them.
//
// A block is an ordered list of schema actions on named table objects. The
// interpreter opens the database, attempts each action's operations in
// resume-next mode (a failing operation is skipped, the next one runs) and
// closes the connection. A failure of the environment is not skipped: it
// stops the run, and no later operation of any block is attempted until the
// next run (resume_next.h; UpgradeStopReason() says why). A block is one
// transaction: where the run stops inside it, where the file undoes it on
// its own, or where its commit fails, the whole block is rolled back and
// the run stops. Table objects, NewColumn, NewIndex and the recordsets
// persist across blocks and steps until ResetUpgradeState().
//
// Every action owns its data, so a block may be built from generated text
// without anything having to outlive it. Column lists are usually constexpr
// tables of ColumnDef; an action copies what it takes from them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "types.h"

namespace vx {

inline constexpr bool kNullable = true;
inline constexpr bool kNotNullable = false;

// One row of a column table: name, type code, defined size (characters, for
// text and memo columns) and whether the column carries adColNullable.
struct ColumnDef {
  std::string_view name{};
  int type = adWChar;
  int size = 0;
  bool nullable = kNullable;
};

struct IndexDef {
  std::string name{};
  std::vector<std::string> keys{};
  std::optional<bool> primaryKey{};  // set explicitly where the definition sets it
  std::optional<bool> unique{};
};

enum class RowMode { AddNew, MoveFirst };

struct FieldValue {
  std::string field{};
  std::variant<std::int16_t, std::string> value{};
};

// Which set of table objects an action's table object belongs to: the
// module-wide one, or the one local to the running step.
enum class TableScope { Module, Step };

// The action kinds, one struct each, holding only what that kind needs.
namespace act {

struct BindTable {
  std::string table;
};
struct NameTable {
  std::string table;
};
struct AddColumn {
  std::string table;
  std::string column;
  int type = adWChar;
  int size = 0;
  bool nullable = kNullable;
};
// Appends a column given by name, type and size only; its attributes are
// set by a later SetColumnAttributes.
struct AddColumnByName {
  std::string table;
  std::string column;
  int type = adVarWChar;
  int size = 0;
};
// Makes the named column of the table object nullable.
struct SetColumnAttributes {
  std::string table;
  std::string column;
};
struct AddIndex {
  std::string table;
  IndexDef index;
};
struct DropIndex {
  std::string table;
  std::string index;
};
// DropIndex then AddIndex, the old index restored if the new one is refused.
struct ReplaceIndex {
  std::string table;
  std::string dropped;
  IndexDef index;
};
struct CreateTable {
  std::string table;
};
// CreateTable that, where the table exists in another layout, rebuilds it
// in the table object's layout keeping its rows; where the rows do not fit
// the new layout, the table stays as it was.
struct ReplaceTable {
  std::string table;
};
struct DropTable {
  std::string table;
};
struct SetParentCatalog {
  std::string table;
};
struct ExecuteSql {
  std::string sql;
};
struct WriteRow {
  std::string table{};
  int options = adCmdTable;         // adCmdTable or adCmdTableDirect
  bool setCursorTypeFirst = false;  // sets CursorType 2 before opening
  RowMode mode = RowMode::AddNew;
  std::vector<FieldValue> fields{};
  // For an add: where set, the row is added only when the table has this
  // field and no stored row holds its value already (a settings row must not
  // be added twice, nor once without its key).
  std::string onlyIfNewKey{};
};

}  // namespace act

using WriteRowDef = act::WriteRow;

using ActionBody =
    std::variant<act::BindTable, act::NameTable, act::AddColumn, act::AddColumnByName,
                 act::SetColumnAttributes, act::AddIndex, act::DropIndex, act::ReplaceIndex, act::CreateTable,
                 act::ReplaceTable, act::DropTable, act::SetParentCatalog, act::ExecuteSql, act::WriteRow>;

struct Action {
  ActionBody body;
  TableScope scope = TableScope::Module;

  // The kind's name, as in "AddColumn".
  std::string_view Kind() const;
  // The table object or table the action works on; empty for ExecuteSql.
  const std::string& Table() const;
  // One line saying everything the action does, for the step listing:
  // "AddColumn CustomerTable.State WCHAR(15) nullable".
  std::string Describe() const;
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
Action ReplaceTable(std::string_view table);
Action DropTable(std::string_view table);
Action SetParentCatalog(std::string_view table);
Action ExecuteSql(std::string_view sql);
Actions ExecuteSql(std::span<const std::string_view> statements);
Actions ExecuteSql(std::span<const std::string> statements);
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
  friend class BlockRunner;
  struct Objects;
  std::unique_ptr<Objects> objects_;
};

// Where a block stands in the run, for the upgrade log: the step (1 to 5 in
// the driver's order) and the block (from 1 within its step).
struct BlockPlace {
  int step = 0;
  int block = 0;
};

// Runs one block; never throws.
void RunBlock(const Block& block, StepTables* stepTables = nullptr, BlockPlace place = {}) noexcept;
// Runs a step's blocks in order, with one set of step-local table objects.
void RunBlocks(std::span<const Block> blocks, int step = 0) noexcept;

// Drops every table object, NewColumn, NewIndex and recordset (part of
// ResetUpgradeState).
void ResetSchemaObjects();

}  // namespace vx
