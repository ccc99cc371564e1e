// The commands that open the platform window, and the page list they offer.
#include "local/handlers.h"
#include "local/records.h"
#include "shell/platform.h"

namespace local::detail {
namespace {

constexpr std::string_view kNoSignup = "Inscription non proposée par cette application.";
constexpr std::string_view kSignupRoute = "/inscription/?outil=notara";

void reply_with(const webview::ReplyPtr& reply, const std::expected<void, std::string>& result) {
  if (result)
    reply->resolve(nullptr);
  else
    reply->reject(result.error());
}

// Nobody clicks in a hidden launcher: a call from it is the screen's own
// automatic opening (a check that succeeded late), which must not take the
// platform window away from the page the user opened meanwhile.
bool unasked_while_platform_open(shell::Context& context) {
  const webview::Window* local = context.app.window(shell::kLauncherLabel);
  return context.app.window(shell::kMainLabel) && local && !local->is_visible().value_or(true);
}

}  // namespace

void open_platform(const EnvPtr& env, const webview::CommandCall& call,
                   const webview::ReplyPtr& reply) {
  if (unasked_while_platform_open(env->context)) {
    reply->resolve(nullptr);
    return;
  }
  reply_with(reply, shell::open_platform(env->context, string_arg(call.args, "target")));
}

void module_info(const EnvPtr& env, const webview::CommandCall&, const webview::ReplyPtr& reply) {
  reply->resolve(local::module_info(env->open_server));
}

void open_signup(const EnvPtr& env, const webview::CommandCall&, const webview::ReplyPtr& reply) {
  if (!env->open_server) {
    reply->reject(std::string(kNoSignup));
    return;
  }
  // Opened on the active server: the screen makes the account server active first.
  reply_with(reply, shell::open_platform_at(env->context, kSignupRoute));
}

}  // namespace local::detail
