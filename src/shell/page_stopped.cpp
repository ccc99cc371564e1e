/*
 * Builds the notice shown when a platform page's web process ended. It names the server, warns
 * that unsaved work may be lost, gives the address in a muted line, and links to reload that
 * address or to the reserved settings route.
 */
#include "shell/page_stopped.h"

#include "settings/address.h"
#include "shell/notice_page.h"
#include "shell/platform.h"

namespace shell {

std::string page_stopped_page(const url::Url& page) {
  const std::string address = page.href();
  return notice_page(
      {.title = "La page s’est arrêtée",
       .badge = "Page arrêtée",
       .heading = "La page s’est arrêtée",
       .paragraphs = {{"zeva-page-stopped",
                       "La page du serveur « " + settings::default_label(page) +
                           " » s’est arrêtée de façon inattendue. Ce qui n’était pas encore "
                           "enregistré a pu être perdu."},
                      {"", "Adresse : " + address, true}},
       // The document is shown under the page's address: the link loads it again.
       .links = {{"zeva-reload", address, "Recharger", true},
                 {"zeva-change-server", std::string(kSettingsRoute), "Changer de serveur"}}});
}

}  // namespace shell
