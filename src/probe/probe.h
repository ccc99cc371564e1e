// The server probe: the discovery request and its diagnostic.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "url/url.h"

namespace probe {

struct Diagnostic {
  std::string url;
  bool address_ok = false;
  bool web_ok = false;
  bool backend_ok = false;
  uint64_t latency_ms = 0;
  std::string message;
  bool operator==(const Diagnostic&) const = default;
  bool ok() const { return address_ok && web_ok && backend_ok; }
};

// Keys in the order url, address_ok, web_ok, backend_ok, latency_ms, message.
nlohmann::ordered_json to_json(const Diagnostic& diagnostic);

// Options of the HTTP client. Only tests set them: a release build trusts the
// system's certificate authorities and nothing else.
struct ClientOptions {
  std::string ca_file;  // extra CA bundle (PEM); empty for none
};

// Blocks for at most about time_limit_s seconds; run it on a worker task.
Diagnostic run_probe(const url::Url& address, long time_limit_s, const ClientOptions& options = {});

// "Connexion vérifiée en N ms." up to 2500 ms, the slow sentence above.
std::string success_message(uint64_t latency_ms);

}  // namespace probe
