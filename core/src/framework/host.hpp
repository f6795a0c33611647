#pragma once
// The native side of the desktop framework: windows by label, the main loop,
// and the road back to pages. Two implementations: GTK/WebKitGTK (the app)
// and headless (unit tests).
#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "framework/call.hpp"
#include "framework/window_def.hpp"

namespace ombrix::fw {

// What happened to a window, as the host reports it (on the main thread).
struct WindowEvent {
  enum class Kind {
    close_requested,  // the user or the window manager asked to close it (it may stay, see WindowDef)
    destroyed,        // it is gone
  };
  Kind kind;
  std::string label;
};

class Host {
 public:
  virtual ~Host() = default;

  // ---- loop (main thread) ----
  // Runs the main loop; `on_ready` runs once on the main thread when it starts.
  virtual int run(std::function<void()> on_ready) = 0;
  // Ends the loop; run() then returns `code`.
  virtual void exit(int code) = 0;
  // Runs `fn` on the main thread (in order, from any thread).
  virtual void post(std::function<void()> fn) = 0;
  // Runs `fn` on the main thread once `delay` has passed (main thread only).
  virtual void post_after(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
  // Where page calls go (installed by the app before run()).
  virtual void set_call_handler(std::function<void(Call)> handler) = 0;
  // Where window events go (installed by the app before run()).
  virtual void set_window_event_handler(std::function<void(const WindowEvent&)> handler) = 0;

  // ---- windows (main thread; from other threads through fw::call_on_main) ----
  virtual Result<> create_window(const WindowDef& def) = 0;
  virtual bool has_window(std::string_view label) const = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  virtual Result<> show(std::string_view label) = 0;
  virtual Result<> hide(std::string_view label) = 0;
  virtual Result<> set_focus(std::string_view label) = 0;
  virtual Result<bool> is_visible(std::string_view label) const = 0;
  virtual Result<> destroy(std::string_view label) = 0;
  virtual Result<PhysicalPosition> outer_position(std::string_view label) const = 0;
  virtual Result<> set_position(std::string_view label, PhysicalPosition pos) = 0;
  virtual Result<PhysicalSize> outer_size(std::string_view label) const = 0;
  virtual Result<PhysicalSize> inner_size(std::string_view label) const = 0;
  virtual Result<> set_size(std::string_view label, double width, double height) = 0;  // logical
  virtual Result<double> scale_factor(std::string_view label) const = 0;
  // The monitors as the window system lays them out, in its order.
  virtual Result<std::vector<Monitor>> available_monitors() const = 0;
  virtual Result<std::optional<Monitor>> primary_monitor() const = 0;
  // The monitor the window system counts the window as being on (none when it knows of none).
  virtual Result<std::optional<Monitor>> current_monitor(std::string_view label) const = 0;
  // Marks the window as wanting the user's attention until it is focused.
  virtual Result<> request_user_attention(std::string_view label) = 0;
  // Calls `listener` on the main thread whenever the monitors or the screen
  // change (a monitor plugged in or out, a resolution change). Main thread.
  virtual void on_monitors_changed(std::function<void()> listener) = 0;
  virtual Result<> set_always_on_top(std::string_view label, bool on) = 0;
  virtual Result<> set_skip_taskbar(std::string_view label, bool skip) = 0;
  virtual Result<> set_content_protected(std::string_view label, bool on) = 0;
  virtual Result<> start_dragging(std::string_view label) = 0;
  virtual Result<> toggle_maximize(std::string_view label) = 0;

  // ---- pages (any thread) ----
  // Queues `emit(event, payload)` of the page global on the page of `label`,
  // behind anything queued for it before.
  virtual void deliver_event(std::string_view label, std::string_view event, const Json& payload) = 0;
};

}  // namespace ombrix::fw
