// Step three: the upgrade blocks of UpgradeSchemaPartTwo (none yet).
#include "steps/steps.h"

namespace vx {

std::span<const Block> SchemaPartTwoBlocks() { return {}; }

void UpgradeSchemaPartTwo() { RunUpgradeStep(3); }

}  // namespace vx
