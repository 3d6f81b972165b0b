// Texts from outside the program (the names that other programs gave their
// objects, the values that people typed into rows, the messages that SQLite
// makes of them) inside the layer's own sentences.
//
// Such a text may hold letters that run right to left, or the characters
// that steer the direction of what follows them (an override, an embedding,
// an isolate never closed): laid out by the Unicode bidirectional algorithm,
// as every text box and most viewers do, it would turn the sentence's own
// words around it. Set between U+2068 FIRST STRONG ISOLATE and U+2069 POP
// DIRECTIONAL ISOLATE, it is laid out on its own and counts as one neutral
// character to the words around it: the isolate ends whatever the text
// opened, and a text that pops more isolates than it opens gets as many
// more openings in front, so that it can never reach past its own.
//
// The text's own characters stay whole between the marks, so that an object
// can still be found by its exact name. A text that holds nothing that runs
// right to left or steers the direction is left as it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vx {

inline constexpr std::string_view kIsolateStart = "\xE2\x81\xA8";  // U+2068
inline constexpr std::string_view kIsolateEnd = "\xE2\x81\xA9";    // U+2069

// `text` (UTF-8) as a sentence of the layer quotes it: each of its
// paragraphs (a line break ends the reach of every direction control)
// that could turn the words around it set in an isolate of its own.
std::string Isolated(std::string_view text);

// `text` with each of its paragraphs balanced: an isolate that it leaves
// open closed at its end, and one opened at its start for each closing
// that has no opening, so that a part of a sentence, cut out of it, cannot
// turn the words around the place where it is put.
std::string WithIsolatesClosed(std::string_view text);

// A piece of a sentence of the layer: its own words, or an outside text
// that Isolated() set in it, without the marks of that isolate (the one
// that opens at the sentence's own level with U+2068 and the U+2069 that
// brings it back there; an isolate that its paragraph ends before it closes
// ends there). The text's own direction controls, and the further openings
// and closings that Isolated() gave it, stay.
struct SentencePiece {
  std::string_view text;
  bool quoted = false;
};

// The pieces of `sentence`, in order, for a reader that shows the quoted
// texts otherwise than the layer's own words (the ending box, which shows
// none of their direction controls).
std::vector<SentencePiece> PiecesOf(std::string_view sentence);

}  // namespace vx
