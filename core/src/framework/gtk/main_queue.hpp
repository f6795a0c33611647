#pragma once
// The GTK host's road to the main thread: work posted from any thread runs
// there in order; a caller on another thread can wait for its work to run.
// GTK, WebKit and X window calls belong on this thread alone.
#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "base/handle.hpp"

namespace ombrix::fw {

class MainQueue {
 public:
  // The calling thread becomes the main thread.
  MainQueue();
  ~MainQueue();
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  bool on_main_thread() const { return std::this_thread::get_id() == main_; }
  // Debug builds stop the program when `what` is called off the main thread.
  void assert_main_thread(std::string_view what) const;

  // Runs `fn` on the main thread, behind everything posted before (at once
  // when called there and nothing is waiting). Any thread.
  void post(std::function<void()> fn);
  // Runs `fn` on the main thread once `delay` has passed. Main thread only.
  void post_after(std::chrono::milliseconds delay, std::function<void()> fn);
  // Posts `fn` and waits until it has run; false when the loop has ended
  // first (`fn` then never runs). Not from the main thread.
  bool call(const std::function<void()>& fn);
  // The loop has ended: waiting callers give up, later calls fail at once.
  void close();

 private:
  struct Waiter;
  void drain();

  const std::thread::id main_;
  std::mutex m_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::shared_ptr<Waiter>> waiters_;
  bool drain_scheduled_ = false;
  bool closed_ = false;
  Handle<GSource, g_source_unref> drain_source_;  // a drain waiting for the loop
};

}  // namespace ombrix::fw
