#pragma once

#include <string>
#include <string_view>

namespace text {

// Which characters escape_html writes as character references.
enum class HtmlEscape {
  // Element text or a quoted attribute value: & < > " '.
  text_and_attributes,
  // Element text only (a desktop notification's markup body): & < >;
  // quotes stay as written.
  text_only,
};

// The text with the characters that could end an element's text or an
// attribute value written as character references.
std::string escape_html(std::string_view text, HtmlEscape escape = HtmlEscape::text_and_attributes);

}  // namespace text
