// What the platform-window code works with: the application, its state and
// the attention state, plus the hook that starts an update installation.
#pragma once

#include <functional>
#include <memory>

#include "attention/attention.h"
#include "shell/app_state.h"
#include "url/url.h"
#include "webview/app.h"

namespace shell {

struct Context {
  webview::App& app;
  AppState& state;
  attention::Attention& attention;
  // Starts the installation of the pending update in the background.
  std::function<void()> start_install = [] {};
  // The server of the window "main", read by its handlers at each request: a
  // "main" that shows no page of any server is taken over by the next opening.
  std::shared_ptr<url::Origin> main_server = std::make_shared<url::Origin>(url::Origin::opaque());
};

}  // namespace shell
