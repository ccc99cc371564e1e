/*
 * Makes a private network namespace per test, linked to the test's own namespace by a veth pair,
 * through the ip command. run() executes an argument vector and collects its combined output;
 * must() turns a non-zero exit into an exception. The Namespace constructor first deletes
 * namespaces whose owning process is gone, then creates its own and wires the pair; the destructor
 * deletes it. run_inside() executes code on a thread moved into the namespace, and command()
 * prefixes an argument vector with ip netns exec so a child process starts there.
 */
#include "namespace.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace test_netns {
namespace {

std::string quote_all(const std::vector<std::string>& argv) {
  std::string text;
  // Joins the arguments with single spaces for error messages only.
  for (const auto& a : argv) text += (text.empty() ? "" : " ") + a;
  return text;
}

void must(const std::vector<std::string>& argv) {
  std::string output;
  if (run(argv, &output) != 0)
    throw std::runtime_error("failed: " + quote_all(argv) + "\n" + output);
}

// Namespaces left by a test that was killed: their names carry the pid of
// the test that made them.
void remove_stale() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/run/netns", ignored)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("zeva-t")) continue;
    // The pid follows the six-character prefix, so "zeva-t1234-0" gives 1234; strtol stops at the
    // dash.
    const pid_t pid = static_cast<pid_t>(std::strtol(name.c_str() + 6, nullptr, 10));
    // kill with signal 0 only checks existence: ESRCH means no such process, so its namespace is
    // deleted; EPERM, from a live process of another user, keeps it.
    if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) run({"ip", "netns", "delete", name});
  }
}

}  // namespace

int run(const std::vector<std::string>& argv, std::string* output) {
  int pipe_fds[2];
  // O_CLOEXEC keeps both pipe ends out of the program; dup2 below gives stdout and stderr copies
  // without that flag, so only they survive exec.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  // Made before fork: the child of a threaded process only execs.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    dup2(pipe_fds[1], 1);
    dup2(pipe_fds[1], 2);
    execvp(args[0], args.data());
    // Reached only when exec failed; _exit skips the parent's atexit handlers and stream flushes
    // copied into the child.
    _exit(127);
  }
  // The parent must drop its write end, or read would never see end of file.
  close(pipe_fds[1]);
  std::array<char, 4096> buffer;
  ssize_t n = 0;
  // Reads until every holder of the write end has closed it, then reaps the child; a signal death
  // counts as -1.
  while ((n = read(pipe_fds[0], buffer.data(), buffer.size())) > 0) {
    if (output) output->append(buffer.data(), static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<std::string> unavailable_reason() {
  if (geteuid() != 0) return "network namespaces need root (CI runs the tests as root)";
  std::string output;
  if (run({"ip", "-V"}, &output) != 0) return "the ip command (iproute2) is missing";
  // A container without CAP_SYS_ADMIN/CAP_NET_ADMIN refuses this.
  const std::string probe = "zeva-t" + std::to_string(getpid()) + "-probe";
  if (run({"ip", "netns", "add", probe}, &output) != 0)
    return "this machine refuses new network namespaces: " + output;
  // The probe only tests permission; its deletion result does not matter.
  run({"ip", "netns", "delete", probe});
  return std::nullopt;
}

Namespace::Namespace() {
  remove_stale();
  static int counter = 0;
  const int pid = getpid();
  const int serial = counter++;
  name_ = "zeva-t" + std::to_string(pid) + "-" + std::to_string(serial);
  // A /30 of 10.64.0.0/10 per namespace, from the pid and a serial number,
  // so that tests running side by side never share addresses.
  const unsigned block =
      (static_cast<unsigned>(pid) * 4u + static_cast<unsigned>(serial)) % (1u << 20);
  const unsigned base = (10u << 24) + (64u << 16) + (block << 2);
  auto dotted = [](unsigned a) {
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." +
           std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255);
  };
  outer_ = dotted(base + 1);
  inner_ = dotted(base + 2);
  const std::string outer_link = "zo" + std::to_string(pid) + "n" + std::to_string(serial);
  const std::string inner_link = "zi" + std::to_string(pid) + "n" + std::to_string(serial);

  must({"ip", "netns", "add", name_});
  try {
    must({"ip", "link", "add", outer_link, "type", "veth", "peer", "name", inner_link, "netns",
          name_});
    must({"ip", "addr", "add", outer_ + "/30", "dev", outer_link});
    must({"ip", "link", "set", outer_link, "up"});
    must({"ip", "-n", name_, "addr", "add", inner_ + "/30", "dev", inner_link});
    must({"ip", "-n", name_, "link", "set", inner_link, "up"});
    must({"ip", "-n", name_, "link", "set", "lo", "up"});
  } catch (...) {
    run({"ip", "netns", "delete", name_});
    throw;
  }
}

Namespace::~Namespace() {
  // Deleting the namespace takes the veth pair with it.
  run({"ip", "netns", "delete", name_});
}

void Namespace::run_inside(const std::function<void()>& fn) const {
  std::exception_ptr failure;
  // setns changes only the calling thread's network namespace, so a fresh thread joins it and the
  // caller's thread stays where it was; the exception is carried back through failure and rethrown
  // after join.
  std::thread thread([&] {
    try {
      const int fd = open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + name_);
      const int joined = setns(fd, CLONE_NEWNET);
      // errno is saved before close can overwrite it.
      const int error = errno;
      close(fd);
      if (joined != 0) throw std::system_error(error, std::generic_category(), "setns");
      fn();
    } catch (...) {
      failure = std::current_exception();
    }
  });
  thread.join();
  if (failure) std::rethrow_exception(failure);
}

std::vector<std::string> Namespace::command(const std::vector<std::string>& argv) const {
  std::vector<std::string> full{"ip", "netns", "exec", name_};
  full.insert(full.end(), argv.begin(), argv.end());
  return full;
}

}  // namespace test_netns
