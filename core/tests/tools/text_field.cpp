// Another X client for the end-to-end tests: one window with a text field
// that takes the keyboard focus. It reports on standard output, one line each:
// "focused" when the field has the focus, "text: <content>" whenever the
// content changes, and "clipboard: <text>" for every line "clipboard" it
// reads on standard input.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace {

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void changed_cb(GtkEditable* field, gpointer) { say(std::string("text: ") + gtk_entry_get_text(GTK_ENTRY(field))); }

gboolean focus_cb(GtkWidget*, GdkEvent*, gpointer) {
  say("focused");
  return FALSE;
}

gboolean stdin_cb(GIOChannel* channel, GIOCondition condition, gpointer) {
  if (condition & (G_IO_HUP | G_IO_ERR)) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  gchar* line = nullptr;
  if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  if (g_str_has_prefix(line, "clipboard")) {
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    say(std::string("clipboard: ") + (text ? text : ""));
    g_free(text);
  }
  g_free(line);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Text field");
  gtk_window_set_default_size(GTK_WINDOW(window), 480, 60);
  gtk_window_move(GTK_WINDOW(window), 700, 500);
  GtkWidget* field = gtk_entry_new();
  gtk_container_add(GTK_CONTAINER(window), field);
  g_signal_connect(field, "changed", G_CALLBACK(changed_cb), nullptr);
  g_signal_connect(field, "focus-in-event", G_CALLBACK(focus_cb), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), stdin_cb, nullptr);
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  gtk_main();
  g_io_channel_unref(in);
  return 0;
}
