#include "update/install.h"

namespace update {

void install_pending_update(shell::Context& /*context*/, Pending& /*pending*/) {
  // No installation is carried out in this build: the pending record stays.
}

}  // namespace update
