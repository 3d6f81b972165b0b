// The list of the five steps (see steps.h) and the step listing.
#include "steps/steps.h"

#include <string>

namespace vx {
namespace {

constexpr UpgradeStep kSteps[] = {
    {1, "UpgradeAccountsDatabase", UpgradeAccountsDatabase, AccountsDatabaseBlocks},
    {2, "UpgradeSchemaPartOne", UpgradeSchemaPartOne, SchemaPartOneBlocks},
    {3, "UpgradeSchemaPartTwo", UpgradeSchemaPartTwo, SchemaPartTwoBlocks},
    {4, "UpgradeSchemaPartThree", UpgradeSchemaPartThree, SchemaPartThreeBlocks},
    {5, "UpgradeSchemaPartFour", UpgradeSchemaPartFour, SchemaPartFourBlocks},
};

std::string DescribeBlock(const Block& block) {
  std::string text = block.target == BlockTarget::Accounts ? "accounts database" : "company database";
  if (!block.closeConnection) text += ", leaves the connection open";
  return text;
}

}  // namespace

std::span<const UpgradeStep> UpgradeSteps() { return kSteps; }

void RunUpgradeStep(int number) {
  const UpgradeStep& step = kSteps[number - 1];
  RunBlocks(step.blocks(), step.number);
}

std::string StepListing() {
  std::string listing;
  for (const UpgradeStep& step : kSteps) {
    const auto blocks = step.blocks();
    listing += std::to_string(step.number) + " " + std::string(step.procedure) + " (" +
               std::to_string(blocks.size()) + (blocks.size() == 1 ? " block)\n" : " blocks)\n");
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      const std::string place = std::to_string(step.number) + " " + std::to_string(b + 1);
      listing += place + " " + DescribeBlock(blocks[b]) + "\n";
      for (std::size_t a = 0; a < blocks[b].actions.size(); ++a)
        listing += place + " " + std::to_string(a + 1) + " " + blocks[b].actions[a].Describe() + "\n";
    }
  }
  return listing;
}

}  // namespace vx
