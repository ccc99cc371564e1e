// Runs the server check and an update request against one address with one
// time limit (trusting a test CA when given), and prints how long each took
// and how it ended, as JSON. The silent-resolver cases run it where no name
// server answers, the proxy cases with a proxy in the environment.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "probe/probe.h"
#include "settings/address.h"
#include "update/http.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  const std::string ca_file = argc == 4 ? argv[3] : "";
  const long limit_s = std::strtol(argv[2], nullptr, 10);
  const auto address = settings::normalize_address(argv[1]);
  if (!address) return 2;
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
  };

  nlohmann::json out;
  auto started = Clock::now();
  const probe::Diagnostic diagnostic = probe::run_probe(*address, limit_s, {.ca_file = ca_file});
  out["probe_ms"] = ms(started);
  out["probe_message"] = diagnostic.message;

  started = Clock::now();
  const auto response = update::http::get({.url = address->href() + "api/",
                                           .accept = "application/json",
                                           .time_limit = std::chrono::seconds(limit_s),
                                           .max_body_bytes = 1024,
                                           .ca_file = ca_file});
  out["update_ms"] = ms(started);
  out["update_error"] = response ? "" : response.error();
  out["update_status"] = response ? response->status : 0;
  std::puts(out.dump().c_str());
  std::fflush(stdout);
  // Resolver threads still waiting for the silent servers are not waited for.
  std::_Exit(0);
}
