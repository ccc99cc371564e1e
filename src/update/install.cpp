#include "update/install.h"

#include <utility>

#include "config/config.h"
#include "update/http.h"
#include "update/installation.h"
#include "update/minisign.h"
#include "update/notice.h"
#include "update/replace.h"
#include "update/restart.h"
#include "url/url.h"

namespace update {
namespace {

// On the GUI thread, so no window call is half done: the new version starts
// as a fresh process that waits for this one to end, then this one gives up
// its claim to be the running copy and quits the usual way, which releases
// its name on the bus and ends the web engine's processes with it.
void restart_into(shell::Context& context, const Restart& restart) {
  if (!start_after_this_process(restart.program)) {
    // The new version is in place and starts next time; this one goes on.
    return;
  }
  context.app.release_single_instance();
  context.app.quit();
}

void run_installation(shell::Context& context, Pending& pending) {
  std::optional<UpdateRecord> record = take(pending);
  if (!record) return;

  show_notice(context.app, "Mise à jour de " + std::string(config::kProductName),
              "Téléchargement et vérification en cours… L'application redémarrera toute seule.");

  auto restart = download_and_install(*record);
  if (!restart) {
    show_notice(context.app, std::string(config::kProductName),
                "La mise à jour n'a pas pu être installée : " + restart.error() +
                    "\nL'application actuelle reste en place.");
    return;
  }
  if (record->settings.restart) {
    record->settings.restart(std::move(*restart));
    return;
  }
  context.app.post_to_gui(
      [&context, restart = std::move(*restart)] { restart_into(context, restart); });
}

}  // namespace

std::expected<Restart, std::string> download_and_install(const UpdateRecord& record) {
  const ServiceSettings& settings = record.settings;
  // Decided before anything is downloaded: only a folder that holds this
  // application and nothing else is ever replaced.
  auto installation = own_installation(settings);
  if (!installation) return std::unexpected(installation.error().error);
  auto key = minisign::decode_public_key(settings.public_key);
  if (!key) return std::unexpected("invalid updater public key: " + key.error());

  const auto address = url::Url::parse(record.url);
  if (!address || address->scheme() != "https")
    return std::unexpected("the download URL is not an https URL: " + record.url);

  auto response = http::get({.url = address->href(),
                             .accept = "application/octet-stream",
                             .time_limit = settings.time_limit,
                             .max_body_bytes = settings.max_package_bytes,
                             .ca_file = settings.ca_file});
  if (!response) return std::unexpected(response.error());
  if (response->status < 200 || response->status > 299)
    return std::unexpected("Download request failed with status: " +
                           std::to_string(response->status));

  if (auto verified = minisign::verify(response->body, record.signature, *key); !verified)
    return std::unexpected(verified.error());
  if (auto replaced = replace_installation(response->body, *installation); !replaced)
    return std::unexpected(replaced.error());
  // No argument of this run: a link it was started with is not opened again.
  return Restart{installation->dir / "bin" / installation->program};
}

void install_pending_update(shell::Context& context, Pending& pending) {
  context.app.run_task([&context, &pending] {
    try {
      run_installation(context, pending);
    } catch (const std::exception&) {
      // Out of memory at worst; the running version stays.
    }
  });
}

}  // namespace update
