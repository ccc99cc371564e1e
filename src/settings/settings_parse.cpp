#include "settings/settings_parse.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

namespace settings {
namespace {

using nlohmann::json;

// Whether a JSON number is beyond the range of a double, read as the JSON
// parser reads it (strtod, in the "C" locale whatever the process's locale).
bool overflows_double(std::string_view number) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  const std::string text(number);
  return std::isinf(strtod_l(text.c_str(), nullptr, c_locale));
}

// The end of the JSON number that starts at `at` (a minus sign or a digit).
std::size_t number_end(std::string_view text, std::size_t at) {
  const auto digit = [&](std::size_t i) {
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
  };
  std::size_t i = at;
  if (text[i] == '-') ++i;
  if (!digit(i)) return i;
  if (text[i] == '0') {
    ++i;
  } else {
    while (digit(i)) ++i;
  }
  if (i < text.size() && text[i] == '.' && digit(i + 1)) {
    i += 2;
    while (digit(i)) ++i;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (digit(j)) {
      i = j;
      while (digit(i)) ++i;
    }
  }
  return i;
}

// The JSON parser takes a number beyond the range of a double for a syntax
// error, while the reading rules accept any number where a float is expected
// (and clamp it): such numbers are read as the largest double of their sign.
// Nothing else changes, so the text stays exactly as valid as it was.
std::string_view finite_numbers(std::string_view text, std::string& storage) {
  bool in_string = false;
  bool changed = false;
  std::size_t copied = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;  // the escaped character
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
      continue;
    }
    if (c != '-' && (c < '0' || c > '9')) continue;
    const std::size_t end = number_end(text, i);
    const std::string_view number = text.substr(i, end - i);
    if (overflows_double(number)) {
      storage.append(text.substr(copied, i - copied));
      storage += number.starts_with('-') ? "-1.7976931348623157e308" : "1.7976931348623157e308";
      copied = end;
      changed = true;
    }
    i = end - 1;  // a number token is never empty
  }
  if (!changed) return text;
  storage.append(text.substr(copied));
  return storage;
}

// Parses one JSON document; none on a syntax error, on anything but
// whitespace after it, or when any object repeats a key. The parser itself
// checks UTF-8 inside strings and refuses other bytes outside them.
std::optional<json> parse_document(std::string_view text) {
  std::vector<std::unordered_set<std::string>> open_objects;
  bool repeated_key = false;
  const json::parser_callback_t track_keys = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case json::parse_event_t::key:
        if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second)
          repeated_key = true;
        break;
      case json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      default:
        break;
    }
    return true;
  };
  std::string storage;
  const std::string_view finite = finite_numbers(text, storage);
  json document = json::parse(finite.begin(), finite.end(), track_keys, /*allow_exceptions=*/false);
  if (document.is_discarded() || repeated_key) return std::nullopt;
  return document;
}

// Each reader leaves `out` alone when the key is absent and fails on a value
// of the wrong type (null included).
class ObjectReader {
 public:
  explicit ObjectReader(const json& object) : object_(object) {}

  bool has(const char* key) const { return object_.contains(key); }

  bool string(const char* key, std::string& out) const {
    const json* value = find(key);
    if (!value) return true;
    if (!value->is_string()) return false;
    out = value->get<std::string>();
    return true;
  }

  bool boolean(const char* key, bool& out) const {
    const json* value = find(key);
    if (!value) return true;
    if (!value->is_boolean()) return false;
    out = value->get<bool>();
    return true;
  }

  // Only digits without sign, fraction or exponent are integers here.
  template <typename Unsigned>
  bool unsigned_integer(const char* key, Unsigned& out) const {
    const json* value = find(key);
    if (!value) return true;
    if (!value->is_number_unsigned()) return false;
    const auto number = value->get<uint64_t>();
    if (number > std::numeric_limits<Unsigned>::max()) return false;
    out = static_cast<Unsigned>(number);
    return true;
  }

  // Any JSON number; one too large for a double arrives as the largest one.
  bool floating(const char* key, double& out) const {
    const json* value = find(key);
    if (!value) return true;
    if (!value->is_number()) return false;
    const double number = value->get<double>();
    if (!std::isfinite(number)) return false;
    out = number;
    return true;
  }

  const json* find(const char* key) const {
    const auto found = object_.find(key);
    return found == object_.end() ? nullptr : &*found;
  }

 private:
  const json& object_;
};

std::optional<ServerProfile> read_profile(const json& value) {
  if (!value.is_object()) return std::nullopt;
  const ObjectReader reader(value);
  ServerProfile profile;
  if (!reader.has("url")) return std::nullopt;
  if (!reader.string("url", profile.url) || !reader.string("label", profile.label) ||
      !reader.unsigned_integer("last_ok", profile.last_ok) ||
      !reader.unsigned_integer("last_latency_ms", profile.last_latency_ms) ||
      !reader.unsigned_integer("last_opened", profile.last_opened)) {
    return std::nullopt;
  }
  return profile;
}

std::optional<WindowState> read_window(const json& value) {
  if (!value.is_object()) return std::nullopt;
  const ObjectReader reader(value);
  WindowState window;
  if (!reader.has("width") || !reader.has("height")) return std::nullopt;
  if (!reader.floating("width", window.width) || !reader.floating("height", window.height) ||
      !reader.boolean("maximized", window.maximized) || !reader.floating("zoom", window.zoom)) {
    return std::nullopt;
  }
  return window;
}

}  // namespace

std::optional<Settings> parse_settings(std::string_view text) {
  const std::optional<json> document = parse_document(text);
  if (!document || !document->is_object()) return std::nullopt;

  const ObjectReader reader(*document);
  Settings settings;
  settings.version = 0;  // an absent version is an old file; repair_active sets 1
  if (!reader.unsigned_integer("version", settings.version) ||
      !reader.string("active", settings.active) ||
      !reader.boolean("auto_open", settings.auto_open)) {
    return std::nullopt;
  }

  if (const json* servers = reader.find("servers")) {
    if (!servers->is_array()) return std::nullopt;
    for (const json& entry : *servers) {
      std::optional<ServerProfile> profile = read_profile(entry);
      if (!profile) return std::nullopt;
      settings.servers.push_back(*std::move(profile));
    }
  }

  if (const json* window = reader.find("window")) {
    std::optional<WindowState> state = read_window(*window);
    if (!state) return std::nullopt;
    settings.window = *state;
  }
  return settings;
}

}  // namespace settings
