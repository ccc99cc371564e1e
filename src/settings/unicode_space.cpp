/*
 * Checks and trims UTF-8 text by decoding it one character at a time. decode_at reads the sequence
 * starting at one byte and returns its code point and byte length, or none if the sequence is
 * malformed. is_valid_utf8 steps through the whole text with it. trim_unicode_space removes
 * White_Space characters from both ends and stops at the first character that fails to decode or
 * is not a space.
 */
#include "settings/unicode_space.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace settings {
namespace {

struct Decoded {
  char32_t code_point;
  size_t length;
};

// Decodes the well-formed sequence starting at `at`, or none.
std::optional<Decoded> decode_at(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  // Callers always pass an `at` inside the text. The lead byte alone sets the length, the payload
  // bits and the smallest code point that length may carry.
  const uint8_t lead = byte(at);
  if (lead < 0x80) return Decoded{lead, 1};

  size_t length;
  char32_t code_point;
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code_point = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code_point = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code_point = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  // A sequence cut short by the end of the text fails here, before any byte past the end is read.
  if (text.size() - at < length) return std::nullopt;
  for (size_t i = 1; i < length; ++i) {
    const uint8_t continuation = byte(at + i);
    if ((continuation & 0xC0) != 0x80) return std::nullopt;
    code_point = (code_point << 6) | (continuation & 0x3F);
  }
  // Overlong forms fail here: C0 80 decodes to 0, which is below the two-byte minimum of 0x80.
  if (code_point < minimum || code_point > 0x10FFFF) return std::nullopt;
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return std::nullopt;
  return Decoded{code_point, length};
}

// The characters with the White_Space property (Unicode PropList.txt).
bool is_white_space(char32_t c) {
  switch (c) {
    case 0x0009:
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0020:
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const auto decoded = decode_at(text, at);
    if (!decoded) return false;
    at += decoded->length;
  }
  return true;
}

std::string_view trim_unicode_space(std::string_view text) {
  while (!text.empty()) {
    const auto first = decode_at(text, 0);
    if (!first || !is_white_space(first->code_point)) break;
    text.remove_prefix(first->length);
  }
  while (!text.empty()) {
    // Step back over continuation bytes to the start of the last character.
    size_t start = text.size() - 1;
    while (start > 0 && (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    // A broken last character stops the trim. So does a lead byte followed by too many
    // continuation bytes, whose decoded length ends before the text does.
    const auto last = decode_at(text, start);
    if (!last || start + last->length != text.size() || !is_white_space(last->code_point)) break;
    text.remove_suffix(last->length);
  }
  return text;
}

}  // namespace settings
