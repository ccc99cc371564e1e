#include "settings/settings_parse.h"

#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

namespace settings {
namespace {

using nlohmann::json;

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
  json document = json::parse(text.begin(), text.end(), track_keys, /*allow_exceptions=*/false);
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

  // Any JSON number; one too large for a double is refused rather than
  // turned into infinity.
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
