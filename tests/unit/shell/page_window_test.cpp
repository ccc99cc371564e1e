/*
 * Tests the scripts injected into page windows and the handlers that build_page_window wires up.
 * The init script must equal the descriptor line, a newline, then the toolbar file read from disk.
 * One window spec is then driven through each handler to show it reaches its rule, bound to that
 * window's server origin.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "shell/page_scripts.h"
#include "shell/platform.h"
#include "shell_fixture.h"

namespace shell::testing {
namespace {

TEST(PageScripts, DescriptorLine) {
  // Exact expected text of the frozen global object that tells the page the shell's version, OS
  // and settings route.
  EXPECT_EQ(shell_descriptor(),
            "window.ZEVADesktopShell=Object.freeze({version:\"1.0.0\",os:\"linux\","
            "settingsRoute:\"/__zeva_desktop_server_settings__\"});");
}

TEST(PageScripts, ToolbarScriptIsEmbeddedByteForByte) {
  // Read in binary mode so line endings count in the byte-for-byte comparison with the embedded
  // copy.
  std::ifstream file(ZEVA_TOOLBAR_JS_PATH, std::ios::binary);
  ASSERT_TRUE(file);
  std::ostringstream source;
  source << file.rdbuf();
  EXPECT_FALSE(source.str().empty());
  EXPECT_EQ(toolbar_script(), source.str());
  EXPECT_EQ(page_init_script(), shell_descriptor() + "\n" + source.str());
}

TEST_F(ShellTest, PageWindowCarriesTheScriptAndTheHandlers) {
  webview::WindowSpec spec =
      build_page_window(context, "popup-7", "https://notes.example.org/cloud/", origin_of(kServer));

  EXPECT_EQ(spec.label, "popup-7");
  EXPECT_EQ(spec.url, "https://notes.example.org/cloud/");
  EXPECT_EQ(spec.init_scripts, std::vector<std::string>{page_init_script()});
  // Page windows get no command bridge; only their navigation and page handlers.
  EXPECT_FALSE(spec.command_bridge);
  ASSERT_TRUE(spec.navigation);
  ASSERT_TRUE(spec.page);
  ASSERT_TRUE(spec.page->new_window && spec.page->title_changed && spec.page->download_started &&
              spec.page->download_finished && spec.page->download_only && spec.page->platform_page);

  // Each handler reaches its rule, bound to this window's server.
  EXPECT_TRUE(spec.navigation(parse("https://notes.example.org/agenda/"), webview::Frame::sub,
                              webview::Started::by_user));
  // An external URL in a sub frame is refused and handed to the opener, hence the single process
  // below.
  EXPECT_FALSE(spec.navigation(parse("https://www.example.com/"), webview::Frame::sub,
                               webview::Started::by_user));
  EXPECT_EQ(app.processes.size(), 1u);
  // download_only is true for a blob of the window's own server and false for another origin's
  // blob.
  EXPECT_TRUE(spec.page->download_only(parse("blob:https://notes.example.org/4f1c")));
  EXPECT_FALSE(spec.page->download_only(parse("blob:https://www.example.com/4f1c")));
  EXPECT_TRUE(spec.page->platform_page(parse("https://notes.example.org/cloud/f/1")));
  EXPECT_FALSE(spec.page->platform_page(parse("https://www.example.com/cloud/f/1")));

  // A user-started new window is created only on drain(), and the first popup is labelled
  // "popup-1".
  spec.page->new_window(parse("https://notes.example.org/notara/"), webview::Started::by_user);
  app.drain();
  EXPECT_NE(app.fake_window("popup-1"), nullptr);

  auto& window = *app.fake_window("popup-1");
  // A leading "(2)" in the page title sets attention.last_unread to 2, and the title gets " — ZEVA
  // Notara" appended.
  spec.page->title_changed(window, "(2) Agenda");
  EXPECT_EQ(attention.last_unread.load(), 2);
  EXPECT_EQ(window.title(), "(2) Agenda — ZEVA Notara");

  // download_started returns the path the download is saved to, here the one it was given.
  EXPECT_EQ(spec.page->download_started(window.view, 1, parse("https://notes.example.org/m/a.pdf"),
                                        "/d/a.pdf"),
            "/d/a.pdf");
  spec.page->download_finished(window.view, 1, parse("https://notes.example.org/m/a.pdf"), true);
  // The finished download adds a second script to the view, whose text contains the saved file's
  // name.
  ASSERT_EQ(window.view.scripts.size(), 2u);
  EXPECT_NE(window.view.scripts[1].find("« a.pdf » est enregistré"), std::string::npos);
}

}  // namespace
}  // namespace shell::testing
