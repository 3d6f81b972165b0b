// Texts that a box quotes: a path, a rule's message, a reason, an item of a
// list, which other programs may have written at any length and with any
// characters. The box shows each on one line of its own, cut short, and its
// details hold it whole.
//
// Such a text may run right to left, or hold characters that steer the
// direction of what follows them. Both the box and its details set it in
// an isolate of its own wherever it could turn the box's own words around
// it (see database/isolated_text.h); the box shows none of the text's own
// direction controls, which it has no need of there.
#pragma once

#include <QString>

#include <vector>

namespace vx::app {

// Where a quoted text too long for a box is cut: a message at its end; a
// path in its middle, since the file's own name, at its end, is what the
// operator looks for.
enum class Cut { AtTheEnd, InTheMiddle };

// The longest quoted text that a box shows whole, in UTF-16 code units
// (the isolates it stands in not counted); a longer one is cut to this
// length, its ellipsis included.
inline constexpr qsizetype kLongestQuoted = 250;

// The invisible place to break that a box adds to a run of letters too
// wide for it; a quoted text's own is shown as a space, so that every one
// in a box is the box's and can be left out of what is copied or saved.
inline constexpr QChar kPlaceToBreak(0x200B);

// True for the characters that steer the direction of the text around them
// (embeddings, overrides, isolates and marks).
bool IsDirectionControl(QChar c);

// The boundaries between the grapheme clusters of `text`, in order, its
// start and end among them; never one between the two halves of a surrogate
// pair, where Qt 6.4 finds one after some letters (a Devanagari or Thai
// letter before an emoji).
std::vector<qsizetype> ClusterBoundaries(const QString& text);

// `text` as the box's details, its clipboard and its saved file hold it:
// whole, each paragraph that could turn the words around it set in an
// isolate of its own, so that whatever direction it opens ends with it.
QString IsolatedForTheDetails(const QString& text);

// `text` as a box shows it, before any cut: line breaks, other control
// characters and the direction controls as spaces, and what is left set in
// an isolate as the details set it. A text without such characters is
// shown as the details hold it.
QString ForTheBox(const QString& text);

// A sentence of the database layer as a box shows it, before any cut: the
// outside texts that the layer quotes in it each as ForTheBox() shows it,
// in an isolate of its own where it still needs one, and the layer's own
// words with any line break as a space.
QString SentenceForTheBox(const QString& sentence);

// A text that a sentence of the database layer quotes, without the
// isolate that the layer set it in.
QString WithoutTheLayersIsolates(const QString& quoted);

// `shown` (as ForTheBox or SentenceForTheBox give it, and the box's own
// words around it) cut short where it is longer than kLongestQuoted, never
// inside a character and its combining marks (or a flag's pair of
// letters). Cut at its end, its ellipsis is the last letter in the isolates
// that the cut leaves open, closed after it, so that it shows at the cut
// end in the direction of the run that it ends. Cut in the middle, those
// isolates are closed before the ellipsis, and one that the kept end
// starts inside opens again after it, in the direction that the whole text
// gave it.
QString CutForTheBox(const QString& shown, Cut where = Cut::AtTheEnd);

// ForTheBox, then CutForTheBox.
QString QuotedForTheBox(const QString& text, Cut where = Cut::AtTheEnd);

// `text` with every isolate that it leaves open closed at its end, and one
// opened at its start for each that it closes without an opening: a part of
// a box's text, copied, cannot turn the words that it is pasted among.
QString WithIsolatesClosed(const QString& text);

}  // namespace vx::app
