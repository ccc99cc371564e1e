// A fake application with two windows and an HTTPS update server on loopback
// whose answers each test sets.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "attention/attention.h"
#include "fake_app.h"
#include "https_server.h"
#include "shell/context.h"
#include "temp_dir.h"
#include "test_pki.h"
#include "update/check.h"
#include "update/pending.h"

namespace update_test {

struct Answer {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
};

class UpdateTest : public ::testing::Test {
 protected:
  UpdateTest();

  // What the server answers on this path (404 elsewhere).
  void answer(const std::string& path, Answer answer);
  // The endpoint path the check must ask.
  static std::string endpoint_path();

  // Check options aimed at the test server and trusting its CA.
  update::CheckOptions options() const;
  // Runs one check to its end, notices included.
  void check(bool interactive, update::CheckOptions opts);
  void check(bool interactive) { check(interactive, options()); }

  static webview::WindowSpec spec(std::string label) {
    webview::WindowSpec spec;
    spec.label = std::move(label);
    return spec;
  }
  // The script a notice with this JSON object becomes.
  static std::string script(const std::string& json);
  // Scripts evaluated in the window's page.
  const std::vector<std::string>& scripts(const std::string& label);

  test_temp::TempDir dir_;
  test_https::TestPki pki_;
  std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::unique_ptr<test_https::HttpsServer> server_;

  fake::FakeApp app_;
  shell::AppState state_;
  attention::Attention attention_;
  shell::Context context_{app_, state_, attention_};
  update::Pending pending_;
  fake::FakeWindow* local_ = nullptr;  // visible, not focused
  fake::FakeWindow* main_ = nullptr;   // visible, focused
};

}  // namespace update_test
