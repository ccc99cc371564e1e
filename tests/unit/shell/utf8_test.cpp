/*
 * Checks the shell's UTF-8 helpers. is_clean_text accepts well-formed text without controls and
 * refuses C0, tab, DEL, C1, truncated, overlong, surrogate and invalid bytes. to_valid_utf8
 * replaces each malformed byte with U+FFFD.
 */
#include <gtest/gtest.h>

#include "shell/utf8.h"

namespace shell {
namespace {

TEST(CleanText, RefusesControlCharactersAndMalformedBytes) {
  const std::pair<std::string, bool> rows[] = {
      {"https://example.org/é?q=€#😀", true},
      {"", true},
      {"a\u00A0b", true},  // no-break space is not a control
      {"a\x1F"
       "b",
       false},  // C0
      {"a\tb", false},
      {"a\x7F"
       "b",
       false},              // DEL
      {"a\u0080b", false},  // C1, first
      {"a\u009Fb", false},  // C1, last
      {"a\xC2"
       "b",
       false},  // truncated sequence
      {"a\xC0\xAF"
       "b",
       false},  // overlong "/"
      {"a\xED\xA0\x80"
       "b",
       false},  // surrogate
      {"a\xFF"
       "b",
       false},
  };
  for (const auto& [text, clean] : rows) EXPECT_EQ(is_clean_text(text), clean) << text;
}

TEST(ValidUtf8, ReplacesEachMalformedByte) {
  EXPECT_EQ(to_valid_utf8("compte-rendu (1).pdf"), "compte-rendu (1).pdf");
  EXPECT_EQ(to_valid_utf8("r\xE9sum\xE9.pdf"), "r\uFFFDsum\uFFFD.pdf");
  // A three-byte prefix of a four-byte sequence gives three replacement characters, one for each
  // byte, not one for the whole sequence.
  EXPECT_EQ(to_valid_utf8("\xF0\x9F\x93"), "\uFFFD\uFFFD\uFFFD");
}

}  // namespace
}  // namespace shell
