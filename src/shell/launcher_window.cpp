#include "shell/platform.h"

namespace shell {

void show_launcher_window(Context& context, bool open_server_drawer) {
  // Once closed, the launcher window is not created again during the run.
  webview::Window* local = context.app.window(kLauncherLabel);
  if (!local) return;
  (void)local->unminimize();
  (void)local->show();
  (void)local->focus();
  local->web_view().eval(open_server_drawer
                             ? "window.showServerSettings&&window.showServerSettings()"
                             : "window.refreshDesktopState&&window.refreshDesktopState()");
}

}  // namespace shell
