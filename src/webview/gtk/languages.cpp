/*
 * Builds gettext's LANGUAGE with French first and decides whether LC_MESSAGES must be forced to
 * "C.UTF-8", then sets both through set_own_variable. messages_locale picks the first variable
 * that is set among LC_ALL, LC_MESSAGES and LANG, or "C" when none is. ignores_language and
 * french_first both read that choice, and speak_french feeds them the process environment.
 */
#include "webview/gtk/languages.h"

#include <cstdlib>
#include <string_view>

#include "webview/environment.h"

namespace webview::gtk {
namespace {

constexpr std::string_view kFrench = "fr_FR:fr";

// Null and empty count alike as unset.
bool set(const char* value) {
  return value != nullptr && *value != '\0';
}

// The locale gettext takes its messages from, as the variables name it.
std::string_view messages_locale(const char* lc_all, const char* lc_messages, const char* lang) {
  if (set(lc_all)) return lc_all;
  if (set(lc_messages)) return lc_messages;
  if (set(lang)) return lang;
  return "C";
}

}  // namespace

bool ignores_language(const char* lc_all, const char* lc_messages, const char* lang) {
  const std::string_view locale = messages_locale(lc_all, lc_messages, lang);
  return locale == "C" || locale == "POSIX";
}

std::string french_first(const char* language, const char* lc_all, const char* lc_messages,
                         const char* lang) {
  std::string value(kFrench);
  std::string_view rest;
  if (set(language)) {
    rest = language;
  } else {
    rest = messages_locale(lc_all, lc_messages, lang);
    // Without LANGUAGE, a plain C locale adds nothing after French. LANG=C.UTF-8 gives just
    // "fr_FR:fr", while LANG=de_DE.UTF-8 gives "fr_FR:fr:de_DE.UTF-8".
    if (rest.starts_with("C.") || rest == "C" || rest == "POSIX") rest = {};
  }
  if (!rest.empty()) value += ":" + std::string(rest);
  return value;
}

void speak_french() {
  const char* lc_all = std::getenv("LC_ALL");
  const char* lc_messages = std::getenv("LC_MESSAGES");
  const char* lang = std::getenv("LANG");
  set_own_variable("LANGUAGE", french_first(std::getenv("LANGUAGE"), lc_all, lc_messages, lang));
  // LC_ALL is the user's word over every category: left as it is.
  if (!set(lc_all) && ignores_language(lc_all, lc_messages, lang))
    set_own_variable("LC_MESSAGES", "C.UTF-8");
}

}  // namespace webview::gtk
