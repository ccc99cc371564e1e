/*
 * Sets up each update test: a test PKI, an HTTPS server whose catch-all GET handler serves the
 * answers_ map under mutex_, two fake windows, and a fake installation folder holding a marker
 * file. answer() fills the map from the test thread while the server thread reads it. check()
 * starts one update check and drains the fake app, so banners and pending_ are final before the
 * test asserts.
 */
#include "update_fixture.h"

#include <fstream>

#include "config/config.h"
#include "update/installation.h"
#include "update/notice.h"

namespace update_test {

UpdateTest::UpdateTest()
    : pki_(test_https::TestPki::create(dir_.path(), "update")),
      state_(dir_.path() / "config", settings::Settings{}) {
  // The server is made in the body, after pki_ and the other members exist. Its handler captures
  // this and reads answers_ and mutex_.
  server_ = std::make_unique<test_https::HttpsServer>(pki_, [this](httplib::Server& http) {
    http.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      // The server thread reads answers_ while the test thread may write it through answer().
      std::lock_guard lock(mutex_);
      const auto found = answers_.find(request.path);
      if (found == answers_.end()) {
        response.status = 404;
        return;
      }
      response.status = found->second.status;
      // A 204 answer with an empty body sends no content. Any other status, or any non-empty body,
      // sets the body with its content type.
      if (!found->second.body.empty() || found->second.status != 204)
        response.set_content(found->second.body, found->second.content_type);
    });
  });
  // "settings" is created before "main", and only "main" is focused; the notice tests rely on that
  // order.
  local_ = static_cast<fake::FakeWindow*>(*app_.create_window(spec("settings")));
  main_ = static_cast<fake::FakeWindow*>(*app_.create_window(spec("main")));
  main_->focused = true;
  // The checked program is installed as an update can replace it.
  std::filesystem::create_directories(dir_.path() / "installation" / "bin");
  std::ofstream(dir_.path() / "installation" / update::kMarkerName)
      << update::kMarkerContent << "\n";
}

void UpdateTest::answer(const std::string& path, Answer answer) {
  std::lock_guard lock(mutex_);
  answers_[path] = std::move(answer);
}

std::string UpdateTest::endpoint_path() {
  // The path carries the configured update architecture and the version 1.1.0.
  return "/api/v1/apps/updates/notara/linux/" + std::string(config::kUpdateArch) + "/1.1.0/";
}

update::CheckOptions UpdateTest::options() const {
  update::CheckOptions opts;
  opts.update_server = server_->base_url();
  opts.service.ca_file = pki_.ca_cert.string();
  opts.service.program = dir_.path() / "installation" / "bin" / "zeva-notara";
  return opts;
}

void UpdateTest::check(bool interactive, update::CheckOptions opts) {
  update::start_update_check_with(context_, pending_, interactive, std::move(opts));
  // drain() runs the queued GUI work, so the check's results are visible when check returns.
  app_.drain();
}

std::string UpdateTest::script(const std::string& json) {
  return std::string(update::banner_function()) + "(" + json + ");";
}

const std::vector<std::string>& UpdateTest::scripts(const std::string& label) {
  return app_.fake_window(label)->view.scripts;
}

}  // namespace update_test
