// The blocks of step two by theme, and the helpers that build their common
// shapes.
//
// Each group returns its blocks in run order; PartOneBlocks() joins the
// groups in the step's order. A block that extends a table binds it and
// appends; a block that creates one names a detached table object, fills it
// and appends it to the catalog, so an existing table of that name is left
// as it is.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "database/schema_actions.h"
#include "steps/part_one/shared_columns.h"

namespace vx {

std::vector<Block> LedgerAndCustomerBlocks();
std::vector<Block> VehicleAndDetailBlocks();
std::vector<Block> SettingsBlocks();
std::vector<Block> CaptionAndLocationBlocks();
std::vector<Block> DocumentHeaderBlocks();
std::vector<Block> EstimateBlocks();
std::vector<Block> DailyScheduleBlocks();

// The statements that set name, address, e-mail and vehicle text columns of
// many tables to their widths, in run order.
std::span<const std::string_view> WideningStatements();

using ColumnLists = std::initializer_list<std::span<const ColumnDef>>;

// The columns of each list in turn, appended through the table object.
Actions AddColumnLists(std::string_view table, ColumnLists lists);

// BindTable, then the columns.
Actions BindAndAddColumns(std::string_view table, ColumnLists lists);

// NameTable, the columns, the indexes and CreateTable: the indexes come
// before the append, so a new table gets its keys as it is created.
Actions CreateTableWith(std::string_view table, ColumnLists lists,
                        const std::vector<IndexDef>& indexes = {});

}  // namespace vx
