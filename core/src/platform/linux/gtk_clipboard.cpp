#include "platform/linux/gtk_clipboard.hpp"

#include <gtk/gtk.h>

#include "base/result.hpp"

namespace ombrix::platform {

Result<> write_gtk_clipboard(const std::string& text) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::unexpected("Failed to write to the clipboard: no display");
  GtkClipboard* board = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  if (!board) return std::unexpected("Failed to write to the clipboard: no clipboard");
  // GTK copies the text and answers other programs' requests from the main loop.
  gtk_clipboard_set_text(board, text.data(), static_cast<gint>(text.size()));
  return {};
}

}  // namespace ombrix::platform
