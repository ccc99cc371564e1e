// Which dictionaries the spelling checker is asked for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace webview::gtk {

// French, the platform's language, then the user's languages, from the
// locale names in GLib's order ("de_CH.UTF-8", "de_CH", "de.UTF-8", "de",
// "C"): codeset and modifier dropped, "C" and "POSIX" left out, and a bare
// language left out when a regional variant of it is already asked for.
// The engine loads those the system has dictionaries for.
std::vector<std::string> spelling_languages(const std::vector<std::string_view>& locale_names);

}  // namespace webview::gtk
