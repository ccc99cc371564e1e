// The lock that keeps one running copy when there is no session bus.
#include "webview/gtk/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace {

using webview::gtk::acquire_instance_lock;
using webview::gtk::InstanceLock;
using webview::gtk::release_instance_lock;

constexpr std::string_view kId = "org.example.app";

// Another copy of the program: a lock attempt on an open file of its own.
bool other_copy_can_lock(const std::filesystem::path& file, int& fd) {
  if (fd < 0) fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

TEST(InstanceLock, HeldUntilReleasedThenTakenByTheNextCopy) {
  test_temp::TempDir dir;
  const auto runtime = dir.path() / "runtime";  // made when missing
  const auto file = runtime / "org.example.app.lock";

  ASSERT_EQ(acquire_instance_lock(runtime, kId), InstanceLock::held);
  EXPECT_EQ(std::filesystem::status(runtime).permissions(), std::filesystem::perms::owner_all);
  int other = -1;
  EXPECT_FALSE(other_copy_can_lock(file, other));

  // Released before a restart: the new copy gets it, this one no longer can.
  release_instance_lock();
  EXPECT_TRUE(other_copy_can_lock(file, other));
  EXPECT_EQ(acquire_instance_lock(runtime, kId), InstanceLock::taken);

  ::close(other);
  EXPECT_EQ(acquire_instance_lock(runtime, kId), InstanceLock::held);
  release_instance_lock();
  release_instance_lock();  // nothing held: nothing happens
}

TEST(InstanceLock, ALinkInPlaceOfTheFileIsNotFollowed) {
  test_temp::TempDir dir;
  const auto target = dir.path() / "elsewhere";
  std::filesystem::create_symlink(target, dir.path() / "org.example.app.lock");

  EXPECT_EQ(acquire_instance_lock(dir.path(), kId), InstanceLock::unusable);
  EXPECT_FALSE(std::filesystem::exists(target));
  release_instance_lock();
}

}  // namespace
