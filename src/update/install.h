// Installation of the update found by the last check.
#pragma once

#include <expected>
#include <string>

#include "shell/context.h"
#include "update/pending.h"

namespace update {

// Starts the installation of the pending update in the background and
// returns at once; the caller never waits. The record is taken out of
// `pending` first, whatever follows. Without a record nothing happens; on
// failure a notice tells why and the running version stays; on success the
// application restarts into the new version.
void install_pending_update(shell::Context& context, Pending& pending);

// Downloads, verifies and installs the record's package (blocking). The
// installation is decided first, from where the program lives, and refused
// before any download unless it may be replaced. The restart to do on
// success, or an English error text.
std::expected<Restart, std::string> download_and_install(const UpdateRecord& record);

}  // namespace update
