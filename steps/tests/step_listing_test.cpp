// The checked-in step listing (docs/upgrade-steps.txt) is what the block
// data says: a change to any block must come with its listing, so that the
// change shows as a readable diff in review.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "steps/steps.h"

namespace vx {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream input(path);
  std::ostringstream text;
  text << input.rdbuf();
  return text.str();
}

TEST(StepListing, IsTheCheckedInListing) {
  const std::string checkedIn = ReadFile(VX_STEP_LISTING);
  ASSERT_FALSE(checkedIn.empty()) << VX_STEP_LISTING;
  const std::string listing = StepListing();
  if (listing == checkedIn) return;
  std::istringstream expected(checkedIn), actual(listing);
  std::string expectedLine, actualLine;
  for (int line = 1;; ++line) {
    const bool moreExpected = static_cast<bool>(std::getline(expected, expectedLine));
    const bool moreActual = static_cast<bool>(std::getline(actual, actualLine));
    if (expectedLine != actualLine || moreExpected != moreActual) {
      FAIL() << "the blocks and docs/upgrade-steps.txt differ first at line " << line
             << ":\n  listed: " << (moreExpected ? expectedLine : "(end)")
             << "\n  blocks: " << (moreActual ? actualLine : "(end)")
             << "\nWhere the blocks are right: vx-list-steps > docs/upgrade-steps.txt";
    }
    if (!moreExpected) break;
  }
}

}  // namespace
}  // namespace vx
