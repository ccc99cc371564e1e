/*
 * Checks two sandbox checks against trees built in temporary folders. sandbox_can_start is given a
 * root standing for /, holding the bwrap and xdg-dbus-proxy helpers under usr/bin and kernel
 * settings under proc/sys, and must refuse when a helper is missing, or when user namespaces are
 * switched off for an unprivileged caller. user_paths_bindable must refuse when a user folder, or
 * a path named by one of the listed variables, is a file or lies below one.
 */
#include "webview/gtk/sandbox.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "files.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Host {
  std::string name;
  // Whether the bwrap helper is written into usr/bin; proxy does the same for xdg-dbus-proxy.
  bool bwrap = true;
  bool proxy = true;
  std::map<std::string, std::string> kernel;  // /proc/sys files and their text
  // Passed as sandbox_can_start's second argument; in the cases shown it lifts the namespace
  // checks but not the need for helpers.
  bool privileged = false;
  bool expected = true;
};

// Lets gtest show a case by its name instead of its raw bytes in failure messages.
void PrintTo(const Host& host, std::ostream* out) {
  *out << host.name;
}

class Sandbox : public testing::TestWithParam<Host> {};

TEST_P(Sandbox, StartsOnlyWhereItsHelpersAndNamespacesAre) {
  test_temp::TempDir root;
  fs::create_directories(root.path() / "usr/bin");
  for (const auto& [present, name] :
       {std::pair{GetParam().bwrap, "bwrap"}, std::pair{GetParam().proxy, "xdg-dbus-proxy"}}) {
    // Only present helpers are written, each a shell script with mode 0755 like an installed
    // program.
    if (!present) continue;
    const fs::path helper = root.path() / "usr/bin" / name;
    test_temp::write_file(helper, "#!/bin/sh\n");
    ASSERT_EQ(chmod(helper.c_str(), 0755), 0);
  }
  // Kernel files go under the root, parents first, so the check reads them there rather than from
  // the real /proc.
  for (const auto& [file, text] : GetParam().kernel) {
    fs::create_directories((root.path() / file).parent_path());
    test_temp::write_file(root.path() / file, text);
  }
  EXPECT_EQ(webview::gtk::sandbox_can_start(root.path(), GetParam().privileged),
            GetParam().expected);
}

// A missing switch file counts as allowed, as KernelWithoutTheDebianSwitch shows, while a 0 in
// either file refuses an unprivileged start.
const std::string kDebianSwitch = "proc/sys/kernel/unprivileged_userns_clone";
const std::string kLimit = "proc/sys/user/max_user_namespaces";

INSTANTIATE_TEST_SUITE_P(
    Hosts, Sandbox,
    testing::Values(
        Host{.name = "Debian", .kernel = {{kDebianSwitch, "1\n"}, {kLimit, "96362\n"}}},
        Host{.name = "KernelWithoutTheDebianSwitch", .kernel = {{kLimit, "15000\n"}}},
        Host{.name = "NoBubblewrap", .bwrap = false, .kernel = {}, .expected = false},
        Host{.name = "NoBusProxy", .proxy = false, .kernel = {}, .expected = false},
        Host{.name = "NoHelperEvenForRoot",
             .bwrap = false,
             .kernel = {},
             .privileged = true,
             .expected = false},
        Host{.name = "UserNamespacesSwitchedOff",
             .kernel = {{kDebianSwitch, "0\n"}, {kLimit, "96362\n"}},
             .expected = false},
        Host{.name = "NoUserNamespaceAllowed", .kernel = {{kLimit, "0\n"}}, .expected = false},
        Host{.name = "RootNeedsNoUserNamespace",
             .kernel = {{kDebianSwitch, "0\n"}, {kLimit, "0\n"}},
             .privileged = true}),
    [](const auto& info) { return info.param.name; });

// Paths of the user's folders and environment, against a home holding a
// folder, a file and nothing else.
struct Paths {
  std::string name;
  std::vector<std::string> folders;              // below the home
  std::map<std::string, std::string> variables;  // "~" stands for the home
  bool expected = true;
};

void PrintTo(const Paths& paths, std::ostream* out) {
  *out << paths.name;
}

class UserPaths : public testing::TestWithParam<Paths> {};

TEST_P(UserPaths, AreBindableUnlessBelowSomethingThatIsNotAFolder) {
  test_temp::TempDir home;
  fs::create_directory(home.path() / "folder");
  test_temp::write_file(home.path() / "file", "x");
  // Replaces every ~ in a variable's value with the temporary home, searching from the start each
  // time.
  const auto expand = [&](std::string text) {
    for (auto at = text.find('~'); at != std::string::npos; at = text.find('~'))
      text.replace(at, 1, home.path().string());
    return text;
  };
  std::vector<fs::path> folders;
  // Folder names are joined to the home, so missing ones and ones below the file can be listed.
  for (const auto& folder : GetParam().folders) folders.push_back(home.path() / folder);
  std::map<std::string, std::string> variables;
  for (const auto& [name, value] : GetParam().variables) variables[name] = expand(value);
  // Stands in for the process environment: a name not in the case reads as unset.
  const auto getenv = [&](const char* name) -> const char* {
    const auto it = variables.find(name);
    return it == variables.end() ? nullptr : it->second.c_str();
  };
  EXPECT_EQ(webview::gtk::user_paths_bindable(folders, getenv), GetParam().expected);
}

// Missing paths pass, as does the empty LD_LIBRARY_PATH entry; only unix: sound servers are
// checked as paths, so a tcp: one below the file passes, and XAUTHORITY may itself be a file.
INSTANTIATE_TEST_SUITE_P(
    Homes, UserPaths,
    testing::Values(Paths{.name = "FoldersPresentOrMissing",
                          .folders = {"folder", "missing", "missing/deeper"},
                          .variables = {{"XAUTHORITY", "~/file"},
                                        {"PULSE_SERVER", "unix:~/missing"},
                                        {"LD_LIBRARY_PATH", "~/folder::~/missing"}}},
                    Paths{.name = "DataFolderIsAFile",
                          .folders = {"folder", "file"},
                          .variables = {},
                          .expected = false},
                    Paths{.name = "FolderBelowAFile",
                          .folders = {"file/below"},
                          .variables = {},
                          .expected = false},
                    Paths{.name = "AuthorityBelowAFile",
                          .folders = {},
                          .variables = {{"XAUTHORITY", "~/file/Xauthority"}},
                          .expected = false},
                    Paths{.name = "SoundServerBelowAFile",
                          .folders = {},
                          .variables = {{"PULSE_SERVER", "unix:~/file/native"}},
                          .expected = false},
                    Paths{.name = "SoundServerOverTheNetwork",
                          .folders = {},
                          .variables = {{"PULSE_SERVER", "tcp:~/file/native"}}},
                    Paths{.name = "LibraryPathEntryBelowAFile",
                          .folders = {},
                          .variables = {{"LD_LIBRARY_PATH", "~/folder:~/file/lib"}},
                          .expected = false},
                    Paths{.name = "PluginPathEntryBelowAFile",
                          .folders = {},
                          .variables = {{"GST_PLUGIN_SYSTEM_PATH", "~/file/gst"}},
                          .expected = false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
