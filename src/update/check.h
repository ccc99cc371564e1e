// The update check: asks the update server for a newer release.
#pragma once

#include "shell/context.h"
#include "update/pending.h"

namespace update {

// Starts one check in the background and returns at once. An interactive
// check (from the menu) always ends with a notice; a silent one only when it
// finds an update.
//
// Current behaviour: this build asks no update server and does nothing.
void start_update_check(shell::Context& context, Pending& pending, bool interactive);

}  // namespace update
