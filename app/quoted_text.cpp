// Quoted texts as the boxes show them.
#include "app/quoted_text.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "database/isolated_text.h"

namespace vx::app {
namespace {

bool BreaksTheLine(QChar c) {
  return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

bool IsShownAsASpace(QChar c) { return BreaksTheLine(c) || IsDirectionControl(c) || c == kPlaceToBreak; }

QString WithSpaces(QString text) {
  std::replace_if(text.begin(), text.end(), IsShownAsASpace, QLatin1Char(' '));
  return text;
}

bool IsIsolateOpening(QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2068; }  // LRI, RLI, FSI
bool IsIsolateClosing(QChar c) { return c.unicode() == 0x2069; }                           // PDI
bool IsIsolateMark(QChar c) { return IsIsolateOpening(c) || IsIsolateClosing(c); }

constexpr QChar kLeftToRightIsolate(0x2066);
constexpr QChar kRightToLeftIsolate(0x2067);
constexpr QChar kIsolateEnd(0x2069);
constexpr QChar kEllipsis(0x2026);

bool SplitsASurrogatePair(const QString& text, qsizetype at) {
  return at > 0 && at < text.size() && text[at - 1].isHighSurrogate() && text[at].isLowSurrogate();
}

// The last boundary between grapheme clusters at or before `at` (`forward`:
// at or after it).
qsizetype ClusterBoundary(const QString& text, qsizetype at, bool forward) {
  const std::vector<qsizetype> boundaries = ClusterBoundaries(text);
  if (forward) return *std::lower_bound(boundaries.begin(), boundaries.end(), at);
  return *std::prev(std::upper_bound(boundaries.begin(), boundaries.end(), at));
}

// The opening of the isolate that opens at `opening` in `text` as one of a
// fixed direction: that of its first strong letter, isolates inside it
// skipped, as U+2068 takes it; left to right where it has none.
QChar ResolvedOpening(const QString& text, qsizetype opening) {
  if (text[opening] != QChar(0x2068)) return text[opening];
  int depth = 0;
  for (qsizetype at = opening + 1; at < text.size(); ++at) {
    const QChar c = text[at];
    if (IsIsolateOpening(c)) {
      ++depth;
      continue;
    }
    if (IsIsolateClosing(c)) {
      if (depth == 0) break;
      --depth;
      continue;
    }
    if (depth > 0) continue;
    char32_t code = c.unicode();
    if (c.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
      code = QChar::surrogateToUcs4(c, text[++at]);
    switch (QChar::direction(code)) {
      case QChar::DirL:
        return kLeftToRightIsolate;
      case QChar::DirR:
      case QChar::DirAL:
        return kRightToLeftIsolate;
      default:
        break;
    }
  }
  return kLeftToRightIsolate;
}

// A sentence of the database layer with each of its pieces (its own words,
// the texts it quotes: see PiecesOf) as `shown` gives it.
QString EachPieceAs(const QString& sentence, QString (*shown)(const QString& text, bool quoted)) {
  const std::string utf8 = sentence.toStdString();
  QString pieces;
  for (const SentencePiece& piece : PiecesOf(utf8))
    pieces +=
        shown(QString::fromUtf8(piece.text.data(), static_cast<qsizetype>(piece.text.size())), piece.quoted);
  return pieces;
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
      return (c.unicode() >= 0x202A && c.unicode() <= 0x202E) || IsIsolateMark(c);
  }
}

std::vector<qsizetype> ClusterBoundaries(const QString& text) {
  std::vector<qsizetype> boundaries{0};
  QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
  for (qsizetype at = clusters.toNextBoundary(); at >= 0; at = clusters.toNextBoundary())
    if (!SplitsASurrogatePair(text, at)) boundaries.push_back(at);
  return boundaries;
}

QString IsolatedForTheDetails(const QString& text) {
  return QString::fromStdString(Isolated(text.toStdString()));
}

QString ForTheBox(const QString& text) { return IsolatedForTheDetails(WithSpaces(text)); }

QString SentenceForTheBox(const QString& sentence) {
  return EachPieceAs(
      sentence, [](const QString& text, bool quoted) { return quoted ? ForTheBox(text) : WithSpaces(text); });
}

QString WithoutTheLayersIsolates(const QString& quoted) {
  return EachPieceAs(quoted, [](const QString& text, bool) { return text; });
}

QString CutForTheBox(const QString& shown, Cut where) {
  QString letters = shown;
  letters.removeIf(IsIsolateMark);
  if (letters.size() <= kLongestQuoted) return shown;
  const qsizetype kept = kLongestQuoted - 1;  // and an ellipsis
  const qsizetype head = ClusterBoundary(letters, where == Cut::AtTheEnd ? kept : kept / 2, false);
  const qsizetype tail = where == Cut::AtTheEnd
                             ? letters.size()
                             : ClusterBoundary(letters, letters.size() - (kept - kept / 2), true);

  // Walks `shown` and its letters together, keeping the openings of the
  // isolates open at each place, each in its resolved direction: the
  // direction of a cut isolate stays what the whole text gave it.
  QString cut;
  std::vector<QChar> open;
  qsizetype passed = 0;  // letters
  qsizetype at = 0;
  const auto step = [&](bool keep) {
    const QChar c = shown[at];
    if (IsIsolateOpening(c)) {
      open.push_back(ResolvedOpening(shown, at));
      if (keep) cut += open.back();
    } else if (IsIsolateClosing(c)) {
      if (!open.empty()) open.pop_back();
      if (keep) cut += c;
    } else {
      ++passed;
      if (keep) cut += c;
    }
    ++at;
  };
  while (at < shown.size() && passed < head) step(true);
  const QString closings(static_cast<qsizetype>(open.size()), kIsolateEnd);
  // Inside the isolates that it ends, the ellipsis takes their direction:
  // it stands where the letters of a right-to-left run end, at its left.
  if (where == Cut::AtTheEnd) return cut + kEllipsis + closings;
  cut += closings;
  cut += kEllipsis;
  if (tail == letters.size()) return cut;
  while (at < shown.size() && passed < tail) step(false);
  for (const QChar opening : open) cut += opening;
  while (at < shown.size()) step(true);
  return cut;
}

QString QuotedForTheBox(const QString& text, Cut where) { return CutForTheBox(ForTheBox(text), where); }

QString WithIsolatesClosed(const QString& text) {
  return QString::fromStdString(vx::WithIsolatesClosed(text.toStdString()));
}

}  // namespace vx::app
