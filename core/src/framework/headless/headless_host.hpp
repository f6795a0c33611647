#pragma once
// A host without a display: windows are records, page traffic is recorded in
// order. Unit tests drive it by hand (pump()) or run its loop.
//
// Window calls belong on the main thread, as on the GTK host: the thread that
// made the host, or the one running its loop. A window call from any other
// thread stops the program with the call's name (tasks go through
// fw::call_on_main).
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "framework/host.hpp"

namespace ombrix::fw {

struct HeadlessWindow {
  WindowDef def;
  bool visible = false;
  bool focused = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool content_protected = false;
  bool maximized = false;
  bool wants_attention = false;
  PhysicalPosition position;
  double width = 0, height = 0;  // logical
};

struct RecordedEvent {
  std::string window;
  std::string event;
  Json payload;
};

class HeadlessHost final : public Host {
 public:
  HeadlessHost();

  // ---- test controls ----
  double scale = 1.0;
  std::optional<Monitor> monitor = Monitor{"screen", {0, 0}, {1920, 1080}, 1.0, true};
  // The monitor layout; without one, `monitor` alone.
  std::optional<std::vector<Monitor>> layout;
  // What current_monitor() answers per window; without an entry, `monitor`.
  std::map<std::string, std::optional<Monitor>, std::less<>> current;
  // Makes the next operation on a window fail with this text (then clears).
  // Keyed by operation ("show") or by operation and window ("show:dashboard").
  std::map<std::string, std::string, std::less<>> fail_next;

  // Asks to close the window as its title bar would: the app hears of it, then
  // the window stays, hides or goes as its definition says. False without one.
  bool request_close(std::string_view label);
  // Sends a call as a page in `label` would; the answer lands in `answers`.
  void call_from(const std::string& label, std::string name, Json args, std::string origin = "ombrix://localhost");
  struct Answer {
    std::string window;
    std::string name;
    Outcome outcome;
  };
  std::vector<Answer> answers() const;
  std::vector<RecordedEvent> events() const;
  // Waits until `n` answers have arrived (task commands answer from other threads).
  bool wait_answers(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Runs posted main-thread work until none is left.
  void pump();
  // Timers follow a clock of their own that only advance() moves: it runs
  // the timers that fall due, earliest first, each followed by pump().
  void advance(std::chrono::milliseconds d);
  std::chrono::milliseconds now() const;
  std::size_t pending_timers() const;
  const HeadlessWindow* window(std::string_view label) const;
  std::optional<int> exit_code() const;
  // Tells the listeners that the monitors changed, as the window system would.
  void change_monitors();

  // ---- Host ----
  int run(std::function<void()> on_ready) override;
  void exit(int code) override;
  void post(std::function<void()> fn) override;
  void post_after(std::chrono::milliseconds delay, std::function<void()> fn) override;
  void set_call_handler(std::function<void(Call)> handler) override;
  void set_window_event_handler(std::function<void(const WindowEvent&)> handler) override;
  Result<> create_window(const WindowDef& def) override;
  bool has_window(std::string_view label) const override;
  std::vector<std::string> window_labels() const override;
  Result<> show(std::string_view label) override;
  Result<> hide(std::string_view label) override;
  Result<> set_focus(std::string_view label) override;
  Result<bool> is_visible(std::string_view label) const override;
  Result<> destroy(std::string_view label) override;
  Result<PhysicalPosition> outer_position(std::string_view label) const override;
  Result<> set_position(std::string_view label, PhysicalPosition pos) override;
  Result<PhysicalSize> outer_size(std::string_view label) const override;
  Result<PhysicalSize> inner_size(std::string_view label) const override;
  Result<> set_size(std::string_view label, double width, double height) override;
  Result<double> scale_factor(std::string_view label) const override;
  Result<std::vector<Monitor>> available_monitors() const override;
  Result<std::optional<Monitor>> primary_monitor() const override;
  Result<std::optional<Monitor>> current_monitor(std::string_view label) const override;
  Result<> request_user_attention(std::string_view label) override;
  void on_monitors_changed(std::function<void()> listener) override;
  Result<> set_always_on_top(std::string_view label, bool on) override;
  Result<> set_skip_taskbar(std::string_view label, bool skip) override;
  Result<> set_content_protected(std::string_view label, bool on) override;
  Result<> start_dragging(std::string_view label) override;
  Result<> toggle_maximize(std::string_view label) override;
  void deliver_event(std::string_view label, std::string_view event, const Json& payload) override;

 private:
  // Stops the program when `op` is called off the main thread.
  void require_main_thread(std::string_view op) const;
  Result<HeadlessWindow*> find(std::string_view label, std::string_view op);
  Result<const HeadlessWindow*> find(std::string_view label, std::string_view op) const;

  std::atomic<std::thread::id> main_ = std::this_thread::get_id();
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::map<std::string, HeadlessWindow, std::less<>> windows_;
  std::vector<std::string> order_;
  std::deque<std::function<void()>> posted_;
  std::chrono::milliseconds now_{0};
  std::multimap<std::chrono::milliseconds, std::function<void()>> timers_;  // by due time, then in order of posting
  std::vector<Answer> answers_;
  std::vector<RecordedEvent> events_;
  std::function<void(Call)> handler_;
  std::vector<std::function<void()>> monitor_listeners_;
  std::function<void(const WindowEvent&)> window_events_;
  std::optional<int> exit_code_;
};

}  // namespace ombrix::fw
