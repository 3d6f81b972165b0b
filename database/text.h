// Text as the layer stores it: valid UTF-8 without NUL characters, its
// length counted in characters. SQLite stores any bytes as text, but its
// length() stops at a NUL (so the length CHECK of a text column would pass
// longer text) and text that is not UTF-8 cannot be read back as such.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vx {

// One character of a UTF-8 text: its code point and its length in bytes;
// not valid where the bytes at `at` start no valid sequence (overlong
// forms, surrogates and code points past U+10FFFF included), and then one
// byte long.
struct Utf8Character {
  char32_t code;
  std::size_t length;
  bool valid;
};

constexpr Utf8Character DecodeUtf8(std::string_view text, std::size_t at) {
  constexpr Utf8Character kInvalid{0xFFFD, 1, false};
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  char32_t code = lead;
  char32_t least = 0;
  if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    least = 0x10000;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0x80) {
    return kInvalid;  // a continuation byte, an overlong lead or past U+10FFFF
  }
  if (text.size() - at < length) return kInvalid;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return kInvalid;
    code = (code << 6) | (next & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return kInvalid;
  return {code, length, true};
}

// The number of characters of `text`; nothing where it is not valid UTF-8
// or holds a NUL.
constexpr std::optional<std::size_t> CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    const Utf8Character c = DecodeUtf8(text, i);
    if (!c.valid || c.code == 0) return std::nullopt;
    i += c.length;
  }
  return count;
}

constexpr bool IsStorableText(std::string_view text) { return CharacterCount(text).has_value(); }

}  // namespace vx
