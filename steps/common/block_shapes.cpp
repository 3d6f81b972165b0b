// The shapes that blocks of every step share (see block_shapes.h).
#include "steps/common/block_shapes.h"

namespace vx {
namespace {

IndexDef MakeIndex(std::string_view name, IndexKeys keys, std::optional<bool> primaryKey,
                   std::optional<bool> unique) {
  IndexDef index{.name = std::string(name), .keys = {}, .primaryKey = primaryKey, .unique = unique};
  for (std::string_view key : keys) index.keys.emplace_back(key);
  return index;
}

// NameTable, the columns, the indexes, then `store`.
Actions DefineTable(std::string_view table, ColumnLists lists, const std::vector<IndexDef>& indexes,
                    Action store) {
  Actions actions = Actions{NameTable(table)} + AddColumnLists(table, lists);
  for (const IndexDef& index : indexes) actions.push_back(AddIndex(table, index));
  actions.push_back(std::move(store));
  return actions;
}

}  // namespace

IndexDef PrimaryKeyIndex(std::string_view name, IndexKeys keys) {
  return MakeIndex(name, keys, true, std::nullopt);
}
IndexDef NonPrimaryIndex(std::string_view name, IndexKeys keys) {
  return MakeIndex(name, keys, false, std::nullopt);
}
IndexDef PlainIndex(std::string_view name, IndexKeys keys) {
  return MakeIndex(name, keys, std::nullopt, false);
}
IndexDef UniqueIndex(std::string_view name, IndexKeys keys) {
  return MakeIndex(name, keys, std::nullopt, true);
}

std::vector<Block> JoinBlockGroups(std::initializer_list<BlockGroup> groups) {
  std::vector<Block> blocks;
  for (BlockGroup group : groups) {
    for (Block& block : group()) blocks.push_back(std::move(block));
  }
  return blocks;
}

Actions AddColumnLists(std::string_view table, ColumnLists lists) {
  Actions actions;
  for (std::span<const ColumnDef> list : lists) actions = std::move(actions) + AddColumns(table, list);
  return actions;
}

Actions BindAndAddColumns(std::string_view table, ColumnLists lists) {
  return Actions{BindTable(table)} + AddColumnLists(table, lists);
}

Actions CreateTableWith(std::string_view table, ColumnLists lists, const std::vector<IndexDef>& indexes) {
  return DefineTable(table, lists, indexes, CreateTable(table));
}

Actions ReplaceTableWith(std::string_view table, ColumnLists lists, const std::vector<IndexDef>& indexes) {
  return DefineTable(table, lists, indexes, ReplaceTable(table));
}

}  // namespace vx
