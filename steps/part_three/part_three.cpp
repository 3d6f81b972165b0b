// Steps four and five: the upgrade blocks of UpgradeSchemaPartThree and
// UpgradeSchemaPartFour (none yet).
#include "database/schema_actions.h"
#include "steps/steps.h"

namespace vx {

void UpgradeSchemaPartThree() { RunBlocks({}); }
void UpgradeSchemaPartFour() { RunBlocks({}); }

}  // namespace vx
