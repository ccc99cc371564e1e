// The page a platform window shows when its page's web process ended and
// reloading it by itself would risk a loop: what happened, the server, a way
// to reload and a way to another server.
#pragma once

#include <string>

#include "url/url.h"

namespace shell {

// The whole document (a notice page) for the page that was at `page`.
std::string page_stopped_page(const url::Url& page);

}  // namespace shell
