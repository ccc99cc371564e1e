/*
 * Connects local pages to the application's commands. bridge_script builds the page-side invoke,
 * which posts {cmd, args} as JSON text to the script message handler. parse_message turns that
 * text into a CommandCall. make_bridge_reply wraps the engine's pending reply in a
 * ScriptReplyTarget held in the backend's reply table. Its deliver sends back either an error
 * message, which the page's promise rejects with, or JSON text, which invoke parses.
 */
#include "webview/gtk/bridge.h"

#include <memory>
#include <variant>

#include "config/config.h"
#include "timeline/timeline.h"
#include "webview/gtk/backend.h"
#include "webview/gtk/gobject_ptr.h"
#include "webview/gui_reply.h"

namespace webview::gtk {
namespace {

struct ScriptReplyUnref {
  // Drops the reference the constructor took with webkit_script_message_reply_ref; a null pointer
  // is simply skipped.
  void operator()(WebKitScriptMessageReply* reply) const {
    if (reply) webkit_script_message_reply_unref(reply);
  }
};
using ScriptReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ScriptReplyUnref>;

// What the page is waiting on; lives in the backend's reply table, on the GUI
// thread, where the JavaScript context lives.
class ScriptReplyTarget final : public ReplyTarget {
 public:
  // Takes a reference of its own to the reply, and holds the context through retain, because the
  // answer may come long after the signal that supplied them has returned.
  ScriptReplyTarget(WebKitScriptMessageReply* reply, JSCContext* context, std::string command)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(retain(context)),
        command_(std::move(command)) {}

  // The outcome holds either an error string or an ordered_json result, and each path answers the
  // reply once.
  void deliver(const ReplyOutcome& outcome) override {
    if (timeline::enabled()) timeline::mark("answered " + command_);
    if (const auto* error = std::get_if<std::string>(&outcome)) {
      webkit_script_message_reply_return_error_message(reply_.get(), error->c_str());
      return;
    }
    // Compact dump (indent -1). The replace handler puts U+FFFD in place of invalid UTF-8 in
    // strings instead of throwing.
    const std::string text = std::get<nlohmann::ordered_json>(outcome).dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The value crosses to the web process as JSON text and is parsed there: a
    // JavaScript object handed over directly loses the order of its keys.
    GObjectPtr<JSCValue> value = adopt(jsc_value_new_string(context_.get(), text.c_str()));
    // The page gets a string back, and invoke's then runs JSON.parse on it.
    webkit_script_message_reply_return_value(reply_.get(), value.get());
  }

 private:
  ScriptReplyPtr reply_;
  GObjectPtr<JSCContext> context_;
  // Used only to label the timeline mark.
  std::string command_;
};

}  // namespace

// Three raw literals are joined around the scheme and the handler name, so "zevaCommand" becomes
// handlers.zevaCommand in the script text.
std::string bridge_script() {
  std::string script = R"js((() => {
  "use strict";
  if (location.protocol !== ")js";
  // Together with the literal after it, the script returns at once unless location.protocol equals
  // the scheme followed by a colon.
  script += config::kAssetScheme;
  script += R"js(:") return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.)js";
  script += kBridgeHandlerName;
  // Arguments JSON.stringify cannot encode reject without posting anything; undefined args become
  // {}. The frozen, non-writable, non-configurable property stops page scripts from replacing
  // invoke.
  script += R"js(;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const text = (e) => (typeof e === "string" ? e : (e && e.message) || String(e));
  const invoke = (cmd, args) => {
    let message;
    try {
      message = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject("Arguments illisibles.");
    }
    return post(message).then(
      (json) => JSON.parse(json),
      (e) => Promise.reject(text(e)));
  };
  Object.defineProperty(window, "__ZEVA__", {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)js";
  return script;
}

std::expected<CommandCall, std::string> parse_message(std::string_view json_text) {
  // Parses with exceptions off: bad text gives a discarded value instead of throwing.
  nlohmann::json message = nlohmann::json::parse(json_text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) {
    return std::unexpected("Message de commande illisible.");
  }
  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) {
    return std::unexpected("Message de commande illisible.");
  }
  CommandCall call;
  call.name = cmd->get<std::string>();
  // Absent or null args leave call.args at its default; any other value is moved out of the
  // message, which is dropped on return.
  if (const auto args = message.find("args"); args != message.end() && !args->is_null()) {
    call.args = std::move(*args);
  }
  return call;
}

ReplyPtr make_bridge_reply(Backend& backend, WebKitScriptMessageReply* reply, JSCContext* context,
                           std::string command) {
  // The target is stored in the backend's reply table by make_gui_reply.
  return make_gui_reply(backend.reply_targets(),
                        std::make_unique<ScriptReplyTarget>(reply, context, std::move(command)));
}

}  // namespace webview::gtk
