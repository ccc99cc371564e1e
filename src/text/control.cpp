/*
 * Classifies control and bidirectional formatting characters, and uses decode from the UTF-8
 * helpers to strip them from text or reject text that holds them.
 */
#include "text/control.h"

#include <cstddef>

#include "text/utf8.h"

namespace text {

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool is_bidi_control(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

std::string without_controls(std::string_view text) {
  // Repairing first means every decode below yields a scalar, so the dereference needs no check.
  const std::string valid = to_valid_utf8(text);
  std::string out;
  out.reserve(valid.size());
  const std::string_view rest(valid);
  for (std::size_t at = 0; at < rest.size();) {
    const Decoded d = decode(rest.substr(at));
    if (!is_control(*d.scalar) && !is_bidi_control(*d.scalar))
      out.append(rest.substr(at, d.length));
    at += d.length;
  }
  return out;
}

bool is_clean_text(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const Decoded d = decode(text.substr(at));
    // Unlike without_controls, this lets bidi controls pass; only malformed bytes and C0, DEL or
    // C1 controls fail.
    if (!d.scalar || is_control(*d.scalar)) return false;
    at += d.length;
  }
  return true;
}

}  // namespace text
