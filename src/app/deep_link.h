// Second launches and links of the "zeva-notara" scheme.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/context.h"
#include "url/url.h"

namespace app {

// The platform route a link asks for, its own query and fragment included;
// none when the link or the route is not acceptable.
std::optional<std::string> parse_deep_link(std::string_view link);

// Opens the platform at the link's route; any failure brings the local window
// forward instead, without a message.
void handle_deep_link(shell::Context& context, std::string_view link);

// The running copy receives another launch's arguments (program path first).
void on_second_launch(shell::Context& context, const std::vector<std::string>& args,
                      std::string_view working_dir);

// Links the system hands to the running application, handled in order.
void on_open_url(shell::Context& context, const std::vector<url::Url>& links);

// The links this process was started with: the arguments (program path
// excluded) that are URLs of the application's scheme, in order.
std::vector<std::string> launch_links(const std::vector<std::string>& args);

}  // namespace app
