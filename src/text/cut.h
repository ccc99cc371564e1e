// Cutting UTF-8 text to a number of characters.
#pragma once

#include <cstddef>
#include <string_view>

namespace text {

// The first `count` characters (Unicode scalar values) of the text; never
// splits a UTF-8 sequence. A malformed byte counts as one character.
std::string_view first_scalars(std::string_view text, std::size_t count);

}  // namespace text
