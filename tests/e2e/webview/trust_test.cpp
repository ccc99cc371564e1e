// Test trust goes through WebKit's explicit per-host API only.
#include <gtest/gtest.h>

#include "https_server.h"
#include "pages.h"
#include "test_pki.h"

namespace webview::gtk::testing {
namespace {

// Registers a GET /page route; HttpsServer calls it to set up its routes.
void serve_page(httplib::Server& server) {
  server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<!doctype html><title>Plateforme</title><p id='p'>ok</p>", "text/html");
  });
}

class Trust : public BackendTest {
 protected:
  // The PKI is made before BackendTest::SetUp, so pki_.server_cert is already filled when a
  // subclass's configure reads it there.
  void SetUp() override {
    pki_dir_ = std::make_unique<test_temp::TempDir>();
    pki_ = test_https::TestPki::create(pki_dir_->path());
    BackendTest::SetUp();
  }
  std::unique_ptr<test_temp::TempDir> pki_dir_;
  test_https::TestPki pki_;
};

class TrustedServer : public Trust {
 protected:
  void configure(Options& options) override {
    // Trust is tied to the host localhost and to this server's certificate only.
    options.trusted_certificates.push_back({"localhost", pki_.server_cert});
  }
};

TEST_F(TrustedServer, PagesOfATrustedTestServerLoad) {
  test_https::HttpsServer server(pki_, serve_page);
  webview::Window* window = open({.label = "main", .url = server.base_url() + "page"});
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(eval_json(window->web_view(), "document.getElementById('p').textContent"), "ok");
}

TEST_F(Trust, WithoutTheOptionTheTestCertificateIsRefused) {
  test_https::HttpsServer server(pki_, serve_page);
  auto window = app().create_window({.label = "main", .url = server.base_url() + "page"});
  ASSERT_TRUE(window);
  WebKitWebView* view = native_view(**window);
  // Waits for the load to end, whether it succeeded or failed.
  ASSERT_TRUE(run_until([&] { return !webkit_web_view_is_loading(view); }));
  // No request reached the server's handler: the connection was refused before any HTTP request.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_NE(eval_json((*window)->web_view(), "document.getElementById('p')?.textContent ?? null"),
            "ok");
}

TEST(TrustOptions, AnUnreadableCertificateFailsTheBackend) {
  test_temp::TempDir dir;
  Options options = test_options(dir);
  options.trusted_certificates.push_back({"localhost", dir.path() / "absent.pem"});
  // Creation fails while reading the trust options, and the error names the missing file.
  const auto backend = Backend::create_for(options, test_application());
  ASSERT_FALSE(backend);
  EXPECT_EQ(backend.error(),
            "Certificat illisible : " + (dir.path() / "absent.pem").string() + ".");
}

}  // namespace
}  // namespace webview::gtk::testing
