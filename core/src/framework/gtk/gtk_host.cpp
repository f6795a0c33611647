#include "framework/gtk/gtk_host.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "base/log.hpp"
#include "framework/call_message.hpp"
#include "framework/gtk/downloads.hpp"
#include "framework/gtk/media_access.hpp"
#include "framework/gtk/web_settings.hpp"
#include "platform/monitors.hpp"

namespace ombrix::fw {
namespace {

constexpr std::string_view kTag = "ombrix::framework::gtk";
constexpr const char* kScheme = "ombrix";

// Owning pointer for GObjects.
struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

std::string origin_of(const char* uri) {
  if (!uri) return {};
  std::string_view u(uri);
  auto scheme_end = u.find("://");
  if (scheme_end == std::string_view::npos) return {};
  auto host_end = u.find_first_of("/?#", scheme_end + 3);
  return std::string(u.substr(0, host_end));
}

struct Geometry {
  int x = 0, y = 0;           // logical (GDK units): the top-left corner of the frame
  int width = 0, height = 0;  // logical: the client area
  bool known = false;
  // The last move we asked for, until the window manager has carried it out.
  std::optional<std::pair<int, int>> pending_move;
  gint64 pending_since = 0;  // g_get_monotonic_time()
};

// How long a requested move outranks what the server reports (µs).
constexpr gint64 kMoveSettleUs = 500'000;

struct PressInfo {
  guint button = 0;
  gint x_root = 0, y_root = 0;
  guint32 time = 0;
  bool valid = false;
};

class GtkHost;

struct HostWindow {
  GtkHost* host = nullptr;
  std::string label;
  WindowDef def;
  GtkWidget* window = nullptr;  // owned by GTK (destroyed on destroy())
  WebKitWebView* view = nullptr;
  GPtr<WebKitUserContentManager> ucm;
  Geometry geometry;
  PressInfo last_press;
  bool maximized = false;
  bool dragging = false;  // the window manager is moving the window for the page
  bool alive = true;
};

class GtkHost final : public Host {
 public:
  explicit GtkHost(GtkHostConfig config) : config_(std::move(config)) {}
  ~GtkHost() override;

  Result<> init();

  int run(std::function<void()> on_ready) override;
  void exit(int code) override;
  void post(std::function<void()> fn) override;
  void post_after(std::chrono::milliseconds delay, std::function<void()> fn) override;
  void set_call_handler(std::function<void(Call)> handler) override { handler_ = std::move(handler); }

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
  void monitors_changed() {
    for (const auto& listener : monitor_listeners_) listener();
  }
  Result<> set_always_on_top(std::string_view label, bool on) override;
  Result<> set_skip_taskbar(std::string_view label, bool skip) override;
  Result<> set_content_protected(std::string_view label, bool on) override;
  Result<> start_dragging(std::string_view label) override;
  Result<> toggle_maximize(std::string_view label) override;
  void deliver_event(std::string_view label, std::string_view event, const Json& payload) override;

  // ---- signal entry points ----
  void on_scheme_request(WebKitURISchemeRequest* request);
  gboolean on_invoke(HostWindow* w, JSCValue* message, WebKitScriptMessageReply* reply);
  void on_window_destroyed(HostWindow* w);
  void apply_transparency(HostWindow* w);
  void on_composited_changed();
  WebKitWebView* automation_view();

 private:
  HostWindow* find(std::string_view label) const;
  void drain();

  GtkHostConfig config_;
  GPtr<WebKitWebContext> context_;
  GPtr<WebKitSettings> settings_;
  std::function<void(Call)> handler_;
  std::map<std::string, std::unique_ptr<HostWindow>, std::less<>> windows_;  // main thread only
  std::vector<std::string> order_;
  mutable std::mutex labels_m_;  // guards `labels_` for has_window() from other threads
  std::vector<std::string> labels_;
  GMainLoop* loop_ = nullptr;
  int exit_code_ = 0;

  std::mutex queue_m_;
  std::deque<std::function<void()>> queue_;
  bool drain_scheduled_ = false;
  GSource* drain_source_ = nullptr;  // a drain waiting for the loop
  std::size_t automation_handed_ = 0;
  std::vector<std::function<void()>> monitor_listeners_;  // main thread
};

// ---------------------------------------------------------------- signals

void scheme_cb(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<GtkHost*>(self)->on_scheme_request(request);
}

gboolean invoke_cb(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  return w->host->on_invoke(w, message, reply);
}

gboolean delete_cb(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  if (!w->def.closable) return TRUE;
  if (w->def.close_hides) {
    gtk_widget_hide(widget);
    return TRUE;
  }
  return FALSE;
}

// What the window manager may offer for the window (it reads this once mapped).
void realize_cb(GtkWidget* widget, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  const WindowDef& d = w->def;
  if (d.minimizable && d.maximizable && d.closable) return;
  unsigned functions = GDK_FUNC_MOVE;
  if (d.resizable) functions |= GDK_FUNC_RESIZE;
  if (d.minimizable) functions |= GDK_FUNC_MINIMIZE;
  if (d.maximizable) functions |= GDK_FUNC_MAXIMIZE;
  if (d.closable) functions |= GDK_FUNC_CLOSE;
  gdk_window_set_functions(gtk_widget_get_window(widget), static_cast<GdkWMFunction>(functions));
}

gboolean focus_in_cb(GtkWidget* widget, GdkEventFocus*, gpointer) {
  gtk_window_set_urgency_hint(GTK_WINDOW(widget), FALSE);  // the user has come
  return FALSE;
}

void destroy_cb(GtkWidget*, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  w->host->on_window_destroyed(w);
}

gboolean configure_cb(GtkWidget* widget, GdkEventConfigure* ev, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  // The event places the client area (GDK gives root coordinates); the frame's
  // corner is that minus the decorations' offset, which moves do not change.
  int x = ev->x, y = ev->y;
  if (GdkWindow* gw = gtk_widget_get_window(widget)) {
    GdkRectangle frame{};
    int ox = 0, oy = 0;
    gdk_window_get_frame_extents(gw, &frame);
    gdk_window_get_origin(gw, &ox, &oy);
    x -= ox - frame.x;
    y -= oy - frame.y;
  }
  Geometry& g = w->geometry;
  g.width = ev->width;
  g.height = ev->height;
  g.known = true;
  // Events about earlier positions must not undo a move the window manager has not carried out yet.
  if (g.pending_move &&
      (*g.pending_move == std::pair{x, y} || g_get_monotonic_time() - g.pending_since > kMoveSettleUs))
    g.pending_move.reset();
  if (!g.pending_move) {
    g.x = x;
    g.y = y;
  }
  return FALSE;
}

gboolean window_state_cb(GtkWidget*, GdkEventWindowState* ev, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  w->maximized = (ev->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  return FALSE;
}

gboolean button_press_cb(GtkWidget*, GdkEventButton* ev, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  w->last_press = {ev->button, static_cast<gint>(ev->x_root), static_cast<gint>(ev->y_root), ev->time, true};
  return FALSE;  // the page still gets the press
}

// While the window manager moves the window it holds the pointer, so the page
// never sees the button go up. The first pointer event after the move tells
// the page that its press has ended.
gboolean pointer_back_cb(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  if (!w->dragging) return FALSE;
  w->dragging = false;
  static constexpr const char* kReleased =
      "window.dispatchEvent(new MouseEvent('mouseup', {bubbles: true, button: 0}));";
  webkit_web_view_evaluate_javascript(w->view, kReleased, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  return FALSE;
}

gboolean decide_policy_cb(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);  // links open through the opener, never as windows
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* req = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(req);
    if (uri && is_own_blob(uri)) {
      webkit_policy_decision_download(decision);  // a file our page made, such as an export
      return TRUE;
    }
    if (!uri || !g_str_has_prefix(uri, "ombrix://localhost/")) {
      // Our pages never leave our scheme; only subframes could, and we have none.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

void load_changed_cb(WebKitWebView*, WebKitLoadEvent ev, gpointer data) {
  (void)data;
  (void)ev;
}

gboolean context_menu_cb(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;  // no browser context menu in the app
}

void composited_changed_cb(GdkScreen*, gpointer self) { static_cast<GtkHost*>(self)->on_composited_changed(); }
void monitors_changed_cb(GdkScreen*, gpointer self) { static_cast<GtkHost*>(self)->monitors_changed(); }

WebKitWebView* automation_create_cb(WebKitAutomationSession*, gpointer self) {
  return static_cast<GtkHost*>(self)->automation_view();
}

void automation_started_cb(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Ombrix");
  webkit_application_info_set_version(info, 0, 2, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(automation_create_cb), self);
}

// ---------------------------------------------------------------- host

GtkHost::~GtkHost() {
  if (GdkScreen* screen = gdk_screen_get_default()) g_signal_handlers_disconnect_by_data(screen, this);
  {
    std::lock_guard lock(queue_m_);
    if (drain_source_) {
      g_source_destroy(drain_source_);
      g_source_unref(std::exchange(drain_source_, nullptr));
    }
  }
  for (auto& [label, w] : windows_)
    if (w->alive && w->window) {
      g_signal_handlers_disconnect_by_data(w->window, w.get());
      gtk_widget_destroy(w->window);
    }
  if (loop_) g_main_loop_unref(loop_);
}

Result<> GtkHost::init() {
  choose_web_rendering();
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("failed to open the display");
  if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) return std::unexpected("only X11 sessions are supported");

  std::error_code ec;
  std::filesystem::create_directories(config_.data_dir, ec);
  std::filesystem::create_directories(config_.cache_dir, ec);
  GPtr<WebKitWebsiteDataManager> dm(webkit_website_data_manager_new(
      "base-data-directory", config_.data_dir.c_str(), "base-cache-directory", config_.cache_dir.c_str(), nullptr));
  context_.reset(webkit_web_context_new_with_website_data_manager(dm.get()));
  apply_context_settings(context_.get());
  webkit_web_context_register_uri_scheme(context_.get(), kScheme, scheme_cb, this, nullptr);
  WebKitSecurityManager* sm = webkit_web_context_get_security_manager(context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(sm, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, kScheme);
  route_downloads(context_.get());

  // One settings object for every view.
  settings_.reset(webkit_settings_new());
  apply_web_settings(settings_.get());

  if (config_.automation) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    g_signal_connect(context_.get(), "automation-started", G_CALLBACK(automation_started_cb), this);
  }
  g_signal_connect(gdk_screen_get_default(), "composited-changed", G_CALLBACK(composited_changed_cb), this);
  for (const char* signal : {"monitors-changed", "size-changed"})
    g_signal_connect(gdk_screen_get_default(), signal, G_CALLBACK(monitors_changed_cb), this);
  loop_ = g_main_loop_new(nullptr, FALSE);
  return {};
}

int GtkHost::run(std::function<void()> on_ready) {
  if (on_ready) post(std::move(on_ready));
  g_main_loop_run(loop_);
  return exit_code_;
}

void GtkHost::exit(int code) {
  exit_code_ = code;
  // Let queued answers leave first; the loop stops right after.
  post([this] { g_main_loop_quit(loop_); });
}

void GtkHost::post(std::function<void()> fn) {
  bool schedule = false;
  {
    std::lock_guard lock(queue_m_);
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
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      +[](gpointer self) -> gboolean {
        auto* host = static_cast<GtkHost*>(self);
        {
          std::lock_guard lock(host->queue_m_);
          g_source_unref(std::exchange(host->drain_source_, nullptr));
        }
        host->drain();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  {
    std::lock_guard lock(queue_m_);
    drain_source_ = source;  // our reference, until it runs or the host goes
  }
  g_source_attach(source, nullptr);
}

void GtkHost::post_after(std::chrono::milliseconds delay, std::function<void()> fn) {
  using Fn = std::function<void()>;
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::chrono::milliseconds::rep>(delay.count(), 0)),
      +[](gpointer data) -> gboolean {
        (*static_cast<Fn*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Fn(std::move(fn)), +[](gpointer data) { delete static_cast<Fn*>(data); });
}

// Runs queued work in order until none is left. Work queued meanwhile (also
// from inside a running item) joins the end of the line: the drain stays
// "scheduled" until it finds the queue empty, so nothing overtakes.
void GtkHost::drain() {
  for (;;) {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(queue_m_);
      if (queue_.empty()) {
        drain_scheduled_ = false;
        return;
      }
      batch.swap(queue_);
    }
    for (auto& fn : batch) fn();
  }
}

HostWindow* GtkHost::find(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() || !it->second->alive ? nullptr : it->second.get();
}

void GtkHost::apply_transparency(HostWindow* w) {
  if (!w->def.transparent) return;
  GdkScreen* screen = gtk_widget_get_screen(w->window);
  if (gdk_screen_is_composited(screen)) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(w->view, &clear);
  } else {
    // No compositing manager: alpha would show as black; draw the bar on an opaque background.
    GdkRGBA opaque{0.09, 0.09, 0.11, 1.0};
    webkit_web_view_set_background_color(w->view, &opaque);
  }
}

void GtkHost::on_composited_changed() {
  for (auto& [label, w] : windows_)
    if (w->alive) apply_transparency(w.get());
}

Result<> GtkHost::create_window(const WindowDef& def) {
  if (windows_.contains(def.label) && windows_.at(def.label)->alive)
    return std::unexpected("a window with label `" + def.label + "` already exists");
  auto w = std::make_unique<HostWindow>();
  w->host = this;
  w->label = def.label;
  w->def = def;

  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  w->window = win;
  GtkWindow* gw = GTK_WINDOW(win);
  gtk_window_set_title(gw, def.title.c_str());
  gtk_window_set_decorated(gw, def.decorations);
  gtk_window_set_resizable(gw, def.resizable);
  gtk_window_set_deletable(gw, def.closable);
  gtk_window_set_default_size(gw, static_cast<int>(def.width), static_cast<int>(def.height));
  if (!def.resizable) gtk_widget_set_size_request(win, static_cast<int>(def.width), static_cast<int>(def.height));
  if (def.min_width || def.min_height) {
    GdkGeometry g{};
    g.min_width = static_cast<int>(def.min_width.value_or(0));
    g.min_height = static_cast<int>(def.min_height.value_or(0));
    gtk_window_set_geometry_hints(gw, nullptr, &g, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_focus_on_map(gw, def.focus);
  gtk_window_set_keep_above(gw, def.always_on_top);
  gtk_window_set_skip_taskbar_hint(gw, def.skip_taskbar);
  gtk_window_set_skip_pager_hint(gw, def.skip_taskbar);
  if (def.visible_on_all_workspaces) gtk_window_stick(gw);
  if (def.content_protected)
    log::info(kTag, "window `{}`: X11 cannot keep a window out of screen captures; it stays capturable", def.label);
  if (def.center) gtk_window_set_position(gw, GTK_WIN_POS_CENTER);
  if (def.x && def.y) gtk_window_move(gw, static_cast<int>(*def.x), static_cast<int>(*def.y));
  if (def.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(win);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(win, rgba);
    gtk_widget_set_app_paintable(win, TRUE);
  }

  w->ucm.reset(webkit_user_content_manager_new());
  webkit_user_content_manager_register_script_message_handler_with_reply(w->ucm.get(), "invoke", nullptr);
  g_signal_connect(w->ucm.get(), "script-message-with-reply-received::invoke", G_CALLBACK(invoke_cb), w.get());
  // The page learns its window's label before any of its own scripts run.
  std::string init = "window.__ombrix = Object.assign(window.__ombrix || {}, {label: " + Json(def.label).dump() + "});";
  auto add_script = [&](const std::string& src, WebKitUserScriptInjectionTime when) {
    WebKitUserScript* s =
        webkit_user_script_new(src.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, when, nullptr, nullptr);
    webkit_user_content_manager_add_script(w->ucm.get(), s);
    webkit_user_script_unref(s);
  };
  add_script(init, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
  for (const auto& src : config_.user_scripts) add_script(src, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);

  // Windows share one web process: the first view is every later view's relative.
  WebKitWebView* related = nullptr;
  for (auto& [l, other] : windows_)
    if (other->alive && other->view) {
      related = other->view;
      break;
    }
  // A related view takes its relative's web context and automation state
  // (WebKit refuses either one set next to it).
  GObject* view_obj =
      related
          ? static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", w->ucm.get(), "settings",
                                               settings_.get(), "related-view", related, nullptr))
          : static_cast<GObject*>(g_object_new(
                WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager", w->ucm.get(), "settings",
                settings_.get(), "is-controlled-by-automation", config_.automation ? TRUE : FALSE, nullptr));
  w->view = WEBKIT_WEB_VIEW(view_obj);
  // Provider requests leave our own origin; our pages run only our own scripts
  // (see the content-security policy), so cross-origin checks are lifted for
  // http(s) addresses instead of routing every request through the core.
  static const gchar* const kCorsAllow[] = {"http://*/*", "https://*/*", nullptr};
  webkit_web_view_set_cors_allowlist(w->view, kCorsAllow);
  apply_transparency(w.get());
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(w->view));

  g_signal_connect(win, "delete-event", G_CALLBACK(delete_cb), w.get());
  g_signal_connect(win, "destroy", G_CALLBACK(destroy_cb), w.get());
  g_signal_connect(win, "realize", G_CALLBACK(realize_cb), w.get());
  g_signal_connect(win, "focus-in-event", G_CALLBACK(focus_in_cb), w.get());
  g_signal_connect(win, "configure-event", G_CALLBACK(configure_cb), w.get());
  g_signal_connect(win, "window-state-event", G_CALLBACK(window_state_cb), w.get());
  g_signal_connect(w->view, "button-press-event", G_CALLBACK(button_press_cb), w.get());
  gtk_widget_add_events(win, GDK_POINTER_MOTION_MASK | GDK_ENTER_NOTIFY_MASK | GDK_BUTTON_RELEASE_MASK);
  for (const char* signal : {"enter-notify-event", "motion-notify-event", "button-release-event"})
    g_signal_connect(w->view, signal, G_CALLBACK(pointer_back_cb), w.get());
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(decide_policy_cb), w.get());
  g_signal_connect(w->view, "load-changed", G_CALLBACK(load_changed_cb), w.get());
  g_signal_connect(w->view, "context-menu", G_CALLBACK(context_menu_cb), w.get());
  guard_permissions(w->view);

  std::string path = def.url;
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  webkit_web_view_load_uri(w->view, ("ombrix://localhost" + path).c_str());

  gtk_widget_show(GTK_WIDGET(w->view));
  if (def.visible)
    gtk_widget_show(win);
  else
    gtk_widget_realize(win);  // exists and loads, but stays hidden

  {
    std::lock_guard lock(labels_m_);
    labels_.push_back(def.label);
  }
  order_.push_back(def.label);
  windows_.insert_or_assign(def.label, std::move(w));
  return {};
}

WebKitWebView* GtkHost::automation_view() {
  // WebDriver asks for a browsing context: hand out our windows' views in order.
  std::size_t i = 0;
  for (const auto& label : order_) {
    HostWindow* w = find(label);
    if (!w) continue;
    if (i++ == automation_handed_) {
      ++automation_handed_;
      if (!gtk_widget_get_visible(w->window)) gtk_widget_show(w->window);
      return w->view;
    }
  }
  return nullptr;
}

void GtkHost::on_window_destroyed(HostWindow* w) {
  w->alive = false;
  w->window = nullptr;
  w->view = nullptr;
  std::lock_guard lock(labels_m_);
  std::erase(labels_, w->label);
}

bool GtkHost::has_window(std::string_view label) const {
  std::lock_guard lock(labels_m_);
  return std::ranges::find(labels_, label) != labels_.end();
}

std::vector<std::string> GtkHost::window_labels() const {
  std::lock_guard lock(labels_m_);
  return labels_;
}

#define OMBRIX_FIND(label)     \
  HostWindow* w = find(label); \
  if (!w) return std::unexpected(std::string("window not found"))

Result<> GtkHost::show(std::string_view label) {
  OMBRIX_FIND(label);
  gtk_widget_show(w->window);
  return {};
}

Result<> GtkHost::hide(std::string_view label) {
  OMBRIX_FIND(label);
  gtk_widget_hide(w->window);
  return {};
}

Result<> GtkHost::set_focus(std::string_view label) {
  OMBRIX_FIND(label);
  gtk_window_present_with_time(GTK_WINDOW(w->window), gtk_get_current_event_time());
  gtk_widget_grab_focus(GTK_WIDGET(w->view));
  return {};
}

Result<bool> GtkHost::is_visible(std::string_view label) const {
  OMBRIX_FIND(label);
  return gtk_widget_get_visible(w->window) != FALSE;
}

Result<> GtkHost::destroy(std::string_view label) {
  OMBRIX_FIND(label);
  gtk_widget_destroy(w->window);  // destroy_cb marks it gone
  return {};
}

Result<PhysicalPosition> GtkHost::outer_position(std::string_view label) const {
  OMBRIX_FIND(label);
  int scale = gtk_widget_get_scale_factor(w->window);
  Geometry& g = w->geometry;
  if (g.pending_move && g_get_monotonic_time() - g.pending_since > kMoveSettleUs) {
    g.pending_move.reset();  // never confirmed (the window manager put it elsewhere): ask the server
    g.known = false;
  }
  int x = g.x, y = g.y;
  if (!g.known) gtk_window_get_position(GTK_WINDOW(w->window), &x, &y);
  return PhysicalPosition{x * scale, y * scale};
}

Result<> GtkHost::set_position(std::string_view label, PhysicalPosition pos) {
  OMBRIX_FIND(label);
  int scale = gtk_widget_get_scale_factor(w->window);
  int x = pos.x / scale, y = pos.y / scale;
  gtk_window_move(GTK_WINDOW(w->window), x, y);
  // Reads answer this position from now on; the configure event confirms it later.
  w->geometry.x = x;
  w->geometry.y = y;
  w->geometry.known = true;
  w->geometry.pending_move = std::pair{x, y};
  w->geometry.pending_since = g_get_monotonic_time();
  return {};
}

Result<PhysicalSize> GtkHost::outer_size(std::string_view label) const { return inner_size(label); }

Result<PhysicalSize> GtkHost::inner_size(std::string_view label) const {
  OMBRIX_FIND(label);
  int scale = gtk_widget_get_scale_factor(w->window);
  int width = w->geometry.width, height = w->geometry.height;
  if (!w->geometry.known || width == 0) gtk_window_get_size(GTK_WINDOW(w->window), &width, &height);
  return PhysicalSize{static_cast<uint32_t>(width * scale), static_cast<uint32_t>(height * scale)};
}

Result<> GtkHost::set_size(std::string_view label, double width, double height) {
  OMBRIX_FIND(label);
  if (!(width >= 1 && height >= 1) || width > 32767 || height > 32767)
    return std::unexpected(fmt::format("cannot show a window of {} x {}", width, height));
  int wi = static_cast<int>(std::lround(width)), hi = static_cast<int>(std::lround(height));
  // A window that is not resizable holds its size through its size request.
  if (!gtk_window_get_resizable(GTK_WINDOW(w->window))) gtk_widget_set_size_request(w->window, wi, hi);
  gtk_window_resize(GTK_WINDOW(w->window), wi, hi);
  w->geometry.width = wi;
  w->geometry.height = hi;
  return {};
}

Result<double> GtkHost::scale_factor(std::string_view label) const {
  OMBRIX_FIND(label);
  return static_cast<double>(gtk_widget_get_scale_factor(w->window));
}

Result<std::vector<Monitor>> GtkHost::available_monitors() const {
  if (!config_.monitors) return std::unexpected(std::string("no monitor list for this desktop"));
  // X11 has one scale for the whole screen.
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* gm = gdk_display_get_primary_monitor(display);
  if (!gm) gm = gdk_display_get_monitor(display, 0);
  double scale = gm ? gdk_monitor_get_scale_factor(gm) : 1.0;
  return config_.monitors(scale);
}

Result<std::optional<Monitor>> GtkHost::primary_monitor() const {
  auto mons = available_monitors();
  if (!mons) return std::unexpected(mons.error());
  if (mons->empty()) return std::optional<Monitor>{};
  auto it = std::ranges::find_if(*mons, &Monitor::primary);
  return std::optional<Monitor>(it != mons->end() ? *it : mons->front());
}

// The monitor that holds the largest part of the window's frame; for a
// window that lies on none, the one whose centre is nearest to the window's.
Result<std::optional<Monitor>> GtkHost::current_monitor(std::string_view label) const {
  if (!find(label)) return std::unexpected(std::string("window not found"));
  auto pos = outer_position(label);
  auto size = outer_size(label);
  if (!pos || !size) return std::unexpected(!pos ? pos.error() : size.error());
  auto mons = available_monitors();
  if (!mons) return std::unexpected(mons.error());
  const std::int64_t left = pos->x, top = pos->y, right = left + size->width, bottom = top + size->height;
  const Monitor* best = nullptr;
  std::int64_t best_area = 0;
  for (const auto& m : *mons) {
    std::int64_t w = std::min<std::int64_t>(right, std::int64_t{m.position.x} + m.size.width) -
                     std::max<std::int64_t>(left, m.position.x);
    std::int64_t h = std::min<std::int64_t>(bottom, std::int64_t{m.position.y} + m.size.height) -
                     std::max<std::int64_t>(top, m.position.y);
    if (w > 0 && h > 0 && w * h > best_area) {
      best_area = w * h;
      best = &m;
    }
  }
  if (!best) {
    std::int64_t best_distance = 0;
    for (const auto& m : *mons) {
      std::int64_t dx = (left + right) / 2 - (std::int64_t{m.position.x} + m.size.width / 2);
      std::int64_t dy = (top + bottom) / 2 - (std::int64_t{m.position.y} + m.size.height / 2);
      if (!best || dx * dx + dy * dy < best_distance) {
        best_distance = dx * dx + dy * dy;
        best = &m;
      }
    }
  }
  if (!best) return std::optional<Monitor>{};
  return std::optional<Monitor>(*best);
}

Result<> GtkHost::request_user_attention(std::string_view label) {
  OMBRIX_FIND(label);
  if (!gtk_window_is_active(GTK_WINDOW(w->window))) gtk_window_set_urgency_hint(GTK_WINDOW(w->window), TRUE);
  return {};
}

Result<> GtkHost::set_always_on_top(std::string_view label, bool on) {
  OMBRIX_FIND(label);
  gtk_window_set_keep_above(GTK_WINDOW(w->window), on);
  return {};
}

Result<> GtkHost::set_skip_taskbar(std::string_view label, bool skip) {
  OMBRIX_FIND(label);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(w->window), skip);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(w->window), skip);
  return {};
}

Result<> GtkHost::set_content_protected(std::string_view label, bool on) {
  OMBRIX_FIND(label);
  // X11 has no way to keep a window out of other programs' screen grabs.
  if (on) return std::unexpected(std::string("not supported on this display server"));
  return {};
}

Result<> GtkHost::start_dragging(std::string_view label) {
  OMBRIX_FIND(label);
  if (!w->last_press.valid) return std::unexpected(std::string("no pointer press to drag from"));
  gtk_window_begin_move_drag(GTK_WINDOW(w->window), static_cast<gint>(w->last_press.button), w->last_press.x_root,
                             w->last_press.y_root, w->last_press.time);
  w->last_press.valid = false;
  w->dragging = true;
  return {};
}

Result<> GtkHost::toggle_maximize(std::string_view label) {
  OMBRIX_FIND(label);
  if (w->maximized)
    gtk_window_unmaximize(GTK_WINDOW(w->window));
  else
    gtk_window_maximize(GTK_WINDOW(w->window));
  return {};
}

#undef OMBRIX_FIND

void GtkHost::deliver_event(std::string_view label, std::string_view event, const Json& payload) {
  std::string script = "window.__ombrix && window.__ombrix.emit && window.__ombrix.emit(" + Json(event).dump() + "," +
                       payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
  post([this, l = std::string(label), script = std::move(script)] {
    HostWindow* w = find(l);
    if (!w) return;
    webkit_web_view_evaluate_javascript(w->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  });
}

// ---------------------------------------------------------------- scheme

void GtkHost::on_scheme_request(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (origin_of(uri) != "ombrix://localhost") {
    GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }
  auto asset = lookup_asset(config_.assets, path ? path : "/");
  if (!asset) {
    GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, asset.error().c_str());
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }
  auto* bytes = new std::string(std::move(asset->bytes));
  GBytes* gb = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), +[](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
  GPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(gb));
  auto size = static_cast<gint64>(g_bytes_get_size(gb));
  g_bytes_unref(gb);
  GPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  std::string mime = asset->mime;
  if (mime.starts_with("text/")) mime += "; charset=utf-8";
  webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  if (asset->key == "/index.html" && !config_.content_security_policy.empty())
    soup_message_headers_append(headers, "Content-Security-Policy", config_.content_security_policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// ---------------------------------------------------------------- IPC

gboolean GtkHost::on_invoke(HostWindow* w, JSCValue* message, WebKitScriptMessageReply* reply) {
  // The page sends its call as JSON text and gets its answer as JSON text:
  // converting script values would lose the order of object members.
  std::expected<CallMessage, std::string> msg = std::unexpected("malformed call: send it as JSON text");
  if (jsc_value_is_string(message)) {
    char* text = jsc_value_to_string(message);
    msg = read_call_message(text ? text : "");
    g_free(text);
  }
  if (!msg) {
    webkit_script_message_reply_return_error_message(reply, msg.error().c_str());
    return TRUE;
  }
  std::string origin = origin_of(webkit_web_view_get_uri(w->view));

  // The answer goes back on the main thread, behind anything queued for the page before it.
  webkit_script_message_reply_ref(reply);
  JSCContext* js = jsc_value_get_context(message);
  g_object_ref(js);
  struct Pending {
    Pending(WebKitScriptMessageReply* r, JSCContext* c) : reply(r), js(c) {}
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    WebKitScriptMessageReply* reply;
    JSCContext* js;
    ~Pending() {
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    }
  };
  auto pending = std::make_shared<Pending>(reply, js);
  Reply answer([this, pending](AnswerText text) {
    // Finished text only: the page parses it.
    post([pending, text = std::move(text)] {
      if (text) {
        JSCValue* v = jsc_value_new_string(pending->js, text->c_str());
        webkit_script_message_reply_return_value(pending->reply, v);
        g_object_unref(v);
      } else {
        webkit_script_message_reply_return_error_message(pending->reply, text.error().c_str());
      }
    });
  });

  Call call{std::move(msg->cmd), CallArgs(std::move(msg->args)), w->label, std::move(origin), std::move(answer)};
  if (handler_)
    handler_(std::move(call));
  else
    call.reply.err("Command " + call.name + " not found");
  return TRUE;
}

}  // namespace

Result<std::unique_ptr<Host>> make_gtk_host(GtkHostConfig config) {
  auto host = std::make_unique<GtkHost>(std::move(config));
  if (auto r = host->init(); !r) return std::unexpected(r.error());
  return std::unique_ptr<Host>(std::move(host));
}

}  // namespace ombrix::fw
