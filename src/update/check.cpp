#include "update/check.h"

namespace update {

void start_update_check(shell::Context& /*context*/, Pending& /*pending*/, bool /*interactive*/) {
  // No update server is asked in this build: nothing to start.
}

}  // namespace update
