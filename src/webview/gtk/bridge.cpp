#include "webview/gtk/bridge.h"

#include <memory>
#include <mutex>
#include <variant>

#include "app/config.h"
#include "webview/gtk/backend.h"
#include "webview/gtk/gobject_ptr.h"

namespace webview::gtk {
namespace {

struct ScriptReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const {
    if (reply) webkit_script_message_reply_unref(reply);
  }
};
using ScriptReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ScriptReplyUnref>;

// What the page is waiting on. Its references are released on the GUI
// thread only, where the JavaScript context lives.
struct Pending {
  ScriptReplyPtr reply;
  GObjectPtr<JSCContext> context;
};

using Outcome = std::variant<nlohmann::ordered_json, std::string>;  // value or error text

void deliver(Pending& pending, const Outcome& outcome) {
  if (const auto* error = std::get_if<std::string>(&outcome)) {
    webkit_script_message_reply_return_error_message(pending.reply.get(), error->c_str());
    return;
  }
  const std::string text = std::get<nlohmann::ordered_json>(outcome).dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The value crosses to the web process as JSON text and is parsed there: a
  // JavaScript object handed over directly loses the order of its keys.
  GObjectPtr<JSCValue> value = adopt(jsc_value_new_string(pending.context.get(), text.c_str()));
  webkit_script_message_reply_return_value(pending.reply.get(), value.get());
}

class BridgeReply final : public Reply {
 public:
  BridgeReply(Backend& backend, std::shared_ptr<Pending> pending)
      : backend_(backend), pending_(std::move(pending)) {}
  // A command that dropped its reply must not leave the page waiting.
  ~BridgeReply() override { complete(std::string("La commande n’a pas répondu.")); }

  void resolve(nlohmann::ordered_json value) override { complete(std::move(value)); }
  void reject(std::string message) override { complete(std::move(message)); }

 private:
  void complete(Outcome outcome) {
    std::shared_ptr<Pending> pending;
    {
      std::lock_guard lock(mutex_);
      pending = std::move(pending_);
    }
    if (!pending) return;  // completed before
    if (backend_.on_gui_thread()) {
      deliver(*pending, outcome);
      return;
    }
    backend_.post_to_gui([pending, outcome = std::move(outcome)] { deliver(*pending, outcome); });
  }

  Backend& backend_;
  std::mutex mutex_;
  std::shared_ptr<Pending> pending_;
};

}  // namespace

std::string bridge_script() {
  std::string script = R"js((() => {
  "use strict";
  if (location.protocol !== ")js";
  script += app::config::kAssetScheme;
  script += R"js(:") return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.)js";
  script += kBridgeHandlerName;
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
  if (const auto args = message.find("args"); args != message.end() && !args->is_null()) {
    call.args = std::move(*args);
  }
  return call;
}

ReplyPtr make_bridge_reply(Backend& backend, WebKitScriptMessageReply* reply, JSCContext* context) {
  auto pending = std::make_shared<Pending>();
  pending->reply.reset(webkit_script_message_reply_ref(reply));
  pending->context = retain(context);
  return std::make_shared<BridgeReply>(backend, std::move(pending));
}

}  // namespace webview::gtk
