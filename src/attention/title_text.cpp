#include "attention/title_text.h"

#include <cstdint>

namespace attention {

namespace {

struct Decoded {
  char32_t code_point;  // U+FFFD for a malformed sequence
  std::size_t length;   // bytes consumed, at least 1
};

// One character at the start of a non-empty text (RFC 3629 well-formedness).
Decoded decode(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return {0xFFFD, 1};
  }
  if (text.size() < length) return {0xFFFD, 1};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1};
  return {cp, length};
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::string_view trim_start_space(std::string_view text) {
  while (!text.empty()) {
    const Decoded d = decode(text);
    if (!is_white_space(d.code_point)) break;
    text.remove_prefix(d.length);
  }
  return text;
}

std::string_view trim_space(std::string_view text) {
  text = trim_start_space(text);
  // Walk forward, remembering where the last non-space character ended.
  std::size_t end = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Decoded d = decode(text.substr(at));
    at += d.length;
    if (!is_white_space(d.code_point)) end = at;
  }
  return text.substr(0, end);
}

std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < count && at < text.size(); ++n) at += decode(text.substr(at)).length;
  return text.substr(0, at);
}

}  // namespace attention
