#include "local/text.h"

#include <cstdint>

#include "settings/address.h"

namespace local {
namespace {

struct Decoded {
  char32_t code_point;
  std::size_t length;
};

constexpr char32_t kInvalid = 0xFFFD;

// One code point at the start of `text` (not empty). A malformed sequence
// counts as one byte, so that callers always make progress and never cut
// inside a well-formed sequence.
Decoded decode(std::string_view text) {
  const auto lead = static_cast<uint8_t>(text[0]);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return {kInvalid, 1};
  }
  if (text.size() < length) return {kInvalid, 1};
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if ((byte & 0xC0) != 0x80) return {kInvalid, 1};
    cp = (cp << 6) | (byte & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {kInvalid, 1};
  return {cp, length};
}

// The White_Space property of the Unicode Character Database.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const Decoded d = decode(text);
    if (!is_white_space(d.code_point)) break;
    text.remove_prefix(d.length);
  }
  // Walk forward remembering where the last non-space character ends: a
  // backward walk could not tell a malformed byte from a continuation.
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Decoded d = decode(text.substr(i));
    i += d.length;
    if (!is_white_space(d.code_point)) end = i;
  }
  return text.substr(0, end);
}

std::string_view first_scalars(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < count && i < text.size(); ++n) i += decode(text.substr(i)).length;
  return text.substr(0, i);
}

std::string profile_label(std::string_view typed, const url::Url& address) {
  const std::string_view trimmed = trim_white_space(typed);
  if (trimmed.empty()) return settings::default_label(address);
  return std::string(first_scalars(trimmed, kLabelMaxChars));
}

}  // namespace local
