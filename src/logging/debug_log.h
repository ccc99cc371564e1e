// The program's own debug messages (log domain "zeva-notara") and the switch
// that turns debugging on in any build: ZEVA_DEBUG=1 in the environment.
#pragma once

#include <string_view>

namespace logging {

inline constexpr std::string_view kLogDomain = "zeva-notara";

// Whether ZEVA_DEBUG asks for debugging (set and neither empty nor "0").
bool requested();

// Called once at start, before any thread: with ZEVA_DEBUG, adds the log
// domain to G_MESSAGES_DEBUG so that the messages are shown.
void enable_from_env();

// One debug message; GLib shows it when G_MESSAGES_DEBUG names the domain.
void message(std::string_view text);

}  // namespace logging
