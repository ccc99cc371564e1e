// Loopback endpoints that misbehave on purpose, for the failure paths of
// HTTPS clients. Each one listens on 127.0.0.1 from construction until
// destruction; base_url() is "https://localhost:PORT/".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "test_pki.h"

namespace test_https {

// Accepts TCP connections and holds them open without reading or writing
// anything, so a client waits until its own time limit.
class SilentServer {
 public:
  SilentServer();  // throws std::runtime_error when it cannot listen
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  uint16_t port() const;
  std::string base_url() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Completes the TLS handshake with pki's server certificate, reads the request
// head, writes `reply` byte for byte and hangs up without a TLS close. An empty
// reply gives a connection that closes before answering; a status line and
// headers followed by a short body give an answer cut in the middle.
class ScriptedTlsServer {
 public:
  ScriptedTlsServer(const TestPki& pki, std::string reply);  // throws std::runtime_error
  ~ScriptedTlsServer();
  ScriptedTlsServer(const ScriptedTlsServer&) = delete;
  ScriptedTlsServer& operator=(const ScriptedTlsServer&) = delete;

  uint16_t port() const;
  std::string base_url() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A loopback port on which connections are refused: the port stays bound,
// without listening, for the object's lifetime, so nothing else can take it.
class RefusedPort {
 public:
  RefusedPort();  // throws std::runtime_error
  ~RefusedPort();
  RefusedPort(const RefusedPort&) = delete;
  RefusedPort& operator=(const RefusedPort&) = delete;

  uint16_t port() const { return port_; }
  std::string base_url() const;

 private:
  int socket_ = -1;
  uint16_t port_ = 0;
};

}  // namespace test_https
