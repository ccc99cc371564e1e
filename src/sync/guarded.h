// A value behind a mutex that remembers a holder which ended abnormally.
//
// When a guard is destroyed while an exception unwinds through its holder, the
// value may be half-changed; the lock is then broken for good and every later
// lock() fails, so nobody builds on a record in an unknown state.
//
// The namespace is not called `sync`: POSIX declares a global function sync()
// in <unistd.h>, which every libstdc++ <atomic> pulls in.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace locking {

template <typename T>
class Guarded {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)),
          lock_(std::move(other.lock_)),
          exceptions_(other.exceptions_) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (owner_ && std::uncaught_exceptions() > exceptions_) owner_->broken_ = true;
    }

    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }

    // Marks the value as unusable, as an abnormal end of the holder would.
    void poison() { owner_->broken_ = true; }

   private:
    friend class Guarded;
    explicit Guard(Guarded& owner)
        : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}

    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  // The guard, or none when the lock is broken.
  std::optional<Guard> lock() {
    Guard guard(*this);
    if (broken_) return std::nullopt;
    return std::optional<Guard>(std::move(guard));
  }

  bool broken() const { return broken_; }

 private:
  std::mutex mutex_;
  std::atomic<bool> broken_{false};
  T value_{};
};

}  // namespace locking
