// The application's first launch, run in a child process by the proxy cases
// with the case's environment: the address typed and saved, then the
// platform page. Its outcome goes to the file the case names.
#include <cstdlib>
#include <fstream>

#include "screen_fixture.h"

namespace screen_test {
namespace {

using webview::gtk::testing::run_until;
using webview::gtk::testing::wait_for_page;

class ProxyChild : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Trust the certificate of the case's servers, not one of our own.
    const std::filesystem::path dir = std::getenv("ZEVA_TEST_PKI_DIR");
    pki_ = std::make_unique<test_https::TestPki>(
        test_https::TestPki{dir / "world-ca.pem", dir / "world-ca-key.pem",
                            dir / "world-server.pem", dir / "world-server-key.pem"});
  }
};

TEST_F(ProxyChild, FirstLaunch) {
  const char* address = std::getenv("ZEVA_TEST_ADDRESS");
  const char* result = std::getenv("ZEVA_TEST_RESULT");
  ASSERT_TRUE(address && result && std::getenv("ZEVA_TEST_PKI_DIR"));
  start();
  ASSERT_EQ(view(), "first");
  type("[data-first-address]", address);
  submit("[data-first-form]");

  // The check ends with the server saved (its reply comes after the file is
  // written) or with the check's sentence alone.
  const std::string done =
      "document.querySelector('[data-first-diag]').dataset.diagState === 'done'";
  auto saved = [&] {
    const json file = settings_file();
    return file.is_object() ? file.value("active", "") : std::string();
  };
  ASSERT_TRUE(run_until([&] { return !saved().empty() || wait_for(done, 1ms); }, 60s));
  json outcome = {{"summary", text("[data-first-diag] .diag-summary")},
                  {"saved", saved()},
                  {"page_loaded", false}};
  if (!outcome["saved"].get<std::string>().empty() && wait_for_main(30s)) {
    outcome["page_loaded"] = wait_for_page(main_window()->web_view(),
                                           std::string(address) + "notara/?zeva_app=notara", 30s);
  }
  std::ofstream(result) << outcome.dump();
}

}  // namespace
}  // namespace screen_test
