/*
 * Runs the discovery probe against a server address and turns the outcome into a Diagnostic
 * carrying one French sentence. run_probe resolves the discovery URL from the address, hands it to
 * detail::fetch, then branches on the three alternatives of the result: a client that could not be
 * set up, no answer (worded by no_answer_message from its cause and proxy name), or an answer
 * whose document judge_answer reads. The flags rise in order, address_ok once a client exists,
 * web_ok and backend_ok only as the document passes each check, so ok() needs every step to
 * succeed.
 */
#include "probe/probe.h"

#include <optional>
#include <string>
#include <variant>

#include "probe/exchange.h"

namespace probe {
namespace {

constexpr const char* kClientUnavailable = "Test réseau indisponible sur ce poste.";
constexpr const char* kInvalidAddress = "Adresse invalide.";
constexpr const char* kTimedOut =
    "Le serveur n’a pas répondu à temps. Vérifiez votre connexion Internet.";
constexpr const char* kUnreachable =
    "Serveur injoignable. Vérifiez l’adresse et votre connexion Internet.";
constexpr const char* kSecureConnectionFailed = "Échec de la connexion sécurisée au serveur.";
constexpr const char* kProxyUnknown =
    "Le proxy à utiliser n’a pas pu être déterminé. Vérifiez les paramètres de proxy du système.";
constexpr const char* kNoDiscovery =
    "Ce serveur répond mais ne fournit pas la découverte ZEVA. Vérifiez l’adresse.";
constexpr const char* kNotZevaWeb = "Ce serveur n’est pas un Web ZEVA.";
constexpr const char* kBackendDown =
    "Le Web ZEVA répond, mais son service de données (Backend) est indisponible. Réessayez "
    "plus tard ou travaillez hors connexion.";

// "zova-web" is the name older servers of the same service still report.
bool names_web_service(const nlohmann::json& document) {
  const auto service = document.find("service");
  if (service == document.end() || !service->is_string()) return false;
  const auto& name = service->get_ref<const std::string&>();
  return name == "zeva-web" || name == "zova-web";
}

bool is_true(const nlohmann::json& document, const char* member) {
  const auto value = document.find(member);
  // Only a JSON true counts; a string "true" or the number 1 does not.
  return value != document.end() && value->is_boolean() && value->get<bool>();
}

// The document as one JSON value, or none when the body is missing or is not
// JSON. Only top-level members are read; a non-object simply has none.
std::optional<nlohmann::json> parse_document(const std::optional<std::string>& body) {
  if (!body) return std::nullopt;
  // With exceptions off, a parse error yields a discarded value instead of throwing, and that
  // value is tested next.
  nlohmann::json document = nlohmann::json::parse(*body, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return std::nullopt;
  return document;
}

// A proxy failure names the proxy (never its credentials), so that the user
// looks at the proxy settings rather than at the server.
std::string no_answer_message(const detail::NoAnswer& failure) {
  const std::string proxy = "« " + failure.proxy + " »";
  switch (failure.cause) {
    case detail::FailureCause::kTimedOut:
      return kTimedOut;
    case detail::FailureCause::kUnreachable:
      return kUnreachable;
    case detail::FailureCause::kProxyUnknown:
      return kProxyUnknown;
    case detail::FailureCause::kProxyUnreachable:
      return "Le proxy " + proxy +
             " est injoignable. Vérifiez les paramètres de proxy du système et votre connexion "
             "Internet.";
    case detail::FailureCause::kProxyNeedsPassword:
      return "Le proxy " + proxy +
             " demande une identification. Indiquez un identifiant et un mot de passe valides "
             "dans les paramètres de proxy du système.";
    case detail::FailureCause::kProxyRefused:
      return "Le proxy " + proxy + " refuse l’accès à ce serveur. Vérifiez l’adresse.";
    case detail::FailureCause::kOther:
      break;
  }
  // kOther ends here: a failure that classify could not place as a time-out, an unreachable server
  // or a proxy problem gets the secure-connection sentence.
  return kSecureConnectionFailed;
}

}  // namespace

namespace detail {

void judge_answer(const Answer& answer, Diagnostic& diagnostic) {
  diagnostic.latency_ms = answer.latency_ms;
  const auto document = parse_document(answer.body);
  // No body (transfer cut, time limit, oversized) or text that is not JSON: the server answered,
  // but not with a discovery document; the latency set above is still kept.
  if (!document) {
    diagnostic.message = kNoDiscovery;
    return;
  }
  // is_object is tested first, so the member lookups below only ever run on an object.
  if (!document->is_object() || !names_web_service(*document) || !is_true(*document, "reachable")) {
    diagnostic.message = kNotZevaWeb;
    return;
  }
  diagnostic.web_ok = true;
  // The status decides only the backend: a 503 carrying a valid document still marks the web as ok
  // but the backend as down.
  const bool success_status = answer.status >= 200 && answer.status <= 299;
  if (success_status && is_true(*document, "backend_reachable")) {
    diagnostic.backend_ok = true;
    diagnostic.message = success_message(answer.latency_ms);
  } else {
    diagnostic.message = kBackendDown;
  }
}

}  // namespace detail

Diagnostic run_probe(const url::Url& address, long time_limit_s, const ClientOptions& options) {
  Diagnostic diagnostic;
  diagnostic.url = address.href();

  // The address ends in "/", so the document lives at /mobile/setup/.
  const auto discovery = url::Url::parse("mobile/setup/", &address);
  if (!discovery) {
    diagnostic.message = kInvalidAddress;
    return diagnostic;
  }

  const auto result = detail::fetch(discovery->href(), time_limit_s, options);
  if (std::holds_alternative<detail::ClientUnavailable>(result)) {
    diagnostic.message = kClientUnavailable;
    return diagnostic;
  }
  // Set once a client exists, even when no answer follows.
  diagnostic.address_ok = true;
  if (const auto* failure = std::get_if<detail::NoAnswer>(&result)) {
    diagnostic.message = no_answer_message(*failure);
    return diagnostic;
  }
  detail::judge_answer(std::get<detail::Answer>(result), diagnostic);
  return diagnostic;
}

}  // namespace probe
