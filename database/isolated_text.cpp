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

// One paragraph of an outside text, set in its isolate where it needs one.
void AppendParagraph(std::string& out, std::string_view paragraph) {
  bool turns = false;
  std::size_t unopened = 0;  // isolate closings with no opening of their own
  std::size_t unclosed = 0;  // isolate openings with no closing of their own
  for (std::size_t at = 0; at < paragraph.size();) {
    const Utf8Character c = DecodeUtf8(paragraph, at);
    at += c.length;
    turns = turns || CanTurnWords(c.code);
    if (IsIsolateOpening(c.code)) {
      ++unclosed;
    } else if (IsIsolateClosing(c.code)) {
      if (unclosed > 0) {
        --unclosed;
      } else {
        ++unopened;
      }
    }
  }
  if (!turns) {
    out += paragraph;
    return;
  }
  for (std::size_t i = 0; i <= unopened; ++i) out += kIsolateStart;
  out += paragraph;
  for (std::size_t i = 0; i <= unclosed; ++i) out += kIsolateEnd;
}

}  // namespace

std::string WithoutIsolates(std::string_view sentence) {
  std::string shown;
  shown.reserve(sentence.size());
  std::size_t depth = 0;
  std::size_t opening = 0;  // in `shown`, of the isolate at the sentence's own level
  for (std::size_t at = 0; at < sentence.size();) {
    const Utf8Character c = DecodeUtf8(sentence, at);
    const std::string_view bytes = sentence.substr(at, c.length);
    at += c.length;
    if (EndsAParagraph(c.code)) {
      depth = 0;
    } else if (depth == 0 && bytes == kIsolateStart) {
      opening = shown.size();
      depth = 1;
    } else if (depth > 0 && IsIsolateOpening(c.code)) {
      ++depth;
    } else if (depth > 0 && IsIsolateClosing(c.code) && --depth == 0) {
      shown.erase(opening, kIsolateStart.size());
      continue;
    }
    shown += bytes;
  }
  return shown;
}

std::string Isolated(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2 * kIsolateStart.size());
  std::size_t start = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Character c = DecodeUtf8(text, at);
    if (EndsAParagraph(c.code)) {
      AppendParagraph(out, text.substr(start, at - start));
      out += text.substr(at, c.length);
      start = at + c.length;
    }
    at += c.length;
  }
  AppendParagraph(out, text.substr(start));
  return out;
}

}  // namespace vx
