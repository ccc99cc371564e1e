// Room left in the process for one more web view. The engine starts a web
// process for each view and ends the whole program when it cannot: a window
// is refused beforehand instead.
#pragma once

#include <expected>
#include <string>

namespace webview::gtk {

// Raises the soft limit of open files to the hard limit, as browsers do: each
// window costs descriptors in this process. Failures change nothing.
void raise_open_file_limit();

// Whether a web view can be built now: enough descriptors free under the
// open-file limit, and enough processes and threads under the user's limit.
// The first view of the engine starts its network process as well, and
// this process's own threads are still to come: it needs more.
std::expected<void, std::string> room_for_web_view(bool first_view);

}  // namespace webview::gtk
