/*
 * Runs jobs on threads that carry a stop token: a pool whose threads share one queue, and a set
 * that gives each job its own thread. Both run jobs through the same logging wrapper and guard
 * their lists with a mutex. On shutdown each moves its threads out under the lock and joins them
 * after releasing it. An abortable task sits on the second kind and gets a separate token that
 * joins two stop sources.
 */
#include "framework/runtime.hpp"

#include <pthread.h>

#include <algorithm>
#include <iterator>

#include "base/log.hpp"

namespace ombrix::fw {
namespace {

// An exception leaving a thread's function would end the process, so it stops here as a log line.
void run_logged(const std::function<void(std::stop_token)>& job, std::stop_token st) {
  try {
    job(std::move(st));
  } catch (const std::exception& e) {
    log::error("ombrix::framework::runtime", "task failed: {}", e.what());
  } catch (...) {
    log::error("ombrix::framework::runtime", "task failed");
  }
}

}  // namespace

ThreadPool::ThreadPool(std::string name, unsigned threads)
    : name_(std::move(name)), max_threads_(std::max(1u, threads)) {}

ThreadPool::~ThreadPool() {
  std::vector<std::jthread> threads;
  {
    std::lock_guard lock(m_);
    stopping_ = true;
    threads.swap(threads_);
  }
  for (auto& t : threads) t.request_stop();
  cv_.notify_all();
  // The threads join here; queued jobs that never started are dropped.
}

void ThreadPool::start_thread() {
  threads_.emplace_back([this](std::stop_token st) { loop(st); });
  // Linux allows 15 characters plus the terminator and rejects longer names, so a long pool name
  // loses its number: "ombrix-blocking" already fills all 15.
  std::string tname = (name_ + "-" + std::to_string(threads_.size() - 1)).substr(0, 15);
  pthread_setname_np(threads_.back().native_handle(), tname.c_str());
}

void ThreadPool::post(std::function<void(std::stop_token)> job) {
  {
    std::lock_guard lock(m_);
    jobs_.push_back(std::move(job));
    // Idle threads are counted against the whole queue: with two idle and three jobs queued, a
    // third thread starts if the limit allows.
    if (!stopping_ && jobs_.size() > idle_ && threads_.size() < max_threads_) start_thread();
  }
  cv_.notify_one();
}

void ThreadPool::loop(std::stop_token st) {
  for (;;) {
    std::function<void(std::stop_token)> job;
    {
      std::unique_lock lock(m_);
      ++idle_;
      // False means that a stop was requested and the queue is empty; a job still queued at that
      // point is taken, with its token already stopped.
      const bool got = cv_.wait(lock, st, [&] { return !jobs_.empty(); });
      --idle_;
      if (!got) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    run_logged(job, st);
  }
}

void OwnThreads::stop_all() {
  std::vector<Running> all;
  {
    std::lock_guard lock(m_);
    stopping_ = true;
    // Moving the set out lets the joins run without m_; a job that calls start() meanwhile would
    // otherwise block on the lock and never end.
    all.swap(running_);
  }
  // Every job hears the stop before the first join, so they end side by side.
  for (auto& r : all) r.thread.request_stop();
  all.clear();  // joins
}

void OwnThreads::start(std::function<void(std::stop_token)> job) {
  std::vector<Running> ended;  // joined on the way out, with no lock held
  std::lock_guard lock(m_);
  if (stopping_) return;
  // Ended threads gather at the back, from where they move into `ended`; it is declared before the
  // lock and so destroyed after it.
  auto still = std::partition(running_.begin(), running_.end(), [](const Running& r) { return !r.ended->load(); });
  ended.assign(std::make_move_iterator(still), std::make_move_iterator(running_.end()));
  running_.erase(still, running_.end());
  auto flag = std::make_shared<std::atomic<bool>>(false);
  std::jthread thread([job = std::move(job), flag](std::stop_token st) mutable {
    run_logged(job, st);
    job = nullptr;  // what the job holds is released on its own thread, before it counts as ended
    flag->store(true);
  });
  std::string tname = (name_ + "-" + std::to_string(++started_)).substr(0, 15);
  pthread_setname_np(thread.native_handle(), tname.c_str());
  running_.push_back({std::move(thread), std::move(flag)});
}

std::size_t OwnThreads::size() const {
  std::lock_guard lock(m_);
  return running_.size();
}

bool sleep_for(std::stop_token st, std::chrono::nanoseconds d) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  // The predicate is constantly false, so spurious wake-ups do not end the wait, and the token has
  // to tell a timeout from a stop.
  return !cv.wait_for(lock, st, d, [] { return false; }) && !st.stop_requested();
}

TaskHandle Runtime::spawn_abortable(std::function<void(std::stop_token)> task) {
  TaskHandle handle;
  handle.state_ = std::make_shared<TaskHandle::State>();
  own_.start([state = handle.state_, task = std::move(task)](std::stop_token shutdown) {
    // A destructor sets the flag, so a task that throws counts as finished too.
    struct MarkDone {
      TaskHandle::State& state;
      ~MarkDone() { state.done = true; }
    } mark{*state};
    // Passes a shutdown on to the task's own source; if shutdown was already requested, the
    // callback runs right here, before the task starts.
    std::stop_callback on_shutdown(shutdown, [&] { state->stop.request_stop(); });
    task(state->stop.get_token());
  });
  return handle;
}

Runtime::Runtime(RuntimeSize size)
    : blocking_("ombrix-blocking", size.blocking ? size.blocking : 4u),
      own_("ombrix-task"),
      workers_("ombrix-worker", size.workers ? size.workers : std::max(2u, std::thread::hardware_concurrency())) {}

}  // namespace ombrix::fw
