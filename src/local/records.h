// The JSON records the local screen receives, keys in their documented order.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "probe/probe.h"
#include "settings/settings.h"

namespace local {

// DesktopState: active, auto_open, servers, version, os, platform_open.
nlohmann::ordered_json desktop_state(const settings::Settings& settings, bool platform_open);

// SaveReply: diagnostic, state.
nlohmann::ordered_json save_reply(const probe::Diagnostic& diagnostic,
                                  nlohmann::ordered_json state);

// ModuleInfo: name, start, pages, open_server (null when none).
nlohmann::ordered_json module_info(const std::optional<std::string>& open_server);

}  // namespace local
