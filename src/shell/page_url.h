// The first URL of a new platform window.
#pragma once

#include <string>

#include "url/url.h"

namespace shell {

// The URL with the pair zeva_app=notara appended to its query (fragment kept
// last), which tells the platform that it runs inside the application.
std::string with_app_marker(const url::Url& page);

}  // namespace shell
