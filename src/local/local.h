// The ten commands of the local screen, reserved for the local window.
#pragma once

#include <memory>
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

namespace detail {
struct Env;
using EnvPtr = std::shared_ptr<const Env>;
}  // namespace detail

// The check of the active server that start-up begins when the platform is to
// open automatically, while the launcher loads: the launcher's first
// check_active of that server takes its outcome instead of probing again.
class AutoOpenCheck {
 public:
  explicit AutoOpenCheck(detail::EnvPtr env);
  // Starts the check as a worker task when the settings ask for the automatic
  // opening and name an active server, at most once; returns that server
  // when it started.
  std::optional<url::Url> start() const;

 private:
  detail::EnvPtr env_;
};

struct LocalOptions {
  // HTTP client of the probes; only tests add a CA.
  probe::ClientOptions client;
  // Address of the public account server; empty (after trimming) for none.
  std::string open_server = build_open_server().value_or("");
};

// Adds the ten commands to the router. The context outlives the router.
AutoOpenCheck register_commands(webview::CommandRouter& router, shell::Context& context,
                                LocalOptions options = {});

}  // namespace local
