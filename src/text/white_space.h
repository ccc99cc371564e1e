// Trimming characters of the Unicode White_Space property from UTF-8 text.
// A byte that starts no valid sequence is never white space, so malformed
// input cannot derail the trimming.
#pragma once

#include <string_view>

namespace text {

// The White_Space property of the Unicode Character Database (PropList.txt).
bool is_white_space(char32_t c);

// The text without leading White_Space characters.
std::string_view trim_leading_white_space(std::string_view text);

// The text without leading and trailing White_Space characters.
std::string_view trim_white_space(std::string_view text);

}  // namespace text
