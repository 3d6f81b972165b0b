// Blocks 17 and 18 of step two: the caption table and the location table.
// Both are created whole or, where they exist, left exactly as they are.
#include "steps/schema_part_one/block_groups.h"

namespace vx {
namespace {

constexpr ColumnDef kCaptionColumns[] = {
    {"TableNo", adWChar, 20, kNullable},        {"TableName", adWChar, 40, kNullable},
    {"CustomCaption1", adWChar, 40, kNullable}, {"CustomCaption2", adWChar, 40, kNullable},
    {"CustomCaption3", adWChar, 40, kNullable}, {"CustomCaption4", adWChar, 40, kNullable},
    {"CustomCaption5", adWChar, 40, kNullable},
};

constexpr ColumnDef kLocationColumns[] = {
    {"LocationName", adWChar, 40, kNullable},
    {"Description", adWChar, 100, kNullable},
};

Block CaptionBlock() {
  const IndexDef key = PrimaryKeyIndex("TableNo_Index", {"TableNo"});
  return {.actions = CreateTableWith("CaptionCustomTable1", {kCaptionColumns}, {key})};
}

Block LocationBlock() {
  // Built on the step's own table object, which starts empty on every run.
  const IndexDef key = PrimaryKeyIndex("LocationName_Index", {"LocationName"});
  Actions actions;
  for (const Action& action : CreateTableWith("LocationTable", {kLocationColumns}, {key})) {
    actions.push_back(StepLocal(action));
  }
  return {.actions = std::move(actions)};
}

}  // namespace

std::vector<Block> CaptionAndLocationBlocks() {
  return {
      CaptionBlock(),
      LocationBlock(),
  };
}

}  // namespace vx
