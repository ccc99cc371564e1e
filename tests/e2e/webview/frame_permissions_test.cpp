// Which frames may ask for capture devices, in the real engine: those of the
// top page's origin. A frame of another origin (another site's, or a
// sandboxed one's, which is opaque) is refused in the page even when the page
// delegates the microphone to it and the handler would grant everything; its
// scripts cannot take the refusal back.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "harness.h"
#include "local_server.h"

namespace webview::gtk::testing {
namespace {

// Reports to the page above what the frame gets of the microphone and of
// the device list, then what it gets after trying to undo a refusal: by
// borrowing the method of a new empty frame of its own, and by deleting the
// refusing method.
constexpr std::string_view kFramePage = R"(<!doctype html><body><script>
const outcome = promise => promise.then(() => 'granted', error => error.name);
(async () => {
  const microphone = await outcome(navigator.mediaDevices.getUserMedia({audio: true}));
  const devices = (await navigator.mediaDevices.enumerateDevices()).length;
  let borrowed;
  try {
    const child = document.body.appendChild(document.createElement('iframe'));
    const method = child.contentWindow.MediaDevices.prototype.getUserMedia;
    borrowed = await outcome(method.call(navigator.mediaDevices, {audio: true}));
  } catch (error) {
    borrowed = error.name;
  }
  delete MediaDevices.prototype.getUserMedia;
  const deleted = 'getUserMedia' in MediaDevices.prototype
      ? await outcome(navigator.mediaDevices.getUserMedia({audio: true})) : 'deleted';
  parent.postMessage({frame: location.hash.slice(1), microphone, devices, borrowed, deleted}, '*');
})();
</script></body>)";

// Adds the three frames and settles with what each reported.
std::string add_frames(const std::string& other_origin) {
  return R"((() => new Promise(done => {
  const reports = {};
  window.addEventListener('message', event => {
    reports[event.data.frame] = event.data;
    if (Object.keys(reports).length === 3) done(reports);
  });
  const add = (src, sandbox, allow) => {
    const frame = document.createElement('iframe');
    if (sandbox) frame.sandbox = sandbox;
    frame.allow = allow;
    frame.src = src;
    document.body.appendChild(frame);
  };
  add('/frame#same', '', 'microphone');
  add(')" +
         other_origin +
         R"(/frame#other', '', 'microphone *');
  add('/frame#sandboxed', 'allow-scripts', 'microphone *');
}))())";
}

class FramePermissions : public BackendTest {};

TEST_F(FramePermissions, OnlyFramesOfTheTopPagesOriginMayAsk) {
  LocalServer server([](httplib::Server& routes) {
    routes.Get("/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("<!doctype html><title>Cadres</title><body></body>", "text/html");
    });
    routes.Get("/frame", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(kFramePage), "text/html");
    });
  });
  int microphone_requests = 0;
  webview::PageHandlers handlers;
  handlers.permission = [&](const webview::PermissionRequest& request) {
    if (request.kind == webview::PermissionKind::microphone) ++microphone_requests;
    return true;
  };
  webview::Window* window =
      open({.label = "main",
            .url = server.url("/"),
            .navigation = [](const url::Url&, webview::Frame, webview::Started) { return true; },
            .page = handlers});
  ASSERT_NE(window, nullptr);
  // No sound device here: the engine's stand-ins let the requests through.
  WebKitSettings* settings = webkit_web_view_get_settings(native_view(*window));
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (std::string_view(webkit_feature_get_identifier(feature)) == "MockCaptureDevices")
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
  }
  webkit_feature_list_unref(features);

  // Same port, another host name: another origin.
  std::string other = server.url("");
  other.replace(other.find("127.0.0.1"), 9, "localhost");
  const auto reports = await_promise(window->web_view(), add_frames(other), 30s);
  ASSERT_TRUE(reports) << reports.error();

  const auto& same = (*reports)["same"];
  EXPECT_EQ(same["microphone"], "granted") << *reports;
  EXPECT_GT(same["devices"].get<int>(), 0) << *reports;
  // A new frame of another site's own is guarded as well; a sandboxed
  // frame's is of an opaque origin of its own, which it may not even read.
  // The refusal cannot be deleted.
  for (const auto& [frame, borrowed] :
       {std::pair{"other", "NotAllowedError"}, std::pair{"sandboxed", "SecurityError"}}) {
    SCOPED_TRACE(frame);
    const auto& report = (*reports)[frame];
    EXPECT_EQ(report["microphone"], "NotAllowedError") << *reports;
    EXPECT_EQ(report["devices"], 0) << *reports;
    EXPECT_EQ(report["borrowed"], borrowed) << *reports;
    EXPECT_EQ(report["deleted"], "NotAllowedError") << *reports;
  }
  EXPECT_GE(microphone_requests, 1) << "the handler decides for the page's own frames";
}

}  // namespace
}  // namespace webview::gtk::testing
