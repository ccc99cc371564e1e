#include "webview/gtk/site_data.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "files/private_dir.h"
#include "logging/debug_log.h"
#include "webview/gtk/sandbox.h"

namespace webview::gtk {

namespace {

// The engine ends the program when the sandbox's bus proxy cannot connect to
// the session bus it is given: a bus named but out of reach (a stale address,
// which this application could not register on either) is no bus for it.
bool session_bus_reachable() {
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) return true;
  GApplication* application = g_application_get_default();
  return !application || g_application_get_dbus_connection(application);
}

// A page's process sees the engine's libraries and data, its own cache and
// the display, not the user's files; it reaches the session bus through a
// filtering proxy. Every feature works without paths of its own: downloads,
// cookies and storage are the network process's, the scheme handler, the
// file chooser, spelling and printing the program's. Must be set before the
// context starts its first web process.
GObjectPtr<WebKitWebContext> confined(GObjectPtr<WebKitWebContext> context) {
  const std::vector<std::filesystem::path> folders = {
      g_get_home_dir(), g_get_user_data_dir(), g_get_user_config_dir(), g_get_user_cache_dir()};
  if (session_bus_reachable() && sandbox_can_start(folders)) {
    webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
  } else {
    logging::message("pages run without the engine's sandbox: it cannot start here");
  }
  return context;
}

GObjectPtr<WebKitWebContext> memory_only_context() {
  GObjectPtr<WebKitWebContext> context = confined(adopt(webkit_web_context_new_ephemeral()));
  webkit_website_data_manager_set_persistent_credential_storage_enabled(
      webkit_web_context_get_website_data_manager(context.get()), FALSE);
  return context;
}

}  // namespace

bool is_writable_dir(const std::filesystem::path& dir) {
  // The engine's files take the process's mask (cookies.sqlite 0644 under
  // 022): the folder keeps other accounts out of all of them.
  if (!files::make_private_dir(dir)) return false;
  // access() says yes to root everywhere, even on a read-only mount: write.
  std::string probe = (dir / ".zeva-write-XXXXXX").string();
  const int fd = mkstemp(probe.data());
  if (fd < 0) return false;
  close(fd);
  unlink(probe.c_str());
  return true;
}

SiteData make_site_data(const Options& options) {
  if (options.ephemeral) return SiteData{memory_only_context(), std::nullopt, std::nullopt};

  const std::filesystem::path data =
      options.data_dir ? *options.data_dir / "data"
                       : std::filesystem::path(g_get_user_data_dir()) / options.app_id;
  const std::filesystem::path cache =
      options.data_dir ? *options.data_dir / "cache"
                       : std::filesystem::path(g_get_user_cache_dir()) / options.app_id;
  for (const auto& dir : {data, cache}) {
    if (!is_writable_dir(dir)) return SiteData{memory_only_context(), dir, std::nullopt};
  }

  GObjectPtr<WebKitWebsiteDataManager> manager = adopt(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  // Sign-ins last through cookies; passwords are never kept by the engine.
  webkit_website_data_manager_set_persistent_credential_storage_enabled(manager.get(), FALSE);
  // Without a file of their own cookies live in memory, even here.
  const std::filesystem::path cookies = data / "cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return SiteData{confined(adopt(webkit_web_context_new_with_website_data_manager(manager.get()))),
                  std::nullopt, data};
}

}  // namespace webview::gtk
