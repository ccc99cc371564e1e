/*
 * Turns a probe Diagnostic into an ordered JSON object and builds the French success sentence,
 * which takes the slow wording only above 2500 ms.
 */
#include <string>

#include "probe/probe.h"

namespace probe {

nlohmann::ordered_json to_json(const Diagnostic& diagnostic) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["url"] = diagnostic.url;
  json["address_ok"] = diagnostic.address_ok;
  json["web_ok"] = diagnostic.web_ok;
  json["backend_ok"] = diagnostic.backend_ok;
  json["latency_ms"] = diagnostic.latency_ms;
  json["message"] = diagnostic.message;
  return json;
}

std::string success_message(uint64_t latency_ms) {
  const std::string latency = std::to_string(latency_ms);
  // Example: 2500 gives the plain sentence and 2501 the slow one.
  if (latency_ms <= 2500) return "Connexion vérifiée en " + latency + " ms.";
  return "Connexion vérifiée, mais lente (" + latency + " ms).";
}

}  // namespace probe
