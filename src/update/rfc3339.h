// RFC 3339 date-time values ("2024-05-01T12:30:00Z", "…T12:30:00.25+02:00").
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace update {

// Nothing when the text is a valid date-time, else what is wrong with it.
std::expected<void, std::string> check_rfc3339(std::string_view text);

}  // namespace update
