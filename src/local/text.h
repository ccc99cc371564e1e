// The label of a saved server: trimmed and cut to a length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "url/url.h"

namespace local {

inline constexpr std::size_t kLabelMaxChars = 60;

// The label stored for a saved server: the typed label trimmed and cut to 60
// characters, or the address's default label when nothing is left.
std::string profile_label(std::string_view typed, const url::Url& address);

}  // namespace local
