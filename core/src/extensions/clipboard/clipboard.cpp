#include "extensions/clipboard/clipboard.hpp"

#include <gtk/gtk.h>

#include "lib/args.hpp"

namespace ombrix::ext::clipboard {

std::expected<void, std::string> write_clipboard_text(const std::string& text) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::unexpected("Failed to write to the clipboard: no display");
  GtkClipboard* board = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  if (!board) return std::unexpected("Failed to write to the clipboard: no clipboard");
  // GTK copies the text and answers other programs' requests from the main loop.
  gtk_clipboard_set_text(board, text.data(), static_cast<gint>(text.size()));
  return {};
}

void register_clipboard(fw::App& app) {
  app.add_extension_op("plugin:clipboard|write_text", [](fw::App&, fw::ExtensionCall call) {
    const auto& reply = call.call.reply;
    auto text = args::required<std::string>(call.call, "text", args::as_string);
    if (!text) return reply.err(text.error());
    auto written = write_clipboard_text(*text);
    if (!written) return reply.err(written.error());
    reply.ok(nullptr);
  });
}

}  // namespace ombrix::ext::clipboard
