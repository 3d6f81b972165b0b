// Outside texts in the layer's sentences: a text that could turn the words
// around it stands whole in an isolate that ends whatever it opens and that
// nothing in it can close early, one for each of its paragraphs; any other
// text is left as it is.
#include "database/isolated_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/text.h"

namespace vx {
namespace {

bool IsIsolateOpening(char32_t c) { return c >= 0x2066 && c <= 0x2068; }

// The paragraphs of `text`, split at line breaks.
std::vector<std::string> Paragraphs(const std::string& text) {
  std::vector<std::string> paragraphs(1);
  for (char c : text) {
    if (c == '\n') {
      paragraphs.emplace_back();
    } else {
      paragraphs.back() += c;
    }
  }
  return paragraphs;
}

// True where `set` is `own` in isolates of its own: opened before it,
// closed after it, and never closed to the level outside them in between.
bool StandsInItsOwnIsolate(const std::string& set, const std::string& own) {
  const std::size_t at = set.find(own);
  if (at == std::string::npos) return false;
  const std::string before = set.substr(0, at);
  const std::string after = set.substr(at + own.size());
  for (std::size_t i = 0; i < before.size(); i += kIsolateStart.size())
    if (before.compare(i, kIsolateStart.size(), kIsolateStart) != 0) return false;
  for (std::size_t i = 0; i < after.size(); i += kIsolateEnd.size())
    if (after.compare(i, kIsolateEnd.size(), kIsolateEnd) != 0) return false;
  int depth = 0;
  for (std::size_t i = 0; i < set.size();) {
    const Utf8Character c = DecodeUtf8(set, i);
    i += c.length;
    if (IsIsolateOpening(c.code)) ++depth;
    if (c.code == 0x2069 && --depth == 0 && i != set.size()) return false;
  }
  return !before.empty() && depth == 0;
}

TEST(IsolatedText, SetsWhatCouldTurnTheWordsAroundItInIsolatesOfItsOwn) {
  const struct {
    const char* what;
    std::string text;
    bool isolated;
  } cases[] = {
      {"a name of ours", "MechTimeKeepHeaderTable", false},
      {"letters with accents", "Soci\xC3\xA9t\xC3\xA9 'x', 12", false},
      {"a line break alone", "first\nsecond", false},
      {"a right-to-left override", "Clock\xE2\x80\xAEIn_Log", true},
      {"an embedding", "Clock\xE2\x80\xABIn_Log", true},
      {"an isolate never closed", "Clock\xE2\x81\xA7In_Log", true},
      {"a right-to-left mark", "Clock\xE2\x80\x8FIn_Log", true},
      {"Hebrew letters", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", true},
      {"Arabic digits", "\xD9\xA3\xD9\xA4", true},
      {"closings with no opening",
       "a\xE2\x81\xA9\xE2\x81\xA9\xE2\x80\xAE"
       "b",
       true},
      {"openings and closings in turn", "\xE2\x81\xA9\xE2\x81\xA6x\xE2\x81\xA9\xE2\x81\xA7", true},
      {"an override on its second line", "Clock\n\xE2\x80\xAEIn_Log", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string set = Isolated(c.text);
    if (!c.isolated) {
      EXPECT_EQ(set, c.text);
      continue;
    }
    const std::vector<std::string> own = Paragraphs(c.text);
    const std::vector<std::string> paragraphs = Paragraphs(set);
    ASSERT_EQ(paragraphs.size(), own.size());
    bool anyIsolated = false;
    for (std::size_t i = 0; i < own.size(); ++i) {
      if (paragraphs[i] == own[i]) continue;
      EXPECT_TRUE(StandsInItsOwnIsolate(paragraphs[i], own[i])) << i;
      anyIsolated = true;
    }
    EXPECT_TRUE(anyIsolated);
  }
}

// A part of a sentence cut out of it gets back what it lacks of the
// isolates it cuts, line by line, since a line break ends every isolate.
TEST(IsolatedText, ClosesWhatAPartOfASentenceLeavesOpen) {
  const std::string open(kIsolateStart), close(kIsolateEnd);
  const struct {
    const char* what;
    std::string part;
    std::string closed;
  } cases[] = {
      {"whole isolates", "a '" + open + "x" + close + "', b", "a '" + open + "x" + close + "', b"},
      {"from inside one", "x" + close + "', b", open + "x" + close + "', b"},
      {"into one", "a '" + open + "x", "a '" + open + "x" + close},
      {"on two lines", "x" + close + "\n" + open + "y", open + "x" + close + "\n" + open + "y" + close},
      {"no isolate", "plain", "plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WithIsolatesClosed(c.part), c.closed);
  }
}

}  // namespace
}  // namespace vx
