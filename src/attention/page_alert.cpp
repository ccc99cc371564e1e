#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "attention/attention.h"

namespace attention {

namespace {

bool is_identifier(std::string_view name) {
  const auto letter = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
  };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return !name.empty() && letter(name.front()) &&
         std::ranges::all_of(name, [&](char c) { return letter(c) || digit(c); });
}

// The text as a JSON string literal; malformed UTF-8 becomes U+FFFD.
std::string json_literal(std::string_view text) {
  try {
    return nlohmann::json(std::string(text))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (...) {
    return "\"\"";
  }
}

}  // namespace

std::string page_alert_script(std::string_view level, std::string_view text) {
  std::string script = "window.ZEVAAlerts&&typeof ZEVAAlerts.";
  script += level;
  script += "==='function'&&ZEVAAlerts.";
  script += level;
  script += '(';
  script += json_literal(text);
  script += ");";
  return script;
}

void page_alert(webview::WebView& view, std::string_view level, std::string_view text) {
  if (!is_identifier(level)) return;
  view.eval(page_alert_script(level, text));
}

}  // namespace attention
