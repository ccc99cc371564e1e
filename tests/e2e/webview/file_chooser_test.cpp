// A file the user chooses reaches the page although the page's process runs
// confined and cannot see the file where it lies: the page reads it and
// sends it to its server.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <string>

#include "harness.h"
#include "local_server.h"
#include "webview/gtk/gobject_ptr.h"

namespace webview::gtk::testing {
namespace {

constexpr std::string_view kContent = "Ordre du jour : budget, travaux.\n";

constexpr std::string_view kPage = R"(<!doctype html><title>Envoi</title>
<input type="file" id="file">
<script>
window.__sent = new Promise(done => {
  document.getElementById('file').addEventListener('change', async event => {
    const file = event.target.files[0];
    const text = await file.text();
    const answer = await fetch('/upload', {method: 'POST', body: file});
    done({name: file.name, text, status: answer.status});
  });
});
</script>)";

// The window's file chooser, once shown.
GtkWidget* shown_file_chooser() {
  GtkWidget* found = nullptr;
  run_until([&] {
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
      if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
        found = GTK_WIDGET(item->data);
    }
    g_list_free(toplevels);
    return found != nullptr;
  });
  return found;
}

using FileChooser = BackendTest;

TEST_F(FileChooser, TheChosenFileReachesThePageAndItsServer) {
  std::mutex mutex;
  std::string uploaded;
  LocalServer server([&](httplib::Server& routes) {
    routes.Get("/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(kPage), "text/html");
    });
    routes.Post("/upload", [&](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex);
      uploaded = request.body;
      response.set_content("ok", "text/plain");
    });
  });
  const std::filesystem::path file = dir_.path() / "ordre-du-jour.txt";
  std::ofstream(file, std::ios::binary) << kContent;

  webview::Window* window = open({.label = "main", .url = server.url("/")});
  ASSERT_NE(window, nullptr);
  // A script of the program counts as the user's gesture, as a click would.
  eval(window->web_view(), "document.getElementById('file').click(); true");
  GtkWidget* chooser = shown_file_chooser();
  ASSERT_NE(chooser, nullptr);
  // The chooser reads the folder before it can select in it.
  ASSERT_TRUE(gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(chooser), file.c_str()));
  ASSERT_TRUE(run_until([&] {
    GCharPtr chosen(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)));
    return chosen && file == chosen.get();
  }));
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  const auto sent = await_promise(window->web_view(), "window.__sent", 30s);
  ASSERT_TRUE(sent) << sent.error();
  EXPECT_EQ((*sent)["name"], "ordre-du-jour.txt");
  EXPECT_EQ((*sent)["text"], kContent);
  EXPECT_EQ((*sent)["status"], 200);
  std::lock_guard lock(mutex);
  EXPECT_EQ(uploaded, kContent);
}

}  // namespace
}  // namespace webview::gtk::testing
