// Control characters in UTF-8 text.
#pragma once

#include <string_view>

namespace text {

// The C0 controls (below U+0020), DEL (U+007F) and the C1 controls (U+0080 to
// U+009F).
bool is_control(char32_t c);

// True when the text is well-formed UTF-8 with no control character.
bool is_clean_text(std::string_view text);

}  // namespace text
