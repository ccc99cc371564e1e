/*
 * Checks the settings state helpers: repair_active, active_address, snapshots through
 * SettingsLock, and unix_now. repair_active keeps active only when it names an existing profile by
 * exact text; otherwise it takes the first profile's URL, or clears active when there are none. It
 * always sets version 1 and never touches the profiles. settings_snapshot returns a copy taken
 * under the lock, and gives Settings{} once a holder has left the lock by an exception.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <stdexcept>

#include "settings/settings.h"

namespace {

using settings::ServerProfile;
using settings::Settings;

// Only the URL matters to these tests; the other fields stay zero or empty.
ServerProfile profile(std::string url) {
  return ServerProfile{std::move(url), "", 0, 0, 0};
}

struct RepairCase {
  std::string active;
  std::vector<ServerProfile> servers;
  std::string repaired;
};

class RepairActive : public testing::TestWithParam<RepairCase> {};

// Version starts at 0 so that raising it to 1 is visible.
TEST_P(RepairActive, NamesAnExistingProfileAndSetsVersionOne) {
  Settings s;
  s.version = 0;
  s.active = GetParam().active;
  s.servers = GetParam().servers;
  settings::repair_active(s);
  EXPECT_EQ(s.active, GetParam().repaired);
  EXPECT_EQ(s.version, 1u);
  EXPECT_EQ(s.servers, GetParam().servers) << "profiles are left alone";
}

INSTANTIATE_TEST_SUITE_P(
    Table, RepairActive,
    testing::Values(RepairCase{"https://b.example/",
                               {profile("https://a.example/"), profile("https://b.example/")},
                               "https://b.example/"},
                    RepairCase{"https://gone.example/",
                               {profile("https://a.example/"), profile("https://b.example/")},
                               "https://a.example/"},
                    // The comparison is on the exact text, not on the address it denotes.
                    RepairCase{"https://B.example/",
                               {profile("https://a.example/"), profile("https://b.example/")},
                               "https://a.example/"},
                    RepairCase{"", {profile("https://a.example/")}, "https://a.example/"},
                    RepairCase{"https://gone.example/", {}, ""}, RepairCase{"", {}, ""}));

TEST(ActiveAddress, NeedsAnActiveServer) {
  Settings s;
  const auto none = settings::active_address(s);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Aucun serveur n’est encore configuré.");

  s.active = "https://a.example:8443/";
  const auto address = settings::active_address(s);
  ASSERT_TRUE(address) << address.error();
  EXPECT_EQ(address->href(), "https://a.example:8443/");

  s.active = "http://a.example/";
  const auto refused = settings::active_address(s);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Utilisez une adresse HTTPS sans identifiant, paramètre ni fragment.");
}

// Clearing the snapshot's active must leave the locked record unchanged, and a normal use must not
// mark the lock broken.
TEST(SettingsSnapshot, CopiesTheRecordUnderTheLock) {
  Settings s;
  s.active = "https://a.example/";
  s.servers = {profile("https://a.example/")};
  settings::SettingsLock lock(s);
  Settings snapshot = settings::settings_snapshot(lock);
  EXPECT_EQ(snapshot, s);
  snapshot.active.clear();
  EXPECT_EQ(settings::settings_snapshot(lock), s) << "a snapshot is a copy";
  EXPECT_FALSE(lock.broken());
}

TEST(SettingsSnapshot, GivesTheDefaultsOnceAHolderFailed) {
  Settings s;
  s.auto_open = false;
  s.servers = {profile("https://a.example/")};
  settings::SettingsLock lock(s);
  // The guard is dropped during unwinding after a partial write that emptied the servers. From
  // then on the lock reports broken, and snapshots give Settings{} instead of the half-changed
  // record.
  try {
    auto guard = lock.lock();
    ASSERT_TRUE(guard);
    (*guard)->servers.clear();
    throw std::runtime_error("write interrupted");
  } catch (const std::runtime_error&) {
  }
  ASSERT_TRUE(lock.broken());
  EXPECT_EQ(settings::settings_snapshot(lock), Settings{});
  // Asked twice to show that the broken state lasts and is not reset by one snapshot.
  EXPECT_EQ(settings::settings_snapshot(lock), Settings{});
}

// Two time() readings bracket the call, so unix_now must use the same clock in whole seconds.
TEST(UnixNow, IsTheWallClockInWholeSeconds) {
  const auto before = static_cast<uint64_t>(std::time(nullptr));
  const uint64_t now = settings::unix_now();
  const auto after = static_cast<uint64_t>(std::time(nullptr));
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

}  // namespace
