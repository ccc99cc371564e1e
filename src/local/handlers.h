// The command bodies behind register_commands. Each runs after the router has
// checked the arguments and after the local-only check.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "local/local.h"
#include "shell/context.h"
#include "webview/commands.h"

namespace local::detail {

class EarlyCheck;

struct Env {
  shell::Context& context;
  probe::ClientOptions client;
  std::optional<std::string> open_server;
  std::shared_ptr<EarlyCheck> early_check;
};
using Handler = void (*)(const EnvPtr&, const webview::CommandCall&, const webview::ReplyPtr&);

// Synchronous, on the thread that delivers calls (the GUI thread).
void desktop_state(const EnvPtr&, const webview::CommandCall&, const webview::ReplyPtr&);
void select_server(const EnvPtr&, const webview::CommandCall&, const webview::ReplyPtr&);
void remove_server(const EnvPtr&, const webview::CommandCall&, const webview::ReplyPtr&);
void set_auto_open(const EnvPtr&, const webview::CommandCall&, const webview::ReplyPtr&);
void open_platform(const EnvPtr&, const webview::CommandCall&, const webview::ReplyPtr&);
void module_info(const EnvPtr&, const webview::CommandCall&, const webview::ReplyPtr&);
void open_signup(const EnvPtr&, const webview::CommandCall&, const webview::ReplyPtr&);

// Asynchronous: the probe runs as a worker task, never under the settings lock.
void check_active(const EnvPtr&, const webview::CommandCall&, const webview::ReplyPtr&);
void probe_server(const EnvPtr&, const webview::CommandCall&, const webview::ReplyPtr&);
void save_server(const EnvPtr&, const webview::CommandCall&, const webview::ReplyPtr&);

// What a command answers when an exception interrupted it.
inline constexpr std::string_view kInterrupted = "Commande interrompue.";

// Helpers shared by the bodies.
bool platform_open(shell::Context& context);  // GUI thread only
// A string member; none when absent, null or of another type.
std::optional<std::string> string_arg(const nlohmann::json& args, std::string_view name);
// Runs `body`, turning an escaping exception into a rejection.
void run_guarded(const webview::ReplyPtr& reply, const std::function<void()>& body);
// Probes the active server (time limit of check_active) and, on success,
// records last_ok and last_latency_ms. Blocks: run it as a worker task.
probe::Diagnostic check_and_record(const EnvPtr& env, const url::Url& address);

}  // namespace local::detail
