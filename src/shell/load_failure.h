// The page a platform window shows when one of its loads fails: what failed,
// in plain words, with a way to retry and a way to another server.
#pragma once

#include <string>
#include <string_view>

#include "webview/types.h"

namespace shell {

// The sentence that says what failed, for a server named `server`.
std::string load_failure_text(webview::LoadFailureKind kind, std::string_view server);

// The whole document (a notice page). Where the window retries by itself, it
// says so.
std::string load_failure_page(const webview::LoadFailure& failure);

}  // namespace shell
