// Start-up benchmark: how soon the application shows its pages, and how much
// memory it takes, against references measured in the same run.
//
// Each round launches every subject once, in an order that turns from round
// to round, against one HTTPS test platform on loopback; the figures are the
// medians of the rounds after a warm-up round. A page counts as loaded when
// the test platform receives the request that the page sends from its load
// event (platform pages), or the request that follows it (the launcher's
// check of the saved server); Chromium's launcher page counts as loaded when
// its window carries the page's title. Memory is the proportional set size
// (PSS) of every process the subject started, read a few seconds after the
// page loaded.
//
// Run it through `make bench` (a virtual display and a private D-Bus session).
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "processes.h"
#include "session_bus.h"
#include "settings/settings.h"
#include "test_pki.h"
#include "test_platform.h"
#include "trust_store.h"
#include "x_windows.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kBeaconPath = "/__bench__/load";
constexpr std::string_view kDiscoveryPath = "/mobile/setup/";
constexpr std::string_view kPlatformRoute = "/notara/";
constexpr std::string_view kLauncherTitle = "ZEVA Notara";
constexpr auto kLimit = std::chrono::seconds(90);
// The application's id, under which it registers on the session bus.
constexpr const char* kApplicationBusName = "org.zeva.notara.desktop";

// Requests the beacon from the page's load event; the answer does not matter.
constexpr std::string_view kBeaconScript =
    "addEventListener('load',function(){fetch('/__bench__/load',{cache:'no-store'})"
    ".catch(function(){});});";

// The process group of the subject running now, ended if the benchmark is
// interrupted.
std::atomic<pid_t> running_group{0};

void on_interrupt(int signal) {
  if (const pid_t group = running_group.load(); group > 0) kill(-group, SIGKILL);
  _exit(128 + signal);
}

enum class Program { app, bare, chromium };
enum class Page { launcher, platform };

struct Subject {
  std::string key;    // what --only names
  std::string label;  // what the report shows
  Program program;
  Page page;
  fs::path binary;
  bool compositing = true;
};

struct Observation {
  std::optional<double> loaded_s;
  std::optional<double> window_s;
  std::map<std::string, double, std::less<>> requests_s;  // first arrival of each path
  std::optional<double> pss_mib;
  std::optional<double> resident_mib;
  std::string failure;
};

struct Options {
  int rounds = 5;
  double settle_s = 3.0;
  std::vector<std::pair<std::string, fs::path>> apps;
  std::vector<std::string> only;
  fs::path chromium = "/usr/bin/chromium";
  fs::path launcher_page = LAUNCHER_PAGE;
  bool keep = false;
  bool warm_cache = false;
};

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one;
}

std::string tail(const fs::path& log, std::size_t lines = 15) {
  std::ifstream in(log);
  std::vector<std::string> all;
  for (std::string line; std::getline(in, line);) all.push_back(line);
  std::string out;
  for (std::size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i)
    out += "    | " + all[i] + "\n";
  return out;
}

// base64(SHA-256(SubjectPublicKeyInfo)) of a PEM certificate: what Chromium's
// --ignore-certificate-errors-spki-list takes.
std::string spki_hash(const fs::path& pem) {
  FILE* file = std::fopen(pem.c_str(), "r");
  if (!file) return {};
  X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  if (!cert) return {};
  unsigned char* der = nullptr;
  const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert), &der);
  X509_free(cert);
  if (length <= 0) return {};
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(der, static_cast<size_t>(length), digest);
  OPENSSL_free(der);
  unsigned char encoded[64] = {};
  const int written = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
  return std::string(reinterpret_cast<char*>(encoded), static_cast<size_t>(written));
}

// The server sends its certificate with the CA's, so that a client that
// judges the chain it was shown (Chromium's SPKI list) sees the CA.
test_https::TestPki with_chain(test_https::TestPki pki, const fs::path& work) {
  const fs::path chain = work / "bench-server-chain.pem";
  std::ofstream(chain) << std::ifstream(pki.server_cert).rdbuf()
                       << std::ifstream(pki.ca_cert).rdbuf();
  pki.server_cert = chain;
  return pki;
}

class Bench {
 public:
  Bench(Options options, fs::path work, const test_https::TestPki& pki)
      : options_(std::move(options)), work_(std::move(work)), platform_(with_chain(pki, work_)) {
    platform_.set_page_script(std::string(kBeaconScript));
    spki_ = spki_hash(pki.ca_cert);
    subjects_ = make_subjects();
  }

  bool has_subjects() const { return !subjects_.empty(); }

  void run() {
    std::printf("Subjects: ");
    for (std::size_t i = 0; i < subjects_.size(); ++i)
      std::printf("%s%s", i ? ", " : "", subjects_[i].key.c_str());
    std::printf("\nLoad average (1 min) at start: %s on %u CPUs\n", load_average().c_str(),
                std::thread::hardware_concurrency());
    for (int round = 0; round <= options_.rounds; ++round) {
      const bool warm_up = round == 0;
      std::printf("%s", warm_up ? "warm-up:" : ("round " + std::to_string(round) + ":").c_str());
      std::fflush(stdout);
      // Turn the order so that no subject always follows the same one.
      for (std::size_t i = 0; i < subjects_.size(); ++i) {
        const Subject& subject =
            subjects_[(i + static_cast<std::size_t>(round)) % subjects_.size()];
        Observation seen = observe(subject, round);
        if (!seen.failure.empty()) {
          std::printf("\n  %s failed: %s\n", subject.key.c_str(), seen.failure.c_str());
        } else {
          std::printf(" %s %.2fs", subject.key.c_str(), *seen.loaded_s);
        }
        std::fflush(stdout);
        if (!warm_up) results_[subject.key].push_back(std::move(seen));
      }
      std::printf("\n");
    }
    end_load_ = load_average();
    report();
  }

 private:
  std::vector<Subject> make_subjects() const {
    std::vector<Subject> all;
    for (const auto& [name, binary] : options_.apps) {
      const std::string key = name == "app" ? "app" : "app:" + name;
      const std::string label = name == "app" ? "application" : "application " + name;
      all.push_back({key + "-launcher", label, Program::app, Page::launcher, binary});
      all.push_back({key + "-platform", label, Program::app, Page::platform, binary});
    }
    all.push_back({"bare-launcher", "bare window", Program::bare, Page::launcher, BARE_WINDOW});
    all.push_back({"bare-platform", "bare window", Program::bare, Page::platform, BARE_WINDOW});
    const bool chromium = fs::exists(options_.chromium);
    if (chromium) {
      all.push_back({"chromium-launcher", "chromium app", Program::chromium, Page::launcher,
                     options_.chromium});
      all.push_back({"chromium-platform", "chromium app", Program::chromium, Page::platform,
                     options_.chromium});
    }
    // References on request only.
    std::vector<Subject> extra = {
        {"bare-nc-launcher", "bare, no compositing", Program::bare, Page::launcher, BARE_WINDOW,
         false},
        {"bare-nc-platform", "bare, no compositing", Program::bare, Page::platform, BARE_WINDOW,
         false},
    };
    if (options_.only.empty()) {
      if (!chromium)
        std::printf("Chromium is not installed (%s): its figures are left out.\n",
                    options_.chromium.c_str());
      return all;
    }
    all.insert(all.end(), extra.begin(), extra.end());
    std::vector<Subject> chosen;
    for (const std::string& key : options_.only) {
      const auto it = std::ranges::find(all, key, &Subject::key);
      if (it == all.end()) {
        std::fprintf(stderr, "unknown or unavailable subject: %s\n", key.c_str());
        return {};
      }
      chosen.push_back(*it);
    }
    return chosen;
  }

  std::string platform_url() const {
    return platform_.url(std::string(kPlatformRoute) + "?zeva_app=notara");
  }

  std::string launcher_url() const { return "file://" + options_.launcher_page.string(); }

  // The saved server, with or without the automatic opening.
  void write_settings(const fs::path& config_home, bool auto_open) const {
    settings::Settings s;
    s.active = platform_.base_url();
    s.auto_open = auto_open;
    s.servers.push_back(settings::ServerProfile{.url = s.active, .label = "Banc d’essai"});
    const fs::path dir = config_home / "org.zeva.notara.desktop";
    fs::create_directories(dir);
    std::ofstream(dir / settings::kSettingsFile) << settings::serialize_settings(s).value();
  }

  std::vector<std::string> command(const Subject& subject, const fs::path& dir) const {
    const bool launcher = subject.page == Page::launcher;
    switch (subject.program) {
      case Program::app:
        return {subject.binary.string()};
      case Program::bare: {
        std::vector<std::string> argv{subject.binary.string()};
        if (launcher) {
          argv.insert(argv.end(), {launcher_url(), "--size", "980x680", "--beacon",
                                   platform_.url(std::string(kBeaconPath))});
        } else {
          argv.insert(argv.end(), {platform_url(), "--size", "1440x920"});
        }
        if (!subject.compositing) argv.emplace_back("--no-compositing");
        return argv;
      }
      case Program::chromium: {
        std::vector<std::string> argv{
            subject.binary.string(),
            "--app=" + (launcher ? launcher_url() : platform_url()),
            launcher ? "--window-size=980,680" : "--window-size=1440,920",
            "--user-data-dir=" + (dir / "chromium").string(),
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--no-first-run",
            "--disable-quic",
            // The benchmark's own CA, for this run of Chromium only.
            "--ignore-certificate-errors-spki-list=" + spki_,
        };
        // The launcher page's script modules are files beside it.
        if (launcher) argv.emplace_back("--allow-file-access-from-files");
        if (geteuid() == 0) argv.emplace_back("--no-sandbox");
        return argv;
      }
    }
    return {};
  }

  bench::Env environment(const fs::path& dir, const Subject& subject) const {
    bench::Env env = bench::current_env();
    env["HOME"] = (dir / "home").string();
    env["XDG_CONFIG_HOME"] = (dir / "config").string();
    env["XDG_DATA_HOME"] = (dir / "data").string();
    // A warm cache (shader cache, web cache) is what an installed program
    // starts with after its first run.
    env["XDG_CACHE_HOME"] =
        options_.warm_cache ? (work_ / "caches" / subject.key).string() : (dir / "cache").string();
    env["XDG_STATE_HOME"] = (dir / "state").string();
    env["NO_AT_BRIDGE"] = "1";
    env.erase("ZEVA_APP_URL");
    for (const char* name :
         {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
      fs::create_directories(env[name]);
    }
    return env;
  }

  Observation observe(const Subject& subject, int round) {
    Observation seen;
    const fs::path dir = work_ / ("round-" + std::to_string(round)) / subject.key;
    fs::create_directories(dir);
    const bench::Env env = environment(dir, subject);
    if (subject.program == Program::app)
      write_settings(env.at("XDG_CONFIG_HOME"), subject.page == Page::platform);
    const auto argv = command(subject, dir);
    const fs::path log = dir / "output.log";

    // The beacon for pages that send one; the launcher's check of the saved
    // server for the application's launcher; the title for Chromium's.
    std::optional<std::string_view> marker_path;
    if (subject.page == Page::platform || subject.program == Program::bare) {
      marker_path = kBeaconPath;
    } else if (subject.program == Program::app) {
      marker_path = kDiscoveryPath;
    }

    const std::size_t seen_before = platform_.requests().size();
    const auto start = Clock::now();
    const pid_t pid = bench::spawn(argv, env, log);
    running_group = pid;
    const auto deadline = start + kLimit;
    while (!seen.loaded_s) {
      const auto now = Clock::now();
      if (!bench::running(pid)) {
        seen.failure = "ended before its page loaded\n" + tail(log);
        break;
      }
      if (now > deadline) {
        seen.failure = "page not loaded within 90 s\n" + tail(log);
        break;
      }
      if (!seen.window_s && windows_.shown(pid)) seen.window_s = seconds(now - start);
      if (marker_path) {
        const auto requests = platform_.requests();
        for (std::size_t i = seen_before; i < requests.size(); ++i) {
          if (requests[i].path == *marker_path) {
            seen.loaded_s = seconds(requests[i].received - start);
            break;
          }
        }
      } else if (windows_.shown(pid, std::string(kLauncherTitle))) {
        seen.loaded_s = seconds(now - start);
      }
      if (!seen.loaded_s) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (seen.failure.empty()) {
      const auto requests = platform_.requests();
      for (std::size_t i = seen_before; i < requests.size(); ++i) {
        seen.requests_s.try_emplace(requests[i].path, seconds(requests[i].received - start));
      }
      std::this_thread::sleep_for(std::chrono::duration<double>(options_.settle_s));
      if (bench::running(pid)) {
        const auto tree = bench::descendants();
        seen.pss_mib = static_cast<double>(bench::pss_kib(tree)) / 1024.0;
        if (const auto kib = bench::distinct_resident_kib(tree))
          seen.resident_mib = static_cast<double>(*kib) / 1024.0;
      } else {
        seen.failure = "ended after its page loaded\n" + tail(log);
      }
    }
    bench::end_all();
    running_group = 0;
    if (subject.program == Program::app)
      bench::wait_until_unowned(kApplicationBusName, std::chrono::seconds(10));
    if (!options_.keep) fs::remove_all(dir);
    return seen;
  }

  // The medians of one subject's successful rounds.
  struct Summary {
    std::vector<double> loaded, window, pss, resident;
    std::map<std::string, std::vector<double>, std::less<>> requests;
    int failures = 0;
  };

  Summary summary(const std::string& key) const {
    Summary s;
    const auto it = results_.find(key);
    if (it == results_.end()) return s;
    for (const Observation& o : it->second) {
      if (!o.failure.empty() || !o.loaded_s) {
        ++s.failures;
        continue;
      }
      s.loaded.push_back(*o.loaded_s);
      if (o.window_s) s.window.push_back(*o.window_s);
      if (o.pss_mib) s.pss.push_back(*o.pss_mib);
      if (o.resident_mib) s.resident.push_back(*o.resident_mib);
      for (const auto& [path, at] : o.requests_s) s.requests[path].push_back(at);
    }
    return s;
  }

  static std::string cell(const std::vector<double>& values, const char* unit, int decimals) {
    if (values.empty()) return "—";
    char text[96];
    const auto [low, high] = std::ranges::minmax(values);
    std::snprintf(text, sizeof text, "%8.*f %s  (%.*f–%.*f)", decimals, median(values), unit,
                  decimals, low, decimals, high);
    return text;
  }

  void table(const char* title, Page page,
             const std::function<std::vector<double>(const Summary&)>& pick, const char* unit,
             int decimals) const {
    std::printf("%s\n", title);
    for (const Subject& subject : subjects_) {
      if (subject.page != page) continue;
      const Summary s = summary(subject.key);
      std::printf("  %-28s %s%s\n", subject.label.c_str(), cell(pick(s), unit, decimals).c_str(),
                  s.failures ? (" — " + std::to_string(s.failures) + " failed").c_str() : "");
    }
  }

  std::optional<double> median_of(
      const std::string& key,
      const std::function<std::vector<double>(const Summary&)>& pick) const {
    const auto values = pick(summary(key));
    if (values.empty()) return std::nullopt;
    return median(values);
  }

  void goal(const char* what, std::optional<double> ours, std::optional<double> theirs,
            double limit) const {
    if (!ours || !theirs || *theirs <= 0) {
      std::printf("  %-58s  —\n", what);
      return;
    }
    const double ratio = *ours / *theirs;
    std::printf("  %-58s %5.2f  (goal ≤ %.1f: %s)\n", what, ratio, limit,
                ratio <= limit ? "reached" : "not reached");
  }

  void report() const {
    const auto loaded = [](const Summary& s) { return s.loaded; };
    const auto window = [](const Summary& s) { return s.window; };
    const auto pss = [](const Summary& s) { return s.pss; };
    const auto resident = [](const Summary& s) { return s.resident; };
    std::printf(
        "\n%d rounds after a warm-up round; median (min–max). Load average (1 min): "
        "%s at the end.\n\n",
        options_.rounds, end_load_.c_str());
    table("Launch → launcher page loaded", Page::launcher, loaded, "s", 3);
    table("Launch → platform page loaded", Page::platform, loaded, "s", 3);
    table("Launch → first window shown, launcher runs", Page::launcher, window, "s", 3);
    table("PSS of the process tree, launcher idle", Page::launcher, pss, "MiB", 0);
    table("PSS of the process tree, platform page open", Page::platform, pss, "MiB", 0);
    // PSS shrinks when other programs on the machine map the same libraries;
    // this one does not.
    table("Resident memory of the process tree, each page once, launcher idle", Page::launcher,
          resident, "MiB", 0);
    table("Resident memory of the process tree, each page once, platform page open", Page::platform,
          resident, "MiB", 0);

    for (const auto& [name, binary] : options_.apps) {
      const std::string key = name == "app" ? "app" : "app:" + name;
      const Summary s = summary(key + "-platform");
      if (s.loaded.empty()) continue;
      std::printf("\n%s, automatic opening: medians after launch:",
                  name == "app" ? "Application" : ("Application " + name).c_str());
      for (const auto& [label, path] :
           {std::pair{"discovery request", std::string(kDiscoveryPath)},
            std::pair{"platform page request", std::string(kPlatformRoute)},
            std::pair{"page loaded", std::string(kBeaconPath)}}) {
        const auto it = s.requests.find(path);
        if (it != s.requests.end()) std::printf(" %s %.3f s;", label, median(it->second));
      }
      std::printf("\n");
    }

    std::printf("\nGoals (ratio of the medians):\n");
    for (const auto& [name, binary] : options_.apps) {
      const std::string key = name == "app" ? "app" : "app:" + name;
      if (options_.apps.size() > 1) std::printf(" %s\n", key.c_str());
      goal("platform loaded, application / chromium app", median_of(key + "-platform", loaded),
           median_of("chromium-platform", loaded), 1.0);
      goal("platform loaded, application / bare window", median_of(key + "-platform", loaded),
           median_of("bare-platform", loaded), 1.4);
      goal("launcher loaded, application / bare window", median_of(key + "-launcher", loaded),
           median_of("bare-launcher", loaded), 1.0);
      goal("PSS launcher idle, application / chromium app", median_of(key + "-launcher", pss),
           median_of("chromium-launcher", pss), 0.6);
      goal("PSS platform open, application / chromium app", median_of(key + "-platform", pss),
           median_of("chromium-platform", pss), 1.0);
      goal("(resident, each page once) launcher idle, same ratio",
           median_of(key + "-launcher", resident), median_of("chromium-launcher", resident), 0.6);
      goal("(resident, each page once) platform open, same ratio",
           median_of(key + "-platform", resident), median_of("chromium-platform", resident), 1.0);
    }
  }

  Options options_;
  fs::path work_;
  test_platform::TestPlatform platform_;
  std::string spki_;
  std::vector<Subject> subjects_;
  bench::XWindows windows_;
  std::map<std::string, std::vector<Observation>> results_;
  std::string end_load_;
};

void usage() {
  std::printf(
      "usage: startup_bench [--rounds N] [--settle SECONDS] [--app [NAME=]BINARY]...\n"
      "                     [--only SUBJECT,...] [--chromium PATH] [--launcher-page FILE]\n"
      "                     [--warm-cache] [--keep]\n"
      "Subjects: app-launcher app-platform (app:NAME-… with named --app), bare-launcher,\n"
      "bare-platform, chromium-launcher, chromium-platform; with --only also\n"
      "bare-nc-launcher and bare-nc-platform (hardware acceleration off).\n"
      "--launcher-page: the page the references load instead of ui/local/index.html.\n"
      "--warm-cache: each subject keeps its XDG cache folder from round to round\n"
      "(Chromium keeps its caches in its fresh profile).\n"
      "--keep: keep the profiles and outputs of every run.\n");
}

std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--rounds" && has_value) {
      options.rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--settle" && has_value) {
      options.settle_s = std::max(0.0, std::atof(argv[++i]));
    } else if (arg == "--app" && has_value) {
      const std::string value = argv[++i];
      const auto eq = value.find('=');
      if (eq == std::string::npos) {
        options.apps.emplace_back("app", value);
      } else {
        options.apps.emplace_back(value.substr(0, eq), value.substr(eq + 1));
      }
    } else if (arg == "--only" && has_value) {
      std::istringstream list(argv[++i]);
      for (std::string key; std::getline(list, key, ',');)
        if (!key.empty()) options.only.push_back(key);
    } else if (arg == "--chromium" && has_value) {
      options.chromium = argv[++i];
    } else if (arg == "--launcher-page" && has_value) {
      options.launcher_page = fs::absolute(argv[++i]);
    } else if (arg == "--warm-cache") {
      options.warm_cache = true;
    } else if (arg == "--keep") {
      options.keep = true;
    } else {
      usage();
      return std::nullopt;
    }
  }
  if (options.apps.empty()) options.apps.emplace_back("app", ZEVA_BINARY);
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse(argc, argv);
  if (!options) return 2;
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "No X display: run it through `make bench`.\n");
    return 1;
  }
  char pattern[] = "/tmp/zeva-startup-bench-XXXXXX";
  if (!mkdtemp(pattern)) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path work = pattern;
  int status = 0;
  try {
    const auto pki = test_https::TestPki::create(work, "bench");
    // Before any thread: the namespace is per process.
    if (auto trusted = bench::use_private_trust_store(pki.ca_cert, work); !trusted) {
      std::fprintf(stderr, "Cannot trust the benchmark's CA: %s\n", trusted.error().c_str());
      fs::remove_all(work);
      return 1;
    }
    bench::become_subreaper();
    signal(SIGINT, on_interrupt);
    signal(SIGTERM, on_interrupt);
    Bench bench(*options, work, pki);
    if (bench.has_subjects()) {
      bench.run();
    } else {
      status = 2;
    }
  } catch (const std::exception& error) {
    bench::end_all();
    std::fprintf(stderr, "startup_bench: %s\n", error.what());
    status = 1;
  }
  if (!options->keep)
    fs::remove_all(work);
  else
    std::printf("Kept: %s\n", work.c_str());
  return status;
}
