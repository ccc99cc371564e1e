// The reference of the start-up benchmark: the least a GTK 3 + WebKitGTK
// program does to show a page. One window, one web view in the default web
// context with the engine's default settings, one URL.
//
//   bench_bare_window URL [--size WxH] [--beacon URL] [--no-compositing]
//
// --beacon adds a script that requests the given URL from the page's load
// event, for pages that do not send one themselves (the launcher page).
// --no-compositing sets the hardware-acceleration policy to "never".
// A file: page may load further files (the launcher's script modules), as it
// does from the application's own scheme.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string beacon_script(const std::string& beacon) {
  // The URL is ours, but quote it as JSON all the same.
  std::string quoted = "\"";
  for (const char c : beacon) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return "addEventListener('load',function(){fetch(" + quoted +
         ",{mode:'no-cors',cache:'no-store'}).catch(function(){});});";
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const char* url = nullptr;
  int width = 980;
  int height = 680;
  std::string beacon;
  bool compositing = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2) return 2;
    } else if (std::strcmp(argv[i], "--beacon") == 0 && i + 1 < argc) {
      beacon = argv[++i];
    } else if (std::strcmp(argv[i], "--no-compositing") == 0) {
      compositing = false;
    } else {
      url = argv[i];
    }
  }
  if (!url) {
    std::fprintf(stderr,
                 "usage: bench_bare_window URL [--size WxH] [--beacon URL] [--no-compositing]\n");
    return 2;
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  WebKitUserContentManager* scripts = webkit_user_content_manager_new();
  if (!beacon.empty()) {
    const std::string source = beacon_script(beacon);
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(scripts, script);
    webkit_user_script_unref(script);
  }
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(scripts);
  g_object_unref(scripts);
  if (g_str_has_prefix(url, "file:")) {
    webkit_settings_set_allow_file_access_from_file_urls(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), TRUE);
  }
  if (!compositing) {
    webkit_settings_set_hardware_acceleration_policy(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
        WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
