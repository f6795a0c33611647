#include "framework/gtk/dragging.hpp"

namespace ombrix::fw {
namespace {

gboolean press_cb(GtkWidget*, GdkEventButton* ev, gpointer data) {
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

}  // namespace

void track_pointer(HostWindow& w) {
  g_signal_connect(w.view, "button-press-event", G_CALLBACK(press_cb), &w);
  gtk_widget_add_events(w.window, GDK_POINTER_MOTION_MASK | GDK_ENTER_NOTIFY_MASK | GDK_BUTTON_RELEASE_MASK);
  for (const char* signal : {"enter-notify-event", "motion-notify-event", "button-release-event"})
    g_signal_connect(w.view, signal, G_CALLBACK(pointer_back_cb), &w);
}

Result<> start_drag(HostWindow& w) {
  if (!w.last_press.valid) return std::unexpected(std::string("no pointer press to drag from"));
  gtk_window_begin_move_drag(GTK_WINDOW(w.window), static_cast<gint>(w.last_press.button), w.last_press.x_root,
                             w.last_press.y_root, w.last_press.time);
  w.last_press.valid = false;
  w.dragging = true;
  return {};
}

}  // namespace ombrix::fw
