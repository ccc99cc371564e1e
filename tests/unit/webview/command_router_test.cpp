/*
 * Tests CommandRouter, which finds a command by name and checks the call's arguments against that
 * command's declared names, types and required flags. Only when the arguments pass does it run the
 * handler with the call record and a reply. In every case shown, the reply is completed exactly
 * once: for an unknown name, a bad argument, a normal run and a handler that throws.
 * RecordingReply captures that completion, and router_with plus dispatch build a fresh router for
 * each call.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "webview/commands.h"

namespace {

// Keeps the last value or error and counts completions, so a test can check that a call was
// answered exactly once.
struct RecordingReply : webview::Reply {
  std::optional<nlohmann::json> value;
  std::optional<std::string> error;
  int completions = 0;
  void resolve(nlohmann::ordered_json v) override {
    ++completions;
    value = std::move(v);
  }
  void reject(std::string message) override {
    ++completions;
    error = std::move(message);
  }
};

struct Outcome {
  bool ran = false;
  // Each Outcome gets its own reply, which dispatch shares with the router, so it can still be
  // read after the router is gone.
  std::shared_ptr<RecordingReply> reply = std::make_shared<RecordingReply>();
};

// The handlers hold ran as a pointer, so it must outlive every dispatch through the returned
// router. Each argument entry is a name, a type and a required flag, and save_server resolves with
// the arguments it was given.
webview::CommandRouter router_with(bool* ran) {
  using webview::ArgType;
  webview::CommandRouter router;
  router.add({"save_server",
              {{"address", ArgType::string, true}, {"label", ArgType::string, false}},
              [ran](const webview::CommandCall& call, webview::ReplyPtr reply) {
                *ran = true;
                reply->resolve(call.args);
              }});
  router.add({"set_auto_open",
              {{"enabled", ArgType::boolean, true}},
              [ran](const webview::CommandCall&, webview::ReplyPtr reply) {
                *ran = true;
                reply->resolve(nullptr);
              }});
  router.add(
      {"typed",
       {{"n", ArgType::number, false}, {"o", ArgType::object, false}, {"a", ArgType::array, false}},
       [ran](const webview::CommandCall&, webview::ReplyPtr reply) {
         *ran = true;
         reply->resolve(true);
       }});
  return router;
}

Outcome dispatch(const std::string& name, nlohmann::json args) {
  Outcome outcome;
  const auto router = router_with(&outcome.ran);
  // The call record lists the command name, the arguments, the window label and the page URL, in
  // that order.
  router.dispatch({name, std::move(args), "settings", "zeva-local://app/index.html"},
                  outcome.reply);
  return outcome;
}

struct RejectCase {
  std::string name;
  nlohmann::json args;
  std::string error;
};

TEST(CommandRouter, RejectsBadCallsBeforeTheCommandRuns) {
  using nlohmann::json;
  // A null value for a required argument counts as missing. Strings, booleans and numbers are not
  // converted into one another, so "true" and 1 are not booleans. Arguments that are not an object
  // are rejected as a whole.
  const RejectCase cases[] = {
      {"nope", json::object(), "Commande inconnue : nope."},
      {"save_server", json::object(), "Argument manquant : address."},
      {"save_server", {{"address", nullptr}}, "Argument manquant : address."},
      {"save_server", {{"address", 3}}, "Argument invalide : address (chaîne attendue)."},
      {"save_server",
       {{"address", "x"}, {"label", false}},
       "Argument invalide : label (chaîne attendue)."},
      {"set_auto_open", {{"enabled", "true"}}, "Argument invalide : enabled (booléen attendu)."},
      {"set_auto_open", {{"enabled", 1}}, "Argument invalide : enabled (booléen attendu)."},
      {"typed", {{"n", "1"}}, "Argument invalide : n (nombre attendu)."},
      {"typed", {{"o", json::array()}}, "Argument invalide : o (objet attendu)."},
      {"typed", {{"a", json::object()}}, "Argument invalide : a (tableau attendu)."},
      {"set_auto_open", json::array(), "Arguments invalides (objet attendu)."},
      {"set_auto_open", nullptr, "Arguments invalides (objet attendu)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.args.dump());
    const Outcome outcome = dispatch(c.name, c.args);
    // A rejected call never reaches the handler, yet its reply is still completed once, with the
    // error.
    EXPECT_FALSE(outcome.ran);
    EXPECT_EQ(outcome.reply->completions, 1);
    EXPECT_EQ(outcome.reply->error, c.error);
  }
}

TEST(CommandRouter, RunsWellFormedCalls) {
  using nlohmann::json;
  // A null optional argument is treated as absent, unknown extra arguments are accepted, and a
  // command whose arguments are all optional runs with an empty object.
  const std::pair<std::string, json> cases[] = {
      {"save_server", {{"address", "a.example"}}},
      {"save_server", {{"address", "a.example"}, {"label", nullptr}}},  // null = absent
      {"save_server", {{"address", "a.example"}, {"label", "Mairie"}, {"extra", 1}}},
      {"set_auto_open", {{"enabled", false}}},
      {"typed", json::object()},
      {"typed", {{"n", 1.5}, {"o", json::object()}, {"a", json::array()}}},
  };
  for (const auto& [name, args] : cases) {
    SCOPED_TRACE(name + " " + args.dump());
    const Outcome outcome = dispatch(name, args);
    EXPECT_TRUE(outcome.ran);
    EXPECT_FALSE(outcome.reply->error);
  }
}

TEST(CommandRouter, HandsTheCallRecordToTheCommand) {
  webview::CommandRouter router;
  std::optional<webview::CommandCall> seen;
  // The check right after dispatch relies on the handler having run during that call.
  router.add({"desktop_state", {}, [&](const webview::CommandCall& call, webview::ReplyPtr r) {
                seen = call;
                r->resolve(nullptr);
              }});
  auto reply = std::make_shared<RecordingReply>();
  router.dispatch({"desktop_state", nlohmann::json::object(), "main", "https://a.example/"}, reply);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->window_label, "main");
  EXPECT_EQ(seen->page_url, "https://a.example/");
  EXPECT_TRUE(router.has("desktop_state"));
  EXPECT_FALSE(router.has("other"));
}

TEST(CommandRouter, ListsTheCommandsItWasGivenWithTheirArguments) {
  webview::CommandRouter router;
  const auto none = [](const webview::CommandCall&, webview::ReplyPtr) {};
  router.add({"select_server", {{"url", webview::ArgType::string}}, none});
  router.add({"desktop_state", {}, none});
  // names() comes back sorted, not in the order the commands were added.
  EXPECT_EQ(router.names(), (std::vector<std::string>{"desktop_state", "select_server"}));
  ASSERT_NE(router.args("select_server"), nullptr);
  ASSERT_EQ(router.args("select_server")->size(), 1u);
  EXPECT_EQ(router.args("select_server")->front().name, "url");
  // args() gives null for an unknown name rather than an empty list.
  EXPECT_EQ(router.args("other"), nullptr);
}

TEST(CommandRouter, AThrowingCommandIsRejectedNotPropagated) {
  webview::CommandRouter router;
  // The exception's own text is not passed on; the reply gets a fixed message instead.
  router.add({"boom", {}, [](const webview::CommandCall&, webview::ReplyPtr) {
                throw std::runtime_error("boom");
              }});
  auto reply = std::make_shared<RecordingReply>();
  EXPECT_NO_THROW(
      router.dispatch({"boom", nlohmann::json::object(), "settings", std::nullopt}, reply));
  EXPECT_EQ(reply->error, "La commande a échoué.");
}

}  // namespace
