// The session bus the subjects register on.
#pragma once

#include <chrono>
#include <string>

namespace bench {

// Waits until nobody owns `name` on the session bus, or `limit` has passed.
// The bus releases the name of a process that ended a little later: a copy
// launched before that would hand itself over to the ended one.
void wait_until_unowned(const std::string& name, std::chrono::milliseconds limit);

}  // namespace bench
