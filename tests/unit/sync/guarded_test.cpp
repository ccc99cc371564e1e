/*
 * Tests locking::Guarded, a value behind a mutex that is reached through lock(), whose result
 * tests false once the lock is broken. The lock breaks for good when an exception leaves the scope
 * of a live guard, or when poison is called. An exception caught inside the scope does not break
 * it, nor does unwinding that began before the guard was taken. Further tests check that a moved
 * guard keeps the mutex until its last owner ends and that two threads never hold it at once.
 */
#include "sync/guarded.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using locking::Guarded;

TEST(Guarded, ChangesMadeUnderTheLockStay) {
  Guarded<std::vector<int>> guarded({1});
  {
    auto guard = guarded.lock();
    ASSERT_TRUE(guard);
    (*guard)->push_back(2);
  }
  auto guard = guarded.lock();
  ASSERT_TRUE(guard);
  EXPECT_EQ(**guard, (std::vector<int>{1, 2}));
  EXPECT_FALSE(guarded.broken());
}

TEST(Guarded, HolderEndingByExceptionBreaksTheLockForGood) {
  Guarded<std::string> guarded("before");
  EXPECT_THROW(
      {
        auto guard = guarded.lock();
        ASSERT_TRUE(guard);
        **guard = "half";
        throw std::runtime_error("holder failed");
      },
      std::runtime_error);

  EXPECT_TRUE(guarded.broken());
  EXPECT_FALSE(guarded.lock());
  EXPECT_FALSE(guarded.lock()) << "the flag is never cleared";
}

TEST(Guarded, ExceptionCaughtWhileTheGuardLivesDoesNotBreakIt) {
  Guarded<int> guarded(0);
  {
    auto guard = guarded.lock();
    ASSERT_TRUE(guard);
    try {
      throw std::runtime_error("handled inside");
    } catch (const std::runtime_error&) {
      **guard = 1;
    }
  }
  EXPECT_FALSE(guarded.broken());
  EXPECT_TRUE(guarded.lock());
}

// A holder that starts and ends normally while some other exception is
// already unwinding (here: from a destructor) must not be taken for a failed
// one.
TEST(Guarded, HolderRunningDuringUnrelatedUnwindingEndsNormally) {
  Guarded<int> guarded(0);
  struct CleanUp {
    Guarded<int>& guarded;
    ~CleanUp() {
      auto guard = guarded.lock();
      if (guard) **guard = 7;
    }
  };
  // The throw runs ~CleanUp during unwinding. Its guard starts and ends inside that same
  // unwinding, so only a comparison of the exception state at the start and at the end tells it
  // apart from a failed holder.
  try {
    CleanUp clean_up{guarded};
    throw std::runtime_error("unrelated");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(guarded.broken());
  auto guard = guarded.lock();
  ASSERT_TRUE(guard);
  EXPECT_EQ(**guard, 7);
}

TEST(Guarded, PoisonBreaksTheLock) {
  Guarded<int> guarded(0);
  {
    auto guard = guarded.lock();
    ASSERT_TRUE(guard);
    guard->poison();
  }
  EXPECT_TRUE(guarded.broken());
  EXPECT_FALSE(guarded.lock());
}

TEST(Guarded, MovedGuardKeepsTheLockUntilItsLastOwnerEnds) {
  Guarded<int> guarded(0);
  std::optional<Guarded<int>::Guard> outer;
  {
    auto guard = guarded.lock();
    ASSERT_TRUE(guard);
    // The moved-from guard is destroyed at the end of this block and must not release the mutex
    // that outer now owns.
    outer.emplace(std::move(*guard));
  }
  // The moved-from guard has ended; the mutex must still be held.
  std::atomic<bool> acquired{false};
  std::thread other([&] {
    auto guard = guarded.lock();
    acquired = true;
  });
  **outer = 5;
  // other is still blocked in lock() while outer holds the mutex, and it gets through only after
  // outer.reset().
  EXPECT_FALSE(acquired.load());
  outer.reset();
  other.join();
  EXPECT_TRUE(acquired.load());
  EXPECT_FALSE(guarded.broken());
}

TEST(Guarded, HoldersExcludeEachOther) {
  Guarded<long> guarded(0);
  constexpr int kRounds = 20000;
  auto work = [&] {
    for (int i = 0; i < kRounds; ++i) {
      auto guard = guarded.lock();
      // Reading and writing in two steps would lose increments if holders overlapped, so the total
      // is exactly 40000 only under mutual exclusion.
      const long seen = **guard;
      **guard = seen + 1;
    }
  };
  std::thread first(work), second(work);
  first.join();
  second.join();
  auto guard = guarded.lock();
  ASSERT_TRUE(guard);
  EXPECT_EQ(**guard, 2L * kRounds);
}

}  // namespace
