// Start-up marks: when the environment variable ZEVA_TIMELINE names a file,
// each mark appends one line "SECONDS NAME" to it, SECONDS being the
// system's monotonic clock (CLOCK_MONOTONIC), which the benchmark reads too.
// Without the variable a mark costs one load and a test.
#pragma once

#include <string_view>

namespace timeline {

inline constexpr const char* kVariable = "ZEVA_TIMELINE";

// Reads the variable and opens the file; once, at the start of the program.
void start_from_env();
// Whether marks are written.
bool enabled();
// Appends a mark; any thread. Names are single words or "word detail".
void mark(std::string_view name);

}  // namespace timeline
