// Which server is asked for updates, and the endpoint on it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.h"
#include "url/url.h"

namespace update {

inline constexpr std::string_view kAppKey = "notara";

// The build-time address of the public account server (empty: none).
std::string_view build_time_update_server();

// The build-time address when it is set, else the active server's canonical
// address; none when neither gives an https URL.
std::optional<url::Url> choose_update_server(std::string_view build_time,
                                             const settings::Settings& settings);

// The server's origin followed by the endpoint path with its placeholders
// still in; none when the result does not parse.
std::optional<std::string> endpoint_template(const url::Url& server);

// Fills {{target}}, {{arch}} and {{current_version}}, also where they stand
// percent-encoded ("%7B%7Btarget%7D%7D").
std::string fill_placeholders(std::string endpoint, std::string_view target, std::string_view arch,
                              std::string_view current_version);

}  // namespace update
