// Restarting into a new version: the new program starts as a fresh process,
// with no argument of this run, and begins only once this process has ended,
// so that it becomes the running copy with nothing of the old run around.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

namespace update {

// Starts `program` without arguments; it waits for this process to end
// (wait_for_previous_copy) before it starts up. The caller quits next.
std::expected<void, std::string> start_after_this_process(const std::filesystem::path& program);

// First thing in a program started that way: returns once the process that
// started it has ended, or after `limit`. Returns at once otherwise.
void wait_for_previous_copy(std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace update
