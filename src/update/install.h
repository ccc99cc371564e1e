// Installation of the update found by the last check.
#pragma once

#include "shell/context.h"
#include "update/pending.h"

namespace update {

// Starts the installation of the pending update in the background and
// returns at once; the caller never waits.
//
// Current behaviour: this build installs nothing and leaves `pending` as it is.
void install_pending_update(shell::Context& context, Pending& pending);

}  // namespace update
