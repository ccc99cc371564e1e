// The program's entry into GTK: one running copy per user session.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "webview/app.h"
#include "webview/gtk/options.h"

namespace webview::gtk {

// Runs once in the first copy, before the loop delivers any event, with the
// launch arguments (argv without the program name). An error ends the run.
using StartupHook =
    std::function<std::expected<void, std::string>(App& app, std::vector<std::string> args)>;
// Runs in the first copy each time another copy is launched, with that
// copy's arguments (without the program name) and working directory.
using SecondLaunchHook =
    std::function<void(App& app, std::vector<std::string> args, std::string cwd)>;

// Runs once in the first copy when the event loop has ended (the user quit
// or closed the last window), after the windows left the screen and the
// single-instance claim was released, and before the backend goes away.
using ShutdownHook = std::function<void()>;

// Builds the application, runs the start-up hook and then the event loop
// until the last window closes or App::quit(). Returns the exit status, or
// the start-up hook's error (nothing is printed). A second copy hands its
// arguments to the first and returns 0; without a session bus it cannot, and
// returns an error saying so (see instance_lock.h).
// After the shutdown hook the windows go and downloads still running are
// cancelled, so that none leaves a partial file. Quitting never waits long:
// when downloads or background tasks have not ended within about a second
// and a half of the end of the loop, the process ends at once with the
// status, without unwinding (the tasks still use what the caller owns).
std::expected<int, std::string> run(Options options, int argc, char** argv, StartupHook startup,
                                    SecondLaunchHook second_launch, ShutdownHook shutdown = {});

}  // namespace webview::gtk
