#include "text/white_space.h"

#include <cstddef>

#include "text/utf8.h"

namespace text {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_leading_white_space(std::string_view text) {
  while (!text.empty()) {
    const Decoded d = decode(text);
    if (!d.scalar || !is_white_space(*d.scalar)) break;
    text.remove_prefix(d.length);
  }
  return text;
}

std::string_view trim_white_space(std::string_view text) {
  text = trim_leading_white_space(text);
  // Walk forward remembering where the last non-space character ends: a
  // backward walk could not tell a malformed byte from a continuation.
  std::size_t end = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Decoded d = decode(text.substr(at));
    at += d.length;
    if (!d.scalar || !is_white_space(*d.scalar)) end = at;
  }
  return text.substr(0, end);
}

}  // namespace text
