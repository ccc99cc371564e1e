// The update check: asks the update server for a newer release and tells the
// user through the notice banner.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "settings/settings.h"
#include "shell/context.h"
#include "update/pending.h"
#include "update/service.h"

namespace update {

struct CheckOptions {
  // Tests only: the update server to use instead of the build-time address
  // (an empty text behaves like an empty build-time setting).
  std::optional<std::string> update_server;
  ServiceSettings service;  // handed on to the record of a found update
};

// What one check came to.
struct NoServer {};
struct StartFailed {
  std::string error;
};
struct CheckFailed {
  std::string error;
};
struct UpToDate {};
// Installed by the system's package manager, which brings its updates.
struct ManagedBySystem {};
// A copy that cannot replace itself (no installation marker, a shared
// folder): no server is asked, as no update could be installed.
struct NotSelfUpdating {};
using Outcome = std::variant<NoServer, StartFailed, CheckFailed, UpToDate, ManagedBySystem,
                             NotSelfUpdating, UpdateRecord>;

// Starts one check in the background and returns at once. An interactive
// check (from the menu) always ends with a notice; a silent one only when it
// finds an update, which then replaces the content of `pending`.
void start_update_check(shell::Context& context, Pending& pending, bool interactive);
void start_update_check_with(shell::Context& context, Pending& pending, bool interactive,
                             CheckOptions options);

// The check itself: blocks for up to the time limit; run it on a worker.
// An installation that updates itself is first rid of what an interrupted
// update left beside it.
Outcome check_for_update(const settings::Settings& settings, const CheckOptions& options);

}  // namespace update
