/*
 * Plays the part of a desktop with plain memory: windows are records in a map, main-thread work is
 * a queue, and timers wait on a clock that moves only when told to. Most window operations pass
 * through find(), which checks the thread, hands out planned failures and looks the record up. One
 * mutex guards the queue, timers, answers and events, and it is released before callbacks run, so
 * they may call back into the host. Posted work runs through run() or pump(), timers only through
 * advance().
 */
#include "framework/headless/headless_host.hpp"

#include <algorithm>
#include <cmath>

#include "framework/main_thread.hpp"

namespace ombrix::fw {

HeadlessHost::HeadlessHost() = default;

void HeadlessHost::require_main_thread(std::string_view op) const {
  if (std::this_thread::get_id() != main_.load()) stop_off_main_thread(op);
}

// A planned failure is looked up before the window, so it is returned even for an unknown label.
// The narrower key wins: "show:dashboard" is tried before "show", and one call uses up one entry.
// The returned pointer stays usable after the lock is released because map nodes do not move; it
// ends when the window is erased.
Result<HeadlessWindow*> HeadlessHost::find(std::string_view label, std::string_view op) {
  require_main_thread(op);
  std::lock_guard lock(m_);
  for (const std::string& key : {std::string(op) + ":" + std::string(label), std::string(op)})
    if (auto f = fail_next.find(key); f != fail_next.end()) {
      auto text = f->second;
      fail_next.erase(f);
      return std::unexpected(text);
    }
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::unexpected("window not found");
  return &it->second;
}

// Even const queries must use up a planned failure, hence the cast to the other overload.
Result<const HeadlessWindow*> HeadlessHost::find(std::string_view label, std::string_view op) const {
  return const_cast<HeadlessHost*>(this)->find(label, op);
}

void HeadlessHost::call_from(const std::string& label, std::string name, Json args, std::string origin) {
  // The name is moved into the call, so the reply keeps this copy for its record. The reply also
  // holds `this`, so the host must outlive pending answers.
  std::string n = name;
  Call call{std::move(name), CallArgs(std::move(args)), label, std::move(origin), Reply([this, label, n](AnswerText a) {
              auto o = outcome_of(a);
              std::lock_guard lock(m_);
              answers_.push_back({label, n, std::move(o)});
              cv_.notify_all();
            })};
  if (handler_) handler_(std::move(call));
}

std::vector<HeadlessHost::Answer> HeadlessHost::answers() const {
  std::lock_guard lock(m_);
  return answers_;
}

std::vector<RecordedEvent> HeadlessHost::events() const {
  std::lock_guard lock(m_);
  return events_;
}

// `n` counts every answer since the host was made, as the list is never emptied: after two
// answers, waiting for the next one takes n = 3. Posted work does not run during the wait. Returns
// false on timeout.
bool HeadlessHost::wait_answers(std::size_t n, std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_);
  return cv_.wait_for(lock, timeout, [&] { return answers_.size() >= n; });
}

// Takes one task at a time and runs it unlocked, so a task may post more; those run in this same
// call. A task that always posts itself again would keep it from returning.
void HeadlessHost::pump() {
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(m_);
      if (posted_.empty()) return;
      fn = std::move(posted_.front());
      posted_.pop_front();
    }
    fn();
  }
}

// Timers set by a running timer still count if they fall due in the span. From 0, advance(100)
// with a timer at 30 that asks for 50 more runs that one at 80; had it asked for 80, it would be
// due at 110 and stay pending.
void HeadlessHost::advance(std::chrono::milliseconds d) {
  pump();
  std::chrono::milliseconds until;
  {
    std::lock_guard lock(m_);
    until = now_ + d;
  }
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(m_);
      auto it = timers_.begin();
      if (it == timers_.end() || it->first > until) break;
      // The clock stands at the timer's due time while it runs, so new delays count from there and
      // not from the end of the span.
      now_ = it->first;
      fn = std::move(it->second);
      timers_.erase(it);
    }
    fn();
    pump();
  }
  std::lock_guard lock(m_);
  now_ = until;
}

std::chrono::milliseconds HeadlessHost::now() const {
  std::lock_guard lock(m_);
  return now_;
}

std::size_t HeadlessHost::pending_timers() const {
  std::lock_guard lock(m_);
  return timers_.size();
}

const HeadlessWindow* HeadlessHost::window(std::string_view label) const {
  std::lock_guard lock(m_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}

std::optional<int> HeadlessHost::exit_code() const {
  std::lock_guard lock(m_);
  return exit_code_;
}

// The calling thread becomes the main thread before `on_ready` runs, so window calls are allowed
// in it.
int HeadlessHost::run(std::function<void()> on_ready) {
  main_ = std::this_thread::get_id();
  if (on_ready) on_ready();
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock lock(m_);
      cv_.wait(lock, [&] { return exit_code_ || !posted_.empty(); });
      // Exit is checked before the queue, so tasks still waiting when the code is set are left
      // unrun.
      if (exit_code_) return *exit_code_;
      fn = std::move(posted_.front());
      posted_.pop_front();
    }
    fn();
  }
}

void HeadlessHost::exit(int code) {
  std::lock_guard lock(m_);
  exit_code_ = code;
  cv_.notify_all();
}

void HeadlessHost::post(std::function<void()> fn) {
  std::lock_guard lock(m_);
  posted_.push_back(std::move(fn));
  cv_.notify_all();
}

void HeadlessHost::post_after(std::chrono::milliseconds delay, std::function<void()> fn) {
  std::lock_guard lock(m_);
  // A negative delay counts as zero, and even a zero delay waits for advance(). Equal due times
  // keep their order of insertion.
  timers_.emplace(now_ + std::max(delay, std::chrono::milliseconds(0)), std::move(fn));
}

void HeadlessHost::set_call_handler(std::function<void(Call)> handler) { handler_ = std::move(handler); }
void HeadlessHost::set_window_event_handler(std::function<void(const WindowEvent&)> handler) {
  window_events_ = std::move(handler);
}

bool HeadlessHost::request_close(std::string_view label) {
  WindowDef def;
  {
    std::lock_guard lock(m_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return false;
    // Copied because the handler below runs unlocked and may destroy the window; for the same
    // reason the hiding branch looks it up again.
    def = it->second.def;
  }
  if (window_events_) window_events_({WindowEvent::Kind::close_requested, std::string(label)});
  if (!def.closable) return true;
  if (def.close_hides) {
    std::lock_guard lock(m_);
    if (auto it = windows_.find(label); it != windows_.end()) it->second.visible = false;
    return true;
  }
  (void)destroy(label);
  return true;
}

Result<> HeadlessHost::create_window(const WindowDef& def) {
  require_main_thread("create_window");
  std::lock_guard lock(m_);
  // find() cannot serve here, since the window must not exist yet; only the plain operation key
  // applies.
  if (auto f = fail_next.find("create_window"); f != fail_next.end()) {
    auto text = f->second;
    fail_next.erase(f);
    return std::unexpected(text);
  }
  if (windows_.contains(def.label)) return std::unexpected("a window with label `" + def.label + "` already exists");
  HeadlessWindow w;
  w.def = def;
  w.visible = def.visible;
  w.always_on_top = def.always_on_top;
  w.skip_taskbar = def.skip_taskbar;
  w.content_protected = def.content_protected;
  w.width = def.width;
  w.height = def.height;
  // Needs both coordinates, otherwise the default position stays. They are logical: x = 100.5 at
  // scale 2 is stored as 201.
  if (def.x && def.y)
    w.position = {static_cast<int32_t>(std::lround(*def.x * scale)), static_cast<int32_t>(std::lround(*def.y * scale))};
  windows_.emplace(def.label, std::move(w));
  order_.push_back(def.label);
  return {};
}

bool HeadlessHost::has_window(std::string_view label) const {
  std::lock_guard lock(m_);
  return windows_.contains(label);
}

std::vector<std::string> HeadlessHost::window_labels() const {
  std::lock_guard lock(m_);
  return order_;
}

// Declares `found` and `w` in the calling method and returns early on failure. find() has released
// the mutex by then, so a body may lock it again, as set_focus() does.
#define OMBRIX_FIND(op)                              \
  auto found = find(label, op);                      \
  if (!found) return std::unexpected(found.error()); \
  auto* w = *found

Result<> HeadlessHost::show(std::string_view label) {
  OMBRIX_FIND("show");
  w->visible = true;
  return {};
}
Result<> HeadlessHost::hide(std::string_view label) {
  OMBRIX_FIND("hide");
  w->visible = false;
  w->focused = false;
  return {};
}
Result<> HeadlessHost::set_focus(std::string_view label) {
  OMBRIX_FIND("set_focus");
  std::lock_guard lock(m_);
  for (auto& [l, other] : windows_) other.focused = false;
  w->focused = true;
  w->wants_attention = false;
  return {};
}
Result<bool> HeadlessHost::is_visible(std::string_view label) const {
  OMBRIX_FIND("is_visible");
  return w->visible;
}
Result<> HeadlessHost::destroy(std::string_view label) {
  OMBRIX_FIND("destroy");
  (void)w;
  {
    std::lock_guard lock(m_);
    windows_.erase(windows_.find(label));
    std::erase(order_, std::string(label));
  }
  // Sent after the record is gone and the lock released, so the handler already sees the host
  // without this window.
  if (window_events_) window_events_({WindowEvent::Kind::destroyed, std::string(label)});
  return {};
}
Result<PhysicalPosition> HeadlessHost::outer_position(std::string_view label) const {
  OMBRIX_FIND("outer_position");
  return w->position;
}
Result<> HeadlessHost::set_position(std::string_view label, PhysicalPosition pos) {
  OMBRIX_FIND("set_position");
  w->position = pos;
  return {};
}
Result<PhysicalSize> HeadlessHost::outer_size(std::string_view label) const {
  OMBRIX_FIND("outer_size");
  // Scaled on each query, so a later change of `scale` shows at once: width 1001 at 1.5 gives
  // 1501.5, rounded to 1502.
  return PhysicalSize{static_cast<uint32_t>(std::lround(w->width * scale)),
                      static_cast<uint32_t>(std::lround(w->height * scale))};
}
// The records have no frame, so both sizes agree; a failure planned for "outer_size" applies here
// too.
Result<PhysicalSize> HeadlessHost::inner_size(std::string_view label) const { return outer_size(label); }
Result<> HeadlessHost::set_size(std::string_view label, double width, double height) {
  OMBRIX_FIND("set_size");
  w->width = width;
  w->height = height;
  return {};
}
Result<double> HeadlessHost::scale_factor(std::string_view label) const {
  OMBRIX_FIND("scale_factor");
  (void)w;
  return scale;
}
Result<std::optional<Monitor>> HeadlessHost::primary_monitor() const {
  require_main_thread("primary_monitor");
  std::lock_guard lock(m_);
  if (auto f = fail_next.find("primary_monitor"); f != fail_next.end()) {
    auto text = f->second;
    const_cast<HeadlessHost*>(this)->fail_next.erase(f);
    return std::unexpected(text);
  }
  return monitor;
}
Result<std::vector<Monitor>> HeadlessHost::available_monitors() const {
  require_main_thread("available_monitors");
  std::lock_guard lock(m_);
  if (auto f = fail_next.find("available_monitors"); f != fail_next.end()) {
    auto text = f->second;
    const_cast<HeadlessHost*>(this)->fail_next.erase(f);
    return std::unexpected(text);
  }
  if (layout) return *layout;
  if (monitor) return std::vector<Monitor>{*monitor};
  return std::vector<Monitor>{};
}
Result<std::optional<Monitor>> HeadlessHost::current_monitor(std::string_view label) const {
  OMBRIX_FIND("current_monitor");
  (void)w;
  std::lock_guard lock(m_);
  // An entry that holds no monitor is an answer in itself; only a missing entry falls back to
  // `monitor`.
  if (auto it = current.find(label); it != current.end()) return it->second;
  return monitor;
}
Result<> HeadlessHost::request_user_attention(std::string_view label) {
  OMBRIX_FIND("request_user_attention");
  // A window that already has focus is not marked, and an earlier mark is cleared.
  w->wants_attention = !w->focused;
  return {};
}
void HeadlessHost::on_monitors_changed(std::function<void()> listener) {
  std::lock_guard lock(m_);
  monitor_listeners_.push_back(std::move(listener));
}
void HeadlessHost::change_monitors() {
  std::vector<std::function<void()>> listeners;
  {
    std::lock_guard lock(m_);
    // Runs on a copy, so a listener may register another; the new one is first called at the next
    // change.
    listeners = monitor_listeners_;
  }
  for (const auto& listener : listeners) listener();
}
Result<> HeadlessHost::set_always_on_top(std::string_view label, bool on) {
  OMBRIX_FIND("set_always_on_top");
  w->always_on_top = on;
  return {};
}
Result<> HeadlessHost::set_skip_taskbar(std::string_view label, bool skip) {
  OMBRIX_FIND("set_skip_taskbar");
  w->skip_taskbar = skip;
  return {};
}
Result<> HeadlessHost::set_content_protected(std::string_view label, bool on) {
  OMBRIX_FIND("set_content_protected");
  w->content_protected = on;
  return {};
}
Result<> HeadlessHost::start_dragging(std::string_view label) {
  OMBRIX_FIND("start_dragging");
  (void)w;
  return {};
}
Result<> HeadlessHost::toggle_maximize(std::string_view label) {
  OMBRIX_FIND("toggle_maximize");
  w->maximized = !w->maximized;
  return {};
}

#undef OMBRIX_FIND

// Records the event even when no window has this label, and may be called from any thread.
void HeadlessHost::deliver_event(std::string_view label, std::string_view event, const Json& payload) {
  std::lock_guard lock(m_);
  events_.push_back({std::string(label), std::string(event), payload});
}

}  // namespace ombrix::fw
