// The file text of the settings record, byte for byte.
//
// Written by hand rather than through a JSON library's pretty printer so that
// the floats are the shortest text that reads back to the same double.

#include <charconv>
#include <cmath>
#include <new>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "settings/settings.h"

namespace settings {
namespace {

constexpr std::string_view kNotSerializable = "Réglages non sérialisables.";

// JSON string with the standard escapes; UTF-8 written as it is. Fails on
// bytes that are not UTF-8, which no reader could take back.
std::optional<std::string> quoted(const std::string& text) {
  try {
    return nlohmann::json(text).dump(-1, ' ', /*ensure_ascii=*/false,
                                     nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

// Shortest round-trip form, with ".0" when the value is whole. A value that
// is not finite has no JSON form; writing null would make the whole file
// unreadable at the next start, so it is refused.
std::optional<std::string> floating(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return std::nullopt;
  std::string text(buffer, end);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

class Writer {
 public:
  // Opens `{` (or `[`) on the current line.
  void open(char bracket) {
    out_ += bracket;
    ++depth_;
    first_ = true;
  }
  void close(char bracket) {
    --depth_;
    if (!first_) newline();  // an empty container stays "[]" / "{}"
    out_ += bracket;
    first_ = false;
  }
  // Starts an array element or a member (with its key).
  void item() {
    if (!first_) out_ += ',';
    newline();
    first_ = false;
  }
  // Keys are fixed names that need no escaping.
  bool member(std::string_view key) {
    item();
    out_ += '"';
    out_ += key;
    out_ += "\": ";
    return true;
  }
  bool raw(std::optional<std::string> text) {
    if (!text) return false;
    out_ += *text;
    first_ = false;
    return true;
  }
  std::string take() { return std::move(out_); }

 private:
  void newline() {
    out_ += '\n';
    out_.append(2 * depth_, ' ');
  }
  std::string out_;
  size_t depth_ = 0;
  bool first_ = true;
};

bool write_profile(Writer& w, const ServerProfile& p) {
  w.item();
  w.open('{');
  const bool ok = w.member("url") && w.raw(quoted(p.url)) &&                  //
                  w.member("label") && w.raw(quoted(p.label)) &&              //
                  w.member("last_ok") && w.raw(std::to_string(p.last_ok)) &&  //
                  w.member("last_latency_ms") && w.raw(std::to_string(p.last_latency_ms)) &&
                  w.member("last_opened") && w.raw(std::to_string(p.last_opened));
  w.close('}');
  return ok;
}

bool write_window(Writer& w, const WindowState& window) {
  w.open('{');
  const bool ok = w.member("width") && w.raw(floating(window.width)) &&  //
                  w.member("height") && w.raw(floating(window.height)) && w.member("maximized") &&
                  w.raw(window.maximized ? "true" : "false") && w.member("zoom") &&
                  w.raw(floating(window.zoom));
  w.close('}');
  return ok;
}

}  // namespace

std::expected<std::string, std::string> serialize_settings(const Settings& settings) try {
  Writer w;
  w.open('{');
  bool ok = w.member("version") && w.raw(std::to_string(settings.version)) &&  //
            w.member("active") && w.raw(quoted(settings.active)) && w.member("auto_open") &&
            w.raw(settings.auto_open ? "true" : "false") && w.member("servers");
  if (ok) {
    w.open('[');
    for (const ServerProfile& profile : settings.servers) ok = ok && write_profile(w, profile);
    w.close(']');
  }
  ok = ok && w.member("window") && write_window(w, settings.window);
  w.close('}');
  if (!ok) return std::unexpected(std::string(kNotSerializable));
  return w.take();
} catch (const std::bad_alloc&) {
  return std::unexpected(std::string(kNotSerializable));
}

}  // namespace settings
