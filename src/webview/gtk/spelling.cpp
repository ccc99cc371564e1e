/*
 * Builds the dictionary list, always starting with kPlatformLanguage, from the locale names
 * stripped of codeset and modifier, skipping each name already covered.
 */
#include "webview/gtk/spelling.h"

#include <algorithm>

namespace webview::gtk {
namespace {

constexpr std::string_view kPlatformLanguage = "fr_FR";

// "de_CH" gives "de"; a tag without '_' is returned whole.
std::string_view language_of(std::string_view tag) {
  return tag.substr(0, tag.find('_'));
}

}  // namespace

std::vector<std::string> spelling_languages(const std::vector<std::string_view>& locale_names) {
  std::vector<std::string> languages{std::string(kPlatformLanguage)};
  for (std::string_view name : locale_names) {
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") continue;
    const bool bare = name.find('_') == std::string_view::npos;
    // For "de_CH.UTF-8", "de_CH", "de.UTF-8", "de", "C" the result is fr_FR, de_CH: the second
    // "de_CH" matches exactly, and "de" is bare and matches the language of de_CH.
    const bool covered = std::ranges::any_of(languages, [&](const std::string& known) {
      return known == name || (bare && language_of(known) == name);
    });
    if (!covered) languages.emplace_back(name);
  }
  return languages;
}

}  // namespace webview::gtk
