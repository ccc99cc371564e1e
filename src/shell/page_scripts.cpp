#include "shell/page_scripts.h"

#include <nlohmann/json.hpp>

#include "config/config.h"
#include "shell/platform.h"

namespace shell {

namespace {

// Our own constants, so this never meets malformed text; still a JSON string
// literal, which is also a valid JavaScript string literal.
std::string literal(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string shell_descriptor() {
  return "window.ZEVADesktopShell=Object.freeze({version:" + literal(config::kProgramVersion) +
         ",os:" + literal(config::kOsId) + ",settingsRoute:" + literal(kSettingsRoute) + "});";
}

std::string page_init_script() {
  std::string script = shell_descriptor();
  script += '\n';
  script += toolbar_script();
  return script;
}

}  // namespace shell
