#include "raw_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <openssl/ssl.h>

#include "posix/unique_fd.h"

namespace test_https {
namespace {

using posix::UniqueFd;

// A TCP socket bound to 127.0.0.1 on a port the system picks.
UniqueFd bind_loopback(uint16_t& port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) throw std::runtime_error("test server: socket() failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("test server: bind() failed");
  }
  socklen_t length = sizeof address;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("test server: getsockname() failed");
  }
  port = ntohs(address.sin_port);
  return fd;
}

std::string localhost_url(uint16_t port) {
  return "https://localhost:" + std::to_string(port) + "/";
}

// Listens on loopback and hands each accepted connection to a handler on one
// background thread, until destroyed.
class AcceptLoop {
 public:
  using Handler = std::function<void(UniqueFd)>;

  explicit AcceptLoop(Handler handler) : handler_(std::move(handler)) {
    listener_ = bind_loopback(port_);
    if (::listen(listener_.get(), 16) != 0)
      throw std::runtime_error("test server: listen() failed");
    wake_ = UniqueFd(::eventfd(0, EFD_CLOEXEC));
    if (!wake_) throw std::runtime_error("test server: eventfd() failed");
    thread_ = std::thread([this] { run(); });
  }

  ~AcceptLoop() {
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_.get(), &one, sizeof one);
    thread_.join();
  }

  uint16_t port() const { return port_; }

 private:
  void run() {
    // A peer that hangs up early must turn writes into EPIPE, not kill the
    // test process; SIGPIPE goes to the writing thread, so blocking it here
    // is enough.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    while (true) {
      pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents != 0) return;
      UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (connection) handler_(std::move(connection));
    }
  }

  Handler handler_;
  UniqueFd listener_;
  UniqueFd wake_;
  uint16_t port_ = 0;
  std::thread thread_;
};

// Blocking reads and writes on the connection give up after this long, so a
// client that stalls cannot keep the server from stopping.
void limit_blocking(int fd) {
  const timeval limit{.tv_sec = 2, .tv_usec = 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

struct SslCtxDeleter {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslDeleter {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};

}  // namespace

// The accepted connections are only touched by the loop thread, which is
// joined before they are closed.
struct SilentServer::State {
  std::vector<UniqueFd> held;
  AcceptLoop loop{[this](UniqueFd connection) { held.push_back(std::move(connection)); }};
};

SilentServer::SilentServer() : state_(std::make_unique<State>()) {}
SilentServer::~SilentServer() = default;
uint16_t SilentServer::port() const {
  return state_->loop.port();
}
std::string SilentServer::base_url() const {
  return localhost_url(port());
}

struct ScriptedTlsServer::State {
  std::unique_ptr<SSL_CTX, SslCtxDeleter> context;
  std::string reply;
  std::unique_ptr<AcceptLoop> loop;

  void serve(UniqueFd connection) {
    limit_blocking(connection.get());
    const std::unique_ptr<SSL, SslDeleter> ssl(SSL_new(context.get()));
    if (!ssl || SSL_set_fd(ssl.get(), connection.get()) != 1 || SSL_accept(ssl.get()) != 1) return;
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const int count = SSL_read(ssl.get(), buffer, sizeof buffer);
      if (count <= 0) return;
      head.append(buffer, static_cast<size_t>(count));
    }
    if (!reply.empty()) SSL_write(ssl.get(), reply.data(), static_cast<int>(reply.size()));
    // Leaving without SSL_shutdown: the peer sees the connection drop.
  }
};

ScriptedTlsServer::ScriptedTlsServer(const TestPki& pki, std::string reply)
    : state_(std::make_unique<State>()) {
  state_->context.reset(SSL_CTX_new(TLS_server_method()));
  if (!state_->context ||
      SSL_CTX_use_certificate_chain_file(state_->context.get(), pki.server_cert.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(state_->context.get(), pki.server_key.c_str(),
                                  SSL_FILETYPE_PEM) != 1) {
    throw std::runtime_error("scripted TLS server: bad certificate or key");
  }
  state_->reply = std::move(reply);
  State* const state = state_.get();
  state_->loop = std::make_unique<AcceptLoop>(
      [state](UniqueFd connection) { state->serve(std::move(connection)); });
}

ScriptedTlsServer::~ScriptedTlsServer() = default;
uint16_t ScriptedTlsServer::port() const {
  return state_->loop->port();
}
std::string ScriptedTlsServer::base_url() const {
  return localhost_url(port());
}

RefusedPort::RefusedPort() {
  socket_ = bind_loopback(port_).release();
}
RefusedPort::~RefusedPort() {
  ::close(socket_);
}
std::string RefusedPort::base_url() const {
  return localhost_url(port_);
}

}  // namespace test_https
