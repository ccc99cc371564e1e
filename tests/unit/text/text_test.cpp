#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "text/control.h"
#include "text/cut.h"
#include "text/html.h"
#include "text/utf8.h"
#include "text/white_space.h"

namespace text {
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

TEST(WithoutControls, DropsControlsAndBidiFormattingKeepsTheRest) {
  const std::pair<std::string, std::string> rows[] = {
      {"Équipe projet", "Équipe projet"},
      {"a\tb\nc\rd\x1b[31m\x7f", "abcd[31m"},
      {"\u0085C1\u009F", "C1"},
      // Right-to-left override and its pop, isolates, marks, the Arabic mark.
      {"\u202Etxt.exe\u202C", "txt.exe"},
      {"\u2066a\u2067b\u2068c\u2069\u200E\u200F\u061C\u202A\u202B\u202D", "abc"},
      // Right-to-left text itself and joiners stay.
      {"\u05E9\u05DC\u05D5\u05DD \u200D", "\u05E9\u05DC\u05D5\u05DD \u200D"},
      {"ab\xff\xc3", "ab\uFFFD\uFFFD"},
      {"", ""},
  };
  for (const auto& [text, expected] : rows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(text::without_controls(text), expected);
  }
}

TEST(ValidUtf8, ReplacesEachMalformedByte) {
  const std::pair<std::string, std::string> rows[] = {
      {"compte-rendu (1).pdf", "compte-rendu (1).pdf"},
      {"r\xE9sum\xE9.pdf", "r\uFFFDsum\uFFFD.pdf"},
      {"\xF0\x9F\x93", "\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& [bytes, text] : rows) {
    EXPECT_EQ(to_valid_utf8(bytes), text) << bytes;
    EXPECT_EQ(is_valid_utf8(bytes), bytes == text) << bytes;
  }
}

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceButNeverMalformedBytes) {
  struct Row {
    std::string text, leading_trimmed, trimmed;
  };
  const Row rows[] = {
      {"", "", ""},
      {" \t\n", "", ""},
      {"\u00A0\u3000 a b\u2028\u202F", "a b\u2028\u202F", "a b"},
      {"\u200Ba\u200B", "\u200Ba\u200B", "\u200Ba\u200B"},  // zero-width space is not White_Space
      {" \xC2 a \x80 ", "\xC2 a \x80 ", "\xC2 a \x80"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(trim_leading_white_space(row.text), row.leading_trimmed) << row.text;
    EXPECT_EQ(trim_white_space(row.text), row.trimmed) << row.text;
  }
}

TEST(Cut, KeepsWholeCharacters) {
  const std::tuple<std::string, std::size_t, std::string> rows[] = {
      {"abc", 5, "abc"},
      {"abc", 0, ""},
      {"é😀x", 2, "é😀"},
      {"\xFF\xE2\x82\xAC", 1, "\xFF"},  // a malformed byte counts as one
      {"\xE2\x82\xACx", 1, "\xE2\x82\xAC"},
  };
  for (const auto& [text, count, cut] : rows) EXPECT_EQ(first_scalars(text, count), cut) << text;
}

// Text put in a page or a notification's markup shows as written: only the
// characters that could end it are written as references.
TEST(EscapeHtml, WritesReferencesForWhatCouldEndTheTextOrTheAttribute) {
  struct Row {
    std::string_view text;
    std::string_view attributes;  // element text or quoted attribute value
    std::string_view text_only;   // element text
  };
  const Row rows[] = {
      {"R&D <b>x</b>", "R&amp;D &lt;b&gt;x&lt;/b&gt;", "R&amp;D &lt;b&gt;x&lt;/b&gt;"},
      {"&amp;", "&amp;amp;", "&amp;amp;"},
      {"a=\"1\" b='2'", "a=&quot;1&quot; b=&#39;2&#39;", "a=\"1\" b='2'"},
      {"Équipe — 📞", "Équipe — 📞", "Équipe — 📞"},
      {"", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(escape_html(row.text), row.attributes);
    EXPECT_EQ(escape_html(row.text, HtmlEscape::text_only), row.text_only);
  }
}

}  // namespace
}  // namespace text
