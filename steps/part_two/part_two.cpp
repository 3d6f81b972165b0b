// Step three: the upgrade blocks of UpgradeSchemaPartTwo (none yet).
#include "database/schema_actions.h"
#include "steps/steps.h"

namespace vx {

void UpgradeSchemaPartTwo() { RunBlocks({}); }

}  // namespace vx
