// The five upgrade steps, in the order the upgrade driver runs them. Each
// takes nothing, returns nothing and lets no failure reach its caller.
//
// UpgradeSteps() is the one list of them: the driver, the tests, the
// benchmark and the step listing all take the steps, their numbers and their
// blocks from it.
#pragma once

#include <span>
#include <string_view>

#include "database/schema_actions.h"

namespace vx {

void UpgradeAccountsDatabase();  // step one: the accounts database
void UpgradeSchemaPartOne();     // step two
void UpgradeSchemaPartTwo();     // step three
void UpgradeSchemaPartThree();   // step four
void UpgradeSchemaPartFour();    // step five

// Each step's blocks, in run order.
std::span<const Block> AccountsDatabaseBlocks();
std::span<const Block> SchemaPartOneBlocks();
std::span<const Block> SchemaPartTwoBlocks();
std::span<const Block> SchemaPartThreeBlocks();
std::span<const Block> SchemaPartFourBlocks();

struct UpgradeStep {
  int number;                  // 1 to 5, the driver's order
  std::string_view procedure;  // as the driver calls it
  void (*run)();
  std::span<const Block> (*blocks)();
};

std::span<const UpgradeStep> UpgradeSteps();

// Runs the step of this number with its blocks (what each procedure does).
void RunUpgradeStep(int number);

// Every step's blocks and their actions, one line each: "2 14" for block 14
// of step two, "2 14 3 AddColumn ..." for its third action.
std::string StepListing();

}  // namespace vx
