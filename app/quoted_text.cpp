// Quoted texts as the boxes show them.
#include "app/quoted_text.h"

#include <QTextBoundaryFinder>

#include <algorithm>

#include "database/isolated_text.h"

namespace vx::app {
namespace {

bool BreaksTheLine(QChar c) {
  return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

bool IsShownAsASpace(QChar c) { return BreaksTheLine(c) || IsDirectionControl(c) || c == kPlaceToBreak; }

// The last boundary between grapheme clusters at or before `at` (`forward`:
// at or after it).
qsizetype ClusterBoundary(const QString& text, qsizetype at, bool forward) {
  QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
  clusters.setPosition(at);
  if (clusters.isAtBoundary()) return at;
  const qsizetype boundary = forward ? clusters.toNextBoundary() : clusters.toPreviousBoundary();
  return boundary < 0 ? at : boundary;
}

}  // namespace

bool IsDirectionControl(QChar c) {
  switch (c.unicode()) {
    case 0x061C:  // Arabic letter mark
    case 0x200E:  // left-to-right and right-to-left marks
    case 0x200F:
      return true;
    default:
      // Embeddings and overrides (and their pop), then isolates (and theirs).
      return (c.unicode() >= 0x202A && c.unicode() <= 0x202E) ||
             (c.unicode() >= 0x2066 && c.unicode() <= 0x2069);
  }
}

QString IsolatedForTheDetails(const QString& text) {
  return QString::fromStdString(Isolated(text.toStdString()));
}

QString WithoutTheLayersIsolates(const QString& sentence) {
  return QString::fromStdString(WithoutIsolates(sentence.toStdString()));
}

QString QuotedForTheBox(const QString& text, Cut where) {
  QString shown = text;
  std::replace_if(shown.begin(), shown.end(), IsShownAsASpace, QLatin1Char(' '));
  if (shown.size() <= kLongestQuoted) return shown;
  const qsizetype kept = kLongestQuoted - 1;  // and an ellipsis
  const qsizetype head = ClusterBoundary(shown, where == Cut::AtTheEnd ? kept : kept / 2, false);
  const qsizetype tail =
      where == Cut::AtTheEnd ? shown.size() : ClusterBoundary(shown, shown.size() - (kept - kept / 2), true);
  return shown.left(head) + QChar(0x2026) + shown.mid(tail);
}

}  // namespace vx::app
