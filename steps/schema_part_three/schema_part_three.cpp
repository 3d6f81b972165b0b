// Step four: the upgrade blocks of UpgradeSchemaPartThree (none yet).
#include "steps/steps.h"

namespace vx {

std::span<const Block> SchemaPartThreeBlocks() { return {}; }

void UpgradeSchemaPartThree() { RunUpgradeStep(4); }

}  // namespace vx
