/*
 * Builds the JSON records sent to the local screen: each saved profile, the desktop state with
 * program version and OS name, the save reply wrapping a diagnostic and a state, and the module
 * info with its page list. Keys are inserted in a fixed order, which ordered_json keeps when the
 * record is written out.
 */
#include "local/records.h"

#include "config/config.h"
#include "shell/pages.h"

namespace local {
namespace {

nlohmann::ordered_json profile(const settings::ServerProfile& p) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["url"] = p.url;
  out["label"] = p.label;
  out["last_ok"] = p.last_ok;
  out["last_latency_ms"] = p.last_latency_ms;
  out["last_opened"] = p.last_opened;
  return out;
}

}  // namespace

nlohmann::ordered_json desktop_state(const settings::Settings& settings, bool platform_open) {
  nlohmann::ordered_json servers = nlohmann::ordered_json::array();
  // Servers appear in their stored order.
  for (const auto& p : settings.servers) servers.push_back(profile(p));
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["active"] = settings.active;
  out["auto_open"] = settings.auto_open;
  out["servers"] = std::move(servers);
  out["version"] = std::string(config::kProgramVersion);
  out["os"] = std::string(config::kOsName);
  out["platform_open"] = platform_open;
  return out;
}

nlohmann::ordered_json save_reply(const probe::Diagnostic& diagnostic,
                                  nlohmann::ordered_json state) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["diagnostic"] = probe::to_json(diagnostic);
  out["state"] = std::move(state);
  return out;
}

nlohmann::ordered_json module_info(const std::optional<std::string>& open_server) {
  nlohmann::ordered_json pages = nlohmann::ordered_json::array();
  for (const auto& page : shell::kPages)
    pages.push_back(nlohmann::ordered_json::array({std::string(page.id), std::string(page.label)}));
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["name"] = std::string(config::kProductName);
  out["start"] = std::string(shell::find_page("home")->route);
  out["pages"] = std::move(pages);
  // No open server gives a JSON null rather than an empty string.
  out["open_server"] = open_server ? nlohmann::ordered_json(*open_server) : nullptr;
  return out;
}

}  // namespace local
