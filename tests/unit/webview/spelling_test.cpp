// The dictionaries asked of the spelling checker for a locale.
#include "webview/gtk/spelling.h"

#include <gtest/gtest.h>

namespace {

using webview::gtk::spelling_languages;
using Names = std::vector<std::string_view>;
using Languages = std::vector<std::string>;

TEST(Spelling, FrenchThenTheUsersLanguages) {
  const struct {
    Names locale;
    Languages expected;
  } cases[] = {
      {{"C"}, {"fr_FR"}},
      {{}, {"fr_FR"}},
      {{"en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"}, {"fr_FR", "en_US"}},
      {{"fr_FR.UTF-8", "fr_FR", "fr.UTF-8", "fr", "C"}, {"fr_FR"}},
      {{"fr_BE.UTF-8", "fr_BE", "fr.UTF-8", "fr", "C"}, {"fr_FR", "fr_BE"}},
      // $LANGUAGE lists several; a bare language stays when no variant has it.
      {{"de_CH.UTF-8@euro", "de_CH", "de", "nl", "C", "POSIX"}, {"fr_FR", "de_CH", "nl"}},
      {{"sr_RS@latin", "sr_RS", "sr"}, {"fr_FR", "sr_RS"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale.empty() ? "(none)" : std::string(c.locale.front()));
    EXPECT_EQ(spelling_languages(c.locale), c.expected);
  }
}

}  // namespace
