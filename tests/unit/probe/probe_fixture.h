// Shared by the probe tests: one pair of unrelated certificate authorities for
// the whole run, and a probe call that trusts the first of them.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "probe/probe.h"
#include "temp_dir.h"
#include "test_pki.h"

namespace probe_test {

struct SharedPki {
  test_temp::TempDir dir;
  test_https::TestPki trusted = test_https::TestPki::create(dir.path(), "trusted");
  test_https::TestPki untrusted = test_https::TestPki::create(dir.path(), "untrusted");
};

class ProbeFixture : public testing::Test {
 protected:
  static const SharedPki& pki();

  // Probes the server at base_url, trusting only the "trusted" authority.
  static probe::Diagnostic probe_at(const std::string& base_url, long time_limit_s = 10);

  // The sentence of a fully successful check, spelled out.
  static std::string success_sentence(uint64_t latency_ms);
};

}  // namespace probe_test
