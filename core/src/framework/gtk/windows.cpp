/*
 * Builds the host's native windows with their web views, keeps each HostWindow in step with what
 * GTK reports, and moves, resizes and measures windows on request. build_window connects the
 * signal callbacks with the HostWindow's address as their data; these update its state and pass
 * closing, destruction and the first page load on to the hooks. Geometry is shared between
 * configure_cb, which records events, and the position and size functions, which read it and write
 * requested values ahead of those events. Positions and sizes are handed out in physical pixels
 * but stored in logical units.
 */
#include "framework/gtk/windows.hpp"

#include <cmath>
#include <cstdint>

#include "base/log.hpp"
#include "framework/gtk/dragging.hpp"
#include "framework/gtk/ipc.hpp"
#include "framework/gtk/media_access.hpp"
#include "framework/gtk/navigation.hpp"
#include "framework/gtk/transparency.hpp"

namespace ombrix::fw {
namespace {

constexpr std::string_view kTag = "ombrix::framework::gtk";

// How long a requested move outranks what the server reports (µs).
constexpr gint64 kMoveSettleUs = 500'000;

// The hook hears of every close attempt, also for a window that cannot be closed. TRUE keeps the
// window; FALSE lets GTK go on to destroy it, which leads to destroy_cb. `def` is read after the
// hook, so the hook must leave the HostWindow in place.
gboolean delete_cb(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  w->hooks->close_requested(*w);
  if (!w->def.closable) return TRUE;
  if (w->def.close_hides) {
    gtk_widget_hide(widget);
    return TRUE;
  }
  return FALSE;
}

void destroy_cb(GtkWidget*, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  // The state is cleared before the hook runs, so the hook sees a dead window with no stale
  // pointers; nothing touches `w` after the hook.
  w->alive = false;
  w->window = nullptr;
  w->view = nullptr;
  w->hooks->destroyed(*w);
}

// What the window manager may offer for the window (it reads this once mapped).
void realize_cb(GtkWidget* widget, gpointer data) {
  const WindowDef& d = static_cast<HostWindow*>(data)->def;
  // With all three allowed, the window manager's defaults stay, whether or not the window is
  // resizable. Otherwise the mask lists what is allowed: only `closable` off gives move, resize,
  // minimize and maximize.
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
    // With the client area at (110, 140) and the frame at (105, 110), the offset is (5, 30), so an
    // event at (110, 140) yields the corner (105, 110).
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
  // While a move is pending only the size is taken from the event. A pending move that was just
  // confirmed or timed out no longer blocks, so this same event's position counts.
  if (!g.pending_move) {
    g.x = x;
    g.y = y;
  }
  return FALSE;
}

// A failed load finishes too.
void load_changed_cb(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  // Only the first finished load is reported; the flag is set before the hook, so later loads stop
  // here.
  if (event != WEBKIT_LOAD_FINISHED || w->page_loaded) return;
  w->page_loaded = true;
  if (w->hooks->page_loaded) w->hooks->page_loaded(*w);
}

gboolean window_state_cb(GtkWidget*, GdkEventWindowState* ev, gpointer data) {
  // The event carries the complete new state, so the flag follows both maximizing and restoring.
  static_cast<HostWindow*>(data)->maximized = (ev->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  return FALSE;
}

GtkWidget* native_window(const WindowDef& def) {
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gw = GTK_WINDOW(win);
  gtk_window_set_title(gw, def.title.c_str());
  gtk_window_set_decorated(gw, def.decorations);
  gtk_window_set_resizable(gw, def.resizable);
  gtk_window_set_deletable(gw, def.closable);
  gtk_window_set_default_size(gw, static_cast<int>(def.width), static_cast<int>(def.height));
  // GTK sizes a window that is not resizable by its size request and not by its default size, so
  // the request has to carry the size.
  if (!def.resizable) gtk_widget_set_size_request(win, static_cast<int>(def.width), static_cast<int>(def.height));
  if (def.min_width || def.min_height) {
    GdkGeometry g{};
    // One bound may be given alone: a minimum width of 400 without a height becomes 400 x 0.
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
  // Both coordinates are needed; with only one of them the window is not moved.
  if (def.x && def.y) gtk_window_move(gw, static_cast<int>(*def.x), static_cast<int>(*def.y));
  // The visual has to be chosen before the window is realized, which build_window does at its end.
  prepare_transparency(win, def);
  return win;
}

GObjectHandle<WebKitUserContentManager> page_content(const WindowDef& def, const ViewSetup& setup) {
  GObjectHandle<WebKitUserContentManager> content(webkit_user_content_manager_new());
  // The content manager keeps its own reference to the script; the handle drops ours when the
  // lambda returns. Scripts are injected in the order they are added, so the label script also
  // precedes the user scripts.
  auto add_script = [&](const std::string& source) {
    Handle<WebKitUserScript, webkit_user_script_unref> script(
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content.get(), script.get());
  };
  add_script(label_script(setup.page_global, def.label));  // before any of the page's own scripts
  for (const auto& source : setup.user_scripts) add_script(source);
  return content;
}

WebKitWebView* web_view(WebKitUserContentManager* content, const ViewSetup& setup, WebKitWebView* related) {
  // A related view takes its relative's web context and automation state
  // (WebKit refuses either one set next to it).
  GObject* view =
      related ? static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, "settings",
                                                   setup.settings, "related-view", related, nullptr))
              : static_cast<GObject*>(g_object_new(
                    WEBKIT_TYPE_WEB_VIEW, "web-context", setup.context, "user-content-manager", content, "settings",
                    setup.settings, "is-controlled-by-automation", setup.automation ? TRUE : FALSE, nullptr));
  if (!setup.cors_allowlist.empty()) {
    std::vector<const gchar*> allow;
    for (const auto& pattern : setup.cors_allowlist) allow.push_back(pattern.c_str());
    // WebKit finds the end of the list by this null entry.
    allow.push_back(nullptr);
    webkit_web_view_set_cors_allowlist(WEBKIT_WEB_VIEW(view), allow.data());
  }
  return WEBKIT_WEB_VIEW(view);
}

}  // namespace

// GTK callbacks hold the HostWindow's address, so the returned object must outlive the native
// window. `setup` must stay valid too, as navigation checks keep a pointer to its `pages`.
std::unique_ptr<HostWindow> build_window(const WindowDef& def, WindowHooks* hooks, const ViewSetup* setup,
                                         WebKitWebView* related, bool page_later) {
  auto w = std::make_unique<HostWindow>();
  w->label = def.label;
  w->def = def;
  w->hooks = hooks;
  w->window = native_window(def);
  w->content = page_content(def, *setup);
  receive_calls(*w);
  w->view = web_view(w->content.get(), *setup, related);
  apply_page_background(*w);
  // The new view has a floating reference, which the container takes over; from here the window
  // owns it and `w->view` only borrows it.
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));

  g_signal_connect(w->window, "delete-event", G_CALLBACK(delete_cb), w.get());
  g_signal_connect(w->window, "destroy", G_CALLBACK(destroy_cb), w.get());
  g_signal_connect(w->window, "realize", G_CALLBACK(realize_cb), w.get());
  g_signal_connect(w->window, "focus-in-event", G_CALLBACK(focus_in_cb), w.get());
  g_signal_connect(w->window, "configure-event", G_CALLBACK(configure_cb), w.get());
  g_signal_connect(w->window, "window-state-event", G_CALLBACK(window_state_cb), w.get());
  track_pointer(*w);
  guard_navigation(w->view, &setup->pages);
  guard_permissions(w->view);

  // Connected before the load starts, so the first page's events are not missed; the navigation
  // and permission guards are in place by then as well.
  g_signal_connect(w->view, "load-changed", G_CALLBACK(load_changed_cb), w.get());
  if (!page_later) load_page(*w, *setup);

  // Showing a window does not show its children, so the view is shown on its own, also when the
  // window stays hidden.
  gtk_widget_show(GTK_WIDGET(w->view));
  if (def.visible)
    gtk_widget_show(w->window);
  else
    gtk_widget_realize(w->window);  // exists and loads, but stays hidden
  return w;
}

// Loads the window's page at most once; build_window calls it unless `page_later` is set, and then
// a later call does the work.
void load_page(HostWindow& w, const ViewSetup& setup) {
  if (w.page_requested) return;
  w.page_requested = true;
  std::string path = w.def.url;
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  std::string uri = setup.pages;
  uri.pop_back();  // the address ends in "/", the path starts with one
  webkit_web_view_load_uri(w.view, (uri + path).c_str());
}

PhysicalPosition window_position(HostWindow& w) {
  int scale = gtk_widget_get_scale_factor(w.window);
  Geometry& g = w.geometry;
  if (g.pending_move && g_get_monotonic_time() - g.pending_since > kMoveSettleUs) {
    g.pending_move.reset();  // never confirmed (the window manager put it elsewhere): ask the server
    g.known = false;
  }
  int x = g.x, y = g.y;
  // Until a configure event or a new move sets `known` again, each read asks GTK.
  if (!g.known) gtk_window_get_position(GTK_WINDOW(w.window), &x, &y);
  return PhysicalPosition{x * scale, y * scale};
}

void move_window(HostWindow& w, PhysicalPosition pos) {
  int scale = gtk_widget_get_scale_factor(w.window);
  // Integer division drops the remainder: at scale 2, x = 101 is requested as 50 and reads back as
  // 100.
  int x = pos.x / scale, y = pos.y / scale;
  gtk_window_move(GTK_WINDOW(w.window), x, y);
  // Reads answer this position from now on; the configure event confirms it later.
  w.geometry.x = x;
  w.geometry.y = y;
  w.geometry.known = true;
  w.geometry.pending_move = std::pair{x, y};
  w.geometry.pending_since = g_get_monotonic_time();
}

PhysicalSize window_size(HostWindow& w) {
  int scale = gtk_widget_get_scale_factor(w.window);
  int width = w.geometry.width, height = w.geometry.height;
  // move_window sets `known` without knowing a size, so a width of 0 also means that no size has
  // been recorded yet.
  if (!w.geometry.known || width == 0) gtk_window_get_size(GTK_WINDOW(w.window), &width, &height);
  return PhysicalSize{static_cast<uint32_t>(width * scale), static_cast<uint32_t>(height * scale)};
}

Result<> resize_window(HostWindow& w, double width, double height) {
  // The first test is written as a negation so that NaN, which fails every comparison, is refused
  // too. The limits apply before rounding: 0.9 is refused although it would round to 1.
  if (!(width >= 1 && height >= 1) || width > 32767 || height > 32767)
    return std::unexpected(fmt::format("cannot show a window of {} x {}", width, height));
  int wi = static_cast<int>(std::lround(width)), hi = static_cast<int>(std::lround(height));
  // A window that is not resizable holds its size through its size request.
  if (!gtk_window_get_resizable(GTK_WINDOW(w.window))) gtk_widget_set_size_request(w.window, wi, hi);
  gtk_window_resize(GTK_WINDOW(w.window), wi, hi);
  // Recorded ahead of the configure event, so window_size answers with the new size at once if the
  // geometry is known. These are logical units, like the arguments.
  w.geometry.width = wi;
  w.geometry.height = hi;
  return {};
}

double window_scale(HostWindow& w) { return static_cast<double>(gtk_widget_get_scale_factor(w.window)); }

// Picks the monitor that shares the largest area with the window, or the one with the nearest
// centre if none overlaps. A 400 x 300 window at (1800, 100) covers 120 x 300 of a 1920-wide
// monitor at x = 0 and 280 x 300 of its right neighbour, so the neighbour wins.
std::optional<Monitor> monitor_holding(PhysicalPosition pos, PhysicalSize size, const std::vector<Monitor>& monitors) {
  const std::int64_t left = pos.x, top = pos.y, right = left + size.width, bottom = top + size.height;
  const Monitor* best = nullptr;
  std::int64_t best_area = 0;
  for (const auto& m : monitors) {
    std::int64_t w = std::min<std::int64_t>(right, std::int64_t{m.position.x} + m.size.width) -
                     std::max<std::int64_t>(left, m.position.x);
    std::int64_t h = std::min<std::int64_t>(bottom, std::int64_t{m.position.y} + m.size.height) -
                     std::max<std::int64_t>(top, m.position.y);
    // Both sides must be positive: two negative ones would multiply to a positive area. On equal
    // areas the earlier monitor stays.
    if (w > 0 && h > 0 && w * h > best_area) {
      best_area = w * h;
      best = &m;
    }
  }
  if (!best) {
    std::int64_t best_distance = 0;
    for (const auto& m : monitors) {
      std::int64_t dx = (left + right) / 2 - (std::int64_t{m.position.x} + m.size.width / 2);
      std::int64_t dy = (top + bottom) / 2 - (std::int64_t{m.position.y} + m.size.height / 2);
      // `!best` takes the first monitor whatever its distance, so the initial 0 is never compared.
      // Squared distances rank the same as real ones, without a root.
      if (!best || dx * dx + dy * dy < best_distance) {
        best_distance = dx * dx + dy * dy;
        best = &m;
      }
    }
  }
  // Only an empty monitor list gets here without a choice.
  if (!best) return std::nullopt;
  return *best;
}

}  // namespace ombrix::fw
