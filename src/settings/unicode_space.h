// UTF-8 helpers for typed addresses: validity and White_Space trimming.
#pragma once

#include <string_view>

namespace settings {

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The text without leading and trailing characters of the Unicode
// White_Space property. Expects well-formed UTF-8.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace settings
