// A server that asks for a password through HTTP authentication: the user
// signs in through the engine's dialog, and nothing offers to remember it.
#include "fixture.h"

namespace platform_e2e {
namespace {

using webview::gtk::testing::native_view;

struct Asked {
  int times = 0;
  bool could_save = true;
};

class SignIn : public PlatformTest {
 protected:
  // Data that lasts, as the program has it.
  void configure(webview::gtk::Options& options) override { options.ephemeral = false; }
};

TEST_F(SignIn, TheEnginesDialogOffersNothingToRemember) {
  webview::Window* main = open_main("/notara/");
  ASSERT_NE(main, nullptr);
  WebKitWebView* view = native_view(*main);
  EXPECT_FALSE(webkit_website_data_manager_get_persistent_credential_storage_enabled(
      webkit_web_view_get_website_data_manager(view)));

  // Stands in for the user at the dialog, after the window's own handler.
  Asked asked;
  const gulong handler = g_signal_connect(
      view, "authenticate",
      G_CALLBACK(+[](WebKitWebView*, WebKitAuthenticationRequest* request, gpointer data) {
        auto* asked = static_cast<Asked*>(data);
        ++asked->times;
        asked->could_save = webkit_authentication_request_can_save_credentials(request);
        WebKitCredential* credential =
            webkit_credential_new("ana", "secret", WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
        webkit_authentication_request_authenticate(request, credential);
        webkit_credential_free(credential);
        return TRUE;
      }),
      &asked);

  ASSERT_TRUE(main->web_view().load(platform_->url("/notara/protege/")));
  EXPECT_TRUE(wait_platform_page(*main, "/notara/protege/"));
  EXPECT_EQ(asked.times, 1);
  EXPECT_FALSE(asked.could_save);
  g_signal_handler_disconnect(view, handler);
}

}  // namespace
}  // namespace platform_e2e
