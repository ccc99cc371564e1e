// Time limits hold with the name servers silent: the check's limit covers
// name resolution, however many name servers the system lists.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "namespace.h"
#include "temp_dir.h"

namespace {

// Bound UDP sockets that never read: queries to them go unanswered.
class SilentNameServers {
 public:
  SilentNameServers(const test_netns::Namespace& ns, int count) {
    ns.run_inside([&] {
      for (int i = 0; i < count; ++i) {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) throw std::runtime_error("socket failed");
        fds_.push_back(fd);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(53);
        const std::string address = "127.0.0." + std::to_string(2 + i);
        inet_pton(AF_INET, address.c_str(), &at.sin_addr);
        if (bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0)
          throw std::runtime_error("cannot listen at " + address + ":53");
        conf_ += "nameserver " + address + "\n";
      }
    });
  }
  ~SilentNameServers() {
    for (const int fd : fds_) close(fd);
  }
  const std::string& resolv_conf() const { return conf_; }

 private:
  std::vector<int> fds_;
  std::string conf_;
};

struct ResolverCase {
  const char* name;
  int servers;
};

void PrintTo(const ResolverCase& c, std::ostream* out) {
  *out << c.name;
}

class SilentResolvers : public testing::TestWithParam<ResolverCase> {
 protected:
  void SetUp() override {
    if (const auto reason = test_netns::unavailable_reason()) GTEST_SKIP() << *reason;
  }
};

TEST_P(SilentResolvers, TheFiveSecondLimitCoversNameResolution) {
  test_netns::Namespace ns;
  const SilentNameServers servers(ns, GetParam().servers);
  test_temp::TempDir dir;
  const auto conf = dir.path() / "resolv.conf";
  std::ofstream(conf) << servers.resolv_conf();

  // The child sees the silent servers through a resolv.conf of its own, in a
  // mount namespace of its own.
  std::string output;
  const int status = test_netns::run(
      ns.command({"unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
                  "mount --bind \"$0\" /etc/resolv.conf && exec \"$@\"", conf.string(), LIMIT_CHILD,
                  "https://plateforme.zeva-silencieux.test/", "5"}),
      &output);
  ASSERT_EQ(status, 0) << output;
  const auto result = nlohmann::json::parse(output.substr(output.rfind('{')), nullptr, false);
  ASSERT_TRUE(result.is_object()) << output;

  // A limit, not a speed: the slack covers a loaded machine, not a second
  // wait for the name servers (10 s for one, 20 s for two).
  EXPECT_LT(result["probe_ms"].get<long>(), 7000) << output;
  EXPECT_EQ(result["probe_message"],
            "Le serveur n’a pas répondu à temps. Vérifiez votre connexion Internet.");
  EXPECT_LT(result["update_ms"].get<long>(), 7000) << output;
  EXPECT_NE(result["update_error"].get<std::string>().find("timed out"), std::string::npos)
      << output;
}

INSTANTIATE_TEST_SUITE_P(NameServers, SilentResolvers,
                         testing::Values(ResolverCase{"One", 1}, ResolverCase{"Two", 2}),
                         [](const testing::TestParamInfo<ResolverCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
