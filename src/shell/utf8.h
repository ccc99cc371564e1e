// Small UTF-8 helpers for text that comes from outside (URLs, file names).
#pragma once

#include <string>
#include <string_view>

namespace shell {

// True when the text is well-formed UTF-8 with no control character
// (below U+0020 or from U+007F to U+009F).
bool is_clean_text(std::string_view text);

// The text with every malformed sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace shell
