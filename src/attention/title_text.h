// Text helpers for page titles: Unicode white space and scalar-value counts.
// Titles are UTF-8; a byte that starts no valid sequence counts as one
// character and never as white space, so malformed input cannot derail them.
#pragma once

#include <cstddef>
#include <string_view>

namespace attention {

// The text without leading characters of the Unicode White_Space property.
std::string_view trim_start_space(std::string_view text);
// The text without leading and trailing White_Space characters.
std::string_view trim_space(std::string_view text);
// The first `count` characters (Unicode scalar values) of the text.
std::string_view first_chars(std::string_view text, std::size_t count);

}  // namespace attention
