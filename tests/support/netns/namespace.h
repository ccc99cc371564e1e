// A network namespace of the test's own, joined to the test's namespace by a
// veth pair: the test's side is outer_address(), the namespace's side
// inner_address(). Loopback inside is the namespace's own, so a server bound
// to 127.0.0.1 inside cannot be reached from outside except through a program
// inside (a proxy) that listens on inner_address().
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace test_netns {

// Why this process cannot make network namespaces, or none when it can.
std::optional<std::string> unavailable_reason();

class Namespace {
 public:
  Namespace();  // throws std::runtime_error
  ~Namespace();
  Namespace(const Namespace&) = delete;
  Namespace& operator=(const Namespace&) = delete;

  const std::string& name() const { return name_; }
  const std::string& outer_address() const { return outer_; }
  const std::string& inner_address() const { return inner_; }

  // Runs fn on a thread that has joined the namespace and waits for it.
  // Sockets it opens and threads it starts belong to the namespace.
  void run_inside(const std::function<void()>& fn) const;

  // The argument vector that runs `argv` inside the namespace.
  std::vector<std::string> command(const std::vector<std::string>& argv) const;

 private:
  std::string name_;
  std::string outer_;
  std::string inner_;
};

// Runs argv to its end; its exit status, or -1 when it cannot be started.
// Its output goes to `output` when given.
int run(const std::vector<std::string>& argv, std::string* output = nullptr);

}  // namespace test_netns
