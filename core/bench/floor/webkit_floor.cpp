// The platform's floor for the overlay: the least a WebKitGTK program needs to
// show what Ombrix shows at start, a transparent 600x54 bar and a hidden second
// window whose view shares the bar's web process, both with a static page, the
// same web settings and the same kind of web context (persistent storage under
// a data folder). `make bench` compares the app's start-up and memory with it.
//
//   webkit_floor <data folder>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "framework/gtk/web_settings.hpp"

namespace {

constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><style>
html, body { background: transparent; margin: 0; }
.bar { display: flex; align-items: center; justify-content: center; width: 600px; height: 54px;
       border-radius: 12px; background: rgba(0, 0, 0, 0.6); color: #fff; font: 14px sans-serif; }
</style></head><body><div class="bar">Ombrix 0.2.0 — main</div></body></html>)";

GtkWidget* window_for(WebKitWebView* view, int width, int height, bool transparent) {
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), width, height);
  gtk_widget_set_size_request(win, width, height);
  if (transparent) {
    gtk_window_set_decorated(GTK_WINDOW(win), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(win), FALSE);
    gtk_window_set_title(GTK_WINDOW(win), "floor bar");
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(win))) gtk_widget_set_visual(win, rgba);
    gtk_widget_set_app_paintable(win, TRUE);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  return win;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    g_printerr("usage: webkit_floor <data folder>\n");
    return 2;
  }
  ombrix::fw::choose_web_rendering();
  gtk_init(&argc, &argv);
  std::string data = argv[1];
  WebKitWebsiteDataManager* dm = webkit_website_data_manager_new(
      "base-data-directory", (data + "/data").c_str(), "base-cache-directory", (data + "/cache").c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(dm);
  ombrix::fw::apply_context_settings(context);
  WebKitSettings* settings = webkit_settings_new();
  ombrix::fw::apply_web_settings(settings);

  auto* bar =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
  auto* second =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, "related-view", bar, nullptr));
  GtkWidget* bar_window = window_for(bar, 600, 54, true);
  GtkWidget* second_window = window_for(second, 800, 600, false);
  webkit_web_view_load_html(bar, kPage, "about:blank");
  webkit_web_view_load_html(second, kPage, "about:blank");
  gtk_widget_show_all(bar_window);
  gtk_widget_show(GTK_WIDGET(second));
  gtk_widget_realize(second_window);  // exists and loads, but stays hidden
  gtk_main();
  return 0;
}
