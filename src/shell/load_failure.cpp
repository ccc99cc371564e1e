/*
 * Builds the page a platform window shows in place of one that failed to load. load_failure_text
 * turns the failure kind into a French sentence naming the server. load_failure_page puts that
 * sentence into a Notice, adds a note when the window retries by itself, then the failing address
 * and two links, and hands the Notice to notice_page for the HTML.
 */
#include "shell/load_failure.h"

#include "settings/address.h"
#include "shell/notice_page.h"
#include "shell/platform.h"

namespace shell {

std::string load_failure_text(webview::LoadFailureKind kind, std::string_view server) {
  // The label goes between French guillemets with inner spaces, so a server labelled x reads « x »
  // in every sentence below.
  const std::string name = "« " + std::string(server) + " »";
  switch (kind) {
    case webview::LoadFailureKind::network:
      return "Le serveur " + name +
             " ne répond pas : la connexion n’a pas pu être établie. Vérifiez votre réseau, "
             "ou réessayez dans un instant.";
    case webview::LoadFailureKind::tls:
      return "La connexion sécurisée avec le serveur " + name +
             " a échoué : son certificat n’est pas reconnu par cet ordinateur.";
    case webview::LoadFailureKind::timeout:
      return "Le serveur " + name + " a mis trop de temps à répondre.";
    case webview::LoadFailureKind::other:
      // other breaks out of the switch, as does any value the switch does not list, so both end on
      // the generic sentence below.
      break;
  }
  return "La page du serveur " + name + " n’a pas pu être chargée.";
}

std::string load_failure_page(const webview::LoadFailure& failure) {
  const std::string server = settings::default_label(failure.url);
  const std::string address = failure.url.href();
  Notice notice{.title = "Page indisponible",
                .badge = "Page indisponible",
                .heading = "ZEVA Notara ne peut pas afficher cette page",
                .paragraphs = {{"zeva-load-failure", load_failure_text(failure.kind, server)}},
                .links = {}};
  if (webview::retried_by_itself(failure.kind)) {
    notice.paragraphs.push_back(
        {"zeva-load-retry", "La page se rechargera d’elle-même dès que le serveur répondra."});
  }
  // The third field marks this paragraph as muted, so it takes the smaller grey style, and its
  // empty id means no id attribute is written.
  notice.paragraphs.push_back({"", "Adresse : " + address, true});
  // The failing page's address is the document's own: the link loads it
  // again. The route is the settings route the policy intercepts.
  notice.links = {{"zeva-retry", address, "Réessayer", true},
                  {"zeva-change-server", std::string(kSettingsRoute), "Changer de serveur"}};
  return notice_page(notice);
}

}  // namespace shell
