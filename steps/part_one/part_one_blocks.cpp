// Step two's block list: the themed groups joined in run order, and the
// helpers for the shapes most blocks share.
#include "steps/part_one/part_one_blocks.h"

#include <vector>

#include "steps/part_one/block_groups.h"

namespace vx {

Actions AddColumnLists(std::string_view table, ColumnLists lists) {
  Actions actions;
  for (std::span<const ColumnDef> list : lists) {
    actions = std::move(actions) + AddColumns(table, list);
  }
  return actions;
}

Actions BindAndAddColumns(std::string_view table, ColumnLists lists) {
  return Actions{BindTable(table)} + AddColumnLists(table, lists);
}

Actions CreateTableWith(std::string_view table, ColumnLists lists,
                        const std::vector<IndexDef>& indexes) {
  Actions actions = Actions{NameTable(table)} + AddColumnLists(table, lists);
  for (const IndexDef& index : indexes) {
    actions.push_back(AddIndex(table, index));
  }
  actions.push_back(CreateTable(table));
  return actions;
}

namespace {

std::vector<Block> JoinGroups() {
  std::vector<Block> blocks;
  for (auto group :
       {LedgerAndCustomerBlocks, VehicleAndDetailBlocks, SettingsBlocks, CaptionAndLocationBlocks,
        DocumentHeaderBlocks, EstimateBlocks, DailyScheduleBlocks}) {
    for (Block& block : group()) {
      blocks.push_back(std::move(block));
    }
  }
  return blocks;
}

}  // namespace

std::span<const Block> PartOneBlocks() {
  static const std::vector<Block> blocks = JoinGroups();
  return blocks;
}

}  // namespace vx
