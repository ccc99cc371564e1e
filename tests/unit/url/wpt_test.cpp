// Every case of the web-platform-tests URL data.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "url/url.h"

namespace {

// index is the position among object entries only, and it is used to name a case in messages.
struct WptCase {
  size_t index = 0;
  nlohmann::json data;
};

// Returns no cases for a missing file, unparsable JSON or a top-level value that is not an array.
std::vector<WptCase> load_cases() {
  std::ifstream file(URL_TEST_DATA);
  if (!file) return {};
  const auto all = nlohmann::json::parse(file, nullptr, /*allow_exceptions=*/false);
  std::vector<WptCase> cases;
  if (!all.is_array()) return cases;
  for (const auto& entry : all) {
    // Any entry that is not an object is skipped. Taking cases.size() before the push numbers the
    // objects 0, 1, 2 and so on.
    if (entry.is_object()) cases.push_back({cases.size(), entry});
  }
  return cases;
}

const std::vector<WptCase>& cases() {
  // The data is loaded once, on first use; initialisation of a local static is thread-safe.
  static const std::vector<WptCase> loaded = load_cases();
  return loaded;
}

// Cases that this parser cannot pass, with the reason. Each listed case
// must still fail, so a fix shows up as a test failure here.
const std::map<std::string, std::string>& known_differences() {
  // The list is empty, so every case is expected to pass.
  static const std::map<std::string, std::string> none;
  return none;
}

// Names a case by its input and, when present, its base, both dumped as JSON so control characters
// show escaped.
std::string describe(const nlohmann::json& c) {
  std::string out = "input " + c["input"].dump();
  if (!c["base"].is_null()) out += " base " + c["base"].dump();
  return out;
}

std::optional<url::Url> parse_case(const nlohmann::json& c) {
  const auto input = c["input"].get<std::string>();
  // A null base means the input is parsed alone.
  if (c["base"].is_null()) return url::Url::parse(input);
  return url::Url::parse(input, c["base"].get<std::string>());
}

// Collects the differences between a parse result and the expectations.
std::vector<std::string> mismatches(const nlohmann::json& c, const std::optional<url::Url>& u) {
  std::vector<std::string> out;
  // A case that expects failure only checks that nothing parsed; its other keys are ignored.
  if (c.value("failure", false)) {
    if (u) out.push_back("parsed as " + u->href() + " instead of failing");
    return out;
  }
  if (!u) {
    out.push_back("failed to parse; expected " + c["href"].get<std::string>());
    return out;
  }
  // Pairs each getter with the key the data uses for it.
  const std::pair<const char*, std::string> actual[] = {
      {"href", u->href()},         {"protocol", u->protocol()},         {"username", u->username()},
      {"password", u->password()}, {"host", u->host_getter()},          {"hostname", u->hostname()},
      {"port", u->port_getter()},  {"pathname", u->pathname()},         {"search", u->search()},
      {"hash", u->hash()},         {"origin", u->origin().serialize()},
  };
  for (const auto& [key, value] : actual) {
    if (!c.contains(key)) continue;  // origin is not always given
    const auto expected = c[key].get<std::string>();
    if (expected != value)
      out.push_back(std::string(key) + ": \"" + value + "\" != \"" + expected + "\"");
  }
  return out;
}

TEST(WptUrlData, EveryCaseMatches) {
  // An unreadable file would leave nothing to check, and nothing passes.
  ASSERT_GT(cases().size(), 800u) << "cannot read " << URL_TEST_DATA;
  size_t passed = 0;
  for (const auto& [index, c] : cases()) {
    const std::string where = "case " + std::to_string(index) + ", " + describe(c);
    const auto parsed = parse_case(c);
    const auto problems = mismatches(c, parsed);

    // Listed cases are matched by input alone and are only checked to still have a problem.
    const auto known = known_differences().find(c["input"].get<std::string>());
    if (known != known_differences().end()) {
      EXPECT_FALSE(problems.empty()) << where << ": listed as not passing (" << known->second
                                     << ") but passes now: remove it from the list";
      continue;
    }
    for (const auto& problem : problems) ADD_FAILURE() << where << ": " << problem;

    // passed counts only cases with no problem in any of the three checks.
    bool ok = problems.empty();
    if (c.contains("relativeTo")) {
      // The input is relative: it resolves against an opaque-path base
      // only when "any-base" says so.
      const auto against_opaque = url::Url::parse(c["input"].get<std::string>(), "about:blank");
      // Only "any-base" expects the input to parse against about:blank; any other relativeTo value
      // expects it to fail.
      if (against_opaque.has_value() != (c["relativeTo"] == "any-base")) {
        ADD_FAILURE() << where << ": wrong result against about:blank";
        ok = false;
      }
    }
    if (!c["base"].is_null() && !url::Url::parse(c["base"].get<std::string>())) {
      ADD_FAILURE() << where << ": the base does not parse on its own";
      ok = false;
    }
    if (ok) ++passed;
  }
  // The summary goes to stdout and has no effect on the result.
  std::printf("WPT URL cases: %zu of %zu pass, %zu listed as known differences\n", passed,
              cases().size(), known_differences().size());
}

}  // namespace
