#include "update/install.h"

#include <unistd.h>

#include <utility>

#include "config/config.h"
#include "update/http.h"
#include "update/installation.h"
#include "update/minisign.h"
#include "update/notice.h"
#include "url/url.h"

namespace update {
namespace {

std::vector<char*> c_arguments(std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Replaces this process by the new version on the GUI thread, so no window
// call is half done. The settings lock is held across the exec: no settings
// write can be cut in the middle. The process image goes away, and with it
// the D-Bus name of the running copy, so the new process becomes the running
// copy instead of handing its arguments over to this one.
void exec_restart(shell::Context& context, Restart restart) {
  auto settings = context.state.settings.lock();
  std::vector<char*> argv = c_arguments(restart.argv);
  ::execv(restart.program.c_str(), argv.data());
  // Still here: start it as a child and leave.
  settings.reset();
  context.app.spawn_process(std::move(restart.argv));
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
      [&context, restart = std::move(*restart)]() mutable { exec_restart(context, restart); });
}

}  // namespace

std::expected<Restart, std::string> download_and_install(const UpdateRecord& record) {
  const ServiceSettings& settings = record.settings;
  auto installation = settings.installation
                          ? std::expected<Installation, std::string>(*settings.installation)
                          : running_installation();
  if (!installation) return std::unexpected(installation.error());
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

  Restart restart{installation->dir / "bin" / installation->program, own_arguments()};
  if (restart.argv.empty()) restart.argv.emplace_back();
  restart.argv.front() = restart.program.string();
  return restart;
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
