// Texts that a box quotes: a path, a rule's message, a reason, an item of a
// list, which other programs may have written at any length and with any
// characters. The box shows each on one line of its own, cut short, and its
// details hold it whole.
#pragma once

#include <QString>

namespace vx::app {

// Where a quoted text too long for a box is cut: a message at its end; a
// path in its middle, since the file's own name, at its end, is what the
// operator looks for.
enum class Cut { AtTheEnd, InTheMiddle };

// The longest quoted text that a box shows whole, in UTF-16 code units; a
// longer one is cut to this length, its ellipsis included.
inline constexpr qsizetype kLongestQuoted = 250;

// The invisible place to break that a box adds to a run of letters too
// wide for it; a quoted text's own is shown as a space, so that every one
// in a box is the box's and can be left out of what is copied or saved.
inline constexpr QChar kPlaceToBreak(0x200B);

// True for the characters that steer the direction of the text around them
// (embeddings, overrides, isolates and marks): a box shows none of them as
// such, since they would turn its own words too.
bool IsDirectionControl(QChar c);

// `text` as a box shows it: line breaks, other control characters and the
// direction controls as spaces, and cut short where it is longer than
// kLongestQuoted, never inside a character and its combining marks (or a
// flag's pair of letters).
QString QuotedForTheBox(const QString& text, Cut where = Cut::AtTheEnd);

// `text` as the box's details, its clipboard and its saved file hold it:
// whole, and set in an isolate where it could turn the box's words around
// it, so that whatever direction it opens ends with it (as the database
// layer sets the names and values that it quotes; see
// database/isolated_text.h).
QString IsolatedForTheDetails(const QString& text);

// A sentence of the database layer as the box shows it: without the
// isolates in which the layer sets the outside texts it quotes, which the
// box, showing no direction control, has no need of (a text's own
// direction controls are still there, to be shown as spaces).
QString WithoutTheLayersIsolates(const QString& sentence);

}  // namespace vx::app
