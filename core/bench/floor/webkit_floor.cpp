// The platform's floor for the overlay: the least a WebKitGTK program needs to
// show what Ombrix shows at start, a transparent 600x54 bar and a hidden second
// window whose view shares the bar's web process, both with the same page, the
// same web settings and the same kind of web context (persistent storage under
// a data folder). `make bench` compares the app's start-up and memory with it.
//
//   webkit_floor [--page static|script|react|preact|answer] <data folder>
//
// The page is static by default. The other pages show the same bar through
// JavaScript, to tell apart what any scripted page costs here: "script" sets
// the bar's text from a tiny inline script (the JavaScript engine's own cost),
// "react" renders the bar with React, "preact" the same page on Preact's React
// layer (build_page.mjs bundles both at build time).
//
// "answer" is the expanded bar with its answer panel holding a 20 kB answer
// already formatted as plain HTML (answer_page.hpp): the page appends a last
// paragraph a few times and prints, as one JSON line, how long each took to be
// painted, timed like the app's answers (e2e/bench/overlay-answer.mjs), then quits.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "answer_page.hpp"
#include "framework/gtk/web_settings.hpp"

namespace {

constexpr std::string_view kHead = R"(<!doctype html>
<html><head><meta charset="utf-8"><style>
html, body { background: transparent; margin: 0; }
.bar { display: flex; align-items: center; justify-content: center; width: 600px; height: 54px;
       border-radius: 12px; background: rgba(0, 0, 0, 0.6); color: #fff; font: 14px sans-serif; }
</style></head><body>)";
constexpr std::string_view kTail = "</body></html>";
constexpr std::string_view kStaticBody = R"(<div class="bar">Ombrix 0.2.0 — main</div>)";
constexpr std::string_view kScriptBody =
    R"(<div class="bar" id="bar"></div><script>document.getElementById("bar").textContent = "Ombrix 0.2.0 — main";</script>)";

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The whole page of that name, or nothing for an unknown name or a missing bundle.
std::optional<std::string> page_named(std::string_view name) {
  std::string body;
  if (name == "static") {
    body = kStaticBody;
  } else if (name == "script") {
    body = kScriptBody;
  } else if (name == "react" || name == "preact") {
    auto bundle = read_file(std::string(OMBRIX_FLOOR_SCRIPTS) + "/floor_" + std::string(name) + ".js");
    if (!bundle) return std::nullopt;
    body = R"(<div id="root"></div><script>)" + *bundle + "</script>";
  } else if (name == "answer") {
    return ombrix::floor::answer_page();
  } else {
    return std::nullopt;
  }
  return std::string(kHead) + body + std::string(kTail);
}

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

// The answer page's figures: printed as they come, and the program ends.
void on_figures(WebKitUserContentManager* /*manager*/, WebKitJavascriptResult* result, gpointer /*data*/) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* text = jsc_value_to_string(value);
  g_print("%s\n", text);
  g_free(text);
  gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view page_name = "static";
  if (argc == 4 && std::string_view(argv[1]) == "--page") {
    page_name = argv[2];
    argv[2] = argv[0];  // what GTK sees: the program and the data folder
    argv += 2;
    argc -= 2;
  }
  if (argc != 2) {
    g_printerr("usage: webkit_floor [--page static|script|react|preact|answer] <data folder>\n");
    return 2;
  }
  const auto page = page_named(page_name);
  if (!page) {
    g_printerr("webkit_floor: no page \"%.*s\"\n", static_cast<int>(page_name.size()), page_name.data());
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

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::floor", G_CALLBACK(on_figures), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "floor");
  auto* bar = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                           "user-content-manager", content, nullptr));
  auto* second =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, "related-view", bar, nullptr));
  // The answer page is the bar expanded for its answer panel.
  GtkWidget* bar_window = window_for(bar, 600, page_name == "answer" ? 600 : 54, true);
  GtkWidget* second_window = window_for(second, 800, 600, false);
  webkit_web_view_load_html(bar, page->c_str(), "about:blank");
  webkit_web_view_load_html(second, page->c_str(), "about:blank");
  gtk_widget_show_all(bar_window);
  gtk_widget_show(GTK_WIDGET(second));
  gtk_widget_realize(second_window);  // exists and loads, but stays hidden
  gtk_main();
  return 0;
}
