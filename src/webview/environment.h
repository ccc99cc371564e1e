// Variables this process sets for itself and the engine's processes it
// starts, and the environment as the user gave it, for the programs started
// on the user's behalf (the system's opener, the next copy after an update).
#pragma once

#include <string>
#include <vector>

namespace webview {

// Sets `name` in this process's environment, remembering what the user had.
// Call before threads start: the environment is not thread-safe.
void set_own_variable(const char* name, const std::string& value);

// This process's environment as "NAME=value" entries, with every variable
// set by set_own_variable back to what the user had (or absent).
std::vector<std::string> user_environment();

}  // namespace webview
