/*
 * Runs one update check and turns its result into a notice. check_for_update goes through a fixed
 * chain, and each failing step returns its own Outcome alternative: the installation is located,
 * the server is chosen, the endpoint is built, the public key must decode, the manifest is fetched
 * and parsed, the versions are compared and a package is picked. start_update_check_with hands
 * run_check to the application's task pool. run_check maps the Outcome to a notice with
 * notice_for, logs it, stores a found UpdateRecord in `pending`, and only then shows the notice.
 */
#include "update/check.h"

#include <utility>

#include "config/build.h"
#include "config/config.h"
#include "logging/debug_log.h"
#include "text/white_space.h"
#include "update/endpoint.h"
#include "update/http.h"
#include "update/installation.h"
#include "update/manifest.h"
#include "update/minisign.h"
#include "update/notice.h"
#include "update/replace.h"
#include "update/semver.h"

namespace update {
namespace {

// A manifest is a few kilobytes; a hostile server must not fill the memory.
constexpr std::size_t kMaxManifestBytes = 1024 * 1024;

// Returned as an owned string so the notices below can join it with other text using +.
std::string product() {
  return std::string(config::kProductName);
}

// With version "2.1.0", current "2.0.3" and blank notes, the text is the version line followed by
// the line about kept documents, with no notes line between them.
std::string available_text(const UpdateRecord& record) {
  std::string text = "Version " + record.version + " disponible (vous utilisez la " +
                     record.current_version + ").\n";
  // Unicode white space too: a no-break space alone would show an empty line.
  if (const std::string_view notes = text::trim_white_space(record.notes); !notes.empty())
    text += std::string(notes) + "\n";
  return text + "Vos documents et vos réglages sont conservés.";
}

// The notice an outcome gets; silent checks only tell about an update.
std::optional<Notice> notice_for(const Outcome& outcome, bool interactive) {
  // A found update is announced whether or not the check is interactive; every other outcome below
  // needs an interactive check.
  if (const auto* record = std::get_if<UpdateRecord>(&outcome))
    return Notice{"Mise à jour de " + product(), available_text(*record), "Mettre à jour"};
  if (!interactive) return std::nullopt;
  if (std::holds_alternative<ManagedBySystem>(outcome))
    return Notice{product(),
                  product() +
                      " a été installé par le gestionnaire de paquets du système, qui se "
                      "charge de ses mises à jour.",
                  std::nullopt};
  if (std::holds_alternative<NotSelfUpdating>(outcome))
    return Notice{product(),
                  "Cette copie de " + product() +
                      " ne peut pas se mettre à jour d’elle-même. Pour recevoir les mises à jour, "
                      "installez l’application pour votre utilisateur (« make install-user ») ou "
                      "installez son paquet Debian.",
                  std::nullopt};
  if (std::holds_alternative<NoServer>(outcome))
    return Notice{product(),
                  "Aucun serveur de mises à jour n'est connu de cette application. Connectez-vous "
                  "à un serveur ZEVA en https (menu de l'application), puis recommencez.",
                  std::nullopt};
  if (const auto* failed = std::get_if<StartFailed>(&outcome))
    return Notice{product(), "La recherche de mise à jour n'a pas pu démarrer : " + failed->error,
                  std::nullopt};
  if (const auto* failed = std::get_if<CheckFailed>(&outcome))
    return Notice{product(), "Le serveur des mises à jour ne répond pas : " + failed->error,
                  std::nullopt};
  // Only UpToDate reaches this line, since every other alternative of Outcome returns above.
  return Notice{product(), product() + " est à jour.", std::nullopt};
}

void run_check(shell::Context& context, Pending& pending, bool interactive,
               const CheckOptions& options) {
  Outcome outcome = check_for_update(settings::settings_snapshot(context.state.settings), options);
  std::optional<Notice> notice = notice_for(outcome, interactive);
  // The log records the notice text, or a fixed phrase when a silent check has nothing to show.
  logging::message(std::string(interactive ? "update check (menu): " : "update check (silent): ") +
                   (notice ? notice->text : "nothing to tell"));
  // The record goes into `pending` before the notice is shown, so it is already stored once the
  // notice appears.
  if (auto* record = std::get_if<UpdateRecord>(&outcome)) store(pending, std::move(*record));
  if (notice) show_notice(context.app, std::move(*notice));
}

}  // namespace

Outcome check_for_update(const settings::Settings& settings, const CheckOptions& options) {
  // The package manager updates what it installed: nothing to ask the server.
  auto installation = own_installation(options.service);
  if (!installation) {
    // The two refusals are told apart only by the system_package flag; the error text is dropped
    // here.
    if (installation.error().system_package) return ManagedBySystem{};
    return NotSelfUpdating{};
  }
  // Leftovers are cleared only after the folder has been accepted as this application's own
  // installation.
  remove_leftovers(*installation);

  // An override that is set wins even when empty; choose_update_server then trims it to nothing
  // and falls back to the active server from the settings.
  const std::string_view build_time =
      options.update_server ? std::string_view(*options.update_server) : build_time_update_server();
  const auto server = choose_update_server(build_time, settings);
  if (!server) return NoServer{};
  const auto endpoint_text = endpoint_template(*server);
  // A server that parses but gives an endpoint that does not reparse also counts as having no
  // server.
  if (!endpoint_text) return NoServer{};

  // The service needs a usable key before it asks anything: an update it
  // could never verify is not worth offering.
  if (auto key = minisign::decode_public_key(options.service.public_key); !key)
    return StartFailed{"invalid updater public key: " + key.error()};
  // Target, architecture and current version come from the build configuration, so the server
  // answers for this exact build.
  const std::string endpoint = fill_placeholders(*endpoint_text, config::kUpdateTarget,
                                                 config::kUpdateArch, config::kAppVersion);

  // The body is capped at kMaxManifestBytes, and the request shares the service's time limit and
  // CA file.
  auto response = http::get({.url = endpoint,
                             .accept = "application/json",
                             .time_limit = options.service.time_limit,
                             .max_body_bytes = kMaxManifestBytes,
                             .ca_file = options.service.ca_file});
  if (!response) return CheckFailed{response.error()};
  // A 204 from the server means nothing newer; any other status outside 200–299 gets the generic
  // kInvalidRelease text.
  if (response->status == 204) return UpToDate{};
  if (response->status < 200 || response->status > 299)
    return CheckFailed{std::string(kInvalidRelease)};

  auto manifest = parse_manifest(response->body);
  if (!manifest) return CheckFailed{manifest.error()};
  const auto current = parse_version(config::kAppVersion);
  // An own version that does not parse also ends as UpToDate, as does a manifest version equal or
  // older: 1.4.0 against 1.4.0 offers nothing.
  if (!current || manifest->version <= *current) return UpToDate{};

  auto package =
      package_for(*manifest, config::kUpdateTarget, config::kUpdateArch, config::kUpdateBundleKind);
  if (!package) return CheckFailed{package.error()};
  // The service settings travel with the record, so a later installation uses the same key, limits
  // and program as this check.
  return UpdateRecord{.version = manifest->version_text,
                      .current_version = std::string(config::kAppVersion),
                      .url = std::move(package->url),
                      .signature = std::move(package->signature),
                      .notes = std::move(manifest->notes),
                      .pub_date = std::move(manifest->pub_date),
                      .settings = options.service};
}

void start_update_check(shell::Context& context, Pending& pending, bool interactive) {
  start_update_check_with(context, pending, interactive, {});
}

void start_update_check_with(shell::Context& context, Pending& pending, bool interactive,
                             CheckOptions options) {
  // `context` and `pending` are captured by reference and must outlive the task; `options` is
  // moved into the lambda.
  context.app.run_task([&context, &pending, interactive, options = std::move(options)] {
    // Nothing may escape into the worker pool; a check that breaks down
    // (out of memory) just ends.
    try {
      // A check that throws ends without any notice or log line.
      run_check(context, pending, interactive, options);
    } catch (const std::exception&) {
    }
  });
}

}  // namespace update
