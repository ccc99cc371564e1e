#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "probe/probe.h"

namespace {

struct LatencyCase {
  uint64_t latency_ms;
  const char* message;
};

TEST(SuccessMessage, SwitchesToTheSlowSentenceAbove2500Ms) {
  const LatencyCase cases[] = {
      {0, "Connexion vérifiée en 0 ms."},
      {120, "Connexion vérifiée en 120 ms."},
      {2500, "Connexion vérifiée en 2500 ms."},
      {2501, "Connexion vérifiée, mais lente (2501 ms)."},
      {60000, "Connexion vérifiée, mais lente (60000 ms)."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(probe::success_message(c.latency_ms), c.message) << c.latency_ms;
  }
}

TEST(DiagnosticJson, WritesTheSixKeysInOrder) {
  const probe::Diagnostic diagnostic{.url = "https://notes.example.org/",
                                     .address_ok = true,
                                     .web_ok = true,
                                     .backend_ok = false,
                                     .latency_ms = 18446744073709551615u,
                                     .message = "Ce serveur n’est pas un Web ZEVA."};
  EXPECT_EQ(probe::to_json(diagnostic).dump(),
            R"({"url":"https://notes.example.org/","address_ok":true,"web_ok":true,)"
            R"("backend_ok":false,"latency_ms":18446744073709551615,)"
            R"("message":"Ce serveur n’est pas un Web ZEVA."})");
}

}  // namespace
