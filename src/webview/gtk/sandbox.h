// Whether the engine's web processes can run confined on this system.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

namespace webview::gtk {

// The engine confines each web process with bubblewrap (namespaces of its
// own, a system-call filter) and gives it the session bus through
// xdg-dbus-proxy. True when both helpers are installed under `root` and the
// kernel there lets this account make the namespaces (`privileged`: root,
// who needs no user namespace). Without them the engine could start no web
// process at all, or would end the program.
bool sandbox_can_start(const std::filesystem::path& root, bool privileged);

// Reads one environment variable; null when it is not set.
using EnvLookup = std::function<const char*(const char*)>;

// Whether bubblewrap can take the paths the engine hands it from the user's
// folders (`folders`: home, data, configuration, cache, below which it binds
// fonts, themes and sound settings) and from the environment (the X
// authority, the sound server, library and plug-in paths). The engine binds
// each "if it exists", but bubblewrap fails, and every web process with it,
// on a path below something that is not a folder ($XDG_DATA_HOME naming a
// file, for one).
bool user_paths_bindable(const std::vector<std::filesystem::path>& folders,
                         const EnvLookup& getenv);

// Whether `bwrap` makes the namespaces and mounts the engine asks for a web
// process (its own process, host, message and network namespaces, a fresh
// /proc). A container can pass the checks above and still refuse them: root
// without the right to make namespaces, user namespaces refused by a
// system-call filter, /proc masked.
bool bubblewrap_runs(const std::filesystem::path& bwrap);

// All of the above, for this system, account and environment.
bool sandbox_can_start(const std::vector<std::filesystem::path>& folders);

}  // namespace webview::gtk
