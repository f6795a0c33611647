#pragma once
// One window of the GTK host as the host's modules share it: the native
// window, its web view and what the host tracks about them. Main thread only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "framework/call.hpp"
#include "framework/call_reader.hpp"
#include "framework/window_def.hpp"
#include "platform/linux/gobject_handle.hpp"

namespace ombrix::fw {

// Where the window is, as far as the host knows (logical GDK units).
struct Geometry {
  int x = 0, y = 0;           // the top-left corner of the frame
  int width = 0, height = 0;  // the client area
  bool known = false;
  // The last move we asked for, until the window manager has carried it out.
  std::optional<std::pair<int, int>> pending_move;
  long pending_since = 0;  // g_get_monotonic_time()
};

// The last pointer press on the page: where a drag by the page starts.
struct PressInfo {
  guint button = 0;
  gint x_root = 0, y_root = 0;
  guint32 time = 0;
  bool valid = false;
};

struct HostWindow;

// What a window tells the host that owns it (main thread).
struct WindowHooks {
  std::function<void(HostWindow&)> close_requested;
  std::function<void(HostWindow&)> destroyed;
  std::function<void(Call)> call;                   // a call from the window's page
  std::function<void(std::function<void()>)> post;  // runs work behind what is queued for pages
  std::function<void(HostWindow&)> page_loaded;     // the window's first page has loaded (or failed to)
  CallReader* calls = nullptr;                      // the host's: reads the pages' calls, in order
};

struct HostWindow {
  std::string label;
  WindowDef def;
  WindowHooks* hooks = nullptr;   // the host's, outlives the window
  GtkWidget* window = nullptr;    // owned by GTK until destroyed
  WebKitWebView* view = nullptr;  // owned by the window
  GObjectHandle<WebKitUserContentManager> content;
  Geometry geometry;
  PressInfo last_press;
  bool maximized = false;
  bool dragging = false;        // the window manager is moving the window for the page
  bool page_requested = false;  // its page has been asked for (see load_page)
  bool page_loaded = false;     // its first page has loaded or failed
  bool alive = true;
};

}  // namespace ombrix::fw
