/*
 * Decodes one UTF-8 character at a time. is_valid_utf8 and to_valid_utf8 walk the bytes with it,
 * advancing by each reported length, which is one byte for any malformed sequence.
 */
#include "text/utf8.h"

#include <cstdint>

namespace text {

Decoded decode(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. The leads C0 and C1 could only begin
  // overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return {std::nullopt, 1};
  }
  if (text.size() < length) return {std::nullopt, 1};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {std::nullopt, 1};
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  // F4 90 80 80 decodes to 0x110000 and fails the upper bound; ED A0 80 decodes to 0xD800, a
  // surrogate.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {std::nullopt, 1};
  return {cp, length};
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const Decoded d = decode(bytes.substr(at));
    if (!d.scalar) return false;
    at += d.length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Decoded d = decode(bytes.substr(at));
    // Replacement happens per malformed byte, so a truncated E2 82 at the end becomes two U+FFFD.
    if (d.scalar)
      text.append(bytes.substr(at, d.length));
    else
      text += "\xEF\xBF\xBD";
    at += d.length;
  }
  return text;
}

}  // namespace text
