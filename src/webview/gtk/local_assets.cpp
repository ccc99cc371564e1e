/*
 * Registers the compiled-in GResource bundle with GIO at most once per process, even when several
 * threads call it.
 */
#include "webview/gtk/local_assets.h"

#include <mutex>

#include <gio/gio.h>

extern "C" GResource* zeva_local_assets_get_resource(void);

namespace webview::gtk {

void register_local_assets() {
  static std::once_flag once;
  std::call_once(once, [] { g_resources_register(zeva_local_assets_get_resource()); });
}

}  // namespace webview::gtk
