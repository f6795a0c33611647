/*
 * Gives transparent windows an alpha-capable visual and picks the page background by whether the
 * screen is composited; windows not defined as transparent are left alone.
 */
#include "framework/gtk/transparency.hpp"

namespace ombrix::fw {

void prepare_transparency(GtkWidget* window, const WindowDef& def) {
  if (!def.transparent) return;
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) gtk_widget_set_visual(window, rgba);
  gtk_widget_set_app_paintable(window, TRUE);
}

void apply_page_background(HostWindow& w) {
  if (!w.def.transparent) return;
  if (gdk_screen_is_composited(gtk_widget_get_screen(w.window))) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(w.view, &clear);
  } else {
    GdkRGBA opaque{0.09, 0.09, 0.11, 1.0};
    webkit_web_view_set_background_color(w.view, &opaque);
  }
}

// The signal keeps the bare pointer, so `changed` must stay valid until the handler is
// disconnected.
gulong watch_compositing(std::function<void()>* changed) {
  return g_signal_connect(
      gdk_screen_get_default(), "composited-changed",
      G_CALLBACK(+[](GdkScreen*, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }), changed);
}

}  // namespace ombrix::fw
