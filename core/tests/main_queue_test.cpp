// The GTK host's road to the main thread, on a bare GLib main context: work
// from other threads runs there in the order it was posted, a caller can wait
// for its work, and nobody waits forever once the loop has ended.
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "framework/gtk/main_queue.hpp"

using namespace ombrix;
using namespace std::chrono_literals;

namespace {

// Runs the main context until `done` holds (or 5 s pass).
template <class F>
bool pump_until(F done) {
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

}  // namespace

TEST(MainQueue, PostedWorkRunsOnTheMainThreadInOrder) {
  fw::MainQueue queue;
  std::vector<int> ran;
  std::atomic<bool> off_main{false};
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i)
      queue.post([&, i] {
        if (!queue.on_main_thread()) off_main = true;
        ran.push_back(i);
        // Work posted from inside running work joins the end of the line.
        if (i == 0) queue.post([&] { ran.push_back(1000); });
      });
  });
  worker.join();
  ASSERT_TRUE(pump_until([&] { return ran.size() == 101; }));
  EXPECT_FALSE(off_main);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[i], i);
  EXPECT_EQ(ran.back(), 1000);
}

TEST(MainQueue, ACallerWaitsForItsWorkAndGetsItsResult) {
  fw::MainQueue queue;
  std::vector<std::string> order;
  std::atomic<bool> returned{false};
  int result = 0;
  std::thread worker([&] {
    queue.post([&] { order.push_back("posted before"); });
    bool ran = queue.call([&] {
      order.push_back("call");
      result = 42;
    });
    EXPECT_TRUE(ran);
    returned = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(returned) << "the caller did not wait for the main thread";
  ASSERT_TRUE(pump_until([&] { return returned.load(); }));
  worker.join();
  EXPECT_EQ(result, 42);
  EXPECT_EQ(order, (std::vector<std::string>{"posted before", "call"}));
}

TEST(MainQueue, WaitingCallersGiveUpWhenTheLoopEnds) {
  fw::MainQueue queue;
  std::atomic<int> ran{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i)
    workers.emplace_back([&] {
      if (!queue.call([&] { ++ran; })) ++refused;
    });
  std::this_thread::sleep_for(50ms);
  queue.close();  // the loop never came round to their work
  for (auto& w : workers) w.join();
  EXPECT_EQ(refused, 3);
  // Their work stays undone even when the context runs later, and new calls fail at once.
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(ran, 0);
  std::thread late([&] { EXPECT_FALSE(queue.call([&] { ++ran; })); });
  late.join();
  EXPECT_EQ(ran, 0);
}
