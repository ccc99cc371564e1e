// The discovery exchange itself: one HTTPS GET on a fresh libcurl handle,
// reduced to what the probe needs to judge the answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "probe/probe.h"

namespace probe::detail {

// The body kept from an answer is bounded: a discovery document is a few
// hundred bytes, and a hostile server must not fill the memory.
inline constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

// The client could not be set up at all.
struct ClientUnavailable {};

// No answer arrived; the cause decides the sentence shown. The proxy causes
// are connection failures told apart, so that the user knows where to look.
enum class FailureCause {
  kTimedOut,
  kUnreachable,
  kOther,
  kProxyUnknown,        // the system's proxy settings gave no usable proxy
  kProxyUnreachable,    // the proxy itself could not be reached
  kProxyNeedsPassword,  // the proxy asks for credentials (407)
  kProxyRefused,        // the proxy refused the way to the server (403 …)
};
struct NoAnswer {
  FailureCause cause = FailureCause::kOther;
  std::string proxy;  // "host:port" of the proxy used, without credentials
};

// The status and headers arrived. The body is absent when it could not be read
// in full (broken connection, time limit, larger than kMaxBodyBytes).
struct Answer {
  uint64_t latency_ms = 0;
  long status = 0;
  std::optional<std::string> body;
};

using ExchangeResult = std::variant<ClientUnavailable, NoAnswer, Answer>;

// The verdict on an answer: its document read and judged into `diagnostic`
// (latency, flags and sentence).
void judge_answer(const Answer& answer, Diagnostic& diagnostic);

// Blocks until the exchange ends or time_limit_s seconds have passed.
ExchangeResult fetch(const std::string& url, long time_limit_s, const ClientOptions& options);

}  // namespace probe::detail
