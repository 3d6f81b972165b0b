// Quoted texts as the ending boxes show them: no character that steers the
// text's direction, and a cut that never splits what reads as one letter.
#include "app/quoted_text.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>

#include <gtest/gtest.h>

#include <vector>

namespace vx::app {
namespace {

constexpr QChar kEllipsis(0x2026);

bool IsClusterBoundary(const QString& text, qsizetype at) {
  QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
  clusters.setPosition(at);
  return clusters.isAtBoundary();
}

QString Letters(qsizetype count) { return QString(count, QLatin1Char('a')); }

TEST(QuotedText, ShowsNoDirectionControlAndCutsBetweenWholeLetters) {
  const QString flag = QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7");  // two regional letters
  const QString accent = QStringLiteral("e\u0301\u0323");                      // e, acute, dot below
  // After such a letter Qt finds a boundary between the emoji's two halves.
  const QString kaEmoji = QString::fromUtf8("\xE0\xA4\x95\xF0\x9F\x98\x80");     // Devanagari ka, an emoji
  const QString koKaiEmoji = QString::fromUtf8("\xE0\xB8\x81\xF0\x9F\x98\x80");  // Thai ko kai, an emoji
  const struct {
    const char* what;
    QString text;
    Cut where;
    QString shown;  // where it is not cut
  } cases[] = {
      {"a right-to-left override", QStringLiteral("Stock\u202Ecounted\u202C today"), Cut::AtTheEnd,
       QStringLiteral("Stock counted  today")},
      {"embeddings and the other override", QStringLiteral("\u202Aa\u202Bb\u202Dc\u202C"), Cut::AtTheEnd,
       QStringLiteral(" a b c ")},
      {"isolates", QStringLiteral("\u2066a\u2067b\u2068c\u2069"), Cut::AtTheEnd, QStringLiteral(" a b c ")},
      {"marks", QStringLiteral("a\u200Eb\u200Fc\u061Cd"), Cut::AtTheEnd, QStringLiteral("a b c d")},
      {"line breaks and a zero width space", QStringLiteral("a\r\nb\tc\u2028d\u200Be"), Cut::AtTheEnd,
       QStringLiteral("a  b c d e")},
      {"a letter and its marks across the cut", Letters(247) + accent + Letters(100), Cut::AtTheEnd, {}},
      {"a flag across the cut", Letters(247) + flag + Letters(100), Cut::AtTheEnd, {}},
      {"a flag across the middle cut's head", Letters(123) + flag + Letters(300), Cut::InTheMiddle, {}},
      {"a flag across the middle cut's tail", Letters(300) + flag + Letters(123), Cut::InTheMiddle, {}},
      {"marks across the middle cut's tail", Letters(300) + accent + Letters(124), Cut::InTheMiddle, {}},
      {"ka and an emoji across the cut", Letters(247) + kaEmoji + Letters(100), Cut::AtTheEnd, {}},
      {"ko kai and an emoji across the cut", Letters(247) + koKaiEmoji + Letters(100), Cut::AtTheEnd, {}},
      {"an emoji across the middle cut's head", Letters(122) + kaEmoji + Letters(300), Cut::InTheMiddle, {}},
      {"an emoji across the middle cut's tail", Letters(300) + kaEmoji + Letters(124), Cut::InTheMiddle, {}},
      {"an override in a long text", QStringLiteral("\u202E") + Letters(600), Cut::InTheMiddle, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString shown = QuotedForTheBox(c.text, c.where);
    for (const QChar ch : shown)
      EXPECT_FALSE(IsDirectionControl(ch) || ch == kPlaceToBreak) << int(ch.unicode());
    if (!c.shown.isEmpty()) {
      EXPECT_EQ(shown, c.shown);
      continue;
    }
    ASSERT_LE(shown.size(), kLongestQuoted);
    // No half of a surrogate pair stands alone.
    EXPECT_TRUE(shown.isValidUtf16()) << shown.toStdString();
    const qsizetype cut = shown.indexOf(kEllipsis);
    ASSERT_GT(cut, 0);
    // What stands on either side of the ellipsis is the text's own, from
    // and to a boundary between its letters.
    const qsizetype tail = shown.size() - cut - 1;
    EXPECT_TRUE(IsClusterBoundary(c.text, cut)) << cut;
    EXPECT_TRUE(IsClusterBoundary(c.text, c.text.size() - tail)) << tail;
    EXPECT_EQ(shown.left(cut), QuotedForTheBox(c.text.left(cut)));
    EXPECT_EQ(shown.mid(cut + 1), QuotedForTheBox(c.text.right(tail)));
    EXPECT_EQ(tail == 0, c.where == Cut::AtTheEnd);
  }
}

// Qt finds a boundary between the two halves of an emoji after some
// letters; the box's cuts and places to break take none there.
TEST(QuotedText, FindsNoBoundaryBetweenTheHalvesOfASurrogatePair) {
  const struct {
    const char* what;
    QString text;
    std::vector<qsizetype> boundaries;
  } cases[] = {
      {"Devanagari ka, an emoji", QString::fromUtf8("\xE0\xA4\x95\xF0\x9F\x98\x80"), {0, 1, 3}},
      {"Thai ko kai, an emoji", QString::fromUtf8("\xE0\xB8\x81\xF0\x9F\x98\x80"), {0, 1, 3}},
      {"a flag", QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"), {0, 4}},
      {"a letter and its marks", QStringLiteral("e\u0301\u0323x"), {0, 3, 4}},
      {"plain letters", QStringLiteral("ab"), {0, 1, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(ClusterBoundaries(c.text), c.boundaries) << c.what;
}

// The isolates of `shown`, in order: each opening and closing mark.
QString IsolateMarks(const QString& shown) {
  QString marks;
  for (const QChar c : shown)
    if (c.unicode() >= 0x2066 && c.unicode() <= 0x2069) marks += c;
  return marks;
}

QString WithoutIsolateMarks(QString shown) {
  return shown.removeIf([](QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2069; });
}

// What could turn the box's words stands in an isolate of its own, as in
// the details, with none of its own direction controls. A cut at the end
// closes every isolate that it leaves open after the ellipsis; one in the
// middle closes them before it, and opens again, in the direction that the
// whole text gave it, one that the kept end starts in.
TEST(QuotedText, SetsWhatRunsRightToLeftInAnIsolateThatItsCutCloses) {
  const QString hebrew = QStringLiteral("\u05D0\u05D1");
  const QString arabic = QStringLiteral("\u0627\u0644\u0631\u0648\u0627\u062A\u0628");
  const QString fsi(QChar(0x2068)), lri(QChar(0x2066)), rli(QChar(0x2067)), pdi(QChar(0x2069));
  const struct {
    const char* what;
    QString text;
    Cut where;
    QString marks;
  } cases[] = {
      {"a Hebrew name", hebrew, Cut::AtTheEnd, fsi + pdi},
      {"Hebrew behind an override", "\u202E" + hebrew, Cut::AtTheEnd, fsi + pdi},
      {"Hebrew on two lines, shown on one", hebrew + "\n" + hebrew, Cut::AtTheEnd, fsi + pdi},
      {"a long Arabic message", arabic.repeated(50), Cut::AtTheEnd, rli + pdi},
      {"a long path through Hebrew folders", "/data/" + (hebrew + "/").repeated(150) + "Company.mdb",
       Cut::InTheMiddle, lri + pdi + lri + pdi},
      {"a long Hebrew path, cut in the middle", (hebrew + "/").repeated(150) + "Company.mdb",
       Cut::InTheMiddle, rli + pdi + rli + pdi},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString shown = QuotedForTheBox(c.text, c.where);
    EXPECT_EQ(IsolateMarks(shown), c.marks) << shown.toStdString();
    const QString letters = WithoutIsolateMarks(shown);
    for (const QChar ch : letters) EXPECT_FALSE(IsDirectionControl(ch)) << int(ch.unicode());
    EXPECT_LE(letters.size(), kLongestQuoted);
    const qsizetype cut = shown.indexOf(kEllipsis);
    if (cut < 0) {
      EXPECT_EQ(shown, ForTheBox(c.text));
      continue;
    }
    if (c.where == Cut::InTheMiddle) {
      // The ellipsis stands between isolates, never in one.
      EXPECT_EQ(shown[cut - 1], pdi[0]);
      continue;
    }
    // The ellipsis is the last letter in the isolates that the cut leaves
    // open, followed only by their closings.
    EXPECT_NE(shown[cut - 1], pdi[0]);
    const QString closings = shown.mid(cut + 1);
    EXPECT_EQ(closings, QString(closings.size(), pdi[0]));
  }
}

// Laid out as the box lays out its text, a text cut at its end shows its
// ellipsis at the cut end: left of a text that runs right to left, right of
// one that runs left to right.
TEST(QuotedText, ShowsTheEllipsisOfATextCutAtItsEndWhereItsLettersEnd) {
  const struct {
    const char* what;
    QString text;
    bool rightToLeft;
  } cases[] = {
      {"a long Hebrew message", QStringLiteral("\u05D0\u05D1\u05D2 ").repeated(100), true},
      {"a long Arabic word", QStringLiteral("\u0627\u0644\u0631\u0648\u0627\u062A\u0628").repeated(50), true},
      {"a long English message", QStringLiteral("Stock counted ").repeated(30), false},
  };
  QTextOption paragraph;
  paragraph.setTextDirection(Qt::LeftToRight);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString shown = QuotedForTheBox(c.text);
    const qsizetype cut = shown.indexOf(kEllipsis);
    ASSERT_GT(cut, 0);
    QTextLayout layout(shown);
    layout.setTextOption(paragraph);
    layout.beginLayout();
    const QTextLine line = layout.createLine();  // one line, as wide as the text
    layout.endLayout();
    // The ellipsis is the last glyph at the cut end: where it starts, in
    // reading order, is its own width from that end of the line.
    const qreal start = line.cursorToX(cut);
    const qreal fromTheCutEnd = c.rightToLeft ? start : line.naturalTextWidth() - start;
    EXPECT_NEAR(fromTheCutEnd, QFontMetricsF(layout.font()).horizontalAdvance(kEllipsis), 0.5);
  }
}

// In a sentence of the database layer, each quoted text keeps its isolate,
// its own direction controls shown as spaces; a text that then runs left
// to right needs none.
TEST(QuotedText, KeepsTheIsolatesOfTheDatabaseLayersQuotedTexts) {
  const QString fsi(QChar(0x2068)), pdi(QChar(0x2069));
  const QString hebrew = QStringLiteral("\u05D0\u05D1");
  EXPECT_EQ(SentenceForTheBox("Row 2 (EmployeeNo '" + fsi + hebrew + pdi + "', 2024-03-04)"),
            "Row 2 (EmployeeNo '" + fsi + hebrew + pdi + "', 2024-03-04)");
  EXPECT_EQ(SentenceForTheBox("trigger " + fsi + "\u202E" + hebrew + pdi + " of\nanother"),
            "trigger " + fsi + " " + hebrew + pdi + " of another");
  EXPECT_EQ(SentenceForTheBox("trigger " + fsi + "Clock\u202EIn" + pdi + " of another"),
            QStringLiteral("trigger Clock In of another"));
}

}  // namespace
}  // namespace vx::app
