// One running copy when there is no session bus: the copy that runs holds an
// advisory lock on a file in the user's runtime folder. With a bus, the
// application's name on it decides instead.
#pragma once

#include <filesystem>
#include <string_view>

namespace webview::gtk {

enum class InstanceLock {
  held,     // this process holds it now
  taken,    // another running copy holds it
  unusable  // no lock file can be made: the copy runs unchecked
};

// Takes the lock of this application id in `dir` (the user's runtime
// folder), once per process.
InstanceLock acquire_instance_lock(const std::filesystem::path& dir, std::string_view app_id);

// Gives the lock up before the process ends, so that a copy started now can
// take it (a restart into a new version). The end of the process releases it
// too. Does nothing when no lock is held.
void release_instance_lock();

}  // namespace webview::gtk
