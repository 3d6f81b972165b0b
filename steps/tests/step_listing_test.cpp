// The checked-in step listing (docs/upgrade-steps.txt) is what the block
// data says: a change to any block must come with its listing, so that the
// change shows as a readable diff in review. The examples that the README
// and docs/tools.md give of the log and the listing are actions of it.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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

// The listing's action lines by their "step block action".
std::map<std::string, std::string> ActionLines(const std::string& listing) {
  static const std::regex kAction(R"((\d+ \d+ \d+) .*)");
  std::map<std::string, std::string> actions;
  std::istringstream lines(listing);
  std::smatch match;
  for (std::string line; std::getline(lines, line);)
    if (std::regex_match(line, match, kAction)) actions[match[1]] = line;
  return actions;
}

std::string Number(const nlohmann::json& line, const char* key) {
  return std::to_string(line[key].get<int>());
}

// An example once showed an AddColumn as the third action of a block that
// has one: the column is the second action of the block before.
TEST(StepListing, TheReadmeLogExamplesAreActionsOfTheListing) {
  const std::string listing = ReadFile(VX_STEP_LISTING);
  const std::map<std::string, std::string> actions = ActionLines(listing);
  std::istringstream readme(ReadFile(VX_README));
  int examples = 0;
  for (std::string text; std::getline(readme, text);) {
    const std::size_t start = text.find("{\"step\":");
    if (start == std::string::npos) continue;
    SCOPED_TRACE(text);
    ++examples;
    const nlohmann::json line = nlohmann::json::parse(text.substr(start));
    const std::string block = Number(line, "step") + " " + Number(line, "block");
    const int action = line["action"].get<int>();
    const std::string kind = line["kind"];
    if (action == 0) {  // the block's opening or its transaction
      EXPECT_NE(listing.find("\n" + block + " "), std::string::npos);
      continue;
    }
    if (kind == "Commit") {  // numbered after the block's last action
      EXPECT_TRUE(actions.contains(block + " " + std::to_string(action - 1)));
      EXPECT_FALSE(actions.contains(block + " " + std::to_string(action)));
      continue;
    }
    const auto listed = actions.find(block + " " + std::to_string(action));
    ASSERT_TRUE(listed != actions.end()) << "the listing has no such action";
    EXPECT_TRUE(listed->second.starts_with(listed->first + " " + kind + " ")) << listed->second;
    for (const char* key : {"table", "name", "sql"}) {
      if (!line.contains(key)) continue;
      EXPECT_NE(listed->second.find(line[key].get<std::string>()), std::string::npos) << key;
    }
  }
  EXPECT_GT(examples, 0);
}

// docs/tools.md shows an action's line of the listing.
TEST(StepListing, TheToolsDocShowsAnActionOfTheListing) {
  static const std::regex kActionLine(R"(`(\d+ \d+ \d+ [A-Za-z][^`]*)`)");
  const std::string doc = ReadFile(VX_TOOLS_DOC);
  const std::string listing = ReadFile(VX_STEP_LISTING);
  int examples = 0;
  for (auto match = std::sregex_iterator(doc.begin(), doc.end(), kActionLine);
       match != std::sregex_iterator(); ++match, ++examples)
    EXPECT_NE(listing.find("\n" + (*match)[1].str() + "\n"), std::string::npos) << (*match)[1];
  EXPECT_GT(examples, 0);
}

}  // namespace
}  // namespace vx
