// The five upgrade steps, in the order the upgrade driver runs them. Each
// takes nothing, returns nothing and lets no failure reach its caller.
#pragma once

namespace vx {

void UpgradeAccountsDatabase();  // step one: the accounts database
void UpgradeSchemaPartOne();     // step two
void UpgradeSchemaPartTwo();     // step three
void UpgradeSchemaPartThree();   // step four
void UpgradeSchemaPartFour();    // step five

}  // namespace vx
