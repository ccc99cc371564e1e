/*
 * Decodes UTF-8 one character at a time and uses that to test text for well-formedness and control
 * characters, or to repair malformed bytes with U+FFFD. Both loops advance by the length decode
 * reports, which is at least one byte, so they always make progress.
 */
#include "shell/utf8.h"

#include <cstdint>
#include <optional>

namespace shell {

namespace {

struct Decoded {
  std::optional<char32_t> code_point;  // none for a malformed sequence
  std::size_t length;                  // bytes consumed, at least 1
};

// One character at the start of a non-empty text (RFC 3629 well-formedness).
Decoded decode(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // C0 and C1 are excluded as leads because they could only start overlong two-byte forms; F5 and
  // above would give values past U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return {std::nullopt, 1};
  }
  // A truncated sequence at the end rejects only its lead byte, so the next call resumes at the
  // byte after it.
  if (text.size() < length) return {std::nullopt, 1};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {std::nullopt, 1};
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  // min rejects overlong forms: E0 80 80 yields 0, which is below 0x800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {std::nullopt, 1};
  return {cp, length};
}

}  // namespace

bool is_clean_text(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const Decoded d = decode(text.substr(at));
    if (!d.code_point) return false;
    const char32_t c = *d.code_point;
    // Tab and newline fall below U+0020, so they fail as well.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    at += d.length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Decoded d = decode(bytes.substr(at));
    // Each malformed byte becomes its own U+FFFD, so the bytes C3 41 give U+FFFD and then A.
    if (d.code_point)
      text.append(bytes.substr(at, d.length));
    else
      text += "\xEF\xBF\xBD";
    at += d.length;
  }
  return text;
}

}  // namespace shell
