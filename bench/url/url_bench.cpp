// Parses the web-platform-tests URL inputs many times and prints the
// throughput, next to a reference measured in the same run: copying and
// lower-casing the same bytes, the least any parser must do.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "url/url.h"

namespace {

// base stays empty for a case parsed without a base URL.
struct Input {
  std::string text;
  std::optional<url::Url> base;
};

std::vector<Input> load_inputs(const char* path) {
  std::ifstream file(path);
  // With exceptions off, an unreadable file or bad JSON gives a discarded value, which is not an
  // array, so the result is empty.
  const auto all = nlohmann::json::parse(file, nullptr, false);
  std::vector<Input> inputs;
  if (!all.is_array()) return inputs;
  for (const auto& c : all) {
    if (!c.is_object()) continue;
    Input in{c["input"].get<std::string>(), std::nullopt};
    if (!c["base"].is_null()) {
      in.base = url::Url::parse(c["base"].get<std::string>());
      // A case whose base does not itself parse is left out, so both timed loops run over the same
      // set.
      if (!in.base) continue;
    }
    inputs.push_back(std::move(in));
  }
  return inputs;
}

template <typename F>
double seconds(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  // A count below 1, or text that is not a number, becomes 1; with no argument it is 200.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const auto inputs = load_inputs(URL_TEST_DATA);
  if (inputs.empty()) {
    std::fprintf(stderr, "cannot read %s\n", URL_TEST_DATA);
    return 1;
  }
  size_t bytes = 0;
  for (const auto& in : inputs) bytes += in.text.size();

  // sink takes sizes from both loops and decides the exit code, so the compiler cannot drop the
  // timed work as unused.
  size_t sink = 0;
  const double reference = seconds([&] {
    for (int r = 0; r < rounds; ++r) {
      for (const auto& in : inputs) {
        std::string copy = in.text;
        // Setting bit 0x20 turns ASCII capitals into lower case; other bytes change too, which
        // does not matter because only the time is used.
        for (char& c : copy) c = static_cast<char>(c | 0x20);
        sink += copy.size();
      }
    }
  });
  const double parsing = seconds([&] {
    for (int r = 0; r < rounds; ++r) {
      for (const auto& in : inputs) {
        const auto u = url::Url::parse(in.text, in.base ? &*in.base : nullptr);
        // A failed parse still adds 1, so every input touches sink.
        sink += u ? u->href().size() : 1;
      }
    }
  });

  // With 800 inputs and 200 rounds, count is 160000; 0.5 s of parsing then prints 320000 URLs/s.
  const double count = static_cast<double>(inputs.size()) * rounds;
  std::printf("inputs: %zu x %d rounds (%zu bytes per round)\n", inputs.size(), rounds, bytes);
  std::printf("parse + serialise: %.0f URLs/s, %.1f MB/s\n", count / parsing,
              static_cast<double>(bytes) * rounds / parsing / 1e6);
  std::printf("reference (copy + lower-case): %.0f strings/s\n", count / reference);
  std::printf("ratio parse / reference: %.1f\n", parsing / reference);
  return sink == 0 ? 1 : 0;
}
