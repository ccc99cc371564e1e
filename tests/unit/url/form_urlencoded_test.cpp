#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "url/url.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct FormCase {
  std::string input;
  Pairs expected;
};

void PrintTo(const FormCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.input);
}

class FormUrlencodedTest : public testing::TestWithParam<FormCase> {};

TEST_P(FormUrlencodedTest, Parses) {
  EXPECT_EQ(url::parse_form_urlencoded(GetParam().input), GetParam().expected)
      << "input: " << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormUrlencodedTest,
    testing::Values(FormCase{"", {}}, FormCase{"a=b&c=d", {{"a", "b"}, {"c", "d"}}},
                    // Empty pieces are skipped; a piece without "=" has an empty value.
                    FormCase{"&&a=1&&b&", {{"a", "1"}, {"b", ""}}},
                    FormCase{"=x&y=", {{"", "x"}, {"y", ""}}},
                    // Only the first "=" splits.
                    FormCase{"a=b=c", {{"a", "b=c"}}},
                    // Repeated names are all kept, in order.
                    FormCase{"k=1&k=2", {{"k", "1"}, {"k", "2"}}},
                    // "+" is a space; an encoded "+" stays a plus.
                    FormCase{"a+b=c+d&%2B=%2b", {{"a b", "c d"}, {"+", "+"}}},
                    // Malformed escapes are kept as they are.
                    FormCase{"%zz=%4&%=%%41", {{"%zz", "%4"}, {"%", "%A"}}},
                    FormCase{"path=%2Fdashboard%2F%3Fx%3D1%26y", {{"path", "/dashboard/?x=1&y"}}},
                    FormCase{"name=%C3%A9t%C3%A9", {{"name", "\u00E9t\u00E9"}}},
                    // Ill-formed UTF-8 after decoding becomes U+FFFD, one per maximal
                    // subpart; a BOM is kept.
                    FormCase{"%FF=%E2%82&%C3%28=x", {{"\uFFFD", "\uFFFD"}, {"\uFFFD(", "x"}}},
                    FormCase{"%EF%BB%BFa=1", {{"\uFEFFa", "1"}}},
                    FormCase{"a=\xF0\x9F\x98", {{"a", "\uFFFD"}}}));

}  // namespace
