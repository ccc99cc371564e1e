// The probe's reading of a discovery document: any body, any status. The
// verdict is one of the probe's sentences, and backend_ok never comes without
// web_ok or without a success status.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "probe/exchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const long status = 100 + (data[0] | data[1] << 8) % 500;
  const uint64_t latency = data[2] * 20;
  const std::string body(reinterpret_cast<const char*>(data + 3), size - 3);
  for (const bool with_body : {true, false}) {
    probe::detail::Answer answer{.latency_ms = latency, .status = status, .body = {}};
    if (with_body) answer.body = body;
    probe::Diagnostic diagnostic;
    probe::detail::judge_answer(answer, diagnostic);
    FUZZ_CHECK(!diagnostic.message.empty(), "a verdict without a sentence");
    FUZZ_CHECK(diagnostic.latency_ms == latency, "the latency changed");
    FUZZ_CHECK(!diagnostic.backend_ok || diagnostic.web_ok, "backend_ok without web_ok");
    FUZZ_CHECK(!diagnostic.backend_ok || (status >= 200 && status <= 299),
               "backend_ok with a failure status");
    FUZZ_CHECK(with_body || !diagnostic.web_ok, "web_ok without a document");
    if (diagnostic.backend_ok)
      FUZZ_CHECK(diagnostic.message == probe::success_message(latency), "the wrong success text");
  }
  return 0;
}
