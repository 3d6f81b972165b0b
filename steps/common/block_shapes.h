// The shapes that blocks of every step share: index definitions by the flag
// they set, and the column-append sequences of a block that extends a table
// and of one that creates a table.
//
// A block that extends a table binds it and appends; a block that creates
// one names a detached table object, fills it and appends it to the
// catalog, so an existing table of that name is left as it is.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "database/schema_actions.h"

namespace vx {

using IndexKeys = std::initializer_list<std::string_view>;

// Index definitions by the one flag that each sets.
IndexDef PrimaryKeyIndex(std::string_view name, IndexKeys keys);
// A plain index that sets the primary-key flag to False.
IndexDef NonPrimaryIndex(std::string_view name, IndexKeys keys);
// A plain index that sets the unique flag to False.
IndexDef PlainIndex(std::string_view name, IndexKeys keys);
IndexDef UniqueIndex(std::string_view name, IndexKeys keys);

using ColumnLists = std::initializer_list<std::span<const ColumnDef>>;

// A step's blocks: the blocks of each themed group in turn.
using BlockGroup = std::vector<Block> (*)();
std::vector<Block> JoinBlockGroups(std::initializer_list<BlockGroup> groups);

// The columns of each list in turn, appended through the table object.
Actions AddColumnLists(std::string_view table, ColumnLists lists);

// BindTable, then the columns.
Actions BindAndAddColumns(std::string_view table, ColumnLists lists);

// NameTable, the columns, the indexes and CreateTable: the indexes come
// before the append, so a new table gets its keys as it is created.
Actions CreateTableWith(std::string_view table, ColumnLists lists, const std::vector<IndexDef>& indexes = {});

// The same, ending in ReplaceTable: an existing table in another layout is
// rebuilt in this one with its rows.
Actions ReplaceTableWith(std::string_view table, ColumnLists lists, const std::vector<IndexDef>& indexes);

}  // namespace vx
