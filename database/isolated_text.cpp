// Outside texts set in isolates (see isolated_text.h).
#include "isolated_text.h"

#include <cstddef>

#include "text.h"

namespace vx {
namespace {

bool IsIsolateOpening(char32_t c) { return c >= 0x2066 && c <= 0x2068; }  // LRI, RLI, FSI
bool IsIsolateClosing(char32_t c) { return c == 0x2069; }                 // PDI

// The characters of bidirectional class B: each ends a paragraph, and with
// it the reach of every embedding, override and isolate.
bool EndsAParagraph(char32_t c) {
  return c == 0x0A || c == 0x0D || (c >= 0x1C && c <= 0x1E) || c == 0x85 || c == 0x2029;
}

// True for a character that can change how the words around it are laid
// out: an explicit direction control, or one of the right-to-left letters,
// marks and Arabic digits (classes R, AL and AN), which lie in these blocks.
// A block is taken whole: a character of it that steers nothing only costs
// an isolate that was not needed.
bool CanTurnWords(char32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) ||    // Hebrew to Arabic Extended-A, the letter mark U+061C
         c == 0x200F ||                     // right-to-left mark
         (c >= 0x202A && c <= 0x202E) ||    // embeddings, overrides and their pop
         (c >= 0x2066 && c <= 0x2069) ||    // isolates and theirs
         (c >= 0xFB1D && c <= 0xFDFF) ||    // Hebrew and Arabic presentation forms
         (c >= 0xFE70 && c <= 0xFEFF) ||    // Arabic presentation forms B
         (c >= 0x10800 && c <= 0x10FFF) ||  // the right-to-left scripts of plane 1
         (c >= 0x1E800 && c <= 0x1EFFF);
}

// What a paragraph holds of the characters that the isolates are about.
struct Paragraph {
  bool turns = false;        // something that could turn the words around it
  std::size_t unopened = 0;  // isolate closings with no opening of their own
  std::size_t unclosed = 0;  // isolate openings with no closing of their own
};

Paragraph Read(std::string_view paragraph) {
  Paragraph read;
  for (std::size_t at = 0; at < paragraph.size();) {
    const Utf8Character c = DecodeUtf8(paragraph, at);
    at += c.length;
    read.turns = read.turns || CanTurnWords(c.code);
    if (IsIsolateOpening(c.code)) {
      ++read.unclosed;
    } else if (IsIsolateClosing(c.code)) {
      if (read.unclosed > 0) {
        --read.unclosed;
      } else {
        ++read.unopened;
      }
    }
  }
  return read;
}

// `paragraph` with an opening for each closing that it lacks one for, and
// a closing for each opening; in `wraps` more isolates around it.
void AppendBalanced(std::string& out, std::string_view paragraph, const Paragraph& read, std::size_t wraps) {
  for (std::size_t i = 0; i < read.unopened + wraps; ++i) out += kIsolateStart;
  out += paragraph;
  for (std::size_t i = 0; i < read.unclosed + wraps; ++i) out += kIsolateEnd;
}

// `text` with each of its paragraphs balanced, and in an isolate of its
// own where `wrap` says so of it; the line breaks between them as they were.
std::string ByParagraph(std::string_view text, bool (*wrap)(const Paragraph&)) {
  std::string out;
  out.reserve(text.size() + 2 * kIsolateStart.size());
  std::size_t start = 0;
  const auto append = [&](std::string_view paragraph) {
    const Paragraph read = Read(paragraph);
    AppendBalanced(out, paragraph, read, wrap(read) ? 1 : 0);
  };
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Character c = DecodeUtf8(text, at);
    if (EndsAParagraph(c.code)) {
      append(text.substr(start, at - start));
      out += text.substr(at, c.length);
      start = at + c.length;
    }
    at += c.length;
  }
  append(text.substr(start));
  return out;
}

}  // namespace

std::vector<SentencePiece> PiecesOf(std::string_view sentence) {
  std::vector<SentencePiece> pieces;
  const auto add = [&](std::size_t from, std::size_t to, bool quoted) {
    if (to > from) pieces.push_back({sentence.substr(from, to - from), quoted});
  };
  std::size_t depth = 0;
  std::size_t start = 0;  // of the piece being read
  for (std::size_t at = 0; at < sentence.size();) {
    const Utf8Character c = DecodeUtf8(sentence, at);
    const std::size_t next = at + c.length;
    if (depth == 0) {
      if (sentence.substr(at, c.length) == kIsolateStart) {
        add(start, at, false);
        start = next;
        depth = 1;
      }
    } else if (EndsAParagraph(c.code)) {
      add(start, at, true);
      start = at;
      depth = 0;
    } else if (IsIsolateOpening(c.code)) {
      ++depth;
    } else if (IsIsolateClosing(c.code) && --depth == 0) {
      add(start, at, true);
      start = next;
    }
    at = next;
  }
  add(start, sentence.size(), depth > 0);
  return pieces;
}

std::string Isolated(std::string_view text) {
  return ByParagraph(text, [](const Paragraph& read) { return read.turns; });
}

std::string WithIsolatesClosed(std::string_view text) {
  return ByParagraph(text, [](const Paragraph&) { return false; });
}

}  // namespace vx
