/*
 * Registers the ten local commands on the router, each wrapped so that a call is first checked to
 * come from the local screen and then runs inside run_guarded. A single immutable Env, shared by
 * every handler and by the returned AutoOpenCheck, carries the context, the HTTP client options,
 * the trimmed open server and the early check. Helpers here read a string argument, tell whether
 * the platform window exists, and turn exceptions into rejections.
 */
#include <exception>
#include <utility>

#include "local/early_check.h"
#include "local/handlers.h"
#include "local/local.h"
#include "local/local_check.h"
#include "shell/platform.h"
#include "webview/app.h"

namespace local {
namespace detail {

bool platform_open(shell::Context& context) {
  return context.app.window(shell::kMainLabel) != nullptr;
}

std::optional<std::string> string_arg(const nlohmann::json& args, std::string_view name) {
  // Non-object args and a missing, null or non-string value all give none, so a caller's
  // value_or("") treats them alike.
  if (!args.is_object()) return std::nullopt;
  const auto it = args.find(name);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

void run_guarded(const webview::ReplyPtr& reply, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception&) {
    // Nothing may escape into the bridge or a worker thread; the page still
    // gets an answer. A holder of the settings lock has broken it on the way.
    reply->reject(std::string(kInterrupted));
  }
}

}  // namespace detail

namespace {

using webview::ArgSpec;
using webview::ArgType;

void add(webview::CommandRouter& router, std::string name, std::vector<ArgSpec> args,
         detail::EnvPtr env, detail::Handler handler) {
  router.add(webview::CommandSpec{
      .name = std::move(name),
      .args = std::move(args),
      .run =
          [env = std::move(env), handler](const webview::CommandCall& call,
                                          webview::ReplyPtr reply) {
            // The origin check comes before the handler, so a refused call never touches the
            // settings or starts a probe.
            if (auto local = check_local_call(call); !local) {
              reply->reject(std::move(local).error());
              return;
            }
            detail::run_guarded(reply, [&] { handler(env, call, reply); });
          },
  });
}

}  // namespace

AutoOpenCheck register_commands(webview::CommandRouter& router, shell::Context& context,
                                LocalOptions options) {
  // open_server is trimmed again here, so a configured value of only white space means no account
  // server.
  auto env = std::make_shared<const detail::Env>(detail::Env{
      .context = context,
      .client = std::move(options.client),
      .open_server = open_server_of(options.open_server),
      .early_check = std::make_shared<detail::EarlyCheck>(),
  });
  // Builds a string ArgSpec, required unless told otherwise; label and target are the optional
  // ones.
  const auto str = [](std::string n, bool required = true) {
    return ArgSpec{.name = std::move(n), .type = ArgType::string, .required = required};
  };
  add(router, "desktop_state", {}, env, detail::desktop_state);
  add(router, "check_active", {}, env, detail::check_active);
  add(router, "probe_server", {str("address")}, env, detail::probe_server);
  add(router, "save_server", {str("address"), str("label", false)}, env, detail::save_server);
  add(router, "select_server", {str("url")}, env, detail::select_server);
  add(router, "remove_server", {str("url")}, env, detail::remove_server);
  add(router, "set_auto_open", {ArgSpec{.name = "enabled", .type = ArgType::boolean}}, env,
      detail::set_auto_open);
  add(router, "open_platform", {str("target", false)}, env, detail::open_platform);
  add(router, "module_info", {}, env, detail::module_info);
  add(router, "open_signup", {}, env, detail::open_signup);
  return AutoOpenCheck(std::move(env));
}

}  // namespace local
