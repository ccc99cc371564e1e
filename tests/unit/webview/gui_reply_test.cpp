// Replies completed from worker threads: the engine end of each reply must be
// delivered and released on the GUI thread, whichever thread finishes first.
#include "webview/gui_reply.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using webview::ReplyOutcome;
using webview::ReplyPtr;

// A GUI thread of the test's own: one thread running queued tasks. Posting
// can wait until the task has run and been destroyed there, so that the GUI
// thread is done with a completion before the worker that posted it goes on.
class TestGuiThread {
 public:
  explicit TestGuiThread(bool post_waits) : post_waits_(post_waits) {
    thread_ = std::thread([this] { loop(); });
  }
  ~TestGuiThread() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  webview::GuiThread gui() {
    return {thread_.get_id(), [this](std::function<void()> task) { post(std::move(task)); }};
  }

  // Runs `task` on the GUI thread and waits for it.
  void run(std::function<void()> task) {
    uint64_t number = 0;
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
      number = ++posted_;
    }
    changed_.notify_all();
    wait_until_done(number);
  }

 private:
  void post(std::function<void()> task) {
    uint64_t number = 0;
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
      number = ++posted_;
    }
    changed_.notify_all();
    if (post_waits_) wait_until_done(number);
  }

  void wait_until_done(uint64_t number) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_ >= number; });
  }

  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      {
        std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        task();
        task = nullptr;  // destroyed here, on this thread
        lock.lock();
      }
      ++done_;
      changed_.notify_all();
    }
  }

  const bool post_waits_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
  uint64_t posted_ = 0;
  uint64_t done_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

// What happened to one target, and on which thread.
struct Record {
  std::mutex mutex;
  int deliveries = 0;
  std::optional<ReplyOutcome> outcome;
  std::thread::id delivered_on;
  std::thread::id released_on;
};

class RecordingTarget final : public webview::ReplyTarget {
 public:
  explicit RecordingTarget(Record& record) : record_(record) {}
  ~RecordingTarget() override {
    std::lock_guard lock(record_.mutex);
    record_.released_on = std::this_thread::get_id();
  }
  void deliver(const ReplyOutcome& outcome) override {
    std::lock_guard lock(record_.mutex);
    ++record_.deliveries;
    record_.outcome = outcome;
    record_.delivered_on = std::this_thread::get_id();
  }

 private:
  Record& record_;
};

ReplyOutcome value(int n) {
  return nlohmann::ordered_json{{"n", n}};
}

// Each reply's fate, by its number: resolved, rejected, dropped unanswered,
// or completed twice.
ReplyOutcome expected_outcome(int n) {
  switch (n % 4) {
    case 0:
      return value(n);
    case 1:
      return std::string("refusé " + std::to_string(n));
    case 2:
      return std::string(webview::kNoAnswer);
    default:
      return value(n);
  }
}

void complete(int n, ReplyPtr reply) {
  switch (n % 4) {
    case 0:
      reply->resolve(std::get<nlohmann::ordered_json>(value(n)));
      break;
    case 1:
      reply->reject("refusé " + std::to_string(n));
      break;
    case 2:
      break;  // the last reference goes with this function
    default:
      reply->resolve(std::get<nlohmann::ordered_json>(value(n)));
      reply->reject("trop tard");
      break;
  }
}

class GuiReplies : public testing::TestWithParam<bool> {};

TEST_P(GuiReplies, TargetsAreDeliveredAndReleasedOnTheGuiThreadOnly) {
  TestGuiThread gui(/*post_waits=*/GetParam());
  constexpr int kReplies = 400;
  constexpr int kWorkers = 8;
  std::vector<Record> records(kReplies);
  std::shared_ptr<webview::ReplyTargets> targets;
  std::vector<std::vector<std::pair<int, ReplyPtr>>> work(kWorkers);
  gui.run([&] {
    targets = std::make_shared<webview::ReplyTargets>(gui.gui());
    for (int n = 0; n < kReplies; ++n)
      work[n % kWorkers].emplace_back(
          n, webview::make_gui_reply(targets, std::make_unique<RecordingTarget>(records[n])));
  });

  std::vector<std::thread> workers;
  for (auto& batch : work) {
    workers.emplace_back([batch = std::move(batch)]() mutable {
      for (auto& [n, reply] : batch) complete(n, std::move(reply));
    });
  }
  for (std::thread& worker : workers) worker.join();
  gui.run([&] {
    EXPECT_EQ(targets->size(), 0u);
    targets.reset();
  });

  std::thread::id gui_id;
  gui.run([&] { gui_id = std::this_thread::get_id(); });
  for (int n = 0; n < kReplies; ++n) {
    Record& record = records[n];
    std::lock_guard lock(record.mutex);
    ASSERT_EQ(record.deliveries, 1) << "reply " << n;
    EXPECT_EQ(record.outcome, expected_outcome(n)) << "reply " << n;
    EXPECT_EQ(record.delivered_on, gui_id) << "reply " << n;
    EXPECT_EQ(record.released_on, gui_id) << "reply " << n << " released off the GUI thread";
  }
}

// Either the worker or the GUI thread gets through the hand-over first.
INSTANTIATE_TEST_SUITE_P(Orders, GuiReplies, testing::Bool(), [](const auto& info) {
  return info.param ? std::string("GuiThreadFinishesFirst") : std::string("WorkerFinishesFirst");
});

TEST(GuiReply, CompletedOnTheGuiThreadItIsDeliveredAtOnce) {
  TestGuiThread gui(false);
  Record record;
  gui.run([&] {
    auto targets = std::make_shared<webview::ReplyTargets>(gui.gui());
    ReplyPtr reply = webview::make_gui_reply(targets, std::make_unique<RecordingTarget>(record));
    reply->resolve({{"a", 1}});
    EXPECT_EQ(record.deliveries, 1);
    EXPECT_EQ(targets->size(), 0u);
  });
}

TEST(GuiReply, ATableGoneBeforeTheAnswerReleasesItsTargetsOnTheGuiThread) {
  TestGuiThread gui(true);
  Record record;
  ReplyPtr reply;
  std::thread::id gui_id;
  gui.run([&] {
    gui_id = std::this_thread::get_id();
    auto targets = std::make_shared<webview::ReplyTargets>(gui.gui());
    reply = webview::make_gui_reply(targets, std::make_unique<RecordingTarget>(record));
  });  // the table goes with this task, its backend gone
  std::thread([&] { reply->resolve({{"late", true}}); }).join();
  reply.reset();
  std::lock_guard lock(record.mutex);
  EXPECT_EQ(record.deliveries, 0);
  EXPECT_EQ(record.released_on, gui_id);
}

}  // namespace
