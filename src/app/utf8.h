// Small UTF-8 checks used on outside text (files, environment, links).
#pragma once

#include <string_view>

namespace app {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace app
