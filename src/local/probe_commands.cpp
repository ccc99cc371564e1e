// The three commands that check a server. Each probe runs as its own worker
// task; the settings lock is taken only afterwards, to record the result, so a
// slow server never blocks the other commands.
#include <algorithm>

#include "local/early_check.h"
#include "local/handlers.h"
#include "local/records.h"
#include "local/text.h"
#include "settings/address.h"
#include "settings/settings.h"
#include "timeline/timeline.h"
#include "webview/app.h"

namespace local::detail {
namespace {

// Time limits in seconds handed to run_probe: the screen's check of the active server gets 5, a
// check the user starts by typing an address gets 10.
constexpr long kCheckActiveLimitS = 5;
constexpr long kUserCheckLimitS = 10;

// Puts the checked server first and makes it active. Runs under the lock.
void record_saved_server(settings::Settings& s, const url::Url& address, std::string_view typed,
                         uint64_t latency_ms) {
  // Profiles are matched by the canonical href, so two spellings that normalise to the same
  // address replace each other rather than both staying in the list.
  const std::string canonical = address.href();
  const auto same = [&](const settings::ServerProfile& p) { return p.url == canonical; };
  const auto previous = std::ranges::find_if(s.servers, same);
  // The last_opened time of an earlier profile for the same address survives the replacement; an
  // address saved for the first time starts at 0.
  const uint64_t last_opened = previous != s.servers.end() ? previous->last_opened : 0;
  // Removing every match before inserting keeps a single profile per address, now in first place.
  std::erase_if(s.servers, same);
  s.servers.insert(s.servers.begin(), settings::ServerProfile{
                                          .url = canonical,
                                          .label = profile_label(typed, address),
                                          .last_ok = settings::unix_now(),
                                          .last_latency_ms = latency_ms,
                                          .last_opened = last_opened,
                                      });
  // The new profile sits at index 0, so resize drops the oldest ones at the end: a thirteenth save
  // keeps the 12 most recent, and the one just saved is never cut.
  constexpr std::size_t kMaxProfiles = 12;
  if (s.servers.size() > kMaxProfiles) s.servers.resize(kMaxProfiles);
  s.active = canonical;
}

// platform_open looks at the windows, which only the GUI thread may do.
void resolve_on_gui(const EnvPtr& env, const webview::ReplyPtr& reply,
                    const probe::Diagnostic& diagnostic, settings::Settings state) {
  // The settings copy is moved into the posted task, so the reply shows the state recorded under
  // the lock rather than whatever the settings hold later.
  env->context.app.post_to_gui([env, reply, diagnostic, state = std::move(state)] {
    run_guarded(reply, [&] {
      reply->resolve(
          save_reply(diagnostic, local::desktop_state(state, platform_open(env->context))));
    });
  });
}

}  // namespace

probe::Diagnostic check_and_record(const EnvPtr& env, const url::Url& address) {
  // A failed probe changes nothing in the settings and is returned as it is.
  const probe::Diagnostic diagnostic = probe::run_probe(address, kCheckActiveLimitS, env->client);
  timeline::mark("check-finished");
  if (diagnostic.ok()) {
    // Recording is best effort: a broken lock or a failed write is ignored.
    if (auto guard = env->context.state.settings.lock()) {
      settings::Settings& s = **guard;
      const std::string canonical = address.href();
      const auto it =
          std::ranges::find_if(s.servers, [&](const auto& p) { return p.url == canonical; });
      // Only an address already in the list gets its last_ok and latency refreshed; an active
      // address missing from the servers is probed but never added here.
      if (it != s.servers.end()) {
        it->last_ok = settings::unix_now();
        it->last_latency_ms = diagnostic.latency_ms;
      }
      (void)settings::save_settings(env->context.state.config_dir, s);
    }
  }
  return diagnostic;
}

void check_active(const EnvPtr& env, const webview::CommandCall&, const webview::ReplyPtr& reply) {
  const auto address =
      settings::active_address(settings::settings_snapshot(env->context.state.settings));
  // With no usable active server, the error from active_address goes straight to the page and no
  // probe runs.
  if (!address) {
    reply->reject(address.error());
    return;
  }
  // The screen's first check of the server that start-up is checking already.
  const bool joined =
      env->early_check->join(address->href(), [reply](const EarlyCheck::Outcome& outcome) {
        if (outcome) {
          reply->resolve(probe::to_json(*outcome));
        } else {
          reply->reject(outcome.error());
        }
      });
  // When join takes the reply, start-up's check of this same href answers it through the callback,
  // and no second probe starts.
  if (joined) return;
  // The address is copied into the task because the expected holding it ends with this call.
  env->context.app.run_task([env, reply, address = *address] {
    run_guarded(reply, [&] { reply->resolve(probe::to_json(check_and_record(env, address))); });
  });
}

void probe_server(const EnvPtr& env, const webview::CommandCall& call,
                  const webview::ReplyPtr& reply) {
  const std::string typed = string_arg(call.args, "address").value_or("");
  const auto address = settings::normalize_address(typed);
  if (!address) {
    // For probe_server an address that does not normalise is not a rejection: the call resolves
    // with a diagnostic carrying the typed text and the reason.
    reply->resolve(probe::to_json(probe::Diagnostic{.url = typed, .message = address.error()}));
    return;
  }
  env->context.app.run_task([env, reply, address = *address] {
    run_guarded(reply, [&] {
      // probe_server only reports; unlike save_server it records nothing in the settings.
      reply->resolve(probe::to_json(probe::run_probe(address, kUserCheckLimitS, env->client)));
    });
  });
}

void save_server(const EnvPtr& env, const webview::CommandCall& call,
                 const webview::ReplyPtr& reply) {
  // Unlike probe_server, an address that does not normalise rejects the call.
  const auto address = settings::normalize_address(string_arg(call.args, "address").value_or(""));
  if (!address) {
    reply->reject(address.error());
    return;
  }
  // Absent and null both mean no label.
  std::string label = string_arg(call.args, "label").value_or("");
  env->context.app.run_task([env, reply, address = *address, label = std::move(label)] {
    run_guarded(reply, [&] {
      const probe::Diagnostic diagnostic = probe::run_probe(address, kUserCheckLimitS, env->client);
      shell::AppState& state = env->context.state;
      // A failed probe saves nothing but still resolves with the diagnostic and the current
      // settings, so the page can show why the server was refused.
      if (!diagnostic.ok()) {
        resolve_on_gui(env, reply, diagnostic, settings::settings_snapshot(state.settings));
        return;
      }
      settings::Settings changed;
      {
        auto guard = state.settings.lock();
        if (!guard) {
          reply->reject(std::string(settings::kLockBroken));
          return;
        }
        record_saved_server(**guard, address, label, diagnostic.latency_ms);
        // A failed write rejects the call, while the change already made stays in memory.
        if (auto written = settings::save_settings(state.config_dir, **guard); !written) {
          reply->reject(written.error());
          return;
        }
        // The copy is taken inside the guard's scope, so the GUI reply works on a snapshot without
        // holding the lock.
        changed = **guard;
      }
      resolve_on_gui(env, reply, diagnostic, std::move(changed));
    });
  });
}

}  // namespace local::detail
