// The command bridge between local pages and native commands.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "pages.h"

namespace webview::gtk::testing {
namespace {

// Fixture that installs a router with five commands before each test. The handlers write into the
// fields below, which the tests then read once the page's promise has settled.
class Bridge : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    // After a fatal failure in the base setup, gtest skips the test body, so no router is
    // installed.
    if (HasFatalFailure()) return;
    using webview::ArgType;
    webview::CommandRouter router;
    // echo requires a string "text". It counts its runs, keeps the whole call, and answers with a
    // record that mixes a string, a number and a list; the tests check that record's key order.
    router.add({"echo", {{"text", ArgType::string}}, [this](const CommandCall& call, ReplyPtr r) {
                  ++runs_;
                  last_call_ = call;
                  r->resolve({{"text", call.args["text"]}, {"n", 1.5}, {"list", {1, "deux"}}});
                }});
    router.add({"nothing", {}, [](const CommandCall&, ReplyPtr r) { r->resolve(nullptr); }});
    router.add({"refuse", {}, [](const CommandCall&, ReplyPtr r) {
                  r->reject("Commande réservée aux réglages locaux.");
                  r->resolve(true);  // ignored: a reply completes once
                }});
    // The third element makes "fail" optional with a default of false, so an empty argument object
    // still passes validation.
    router.add(
        {"later", {{"fail", ArgType::boolean, false}}, [this](const CommandCall& call, ReplyPtr r) {
           const bool fail = call.args.value("fail", false);
           // The reply pointer is copied into the task, so the reply outlives the handler and is
           // completed from a worker thread. worker_ is written before the reply completes, so it
           // is already set when the page's promise settles.
           app().run_task([r, fail, this] {
             worker_ = std::this_thread::get_id();
             if (fail) {
               r->reject("Serveur injoignable.");
             } else {
               r->resolve("plus tard");
             }
           });
         }});
    // This handler never resolves or rejects. The page is still expected to get a rejection with a
    // no-answer text instead of waiting forever.
    router.add({"dropped", {}, [](const CommandCall&, ReplyPtr) {}});
    app().set_command_router(std::move(router));
  }

  // Atomic because handlers run through the bridge while the test thread reads the count.
  std::atomic<int> runs_{0};
  std::optional<CommandCall> last_call_;
  std::optional<std::thread::id> worker_;
};

TEST_F(Bridge, LocalPagesCallCommandsAndGetValuesOrTexts) {
  webview::Window* window =
      open({.label = "settings", .url = page("bridge.html"), .command_bridge = true});
  ASSERT_NE(window, nullptr);
  auto& view = window->web_view();

  const auto value = await_promise(view, "window.__ZEVA__.invoke('echo', {text: 'é « »'})");
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(*value, (nlohmann::json{{"text", "é « »"}, {"n", 1.5}, {"list", {1, "deux"}}}));
  // Records reach the page with their keys in the order the command wrote them.
  EXPECT_EQ(await_promise(view, "window.__ZEVA__.invoke('echo', {text: ''}).then(Object.keys)"),
            (nlohmann::json{"text", "n", "list"}));
  // Besides the name, the call records which window and which page URL it came from.
  ASSERT_TRUE(last_call_);
  EXPECT_EQ(last_call_->name, "echo");
  EXPECT_EQ(last_call_->window_label, "settings");
  EXPECT_EQ(last_call_->page_url, page("bridge.html"));

  // A null resolution reaches the page as JSON null.
  EXPECT_EQ(await_promise(view, "window.__ZEVA__.invoke('nothing')"), nullptr);
  EXPECT_EQ(await_promise(view, "window.__ZEVA__.invoke('refuse')"),
            std::unexpected(std::string("Commande réservée aux réglages locaux.")));
  EXPECT_EQ(await_promise(view, "window.__ZEVA__.invoke('dropped')"),
            std::unexpected(std::string("La commande n’a pas répondu.")));
}

TEST_F(Bridge, RepliesMayComeFromAWorkerThread) {
  webview::Window* window =
      open({.label = "settings", .url = page("bridge.html"), .command_bridge = true});
  ASSERT_NE(window, nullptr);
  auto& view = window->web_view();
  EXPECT_EQ(await_promise(view, "window.__ZEVA__.invoke('later', {})"), "plus tard");
  EXPECT_EQ(await_promise(view, "window.__ZEVA__.invoke('later', {fail: true})"),
            std::unexpected(std::string("Serveur injoignable.")));
  ASSERT_TRUE(worker_);
  // The worker's id must differ from the test's thread, which runs the GUI loop.
  EXPECT_NE(*worker_, std::this_thread::get_id());
}

// Every argument or name error is answered by the router itself.
TEST_F(Bridge, BadArgumentsAreRejectedBeforeTheCommandRuns) {
  webview::Window* window =
      open({.label = "settings", .url = page("bridge.html"), .command_bridge = true});
  ASSERT_NE(window, nullptr);
  auto& view = window->web_view();
  EXPECT_EQ(await_promise(view, "window.__ZEVA__.invoke('echo', {})"),
            std::unexpected(std::string("Argument manquant : text.")));
  EXPECT_EQ(await_promise(view, "window.__ZEVA__.invoke('echo', {text: 3})"),
            std::unexpected(std::string("Argument invalide : text (chaîne attendue).")));
  EXPECT_EQ(await_promise(view, "window.__ZEVA__.invoke('later', {fail: 'oui'})"),
            std::unexpected(std::string("Argument invalide : fail (booléen attendu).")));
  EXPECT_EQ(await_promise(view, "window.__ZEVA__.invoke('inconnue', {})"),
            std::unexpected(std::string("Commande inconnue : inconnue.")));
  // No handler ran: runs_ stays 0, and worker_ stays unset, which shows that 'later' with a
  // non-boolean "fail" never reached run_task.
  EXPECT_EQ(runs_, 0);
  EXPECT_FALSE(worker_);
}

TEST_F(Bridge, WindowsWithoutTheBridgeHaveNoHandlerAtAll) {
  webview::Window* window = open({.label = "main", .url = page("bridge.html")});
  ASSERT_NE(window, nullptr);
  auto& view = window->web_view();
  // Without command_bridge, the page has neither the __ZEVA__ object nor the zevaCommand message
  // handler.
  EXPECT_EQ(eval_json(view, "typeof window.__ZEVA__"), "undefined");
  EXPECT_EQ(eval_json(view, "typeof window.webkit?.messageHandlers?.zevaCommand"), "undefined");
  EXPECT_EQ(runs_, 0);
}

}  // namespace
}  // namespace webview::gtk::testing
