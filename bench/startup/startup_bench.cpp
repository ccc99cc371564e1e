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
// page loaded. For the application, the marks it writes when ZEVA_TIMELINE
// names a file give the time of each step between launch and the page; an
// idle phase after the rounds adds the CPU time each subject's process tree
// uses while it shows its page and nothing happens.
//
// Run it through `make bench` (a virtual display and a private D-Bus session).
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <signal.h>
#include <time.h>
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

#include "process.h"
#include "processes.h"
#include "session_bus.h"
#include "settings/settings.h"
#include "test_pki.h"
#include "test_platform.h"
#include "timeline/timeline.h"
#include "trust_store.h"
#include "x_display.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Must equal the path written into kBeaconScript: the bare window's --beacon is given this path
// too, and observe() matches request paths against it.
constexpr std::string_view kBeaconPath = "/__bench__/load";
// Path of the request the application's launcher sends when it checks the saved server; its
// arrival marks the launcher as loaded.
constexpr std::string_view kDiscoveryPath = "/mobile/setup/";
constexpr std::string_view kPlatformRoute = "/notara/";
constexpr std::string_view kLauncherTitle = "ZEVA Notara";
// The "90 s" in observe()'s failure message states this value; change both together.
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

// Kills the current subject's whole process group before exiting, so an interrupted run leaves no
// window behind; kill and _exit may both be called from a signal handler, and 128+signal is the
// shell's status for a death by signal. The work directory is left in place.
void on_interrupt(int signal) {
  if (const pid_t group = running_group.load(); group > 0) kill(-group, SIGKILL);
  _exit(128 + signal);
}

enum class Program { app, bare, chromium };
enum class Page { launcher, platform };

// One program showing one page; key is unique among the subjects and names both the results and
// the run directory.
struct Subject {
  std::string key;    // what --only names
  std::string label;  // what the report shows
  Program program;
  Page page;
  fs::path binary;
  // False only for the bare-nc references, which then pass --no-compositing.
  bool compositing = true;
};

struct Observation {
  // Seconds from spawn to the load marker; unset when the run failed before it.
  std::optional<double> loaded_s;
  // Seconds until windows_ first reported a window for the subject's pid, sampled in the same poll
  // as the marker.
  std::optional<double> window_s;
  std::map<std::string, double, std::less<>> requests_s;  // first arrival of each path
  std::optional<double> pss_mib;
  std::optional<double> resident_mib;
  // The application's start-up marks, seconds after launch; a mark written
  // again is numbered ("answered desktop_state #2").
  std::map<std::string, double, std::less<>> marks;
  // Set only in the idle phase.
  std::optional<double> idle_cpu_s;
  // Empty on success; otherwise the reason followed by the tail of the subject's output.
  std::string failure;
};

struct Options {
  // Measured rounds, not counting the warm-up round.
  int rounds = 5;
  // Pause between the page loading and the memory reading.
  double settle_s = 3.0;
  // Name and binary of each application build to measure; parse() adds the default build when none
  // is given.
  std::vector<std::pair<std::string, fs::path>> apps;
  std::vector<std::string> only;
  fs::path chromium = "/usr/bin/chromium";
  fs::path launcher_page = LAUNCHER_PAGE;
  bool keep = false;
  bool warm_cache = false;
  double idle_s = 60;
  int idle_rounds = 1;
};

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The clock of the application's marks.
double monotonic_s() {
  // CLOCK_MONOTONIC is the clock of the marks, so start_mono can be subtracted from them;
  // steady_clock's epoch is unspecified and cannot.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// "SECONDS NAME" lines, as seconds after `start`.
std::map<std::string, double, std::less<>> read_marks(const fs::path& file, double start) {
  std::map<std::string, double, std::less<>> marks;
  std::map<std::string, int, std::less<>> seen;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const auto space = line.find(' ');
    if (space == std::string::npos) continue;
    const double at = std::atof(line.substr(0, space).c_str());
    std::string name = line.substr(space + 1);
    // From the second occurrence on a name is numbered, so a second "answered desktop_state"
    // becomes "answered desktop_state #2". Example with start 100.0: "100.250 start" gives start
    // at 0.25 s. Lines without a space are skipped.
    const int count = ++seen[name];
    if (count > 1) name += " #" + std::to_string(count);
    marks.try_emplace(std::move(name), at - start);
  }
  return marks;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // Example: {3,1,2} gives 2; {4,1,3,2} gives (2+3)/2 = 2.5. The vector must not be empty, and
  // every caller ensures that.
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string load_average() {
  // The first field of /proc/loadavg is the one-minute average, kept as text.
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
  // Starts at 0 when the log is shorter than `lines`, so the whole log is shown.
  for (std::size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i)
    out += "    | " + all[i] + "\n";
  return out;
}

// base64(SHA-256(SubjectPublicKeyInfo)) of a PEM certificate: what Chromium's
// --ignore-certificate-errors-spki-list takes.
std::string spki_hash(const fs::path& pem) {
  FILE* file = std::fopen(pem.c_str(), "r");
  // Any failure returns an empty string, so Chromium is given an empty SPKI list.
  if (!file) return {};
  X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  if (!cert) return {};
  unsigned char* der = nullptr;
  // i2d allocates the DER buffer, which is freed right after hashing.
  const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert), &der);
  X509_free(cert);
  if (length <= 0) return {};
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(der, static_cast<size_t>(length), digest);
  OPENSSL_free(der);
  // The base64 of the 32-byte digest is 44 characters plus the terminator EVP_EncodeBlock writes,
  // which fits in 64.
  unsigned char encoded[64] = {};
  const int written = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
  return std::string(reinterpret_cast<char*>(encoded), static_cast<size_t>(written));
}

// The server sends its certificate with the CA's, so that a client that
// judges the chain it was shown (Chromium's SPKI list) sees the CA.
test_https::TestPki with_chain(test_https::TestPki pki, const fs::path& work) {
  const fs::path chain = work / "bench-server-chain.pem";
  // The server certificate first, then the CA: the order in which a TLS server sends its chain.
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
    // The hash of the CA's key, which the chain from with_chain carries.
    spki_ = spki_hash(pki.ca_cert);
    subjects_ = make_subjects();
  }

  // False when --only named an unknown or absent subject; main then exits with 2.
  bool has_subjects() const { return !subjects_.empty(); }

  void run() {
    std::printf("Subjects: ");
    for (std::size_t i = 0; i < subjects_.size(); ++i)
      std::printf("%s%s", i ? ", " : "", subjects_[i].key.c_str());
    std::printf("\nLoad average (1 min) at start: %s on %u CPUs\n", load_average().c_str(),
                std::thread::hardware_concurrency());
    // Round 0 is the warm-up, so there are rounds+1 passes in all; the warm-up's observations are
    // discarded.
    for (int round = 0; round <= options_.rounds; ++round) {
      const bool warm_up = round == 0;
      std::printf("%s", warm_up ? "warm-up:" : ("round " + std::to_string(round) + ":").c_str());
      std::fflush(stdout);
      // Turn the order so that no subject always follows the same one.
      for (std::size_t i = 0; i < subjects_.size(); ++i) {
        // With three subjects, round 1 runs them in the order 1, 2, 0 and round 2 in the order 2,
        // 0, 1.
        const Subject& subject =
            subjects_[(i + static_cast<std::size_t>(round)) % subjects_.size()];
        Observation seen = observe(subject, round);
        if (!seen.failure.empty()) {
          std::printf("\n  %s failed: %s\n", subject.key.c_str(), seen.failure.c_str());
        } else {
          // loaded_s is set whenever failure is empty, since observe() leaves its loop only by
          // loading or by failing.
          std::printf(" %s %.2fs", subject.key.c_str(), *seen.loaded_s);
        }
        std::fflush(stdout);
        if (!warm_up) results_[subject.key].push_back(std::move(seen));
      }
      std::printf("\n");
    }
    run_idle_phase();
    end_load_ = load_average();
    report();
  }

 private:
  // CPU time over a stretch of idleness, page shown: the application and
  // Chromium (the bare window only when chosen with --only).
  void run_idle_phase() {
    // --idle 0 skips the phase, and the report then prints no idle tables.
    if (options_.idle_s <= 0) return;
    for (int round = 1; round <= options_.idle_rounds; ++round) {
      std::printf("idle %d (%.0f s each):", round, options_.idle_s);
      std::fflush(stdout);
      for (std::size_t i = 0; i < subjects_.size(); ++i) {
        const Subject& subject =
            subjects_[(i + static_cast<std::size_t>(round)) % subjects_.size()];
        if (subject.program == Program::bare && options_.only.empty()) continue;
        // Round numbers from 101 keep the idle runs' directories apart from those of the measured
        // rounds.
        Observation seen = observe(subject, 100 + round, options_.idle_s);
        if (!seen.failure.empty()) {
          std::printf("\n  %s failed: %s\n", subject.key.c_str(), seen.failure.c_str());
        } else {
          std::printf(" %s %.2fs", subject.key.c_str(), seen.idle_cpu_s.value_or(0));
          // A run that succeeds with idle_s > 0 always reaches idle_cpu(), so idle_cpu_s is set
          // here.
          idle_[subject.key].push_back(*seen.idle_cpu_s);
        }
        std::fflush(stdout);
      }
      std::printf("\n");
    }
  }

  std::vector<Subject> make_subjects() const {
    std::vector<Subject> all;
    for (const auto& [name, binary] : options_.apps) {
      // The default build keeps the plain key "app"; a named one becomes "app:NAME", so --app
      // fast=BIN gives app:fast-launcher and app:fast-platform.
      const std::string key = name == "app" ? "app" : "app:" + name;
      const std::string label = name == "app" ? "application" : "application " + name;
      all.push_back({key + "-launcher", label, Program::app, Page::launcher, binary});
      all.push_back({key + "-platform", label, Program::app, Page::platform, binary});
    }
    all.push_back({"bare-launcher", "bare window", Program::bare, Page::launcher, BARE_WINDOW});
    all.push_back({"bare-platform", "bare window", Program::bare, Page::platform, BARE_WINDOW});
    // Chromium subjects exist only if its binary is present; otherwise their ratios in the report
    // print as dashes.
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
    // Without --only, every standard subject runs in this order, and the extras are left out.
    if (options_.only.empty()) {
      if (!chromium)
        std::printf("Chromium is not installed (%s): its figures are left out.\n",
                    options_.chromium.c_str());
      return all;
    }
    // With --only, subjects run in the order named, and the extras can be chosen; the first
    // unknown key empties the list.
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
    // auto_open is true only for the platform subject, whose page the application then reaches
    // from its settings rather than from its arguments.
    s.auto_open = auto_open;
    s.servers.push_back(settings::ServerProfile{.url = s.active, .label = "Banc d’essai"});
    const fs::path dir = config_home / "org.zeva.notara.desktop";
    fs::create_directories(dir);
    // value() throws if serialization failed; main catches the exception, ends every descendant
    // and exits with 1.
    std::ofstream(dir / settings::kSettingsFile) << settings::serialize_settings(s).value();
  }

  std::vector<std::string> command(const Subject& subject, const fs::path& dir) const {
    const bool launcher = subject.page == Page::launcher;
    switch (subject.program) {
      case Program::app:
        // The application takes no arguments: write_settings has already decided which page it
        // opens.
        return {subject.binary.string()};
      case Program::bare: {
        std::vector<std::string> argv{subject.binary.string()};
        if (launcher) {
          // The launcher page sends no load request of its own, so the bare window injects one
          // aimed at the beacon path.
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
        // Chromium refuses to start as root unless its sandbox is turned off.
        if (geteuid() == 0) argv.emplace_back("--no-sandbox");
        return argv;
      }
    }
    return {};
  }

  test_process::Env environment(const fs::path& dir, const Subject& subject) const {
    // Each run gets fresh home, config, data and state folders under its own directory, so no
    // state carries over between rounds; only the cache may, with --warm-cache.
    test_process::Env env = test_process::current_env();
    env["HOME"] = (dir / "home").string();
    env["XDG_CONFIG_HOME"] = (dir / "config").string();
    env["XDG_DATA_HOME"] = (dir / "data").string();
    // A warm cache (shader cache, web cache) is what an installed program
    // starts with after its first run.
    env["XDG_CACHE_HOME"] =
        options_.warm_cache ? (work_ / "caches" / subject.key).string() : (dir / "cache").string();
    env["XDG_STATE_HOME"] = (dir / "state").string();
    // Keeps GTK programs from starting the accessibility bridge.
    env["NO_AT_BRIDGE"] = "1";
    env.erase("ZEVA_APP_URL");
    for (const char* name :
         {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
      fs::create_directories(env[name]);
    }
    return env;
  }

  Observation observe(const Subject& subject, int round, double idle_s = 0) {
    Observation seen;
    // work/round-N/KEY, removed at the end unless --keep.
    const fs::path dir = work_ / ("round-" + std::to_string(round)) / subject.key;
    fs::create_directories(dir);
    test_process::Env env = environment(dir, subject);
    const fs::path marks = dir / "timeline.log";
    // Only the application writes marks, to the file named by the timeline variable.
    if (subject.program == Program::app) env[timeline::kVariable] = marks.string();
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

    // Requests received before this launch are skipped, so a late request from the previous
    // subject cannot count.
    const std::size_t seen_before = platform_.requests().size();
    // Both clocks are read together: start_mono for the marks, start for everything else.
    const double start_mono = monotonic_s();
    const auto start = Clock::now();
    const pid_t pid = test_process::spawn(argv, env, log);
    // Set right after spawn, so that from now on an interrupt kills this subject's group.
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
            // The time used is the request's arrival, not this poll's, so the 10 ms polling does
            // not delay loaded_s.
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
        // Only the first arrival of each path is kept, and only among requests from this launch.
        seen.requests_s.try_emplace(requests[i].path, seconds(requests[i].received - start));
      }
      std::this_thread::sleep_for(std::chrono::duration<double>(options_.settle_s));
      if (bench::running(pid)) {
        // The memory readings share one snapshot of the tree; idle_cpu() takes its own snapshots.
        const auto tree = bench::descendants();
        seen.pss_mib = static_cast<double>(bench::pss_kib(tree)) / 1024.0;
        if (const auto kib = bench::distinct_resident_kib(tree))
          seen.resident_mib = static_cast<double>(*kib) / 1024.0;
        if (idle_s > 0) seen.idle_cpu_s = idle_cpu(idle_s);
        // The marks are read after any idle wait, so marks written during it count too.
        seen.marks = read_marks(marks, start_mono);
      } else {
        // The run then counts as failed, and its loaded_s is left out of the medians.
        seen.failure = "ended after its page loaded\n" + tail(log);
      }
    }
    // Runs on every path, failures included, so the next subject starts with no descendants left.
    bench::end_all();
    running_group = 0;
    // Waits at most 10 s for the ended application to release its bus name before the next subject
    // starts.
    if (subject.program == Program::app)
      bench::wait_until_unowned(kApplicationBusName, std::chrono::seconds(10));
    if (!options_.keep) fs::remove_all(dir);
    return seen;
  }

  // CPU seconds the process tree uses over `idle_s`: what each process used
  // in between (all of it for a process started meanwhile).
  static double idle_cpu(double idle_s) {
    const auto before = bench::cpu_seconds(bench::descendants());
    std::this_thread::sleep_for(std::chrono::duration<double>(idle_s));
    const auto after = bench::cpu_seconds(bench::descendants());
    double used = 0;
    for (const auto& [pid, total] : after) {
      const auto it = before.find(pid);
      // Example: a pid at 2.0 s before and 2.5 s after adds 0.5; a pid first seen after, at 0.3 s,
      // adds 0.3; processes that ended during the wait add nothing. The min stops a reused pid
      // with less time than before from adding a negative amount.
      used += total - (it == before.end() ? 0.0 : std::min(it->second, total));
    }
    return used;
  }

  // The medians of one subject's successful rounds.
  struct Summary {
    std::vector<double> loaded, window, pss, resident;
    std::map<std::string, std::vector<double>, std::less<>> requests, marks;
    // Runs that failed or never loaded; they are counted here instead of adding figures.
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
      for (const auto& [name, at] : o.marks) s.marks[name].push_back(at);
    }
    return s;
  }

  static std::string cell(const std::vector<double>& values, const char* unit, int decimals) {
    // An em dash when no run gave a figure.
    if (values.empty()) return "—";
    char text[96];
    const auto [low, high] = std::ranges::minmax(values);
    // Example: {1.1, 1.234, 1.5} with 3 decimals prints "   1.234 s  (1.100–1.500)".
    std::snprintf(text, sizeof text, "%8.*f %s  (%.*f–%.*f)", decimals, median(values), unit,
                  decimals, low, decimals, high);
    return text;
  }

  void table(const char* title, Page page,
             const std::function<std::vector<double>(const Summary&)>& pick, const char* unit,
             int decimals) const {
    std::printf("%s\n", title);
    for (const Subject& subject : subjects_) {
      // Only subjects showing `page` are listed, in the order they run.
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
    // If a side is missing, or the reference median is zero or less, a dash is printed instead of
    // a ratio.
    if (!ours || !theirs || *theirs <= 0) {
      std::printf("  %-58s  —\n", what);
      return;
    }
    // Example: 1.8 s against 1.5 s gives 1.20, which misses a limit of 1.0.
    const double ratio = *ours / *theirs;
    std::printf("  %-58s %5.2f  (goal ≤ %.1f: %s)\n", what, ratio, limit,
                ratio <= limit ? "reached" : "not reached");
  }

  // The application's marks and the test platform's arrivals, in the order
  // of their medians.
  void print_timeline(const std::string& key, const char* title) const {
    static const std::map<std::string, std::string, std::less<>> kLabels = {
        {"start", "program started"},
        {"view-created settings", "launcher web view created"},
        {"window-shown settings", "launcher window shown"},
        {"load-started settings", "launcher load started"},
        {"load-committed settings", "launcher page committed"},
        {"command desktop_state", "launcher script started: first desktop_state asked"},
        {"answered desktop_state", "first desktop_state answered"},
        {"command check_active", "check_active asked"},
        {"check-finished", "server check finished"},
        {"answered check_active", "check_active answered"},
        {"load-finished settings", "launcher page loaded"},
        {"command open_platform", "open_platform received"},
        {"view-prepared main", "platform window built ahead, hidden"},
        {"view-created main", "platform window created (or taken)"},
        {"window-shown main", "platform window shown"},
        {"load-started main", "platform request sent (load started)"},
        {"load-committed main", "platform page committed"},
        {"load-finished main", "platform page loaded (engine)"},
    };
    const Summary s = summary(key);
    // A subject with no successful round gets no timeline.
    if (s.loaded.empty()) return;
    struct Row {
      double at;
      std::string name, label;
      std::size_t count;
    };
    std::vector<Row> rows;
    for (const auto& [name, values] : s.marks) {
      const auto label = kLabels.find(name);
      // Marks missing from kLabels still appear, with an empty label.
      rows.push_back(
          {median(values), name, label == kLabels.end() ? "" : label->second, values.size()});
    }
    for (const auto& [path, label] :
         {std::pair{std::string(kDiscoveryPath), "server: discovery request received"},
          std::pair{std::string(kPlatformRoute), "server: platform page request received"},
          std::pair{std::string(kBeaconPath), "server: page's load event received"}}) {
      // Only each path's first arrival per round was stored, so these are medians of first
      // arrivals.
      if (const auto it = s.requests.find(path); it != s.requests.end())
        rows.push_back({median(it->second), "→ " + path, label, it->second.size()});
    }
    // With one row or none there is no step to show.
    if (rows.size() <= 1) return;
    std::ranges::sort(rows, {}, &Row::at);
    std::printf("\n%s: timeline, median seconds after launch (rounds with the mark)\n", title);
    // The second column is the step from the row before; the first row's step is measured from
    // launch.
    double previous = 0;
    for (const Row& row : rows) {
      std::printf(
          "  %6.3f  %+6.3f  %-32s %s%s\n", row.at, row.at - previous, row.name.c_str(),
          row.label.c_str(),
          row.count == s.loaded.size() ? "" : (" (" + std::to_string(row.count) + ")").c_str());
      previous = row.at;
    }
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
    // The headline memory figure: unlike PSS it does not move with what
    // other programs on the machine share with the subject.
    table("Resident memory of the process tree, each page once, launcher idle", Page::launcher,
          resident, "MiB", 0);
    table("Resident memory of the process tree, each page once, platform page open", Page::platform,
          resident, "MiB", 0);
    table("PSS of the process tree, launcher idle", Page::launcher, pss, "MiB", 0);
    table("PSS of the process tree, platform page open", Page::platform, pss, "MiB", 0);
    if (!idle_.empty()) {
      const auto idle_table = [this](const char* title, Page page) {
        std::printf("%s\n", title);
        for (const Subject& subject : subjects_) {
          const auto it = idle_.find(subject.key);
          if (subject.page != page || it == idle_.end()) continue;
          std::printf("  %-28s %s\n", subject.label.c_str(), cell(it->second, "s", 2).c_str());
        }
      };
      char title[128];
      std::snprintf(title, sizeof title, "CPU time of the process tree over %.0f s idle, launcher",
                    options_.idle_s);
      idle_table(title, Page::launcher);
      std::snprintf(title, sizeof title,
                    "CPU time of the process tree over %.0f s idle, platform page open",
                    options_.idle_s);
      idle_table(title, Page::platform);
    }

    // Timelines for each application build; print_timeline prints nothing for a subject without
    // successful rounds.
    for (const auto& [name, binary] : options_.apps) {
      const std::string key = name == "app" ? "app" : "app:" + name;
      const std::string label = name == "app" ? "Application" : "Application " + name;
      print_timeline(key + "-launcher", (label + ", launcher").c_str());
      print_timeline(key + "-platform", (label + ", automatic opening").c_str());
    }

    const auto idle_median = [this](const std::string& key) -> std::optional<double> {
      const auto it = idle_.find(key);
      if (it == idle_.end() || it->second.empty()) return std::nullopt;
      return median(it->second);
    };
    std::printf("\nGoals (ratio of the medians):\n");
    for (const auto& [name, binary] : options_.apps) {
      const std::string key = name == "app" ? "app" : "app:" + name;
      // The key heads each block only when several builds are compared.
      if (options_.apps.size() > 1) std::printf(" %s\n", key.c_str());
      // Each goal divides the application's median by a reference's median; a reference absent
      // from this run prints a dash.
      goal("platform loaded, application / chromium app", median_of(key + "-platform", loaded),
           median_of("chromium-platform", loaded), 1.0);
      goal("platform loaded, application / bare window", median_of(key + "-platform", loaded),
           median_of("bare-platform", loaded), 1.2);
      goal("launcher loaded, application / bare window", median_of(key + "-launcher", loaded),
           median_of("bare-launcher", loaded), 1.0);
      goal("resident (each page once) launcher idle, application / chromium",
           median_of(key + "-launcher", resident), median_of("chromium-launcher", resident), 0.5);
      goal("resident (each page once) platform open, application / chromium",
           median_of(key + "-platform", resident), median_of("chromium-platform", resident), 0.6);
      goal("(PSS) launcher idle, same ratio", median_of(key + "-launcher", pss),
           median_of("chromium-launcher", pss), 0.6);
      goal("(PSS) platform open, same ratio", median_of(key + "-platform", pss),
           median_of("chromium-platform", pss), 1.0);
      goal("idle CPU, launcher, application / chromium", idle_median(key + "-launcher"),
           idle_median("chromium-launcher"), 1.0);
      goal("idle CPU, platform open, application / chromium", idle_median(key + "-platform"),
           idle_median("chromium-platform"), 1.0);
    }
  }

  Options options_;
  fs::path work_;
  test_platform::TestPlatform platform_;
  std::string spki_;
  std::vector<Subject> subjects_;
  // observe() asks it whether a pid shows a window, or a window with a given title.
  test_x11::Display windows_;
  // Measured rounds per subject key, failures included; the warm-up is not stored.
  std::map<std::string, std::vector<Observation>> results_;
  // Filled only by the idle phase, and only by successful runs.
  std::map<std::string, std::vector<double>> idle_;  // CPU seconds over the idle time
  std::string end_load_;
};

void usage() {
  std::printf(
      "usage: startup_bench [--rounds N] [--settle SECONDS] [--app [NAME=]BINARY]...\n"
      "                     [--only SUBJECT,...] [--chromium PATH] [--launcher-page FILE]\n"
      "                     [--warm-cache] [--idle SECONDS] [--idle-rounds N] [--keep]\n"
      "Subjects: app-launcher app-platform (app:NAME-… with named --app), bare-launcher,\n"
      "bare-platform, chromium-launcher, chromium-platform; with --only also\n"
      "bare-nc-launcher and bare-nc-platform (hardware acceleration off).\n"
      "--launcher-page: the page the references load instead of ui/local/index.html.\n"
      "--warm-cache: each subject keeps its XDG cache folder from round to round\n"
      "(Chromium keeps its caches in its fresh profile).\n"
      "--idle: after the rounds, the CPU time each subject's process tree uses over\n"
      "this many seconds with its page shown (default 60; 0 leaves it out);\n"
      "--idle-rounds: how many times (default 1).\n"
      "--keep: keep the profiles and outputs of every run.\n");
}

std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--rounds" && has_value) {
      // At least one round whatever the argument; atoi's 0 for a non-number also becomes 1.
      options.rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--settle" && has_value) {
      // A negative or unparsable value becomes 0, so there is no pause.
      options.settle_s = std::max(0.0, std::atof(argv[++i]));
    } else if (arg == "--app" && has_value) {
      const std::string value = argv[++i];
      const auto eq = value.find('=');
      if (eq == std::string::npos) {
        // Without NAME= the build gets the default key "app"; a second such --app adds another
        // subject with the same key.
        options.apps.emplace_back("app", value);
      } else {
        options.apps.emplace_back(value.substr(0, eq), value.substr(eq + 1));
      }
    } else if (arg == "--only" && has_value) {
      std::istringstream list(argv[++i]);
      // Empty items, as in "a,,b", are dropped.
      for (std::string key; std::getline(list, key, ',');)
        if (!key.empty()) options.only.push_back(key);
    } else if (arg == "--chromium" && has_value) {
      options.chromium = argv[++i];
    } else if (arg == "--launcher-page" && has_value) {
      options.launcher_page = fs::absolute(argv[++i]);
    } else if (arg == "--idle" && has_value) {
      options.idle_s = std::max(0.0, std::atof(argv[++i]));
    } else if (arg == "--idle-rounds" && has_value) {
      options.idle_rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--warm-cache") {
      options.warm_cache = true;
    } else if (arg == "--keep") {
      options.keep = true;
    } else {
      // Any unknown flag, or a value-taking flag given last with no value, prints the usage and
      // fails.
      usage();
      return std::nullopt;
    }
  }
  // Without --app, the one build measured is the default binary, under the key "app".
  if (options.apps.empty()) options.apps.emplace_back("app", ZEVA_BINARY);
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse(argc, argv);
  if (!options) return 2;
  // The subjects and windows_ need an X display.
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "No X display: run it through `make bench`.\n");
    return 1;
  }
  // mkdtemp replaces the X's in place, so pattern then holds the created directory's path.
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
    // Called before any subject is spawned, so helpers that detach stay within descendants().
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
    // An exception may leave a subject running, so every descendant is ended before the error is
    // reported.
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
