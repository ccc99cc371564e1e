/*
 * Escapes byte by byte. Multibyte UTF-8 passes unchanged, because none of its bytes are ASCII.
 */
#include "text/html.h"

namespace text {

std::string escape_html(std::string_view text, HtmlEscape escape) {
  const bool quotes = escape == HtmlEscape::text_and_attributes;
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      // & goes first in the switch and is always escaped, so any reference already present in the
      // input stays literal text.
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        // In text_only mode, quotes are copied as written.
        out += quotes ? "&quot;" : "\"";
        break;
      case '\'':
        out += quotes ? "&#39;" : "'";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace text
