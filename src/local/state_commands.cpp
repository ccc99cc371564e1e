// desktop_state and the three commands that change the settings in place.
#include <algorithm>
#include <expected>
#include <functional>

#include "local/handlers.h"
#include "local/records.h"
#include "settings/address.h"
#include "settings/settings.h"

namespace local::detail {
namespace {

constexpr std::string_view kUnknownServer = "Serveur inconnu sur ce poste.";

using Change = std::function<std::expected<void, std::string>(settings::Settings&)>;

// Applies the change and writes the file under the lock. A failed write keeps
// the change in memory, as every writer of the record does.
std::expected<settings::Settings, std::string> change_settings(shell::AppState& state,
                                                               const Change& change) {
  // The guard holds the lock through both the change and the write.
  auto guard = state.settings.lock();
  if (!guard) return std::unexpected(std::string(settings::kLockBroken));
  settings::Settings& record = **guard;
  // A refused change returns before the write, so the file is not rewritten.
  if (auto changed = change(record); !changed) return std::unexpected(changed.error());
  if (auto written = settings::save_settings(state.config_dir, record); !written)
    return std::unexpected(written.error());
  // The record is copied out so that the reply can be built after the lock is released.
  return record;
}

// Replies after the lock is released.
void reply_with_state(const EnvPtr& env, const webview::ReplyPtr& reply,
                      const std::expected<settings::Settings, std::string>& outcome) {
  if (!outcome) {
    reply->reject(outcome.error());
    return;
  }
  reply->resolve(local::desktop_state(*outcome, platform_open(env->context)));
}

}  // namespace

void desktop_state(const EnvPtr& env, const webview::CommandCall&, const webview::ReplyPtr& reply) {
  // Takes a snapshot instead of holding the lock while the JSON is built.
  const settings::Settings snapshot = settings::settings_snapshot(env->context.state.settings);
  reply->resolve(local::desktop_state(snapshot, platform_open(env->context)));
}

void select_server(const EnvPtr& env, const webview::CommandCall& call,
                   const webview::ReplyPtr& reply) {
  const std::string typed = string_arg(call.args, "url").value_or("");
  reply_with_state(
      env, reply,
      change_settings(
          env->context.state, [&](settings::Settings& s) -> std::expected<void, std::string> {
            // Normalising inside the change means a malformed url fails with the normaliser's
            // message, while a well-formed one absent from the list fails with kUnknownServer;
            // neither case writes the file.
            const auto address = settings::normalize_address(typed);
            if (!address) return std::unexpected(address.error());
            const std::string canonical = address->href();
            if (std::ranges::none_of(s.servers, [&](const auto& p) { return p.url == canonical; }))
              return std::unexpected(std::string(kUnknownServer));
            // Only the active address changes; the list order stays as it is.
            s.active = canonical;
            return {};
          }));
}

void remove_server(const EnvPtr& env, const webview::CommandCall& call,
                   const webview::ReplyPtr& reply) {
  const std::string typed = string_arg(call.args, "url").value_or("");
  reply_with_state(env, reply,
                   change_settings(env->context.state,
                                   [&](settings::Settings& s) -> std::expected<void, std::string> {
                                     // A stored url that no longer normalises can still be removed
                                     // by its exact text.
                                     const auto address = settings::normalize_address(typed);
                                     // Text that normalises is looked up by its href; text that
                                     // does not is compared verbatim with the stored urls.
                                     const std::string key = address ? address->href() : typed;
                                     // Removing an address that is not stored is no error: the
                                     // file is still written and the state returned.
                                     std::erase_if(s.servers,
                                                   [&](const auto& p) { return p.url == key; });
                                     if (s.active == key)
                                       s.active = s.servers.empty() ? "" : s.servers[0].url;
                                     return {};
                                   }));
}

void set_auto_open(const EnvPtr& env, const webview::CommandCall& call,
                   const webview::ReplyPtr& reply) {
  const auto it = call.args.find("enabled");
  // A missing or non-boolean enabled value counts as false.
  const bool enabled = it != call.args.end() && it->is_boolean() && it->get<bool>();
  reply_with_state(env, reply,
                   change_settings(env->context.state,
                                   [&](settings::Settings& s) -> std::expected<void, std::string> {
                                     s.auto_open = enabled;
                                     return {};
                                   }));
}

}  // namespace local::detail
