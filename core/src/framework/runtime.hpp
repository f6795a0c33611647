#pragma once
// The asynchronous runtime: a worker pool for task commands, a blocking pool
// for long native work (model loading, transcription, grabs, encoding), and
// threads of their own for work that holds on (capture tasks, transfers,
// waits on the blocking pool), so that nothing long ever keeps a worker from
// the commands behind it.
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

// One thread per job. A thread whose job has ended is joined by the next
// start; when the set goes, every job still running is asked to stop and
// joined, so no thread outlives the runtime.
class OwnThreads {
 public:
  explicit OwnThreads(std::string name) : name_(std::move(name)) {}
  ~OwnThreads() { stop_all(); }
  OwnThreads(const OwnThreads&) = delete;
  OwnThreads& operator=(const OwnThreads&) = delete;

  // Starts `job` on a thread of its own; throws std::system_error when the
  // system has no thread to give. Once the set is going, the job is dropped.
  void start(std::function<void(std::stop_token)> job);
  // Threads not yet joined (those running and those ended since the last start).
  std::size_t size() const;
  // Asks every job to stop and joins its thread; later starts are dropped.
  void stop_all();

 private:
  struct Running {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  std::string name_;
  mutable std::mutex m_;
  bool stopping_ = false;
  unsigned long started_ = 0;  // names the threads
  std::vector<Running> running_;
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

// How many threads each pool may hold; 0 takes the machine's default
// (workers: the processors, at least 2; blocking: 4).
struct RuntimeSize {
  unsigned workers = 0;
  unsigned blocking = 0;
};

class Runtime {
 public:
  explicit Runtime(RuntimeSize size = {});
  Runtime(unsigned workers, unsigned blocking) : Runtime(RuntimeSize{workers, blocking}) {}
  // The own threads stop first (they may still wait on the blocking pool or
  // post to the workers); then the workers, whose late starts are dropped.
  ~Runtime() { own_.stop_all(); }
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs a short task on the worker pool. The token is set when the runtime shuts down.
  void spawn(std::function<void(std::stop_token)> task) { workers_.post(std::move(task)); }

  // Runs work that holds on (a transfer, a wait on the blocking pool) on a
  // thread of its own. The token is set when the runtime shuts down.
  void spawn_thread(std::function<void(std::stop_token)> task) { own_.start(std::move(task)); }

  // Runs a long-lived task on a thread of its own that its handle can abort.
  // The token it gets stops on abort() and when the runtime shuts down.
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

  // Threads of their own not yet joined.
  std::size_t own_threads() const { return own_.size(); }

 private:
  // Destroyed last to first: the workers, then the (already stopped) own
  // threads, then the blocking pool that both may wait on.
  ThreadPool blocking_;
  OwnThreads own_;
  ThreadPool workers_;
};

}  // namespace ombrix::fw
