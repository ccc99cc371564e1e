/*
 * Remembers what the user's environment held for each variable the first time this process sets
 * it, so that user_environment can rebuild the environment with those variables put back. The
 * record is one function-local map shared by both functions.
 */
#include "webview/environment.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>

extern char** environ;

namespace webview {
namespace {

// Name → the user's value, or none when it was unset.
std::map<std::string, std::optional<std::string>, std::less<>>& originals() {
  static std::map<std::string, std::optional<std::string>, std::less<>> values;
  return values;
}

}  // namespace

void set_own_variable(const char* name, const std::string& value) {
  auto& saved = originals();
  // Only the first call for a name saves; a later save would record this process's own value as
  // the user's.
  if (!saved.contains(name)) {
    const char* before = std::getenv(name);
    saved.emplace(name, before ? std::optional<std::string>(before) : std::nullopt);
  }
  ::setenv(name, value.c_str(), 1);
}

std::vector<std::string> user_environment() {
  const auto& saved = originals();
  std::vector<std::string> env;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const auto eq = text.find('=');
    // Recorded names are dropped here and added again below with the user's value, so a name the
    // user never had stays out.
    if (eq != std::string_view::npos && saved.contains(text.substr(0, eq))) continue;
    env.emplace_back(text);
  }
  for (const auto& [name, value] : saved)
    if (value) env.push_back(name + "=" + *value);
  return env;
}

}  // namespace webview
