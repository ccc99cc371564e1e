#pragma once

#include <string>
#include <string_view>

namespace text {

// Text for an HTML element or a quoted attribute value: the five characters
// that could end either are written as character references.
std::string escape_html(std::string_view text);

}  // namespace text
