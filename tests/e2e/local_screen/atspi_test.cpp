// The launcher as a screen reader reads it: the accessibility tree over
// AT-SPI, read by a separate process (as Orca would) while the launcher runs.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <set>

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include "screen_fixture.h"

namespace screen_test {
namespace {

using webview::gtk::testing::run_until;

// Every node of the trees, depth first.
void each(const json& node, const std::function<void(const json&)>& visit) {
  visit(node);
  if (node.contains("children"))
    for (const json& child : node["children"]) each(child, visit);
}

std::vector<json> find_all(const json& trees, const std::function<bool(const json&)>& match) {
  std::vector<json> found;
  for (const json& tree : trees)
    each(tree, [&](const json& node) {
      if (match(node)) found.push_back(node);
    });
  return found;
}

std::vector<std::string> item_texts(const json& list) {
  std::vector<std::string> texts;
  for (const json& child : list.value("children", json::array()))
    if (child["role"] == "list item") texts.push_back(child.value("text", ""));
  return texts;
}

class ScreenReader : public ScreenTest {
 protected:
  // The tree as the AT-SPI registry hands it out, read while the main loop
  // runs (the application answers the reader's questions from it).
  json read_tree() {
    GError* raw_error = nullptr;
    const std::string pid = std::to_string(getpid());
    webview::gtk::GObjectPtr<GSubprocess> reader = webview::gtk::adopt(
        g_subprocess_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                       G_SUBPROCESS_FLAGS_STDERR_PIPE),
                         &raw_error, ATSPI_PYTHON, ATSPI_TREE_PY, pid.c_str(), nullptr));
    webview::gtk::GErrorPtr error(raw_error);
    if (!reader) {
      ADD_FAILURE() << error->message;
      return nullptr;
    }
    struct Output {
      bool done = false;
      std::string out, err;
    } output;
    g_subprocess_communicate_utf8_async(
        reader.get(), nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto& output = *static_cast<Output*>(data);
          gchar* out = nullptr;
          gchar* err = nullptr;
          g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &out, &err, nullptr);
          output.out = out ? out : "";
          output.err = err ? err : "";
          g_free(out);
          g_free(err);
          output.done = true;
        },
        &output);
    if (!run_until([&] { return output.done; }, 60s)) {
      g_subprocess_force_exit(reader.get());
      run_until([&] { return output.done; });
      ADD_FAILURE() << "the reader did not finish";
      return nullptr;
    }
    const json trees = json::parse(output.out, nullptr, false);
    EXPECT_TRUE(trees.is_array() && !trees.empty()) << output.out << output.err;
    return trees;
  }
};

TEST_F(ScreenReader, ListsAndControlsAreNamed) {
  const uint64_t now = unix_now();
  save({.active = platform_->address(),
        .auto_open = false,
        .servers = {{.url = platform_->address(), .label = "Siège", .last_ok = now},
                    {.url = "https://zeva.exemple.fr/", .label = "Antenne de Lyon"}}});
  start();
  ASSERT_EQ(view(), "home");
  // Read until the node `match` finds is there: the engine builds its side
  // of the tree as it is asked for it.
  auto read_until = [&](const std::function<bool(const json&)>& match) {
    json trees;
    for (int round = 0; round < 5; ++round) {
      trees = read_tree();
      if (!find_all(trees, match).empty()) break;
    }
    return trees;
  };
  auto list_named = [](std::string name) {
    return [name](const json& node) { return node["role"] == "list" && node["name"] == name; };
  };
  // Every control a screen reader lands on says what it is.
  auto expect_named_controls = [](const json& trees) {
    const std::set<std::string> controls{"push button", "toggle button", "check box",
                                         "entry",       "page tab",      "radio button",
                                         "switch",      "combo box",     "link"};
    int seen = 0;
    for (const json& node : find_all(trees, [&](const json& node) {
           return controls.contains(node["role"].get<std::string>());
         })) {
      ++seen;
      EXPECT_FALSE(node["name"].get<std::string>().empty()) << node.dump();
    }
    EXPECT_GT(seen, 0) << trees.dump(1);
  };

  // The home view.
  json trees = read_until(list_named("Ce que fait ZEVA Notara"));
  const auto points = find_all(trees, list_named("Ce que fait ZEVA Notara"));
  ASSERT_EQ(points.size(), 1u) << trees.dump(1);
  const auto texts = item_texts(points[0]);
  ASSERT_EQ(texts.size(), 4u) << points[0].dump(1);
  EXPECT_NE(texts[0].find("Écouter et transcrire"), std::string::npos) << texts[0];
  EXPECT_NE(texts[3].find("Rangé dans ZEVA Cloud"), std::string::npos) << texts[3];
  EXPECT_EQ(find_all(trees,
                     [](const json& node) {
                       return node["role"] == "push button" &&
                              node["name"] == "À propos de cette application";
                     })
                .size(),
            1u);
  expect_named_controls(trees);

  // The servers drawer, a modal dialog: the rest of the screen is out of the
  // reader's way while it is open.
  click("[data-settings-toggle]");
  ASSERT_TRUE(
      wait_for("document.querySelector('#server-settings').getAttribute('aria-hidden') "
               "=== 'false'"));
  trees = read_until(list_named("Serveurs enregistrés sur ce PC"));
  const auto servers = find_all(trees, list_named("Serveurs enregistrés sur ce PC"));
  ASSERT_EQ(servers.size(), 1u) << trees.dump(1);
  const auto rows = item_texts(servers[0]);
  ASSERT_EQ(rows.size(), 2u) << servers[0].dump(1);
  EXPECT_NE(rows[0].find("Siège"), std::string::npos) << rows[0];
  EXPECT_NE(rows[1].find("Antenne de Lyon"), std::string::npos) << rows[1];
  EXPECT_EQ(find_all(trees, list_named("Vérification du serveur")).size(), 1u);
  EXPECT_TRUE(find_all(trees, list_named("Ce que fait ZEVA Notara")).empty());
  expect_named_controls(trees);
}

}  // namespace
}  // namespace screen_test

// The registry the bus started for the toolkit outlives the bus: it is
// ended by its process id, which the bus knows.
static void stop_registry(const std::string& address) {
  webview::gtk::GObjectPtr<GDBusConnection> bus =
      webview::gtk::adopt(g_dbus_connection_new_for_address_sync(
          address.c_str(),
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr));
  if (!bus) return;
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetConnectionUnixProcessID", g_variant_new("(s)", "org.a11y.atspi.Registry"),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!reply) return;
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  if (pid > 1) kill(static_cast<pid_t>(pid), SIGTERM);
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // An accessibility bus of this test's own, as a desktop session starts
  // one, announced by AT_SPI_BUS_ADDRESS to the toolkit, the engine, the
  // registry the bus starts and the reader: the engines of the tests running
  // beside this one share the session bus, and their traffic stays off it.
  GError* raw_error = nullptr;
  webview::gtk::GCharPtr folder(g_dir_make_tmp("zeva-a11y-XXXXXX", &raw_error));
  webview::gtk::GErrorPtr folder_error(raw_error);
  if (!folder) {
    std::fprintf(stderr, "no folder for the accessibility bus: %s\n", folder_error->message);
    return 1;
  }
  const std::string socket = std::string(folder.get()) + "/bus";
  const std::string address = "unix:path=" + socket;
  g_setenv("AT_SPI_BUS_ADDRESS", address.c_str(), TRUE);
  const std::string listen = "--address=" + address;
  webview::gtk::GObjectPtr<GSubprocess> bus = webview::gtk::adopt(
      g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &raw_error, "dbus-daemon",
                       "--config-file=/usr/share/defaults/at-spi2/accessibility.conf",
                       listen.c_str(), "--nofork", "--print-address", nullptr));
  webview::gtk::GErrorPtr error(raw_error);
  if (!bus) {
    std::fprintf(stderr, "no accessibility bus: %s\n", error->message);
    return 1;
  }
  // The address is printed once the bus listens.
  webview::gtk::GObjectPtr<GDataInputStream> out =
      webview::gtk::adopt(g_data_input_stream_new(g_subprocess_get_stdout_pipe(bus.get())));
  webview::gtk::GCharPtr ready(g_data_input_stream_read_line(out.get(), nullptr, nullptr, nullptr));
  if (!ready) {
    std::fprintf(stderr, "the accessibility bus did not start\n");
    return 1;
  }
  // The test runner turns the toolkit's accessibility bridge off for every
  // test; this one is about what the bridge tells.
  g_unsetenv("NO_AT_BRIDGE");

  const int result = RUN_ALL_TESTS();
  stop_registry(address);
  g_subprocess_send_signal(bus.get(), SIGTERM);
  g_subprocess_wait(bus.get(), nullptr, nullptr);
  g_unlink(socket.c_str());
  g_rmdir(folder.get());
  return result;
}
