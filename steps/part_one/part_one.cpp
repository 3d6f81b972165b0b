// Step two: the upgrade blocks of UpgradeSchemaPartOne.
#include "steps/part_one/part_one_blocks.h"
#include "steps/steps.h"

namespace vx {

void UpgradeSchemaPartOne() { RunBlocks(PartOneBlocks()); }

}  // namespace vx
