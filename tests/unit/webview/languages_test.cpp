/*
 * Checks two locale helpers, each given the variables as plain C strings so no case reads or
 * changes the real environment: french_first builds a language list with fr_FR:fr ahead of the
 * user's own, and ignores_language tells whether the locale in force makes gettext skip LANGUAGE.
 */
#include <gtest/gtest.h>

#include <string>

#include "webview/gtk/languages.h"

namespace {

// One set of variables in positional order, a null pointer standing for an unset one;
// ignores_language reads only the last three.
struct Env {
  const char* language;
  const char* lc_all;
  const char* lc_messages;
  const char* lang;
};

TEST(Languages, FrenchComesFirstThenTheUsersOwn) {
  // Only the first set, non-empty one of LANGUAGE, LC_ALL, LC_MESSAGES and LANG follows fr_FR:fr,
  // and a C, C.UTF-8 or POSIX value adds nothing.
  const std::pair<Env, std::string> cases[] = {
      {{nullptr, nullptr, nullptr, "C.UTF-8"}, "fr_FR:fr"},
      {{nullptr, nullptr, nullptr, "C"}, "fr_FR:fr"},
      {{nullptr, nullptr, nullptr, nullptr}, "fr_FR:fr"},
      {{"", "", "", "POSIX"}, "fr_FR:fr"},
      {{nullptr, nullptr, nullptr, "de_DE.UTF-8"}, "fr_FR:fr:de_DE.UTF-8"},
      {{nullptr, nullptr, "it_IT.UTF-8", "de_DE.UTF-8"}, "fr_FR:fr:it_IT.UTF-8"},
      {{nullptr, "es_ES.UTF-8", "it_IT.UTF-8", "de_DE.UTF-8"}, "fr_FR:fr:es_ES.UTF-8"},
      {{"en_GB:en", nullptr, nullptr, "de_DE.UTF-8"}, "fr_FR:fr:en_GB:en"},
  };
  for (const auto& [env, expected] : cases) {
    EXPECT_EQ(webview::gtk::french_first(env.language, env.lc_all, env.lc_messages, env.lang),
              expected);
  }
}

// gettext reads LANGUAGE except under the "C" locale proper.
TEST(Languages, TellsWhenTheLocaleHidesLanguage) {
  // The first set one of LC_ALL, LC_MESSAGES and LANG decides, so in the last case LC_MESSAGES
  // hides LANG=C.
  const std::pair<Env, bool> cases[] = {
      {{nullptr, nullptr, nullptr, nullptr}, true},
      {{nullptr, nullptr, nullptr, "C"}, true},
      {{nullptr, nullptr, nullptr, "POSIX"}, true},
      {{nullptr, nullptr, nullptr, "C.UTF-8"}, false},
      {{nullptr, nullptr, nullptr, "de_DE.UTF-8"}, false},
      {{nullptr, "C", nullptr, "fr_FR.UTF-8"}, true},
      {{nullptr, nullptr, "C", "fr_FR.UTF-8"}, true},
      {{nullptr, nullptr, "fr_FR.UTF-8", "C"}, false},
  };
  for (const auto& [env, expected] : cases) {
    EXPECT_EQ(webview::gtk::ignores_language(env.lc_all, env.lc_messages, env.lang), expected)
        << (env.lc_all ? env.lc_all : "-") << " " << (env.lc_messages ? env.lc_messages : "-")
        << " " << (env.lang ? env.lang : "-");
  }
}

}  // namespace
