// The ten commands of the local screen, reserved for the local window.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "probe/probe.h"
#include "shell/context.h"
#include "webview/commands.h"

namespace local {

// The public account server this build carries: the build-time address with
// white space trimmed, none when that leaves nothing.
std::optional<std::string> build_open_server();

// The same rule for any configured text.
std::optional<std::string> open_server_of(std::string_view configured);

struct LocalOptions {
  // HTTP client of the probes; only tests add a CA.
  probe::ClientOptions client;
  // Address of the public account server; empty (after trimming) for none.
  std::string open_server = build_open_server().value_or("");
};

// Adds the ten commands to the router. The context outlives the router.
void register_commands(webview::CommandRouter& router, shell::Context& context,
                       LocalOptions options = {});

}  // namespace local
