// UTF-8 text rules of the local commands: trimming and cutting labels.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "url/url.h"

namespace local {

// Without leading and trailing characters of the Unicode White_Space property.
std::string_view trim_white_space(std::string_view text);

// The first `count` Unicode scalar values; never splits a UTF-8 sequence.
std::string_view first_scalars(std::string_view text, std::size_t count);

inline constexpr std::size_t kLabelMaxChars = 60;

// The label stored for a saved server: the typed label trimmed and cut to 60
// characters, or the address's default label when nothing is left.
std::string profile_label(std::string_view typed, const url::Url& address);

}  // namespace local
