// Step five: the upgrade blocks of UpgradeSchemaPartFour (none yet).
#include "steps/steps.h"

namespace vx {

std::span<const Block> SchemaPartFourBlocks() { return {}; }

void UpgradeSchemaPartFour() { RunUpgradeStep(5); }

}  // namespace vx
