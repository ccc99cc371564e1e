// The command bridge of local pages: a script message handler with reply
// named "zevaCommand" and the page-side window.__ZEVA__.invoke(cmd, args).
//
// invoke returns a Promise that resolves to the command's JSON result as a
// JavaScript value, or rejects with the error text as a plain string.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "webview/commands.h"

namespace webview::gtk {

class Backend;

inline constexpr std::string_view kBridgeHandlerName = "zevaCommand";

// Document-start script of the top frame; defines window.__ZEVA__ only on
// pages served under the asset scheme.
std::string bridge_script();

// Parses the page's message into a call (name and arguments); an error text
// when the message is not {cmd: string, args?: object}.
std::expected<CommandCall, std::string> parse_message(std::string_view json_text);

// A reply bound to the page's pending promise; it may be completed from any
// thread, while the engine objects stay in the backend's reply table.
// `command` names the call in the start-up marks.
ReplyPtr make_bridge_reply(Backend& backend, WebKitScriptMessageReply* reply, JSCContext* context,
                           std::string command);

}  // namespace webview::gtk
