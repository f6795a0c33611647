/*
 * Runs the app's windows on one GTK main loop and carries out the window operations the rest of
 * the program asks for. Operations look up the window by label and run on the main thread; posted
 * work, page calls and events for pages go through the same queue. init() must succeed before
 * run() or create_window(), because it builds the web context, the view setup and the loop they
 * use. Window hooks report loads, closes and destruction back to the host, which updates its lists
 * and then tells the app. Hidden windows' pages may be held back until the shown ones have loaded.
 */
#include "framework/gtk/gtk_host.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <malloc.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <type_traits>
#include <utility>

#include "base/handle.hpp"
#include "framework/gtk/automation.hpp"
#include "framework/gtk/dragging.hpp"
#include "framework/gtk/ipc.hpp"
#include "framework/gtk/main_queue.hpp"
#include "framework/gtk/transparency.hpp"
#include "framework/gtk/web_context.hpp"
#include "framework/gtk/web_settings.hpp"
#include "framework/gtk/windows.hpp"
#include "platform/linux/gobject_handle.hpp"

namespace ombrix::fw {
namespace {

const std::string kNotFound = "window not found";

class GtkHost final : public Host {
 public:
  explicit GtkHost(GtkHostConfig config);
  ~GtkHost() override;

  Result<> init();

  int run(std::function<void()> on_ready) override;
  void exit(int code) override;
  void post(std::function<void()> fn) override { queue_.post(std::move(fn)); }
  void post_after(std::chrono::milliseconds delay, std::function<void()> fn) override {
    queue_.post_after(delay, std::move(fn));
  }
  // Both handlers are stored without a lock, so set them before windows exist. Until then a page's
  // call is answered with an error and a window event is dropped.
  void set_call_handler(std::function<void(Call)> handler) override { call_handler_ = std::move(handler); }
  void set_window_event_handler(std::function<void(const WindowEvent&)> handler) override {
    window_event_handler_ = std::move(handler);
  }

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
  void on_monitors_changed(std::function<void()> listener) override {
    monitor_listeners_.push_back(std::move(listener));
  }
  Result<> set_always_on_top(std::string_view label, bool on) override;
  Result<> set_skip_taskbar(std::string_view label, bool skip) override;
  Result<> set_content_protected(std::string_view label, bool on) override;
  Result<> start_dragging(std::string_view label) override;
  Result<> toggle_maximize(std::string_view label) override;
  void deliver_event(std::string_view label, std::string_view event, const Json& payload) override;

 private:
  // Runs a window operation on the main thread. Called from elsewhere it is a
  // mistake (tasks go through fw::call_on_main), which debug builds stop at;
  // other builds carry the operation over and wait for it.
  template <class F>
  auto on_main(std::string_view what, F&& fn) const -> std::invoke_result_t<F&> {
    // On the main thread the operation runs directly, since waiting there for the queue would wait
    // for itself. Elsewhere the result comes back through `out`, and capturing by reference works
    // only because call() waits. A false answer means the operation did not run, so `out` is empty
    // and must not be read.
    if (queue_.on_main_thread()) return fn();
    queue_.assert_main_thread(what);
    std::optional<std::invoke_result_t<F&>> out;
    if (!queue_.call([&] { out.emplace(fn()); })) return std::unexpected(std::string("the main loop has ended"));
    return std::move(*out);
  }
  // The live window of that label, or null (main thread).
  HostWindow* find(std::string_view label) const;
  // Runs `fn` with the window of `label` on the main thread; "window not found" without one.
  template <class F>
  auto with_window(std::string_view what, std::string_view label, F&& fn) const
      -> std::invoke_result_t<F&, HostWindow&> {
    // Lookup and use happen in one main-thread step, so the window cannot be destroyed between
    // them. The return type is spelled out because the two returns have different types and could
    // not be deduced.
    return on_main(what, [&]() -> std::invoke_result_t<F&, HostWindow&> {
      HostWindow* w = find(label);
      if (!w) return std::unexpected(kNotFound);
      return fn(*w);
    });
  }
  WebKitWebView* next_automation_view();
  void window_event(WindowEvent::Kind kind, const std::string& label);
  // Hidden windows' pages load once the shown windows' first pages have
  // loaded: all views share one web process, and the hidden pages' scripts
  // would hold back the shown pages' first paint.
  void shown_page_done(const std::string& label);
  void load_waiting_pages();
  void trim_heap_later();

  // The order of these members matters: they are destroyed from the last to the first. windows_
  // therefore goes before hooks_ and setup_, whose addresses the windows were built with, web_
  // goes before the server_ it points to, and calls_ before the queue_ it posts to.
  GtkHostConfig config_;
  mutable MainQueue queue_;
  CallReader calls_{[this](std::function<void()> fn) { queue_.post(std::move(fn)); }};  // posts to queue_
  PageServer server_;
  ViewSetup setup_;
  WebContext web_;
  WindowHooks hooks_;
  AutomationInfo automation_;
  std::function<void()> compositing_changed_;
  gulong compositing_watch_ = 0;
  std::function<void(Call)> call_handler_;
  std::function<void(const WindowEvent&)> window_event_handler_;
  // A destroyed window keeps its entry, with `alive` false, until its label is used again or the
  // host ends. The transparent comparator lets find() search by string_view without making a
  // string.
  std::map<std::string, std::unique_ptr<HostWindow>, std::less<>> windows_;  // main thread only
  // Labels in order of creation, for handing views to WebDriver; windows_ is sorted by label and
  // cannot give that order.
  std::vector<std::string> order_;
  mutable std::mutex labels_m_;  // guards `labels_` for has_window() from other threads
  std::vector<std::string> labels_;
  Handle<GMainLoop, g_main_loop_unref> loop_;
  int exit_code_ = 0;
  std::size_t automation_handed_ = 0;
  std::vector<std::function<void()>> monitor_listeners_;  // main thread
  std::vector<std::string> shown_pages_loading_;          // main thread
  std::vector<std::string> waiting_pages_;                // main thread
  SourceId page_wait_timer_;
  SourceId trim_timer_;
};

GtkHost::GtkHost(GtkHostConfig config) : config_(std::move(config)) {
  hooks_.close_requested = [this](HostWindow& w) { window_event(WindowEvent::Kind::close_requested, w.label); };
  hooks_.destroyed = [this](HostWindow& w) {
    {
      // The lock covers just the erase. The app's handler runs below and may call has_window() or
      // window_labels(), which would deadlock if this mutex were still held; they also no longer
      // report the window by then.
      std::lock_guard lock(labels_m_);
      std::erase(labels_, w.label);
    }
    // A shown window that is destroyed before its page has loaded would otherwise keep the hidden
    // pages waiting until the timer fires.
    shown_page_done(w.label);
    window_event(WindowEvent::Kind::destroyed, w.label);
  };
  // A call that arrives with no handler set still gets an answer, so the page is not left waiting
  // for one.
  hooks_.call = [this](Call call) {
    if (call_handler_)
      call_handler_(std::move(call));
    else
      call.reply.err("Command " + call.name + " not found");
  };
  hooks_.post = [this](std::function<void()> fn) { queue_.post(std::move(fn)); };
  hooks_.page_loaded = [this](HostWindow& w) { shown_page_done(w.label); };
  hooks_.calls = &calls_;
}

GtkHost::~GtkHost() {
  // Closing the queue comes first, so that work posted from elsewhere stops before the windows and
  // timers it could touch are taken down.
  queue_.close();
  page_wait_timer_.reset();
  trim_timer_.reset();
  // This watch was set up with the address of compositing_changed_ rather than the host, so it is
  // disconnected by its id. The monitor handlers carry `this` as their data and are found by that.
  if (compositing_watch_) g_signal_handler_disconnect(gdk_screen_get_default(), compositing_watch_);
  if (GdkScreen* screen = gdk_screen_get_default()) g_signal_handlers_disconnect_by_data(screen, this);
  for (auto& [label, w] : windows_)
    if (w->alive && w->window) {
      // The handlers go before the widget does. Otherwise destroying it would call the destroyed
      // hook and report to the app from a host that is itself half gone.
      g_signal_handlers_disconnect_by_data(w->window, w.get());
      if (w->view) g_signal_handlers_disconnect_by_data(w->view, w.get());
      gtk_widget_destroy(w->window);
    }
}

Result<> GtkHost::init() {
  const PageConfig& page = config_.page;
  if (page.scheme.empty() || page.page_global.empty())
    return std::unexpected(std::string("the host needs a scheme and a page global for its pages"));
  choose_web_rendering();
  read_calls_without_jit();
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("failed to open the display");
  if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) return std::unexpected("only X11 sessions are supported");

  server_ = {config_.assets, page.scheme + "://localhost", config_.content_security_policy};
  web_ = make_web_context(config_.data_dir, config_.cache_dir, page.scheme, &server_);
  setup_ = {web_.context.get(),   web_.settings.get(),  config_.automation, page.page_global,
            server_.origin + "/", config_.user_scripts, page.cors_allowlist};
  if (config_.automation) {
    // Kept as a member because the automation signals hold its address for as long as the context
    // lives.
    automation_ = {page.app_name, page.app_version, [this] { return next_automation_view(); }};
    allow_automation(web_.context.get(), &automation_);
  }
  // Whether a window can be see-through depends on a compositor running, so the live windows'
  // backgrounds are applied again when that changes.
  compositing_changed_ = [this] {
    for (auto& [label, w] : windows_)
      if (w->alive) apply_page_background(*w);
  };
  compositing_watch_ = watch_compositing(&compositing_changed_);
  // One change of the monitor layout can raise both signals, so listeners have to cope with being
  // called twice for it.
  for (const char* signal : {"monitors-changed", "size-changed"})
    g_signal_connect(gdk_screen_get_default(), signal, G_CALLBACK(+[](GdkScreen*, gpointer self) {
                       for (const auto& listener : static_cast<GtkHost*>(self)->monitor_listeners_) listener();
                     }),
                     this);
  loop_.reset(g_main_loop_new(nullptr, FALSE));
  return {};
}

int GtkHost::run(std::function<void()> on_ready) {
  // Posted rather than called, so on_ready runs inside the loop and may already use exit().
  if (on_ready) post(std::move(on_ready));
  g_main_loop_run(loop_.get());
  queue_.close();  // whoever still waits for the loop stops waiting
  return exit_code_;
}

void GtkHost::exit(int code) {
  // Stored before the quit is posted, because run() returns this value once the loop stops.
  // Posting also makes an exit() before run() work: quitting a loop that has not started would
  // have no effect.
  exit_code_ = code;
  // Let queued answers leave first; the loop stops right after.
  post([this] { g_main_loop_quit(loop_.get()); });
}

void GtkHost::window_event(WindowEvent::Kind kind, const std::string& label) {
  if (window_event_handler_) window_event_handler_(WindowEvent{kind, label});
}

HostWindow* GtkHost::find(std::string_view label) const {
  auto it = windows_.find(label);
  // A destroyed window still in the map counts as missing, which frees its label for
  // create_window().
  return it == windows_.end() || !it->second->alive ? nullptr : it->second.get();
}

Result<> GtkHost::create_window(const WindowDef& def) {
  return on_main("create_window", [&]() -> Result<> {
    if (find(def.label)) return std::unexpected("a window with label `" + def.label + "` already exists");
    // Windows share one web process: the first view is every later view's relative.
    WebKitWebView* related = nullptr;
    // The map is searched in label order, and the first live view will do, since the views share a
    // process. With no live window `related` stays null and the new view has no relative.
    for (auto& [l, other] : windows_)
      if (other->alive && other->view) {
        related = other->view;
        break;
      }
    // A hidden window's page waits only while a shown one is loading. If the hidden window is
    // created first, or after the shown pages are done, its page is not held back.
    const bool page_later = !def.visible && !shown_pages_loading_.empty();
    auto w = build_window(def, &hooks_, &setup_, related, page_later);
    if (def.visible) shown_pages_loading_.push_back(def.label);
    if (page_later) {
      waiting_pages_.push_back(def.label);
      // One timer serves the waiting pages together and is not restarted. With the default 2000
      // ms, a second hidden window created 500 ms after the first waits at most about 1500 ms.
      if (!page_wait_timer_)
        page_wait_timer_ = SourceId(g_timeout_add(
            static_cast<guint>(config_.hidden_page_wait.count()),
            +[](gpointer self) -> gboolean {
              auto* host = static_cast<GtkHost*>(self);
              static_cast<void>(host->page_wait_timer_.release());  // ends with this call
              host->load_waiting_pages();
              return G_SOURCE_REMOVE;
            },
            this));
    }
    {
      // Other threads may see the label before windows_ has the entry. That does no harm, as they
      // reach the window through the main thread, which is busy here until the entry is in place.
      std::lock_guard lock(labels_m_);
      labels_.push_back(def.label);
    }
    order_.push_back(def.label);
    // Assigns as well as inserts, because a destroyed window of the same label may still have its
    // entry.
    windows_.insert_or_assign(def.label, std::move(w));
    return {};
  });
}

void GtkHost::shown_page_done(const std::string& label) {
  // The label is in the list only until its first load, so a later reload of the same page erases
  // nothing and does not start this again. With two shown windows, the first load leaves one label
  // and the second load starts the waiting pages.
  if (std::erase(shown_pages_loading_, label) && shown_pages_loading_.empty()) load_waiting_pages();
}

void GtkHost::load_waiting_pages() {
  // When the last shown page gets here before the timer, the timer must go or it would fire for
  // nothing. The timer's own callback has released it already, so this does not touch the source
  // that is running.
  page_wait_timer_.reset();
  // The list is emptied before any page loads, so labels added meanwhile wait for the next round.
  // Windows destroyed while waiting are skipped. A label stays listed after show() has loaded its
  // page, so load_page must accept being called again for the same window.
  for (const auto& label : std::exchange(waiting_pages_, {}))
    if (HostWindow* w = find(label)) load_page(*w, setup_);
  trim_heap_later();
}

void GtkHost::trim_heap_later() {
  // Building the windows and serving their pages leaves the heap with
  // megabytes of freed pages that malloc keeps for later; the program then
  // mostly waits. Once the pages' loads have settled they go back to the
  // system, once: what is allocated later takes them again as needed.
  if (trim_timer_) return;
  trim_timer_ = SourceId(g_timeout_add(
      static_cast<guint>(config_.heap_trim_after.count()),
      +[](gpointer self) -> gboolean {
        static_cast<void>(static_cast<GtkHost*>(self)->trim_timer_.release());  // ends with this call
        malloc_trim(0);
        return G_SOURCE_REMOVE;
      },
      this));
}

WebKitWebView* GtkHost::next_automation_view() {
  // WebDriver asks for a browsing context: hand out our windows' views in order.
  std::size_t i = 0;
  for (const auto& label : order_) {
    HostWindow* w = find(label);
    if (!w) continue;
    // Counts live windows only. With three of them and one handed out, the first has i = 0 and is
    // passed over; the second matches at 1, is returned, and the counter becomes 2.
    if (i++ == automation_handed_) {
      ++automation_handed_;
      // The page may still be held back as hidden, and the driver needs a loaded page in a visible
      // window.
      load_page(*w, setup_);
      if (!gtk_widget_get_visible(w->window)) gtk_widget_show(w->window);
      return w->view;
    }
  }
  return nullptr;
}

bool GtkHost::has_window(std::string_view label) const {
  // Reads the locked copy of the labels instead of windows_, so other threads get an answer
  // without waiting for the main loop.
  std::lock_guard lock(labels_m_);
  return std::ranges::find(labels_, label) != labels_.end();
}

std::vector<std::string> GtkHost::window_labels() const {
  std::lock_guard lock(labels_m_);
  return labels_;
}

Result<> GtkHost::show(std::string_view label) {
  return with_window("show", label, [this](HostWindow& w) -> Result<> {
    load_page(w, setup_);  // a page waiting for others loads now
    gtk_widget_show(w.window);
    return {};
  });
}

Result<> GtkHost::hide(std::string_view label) {
  return with_window("hide", label, [](HostWindow& w) -> Result<> {
    gtk_widget_hide(w.window);
    return {};
  });
}

Result<> GtkHost::set_focus(std::string_view label) {
  return with_window("set_focus", label, [](HostWindow& w) -> Result<> {
    gtk_window_present_with_time(GTK_WINDOW(w.window), gtk_get_current_event_time());
    // Raising the window does not put the keyboard in the page; the view has to take the focus
    // itself.
    gtk_widget_grab_focus(GTK_WIDGET(w.view));
    return {};
  });
}

Result<bool> GtkHost::is_visible(std::string_view label) const {
  return with_window("is_visible", label,
                     [](HostWindow& w) -> Result<bool> { return gtk_widget_get_visible(w.window) != FALSE; });
}

Result<> GtkHost::destroy(std::string_view label) {
  return with_window("destroy", label, [](HostWindow& w) -> Result<> {
    gtk_widget_destroy(w.window);  // the destroy handler marks it gone and tells the app
    return {};
  });
}

Result<PhysicalPosition> GtkHost::outer_position(std::string_view label) const {
  return with_window("outer_position", label,
                     [](HostWindow& w) -> Result<PhysicalPosition> { return window_position(w); });
}

Result<> GtkHost::set_position(std::string_view label, PhysicalPosition pos) {
  return with_window("set_position", label, [&](HostWindow& w) -> Result<> {
    move_window(w, pos);
    return {};
  });
}

// Gives the same value as inner_size(), so the difference between the two is 0 and says nothing
// about a frame.
Result<PhysicalSize> GtkHost::outer_size(std::string_view label) const { return inner_size(label); }

Result<PhysicalSize> GtkHost::inner_size(std::string_view label) const {
  return with_window("inner_size", label, [](HostWindow& w) -> Result<PhysicalSize> { return window_size(w); });
}

Result<> GtkHost::set_size(std::string_view label, double width, double height) {
  return with_window("set_size", label, [&](HostWindow& w) { return resize_window(w, width, height); });
}

Result<double> GtkHost::scale_factor(std::string_view label) const {
  return with_window("scale_factor", label, [](HostWindow& w) -> Result<double> { return window_scale(w); });
}

Result<std::vector<Monitor>> GtkHost::available_monitors() const {
  return on_main("available_monitors", [&]() -> Result<std::vector<Monitor>> {
    if (!config_.monitors) return std::unexpected(std::string("no monitor list for this desktop"));
    // X11 has one scale for the whole screen.
    GdkDisplay* display = gdk_display_get_default();
    // X11 may have no primary monitor set. The first monitor's scale is used then, and 1.0 if
    // there is no monitor.
    GdkMonitor* gm = gdk_display_get_primary_monitor(display);
    if (!gm) gm = gdk_display_get_monitor(display, 0);
    double scale = gm ? gdk_monitor_get_scale_factor(gm) : 1.0;
    return config_.monitors(scale);
  });
}

Result<std::optional<Monitor>> GtkHost::primary_monitor() const {
  auto mons = available_monitors();
  if (!mons) return std::unexpected(mons.error());
  // An empty list is a success without a monitor, not an error. If monitors exist but none is
  // marked primary, the first one is answered.
  if (mons->empty()) return std::optional<Monitor>{};
  auto it = std::ranges::find_if(*mons, &Monitor::primary);
  return std::optional<Monitor>(it != mons->end() ? *it : mons->front());
}

Result<std::optional<Monitor>> GtkHost::current_monitor(std::string_view label) const {
  auto pos = outer_position(label);
  if (!pos) return std::unexpected(pos.error());
  auto size = outer_size(label);
  if (!size) return std::unexpected(size.error());
  auto mons = available_monitors();
  if (!mons) return std::unexpected(mons.error());
  return monitor_holding(*pos, *size, *mons);
}

Result<> GtkHost::request_user_attention(std::string_view label) {
  return with_window("request_user_attention", label, [](HostWindow& w) -> Result<> {
    if (!gtk_window_is_active(GTK_WINDOW(w.window))) gtk_window_set_urgency_hint(GTK_WINDOW(w.window), TRUE);
    return {};
  });
}

Result<> GtkHost::set_always_on_top(std::string_view label, bool on) {
  return with_window("set_always_on_top", label, [&](HostWindow& w) -> Result<> {
    gtk_window_set_keep_above(GTK_WINDOW(w.window), on);
    return {};
  });
}

Result<> GtkHost::set_skip_taskbar(std::string_view label, bool skip) {
  return with_window("set_skip_taskbar", label, [&](HostWindow& w) -> Result<> {
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(w.window), skip);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(w.window), skip);
    return {};
  });
}

Result<> GtkHost::set_content_protected(std::string_view label, bool on) {
  return with_window("set_content_protected", label, [&](HostWindow&) -> Result<> {
    // X11 has no way to keep a window out of other programs' screen grabs.
    if (on) return std::unexpected(std::string("not supported on this display server"));
    return {};
  });
}

Result<> GtkHost::start_dragging(std::string_view label) {
  return with_window("start_dragging", label, [](HostWindow& w) { return start_drag(w); });
}

Result<> GtkHost::toggle_maximize(std::string_view label) {
  return with_window("toggle_maximize", label, [](HostWindow& w) -> Result<> {
    // The flag is read but not set here: maximizing is a request to the window manager, which may
    // not grant it.
    if (w.maximized)
      gtk_window_unmaximize(GTK_WINDOW(w.window));
    else
      gtk_window_maximize(GTK_WINDOW(w.window));
    return {};
  });
}

void GtkHost::deliver_event(std::string_view label, std::string_view event, const Json& payload) {
  // Label and script are made before posting, because the caller's views and payload may be gone
  // when the task runs. Even on the main thread the event is queued, so this returns before the
  // page has seen it, and a window destroyed in between is skipped without an error.
  post([this, l = std::string(label), script = event_script(config_.page.page_global, event, payload)] {
    HostWindow* w = find(l);
    if (!w) return;
    webkit_web_view_evaluate_javascript(w->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  });
}

}  // namespace

Result<std::unique_ptr<Host>> make_gtk_host(GtkHostConfig config) {
  auto host = std::make_unique<GtkHost>(std::move(config));
  // Setting up is separate from the constructor so that it can report an error. On failure the
  // host is destroyed here, so the destructor has to work after an init() that stopped at any
  // step.
  if (auto r = host->init(); !r) return std::unexpected(r.error());
  return std::unique_ptr<Host>(std::move(host));
}

}  // namespace ombrix::fw
