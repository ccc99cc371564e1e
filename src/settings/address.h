// Canonical server addresses: https, host, port only when not 443, path "/".
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "url/url.h"

namespace settings {

// The canonical address of a typed address, or one French sentence.
std::expected<url::Url, std::string> normalize_address(std::string_view text);

// host, or host ":" port; the whole text form when the address has no host.
std::string default_label(const url::Url& address);

// True when the text is already the canonical text of its own address.
bool is_canonical(std::string_view text);

}  // namespace settings
