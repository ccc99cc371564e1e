// The embedded local pages (ui/local), compiled into the program.
#pragma once

namespace webview::gtk {

// Makes the bundle available under /org/zeva/notara/local. Idempotent.
void register_local_assets();

}  // namespace webview::gtk
