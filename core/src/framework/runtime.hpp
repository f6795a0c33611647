#pragma once
// The asynchronous runtime: a worker pool for task commands and a blocking pool
// for long native work (model loading, transcription, grabs, encoding).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace ombrix::fw {

// Threads start as jobs need them, up to `threads`: a pool that is never
// busy holds no thread at all, and one that was holds what it needed once.
class ThreadPool {
 public:
  ThreadPool(std::string name, unsigned threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void post(std::function<void(std::stop_token)> job);

 private:
  void loop(std::stop_token st);
  void start_thread();  // with m_ held
  std::string name_;
  unsigned max_threads_;
  std::mutex m_;
  std::condition_variable_any cv_;
  std::deque<std::function<void(std::stop_token)>> jobs_;
  unsigned idle_ = 0;      // threads waiting for a job
  bool stopping_ = false;  // no thread starts once the pool is shutting down
  std::vector<std::jthread> threads_;
};

// An aborted task stops at its next stop-aware wait; nothing is forced.
class TaskHandle {
 public:
  TaskHandle() = default;
  void abort() const {
    if (state_) state_->stop.request_stop();
  }
  bool finished() const { return !state_ || state_->done.load(); }

 private:
  friend class Runtime;
  struct State {
    std::stop_source stop;
    std::atomic<bool> done{false};
  };
  std::shared_ptr<State> state_;
};

// Waits `d` unless `st` asks to stop first; false when it did.
bool sleep_for(std::stop_token st, std::chrono::nanoseconds d);

class Runtime {
 public:
  explicit Runtime(unsigned workers = 0, unsigned blocking = 0);

  // Runs a task on the worker pool. The token is set when the runtime shuts down.
  void spawn(std::function<void(std::stop_token)> task) { workers_.post(std::move(task)); }

  // Runs a task that its handle can abort. The token it gets stops on abort()
  // and when the runtime shuts down.
  TaskHandle spawn_abortable(std::function<void(std::stop_token)> task);

  // Runs blocking work on the blocking pool and hands back its result.
  template <class F>
  auto spawn_blocking(F f) -> std::future<decltype(f())> {
    using R = decltype(f());
    auto p = std::make_shared<std::packaged_task<R()>>(std::move(f));
    auto fut = p->get_future();
    blocking_.post([p](std::stop_token) { (*p)(); });
    return fut;
  }

 private:
  ThreadPool workers_;
  ThreadPool blocking_;
};

}  // namespace ombrix::fw
