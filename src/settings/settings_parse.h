// The reading rules of the settings file, apart from the file itself.
#pragma once

#include <optional>
#include <string_view>

#include "settings/settings.h"

namespace settings {

// The record the text holds, absent keys filled with their defaults; none
// when the text is not a valid settings document. No vetting of addresses or
// window ranges here.
std::optional<Settings> parse_settings(std::string_view text);

}  // namespace settings
