/*
 * Runs a tinyproxy process inside a test namespace, listening on the namespace's veth address at
 * kPort. The constructor writes a configuration into a private temporary directory, forks, execs
 * tinyproxy through Namespace::command, and polls with connect until the port accepts or a limit
 * is hit. log() and tunnels() read the files that process writes in that directory, and the
 * destructor stops it with SIGTERM and reaps it.
 */
#include "tinyproxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace test_netns {
namespace {

// A probe: true once something accepts a TCP connection there; the socket is closed at once.
bool accepts(const std::string& address, uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &to.sin_addr);
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
  close(fd);
  return ok;
}

}  // namespace

Tinyproxy::Tinyproxy(const Namespace& ns, const Options& options) : address_(ns.inner_address()) {
  const auto conf = dir_.path() / "tinyproxy.conf";
  {
    std::ofstream out(conf);
    out << "Port " << kPort << "\nListen " << address_ << "\nTimeout 30\nMaxClients 50\n"
        << "LogFile \"" << (dir_.path() / "tinyproxy.log").string() << "\"\n"
        << "LogLevel Connect\nDisableViaHeader Yes\n";
    if (options.basic_auth)
      out << "BasicAuth " << options.basic_auth->first << " " << options.basic_auth->second << "\n";
    if (options.only_connect_port) out << "ConnectPort " << *options.only_connect_port << "\n";
  }
  // -d keeps tinyproxy in the foreground, so the process started here stays the one that is waited
  // on.
  const auto argv = ns.command({"tinyproxy", "-d", "-c", conf.string()});
  const std::string output = (dir_.path() / "tinyproxy.out").string();
  // Made before fork: the child of a threaded process only execs.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The child's stdout and stderr go to tinyproxy.out, which log() later returns.
    const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    execvp(args[0], args.data());
    _exit(127);
  }
  // Polls every 20 ms for up to 20 seconds; an early exit of the child is reported at once with
  // its output instead of waiting for the deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!accepts(address_, kPort)) {
    int status = 0;
    // WNOHANG reaps the child only if it has already ended, without blocking the poll.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("tinyproxy ended at start:\n" + log());
    }
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error("tinyproxy does not listen:\n" + log());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

Tinyproxy::~Tinyproxy() {
  // Negative when the child already ended during startup; nothing is left to stop.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

std::string Tinyproxy::authority() const {
  return address_ + ":" + std::to_string(kPort);
}

std::string Tinyproxy::log() const {
  std::ostringstream text;
  // Startup output first, then the proxy's own log file.
  for (const char* name : {"tinyproxy.out", "tinyproxy.log"}) {
    std::ifstream in(dir_.path() / name);
    text << in.rdbuf();
  }
  return text.str();
}

std::vector<std::string> Tinyproxy::tunnels() const {
  std::vector<std::string> targets;
  std::ifstream in(dir_.path() / "tinyproxy.log");
  std::string line;
  constexpr std::string_view kRequest = "): CONNECT ";
  while (std::getline(in, line)) {
    const auto at = line.find(kRequest);
    if (at == std::string::npos) continue;
    const auto start = at + kRequest.size();
    // Example: a line containing "): CONNECT localhost:43210 HTTP/1.0" yields "localhost:43210";
    // with no later space the rest of the line is taken.
    targets.push_back(line.substr(start, line.find(' ', start) - start));
  }
  return targets;
}

}  // namespace test_netns
