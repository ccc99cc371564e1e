// Control and bidirectional formatting characters in UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace text {

// The C0 controls (below U+0020), DEL (U+007F) and the C1 controls (U+0080 to
// U+009F).
bool is_control(char32_t c);

// True when the text is well-formed UTF-8 with no control character.
bool is_clean_text(std::string_view text);

// Unicode's bidirectional formatting characters (Bidi_Control): marks,
// embeddings, overrides and isolates, which make a text read otherwise than
// it is written.
bool is_bidi_control(char32_t c);

// The text without its control and bidirectional formatting characters, for
// showing text from outside; malformed sequences become U+FFFD.
std::string without_controls(std::string_view text);

}  // namespace text
