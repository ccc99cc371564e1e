/*
 * Turns debugging on from ZEVA_DEBUG by adding the program's log domain to G_MESSAGES_DEBUG,
 * keeping any domains already listed there, and sends debug messages to GLib under that domain.
 */
#include "logging/debug_log.h"

#include <glib.h>

#include <cstdlib>
#include <string>

namespace logging {

bool requested() {
  const char* value = std::getenv("ZEVA_DEBUG");
  return value && *value && std::string_view(value) != "0";
}

void enable_from_env() {
  if (!requested()) return;
  std::string domains(kLogDomain);
  if (const char* current = std::getenv("G_MESSAGES_DEBUG"); current && *current)
    domains = std::string(current) + " " + domains;
  setenv("G_MESSAGES_DEBUG", domains.c_str(), 1);
}

void message(std::string_view text) {
  const std::string domain(kLogDomain);
  // The length is passed through %.*s, so text need not end in a null character.
  g_log(domain.c_str(), G_LOG_LEVEL_DEBUG, "%.*s", static_cast<int>(text.size()), text.data());
}

}  // namespace logging
