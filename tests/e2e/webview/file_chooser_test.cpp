// A file the user chooses reaches the page although the page's process runs
// confined and cannot see the file where it lies: the page reads it and
// sends it to its server.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <string>

#include "harness.h"
#include "local_server.h"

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

gboolean select_chosen(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
  const char* files[] = {static_cast<const std::string*>(data)->c_str(), nullptr};
  webkit_file_chooser_request_select_files(request, files);
  return TRUE;
}

// What the dialog gives the page when the user picks `file`.
void choose(WebKitWebView* view, const std::filesystem::path& file) {
  g_signal_connect_data(
      view, "run-file-chooser", G_CALLBACK(select_chosen), new std::string(file.string()),
      [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags{});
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
  choose(native_view(*window), file);
  // A script of the program counts as the user's gesture, as a click would.
  eval(window->web_view(), "document.getElementById('file').click(); true");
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
