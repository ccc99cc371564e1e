#include "text/control.h"

#include <cstddef>

#include "text/utf8.h"

namespace text {

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool is_clean_text(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const Decoded d = decode(text.substr(at));
    if (!d.scalar || is_control(*d.scalar)) return false;
    at += d.length;
  }
  return true;
}

}  // namespace text
