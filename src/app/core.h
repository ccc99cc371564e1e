// What the application core's handlers work with: the shell context and the
// entry of the update check.
#pragma once

#include <functional>

#include "shell/context.h"

namespace app {

struct Core {
  shell::Context& shell;
  // Starts an update check in the background (interactive: asked from the menu).
  std::function<void(bool interactive)> start_update_check = [](bool) {};
};

}  // namespace app
