#include "framework/gtk/main_queue.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "framework/main_thread.hpp"

namespace ombrix::fw {

MainQueue::MainQueue() : main_(std::this_thread::get_id()) {}

MainQueue::~MainQueue() {
  close();
  std::lock_guard lock(m_);
  if (drain_source_) {
    g_source_destroy(drain_source_.get());
    drain_source_.reset();
  }
}

void MainQueue::assert_main_thread([[maybe_unused]] std::string_view what) const {
#ifndef NDEBUG
  if (!on_main_thread()) stop_off_main_thread(what);
#endif
}

void MainQueue::post(std::function<void()> fn) {
  bool schedule = false;
  {
    std::lock_guard lock(m_);
    queue_.push_back(std::move(fn));
    schedule = !drain_scheduled_;
    drain_scheduled_ = true;
  }
  if (!schedule) return;
  // On the loop's own thread the work runs at once. From any other thread it
  // waits for the loop (g_main_context_invoke would run it right here
  // whenever the loop happens not to hold its context, between iterations).
  if (g_main_context_is_owner(nullptr)) {
    drain();
    return;
  }
  Handle<GSource, g_source_unref> source(g_idle_source_new());
  g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source.get(),
      +[](gpointer self) -> gboolean {
        auto* queue = static_cast<MainQueue*>(self);
        {
          std::lock_guard lock(queue->m_);
          queue->drain_source_.reset();
        }
        queue->drain();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  GSource* idle = source.get();
  {
    std::lock_guard lock(m_);
    drain_source_ = std::move(source);  // our reference, until it runs or the queue goes
  }
  g_source_attach(idle, nullptr);
}

void MainQueue::post_after(std::chrono::milliseconds delay, std::function<void()> fn) {
  using Fn = std::function<void()>;
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::chrono::milliseconds::rep>(delay.count(), 0)),
      +[](gpointer data) -> gboolean {
        (*static_cast<Fn*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Fn(std::move(fn)), +[](gpointer data) { delete static_cast<Fn*>(data); });
}

struct MainQueue::Waiter {
  std::mutex m;
  std::condition_variable cv;
  bool ran = false;
  bool closed = false;     // the loop ended before the work ran
  bool abandoned = false;  // the caller has left: the work must not run any more
};

bool MainQueue::call(const std::function<void()>& fn) {
  auto waiter = std::make_shared<Waiter>();
  {
    std::lock_guard lock(m_);
    if (closed_) return false;
    waiters_.push_back(waiter);
  }
  // `fn` refers to the caller's frame: it runs under the waiter's lock, so the
  // caller cannot leave half way through it.
  post([waiter, &fn] {
    std::lock_guard lock(waiter->m);
    if (waiter->abandoned) return;
    fn();
    waiter->ran = true;
    waiter->cv.notify_all();
  });
  bool ran = false;
  {
    std::unique_lock lock(waiter->m);
    waiter->cv.wait(lock, [&] { return waiter->ran || waiter->closed; });
    ran = waiter->ran;
    waiter->abandoned = !ran;
  }
  std::lock_guard lock(m_);
  std::erase(waiters_, waiter);
  return ran;
}

void MainQueue::close() {
  std::vector<std::shared_ptr<Waiter>> waiting;
  {
    std::lock_guard lock(m_);
    closed_ = true;
    waiting = waiters_;
  }
  for (auto& w : waiting) {
    std::lock_guard lock(w->m);
    w->closed = true;
    w->cv.notify_all();
  }
}

// Runs queued work in order until none is left. Work queued meanwhile (also
// from inside a running item) joins the end of the line: the drain stays
// "scheduled" until it finds the queue empty, so nothing overtakes.
void MainQueue::drain() {
  for (;;) {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(m_);
      if (queue_.empty()) {
        drain_scheduled_ = false;
        return;
      }
      batch.swap(queue_);
    }
    for (auto& fn : batch) fn();
  }
}

}  // namespace ombrix::fw
