// What the platform-window code works with: the application, its state and
// the attention state, plus the hook that starts an update installation.
#pragma once

#include <functional>

#include "attention/attention.h"
#include "shell/app_state.h"
#include "webview/app.h"

namespace shell {

struct Context {
  webview::App& app;
  AppState& state;
  attention::Attention& attention;
  // Starts the installation of the pending update in the background.
  std::function<void()> start_install = [] {};
};

}  // namespace shell
