// The application speaks French whatever the locale: the engine's own texts
// (its dialogs, the pages' form messages) and the languages pages are told
// of (navigator.language, Accept-Language).
#pragma once

#include <string>

namespace webview::gtk {

// The languages every page is told of, in order, ending with null.
inline constexpr const char* kPageLanguages[] = {"fr-FR", "fr", nullptr};

// What gettext's LANGUAGE becomes: French first, then the user's own
// languages (their LANGUAGE, else their messages locale), which the
// spelling checker and texts without a French translation still follow.
// The locale variables are LC_ALL, LC_MESSAGES and LANG (null when unset).
std::string french_first(const char* language, const char* lc_all, const char* lc_messages,
                         const char* lang);

// Whether gettext would ignore LANGUAGE under these locale variables: the
// messages locale is "C" or "POSIX" (not "C.UTF-8"), or none is set.
bool ignores_language(const char* lc_all, const char* lc_messages, const char* lang);

// Sets LANGUAGE for this process and the engine's processes (and, where
// the messages locale is "C", LC_MESSAGES to "C.UTF-8" so that gettext
// reads it). Programs started for the user get their own values back
// (webview/environment.h). Call before GTK starts.
void speak_french();

}  // namespace webview::gtk
