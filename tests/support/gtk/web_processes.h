// The engine's web processes of this test process's views, found in /proc,
// for tests that end them the hard way (kill -9).
#pragma once

#include <sys/types.h>

#include <set>

namespace webview::gtk::testing {

// The WebKitWebProcess processes below this process that still run.
std::set<pid_t> web_processes();

// Sends SIGKILL and waits until the process no longer runs (a zombie not yet
// reaped counts as ended). False when it could not be sent or never ended.
bool kill_process(pid_t pid);

}  // namespace webview::gtk::testing
