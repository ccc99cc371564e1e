// The application menu bar and the handler of its items.
#pragma once

#include <string_view>

#include "app/core.h"
#include "webview/types.h"

namespace app {

// The six submenus, built once; page items come from the page table.
webview::MenuBar build_menu();

// One menu activation, on the GUI thread. Failures never show a text: the
// local window comes forward instead.
void on_menu_event(Core& core, std::string_view id);

}  // namespace app
