// Where a command call may come from: the local screen in the window "settings".
#pragma once

#include <expected>
#include <string>

#include "webview/commands.h"

namespace local {

// Accepts calls of the embedded local screen shown in "settings"; refuses
// everything else with one French sentence.
std::expected<void, std::string> check_local_call(const webview::CommandCall& call);

}  // namespace local
