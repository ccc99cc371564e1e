#include "probe_fixture.h"

#include <stdexcept>

#include "url/url.h"

namespace probe_test {

const SharedPki& ProbeFixture::pki() {
  static const SharedPki shared;
  return shared;
}

probe::Diagnostic ProbeFixture::probe_at(const std::string& base_url, long time_limit_s) {
  const auto address = url::Url::parse(base_url);
  if (!address) throw std::invalid_argument("not a URL: " + base_url);
  return probe::run_probe(*address, time_limit_s, {.ca_file = pki().trusted.ca_cert.string()});
}

std::string ProbeFixture::success_sentence(uint64_t latency_ms) {
  const std::string n = std::to_string(latency_ms);
  return latency_ms <= 2500 ? "Connexion vérifiée en " + n + " ms."
                            : "Connexion vérifiée, mais lente (" + n + " ms).";
}

}  // namespace probe_test
