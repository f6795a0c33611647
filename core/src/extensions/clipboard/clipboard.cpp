/*
 * Connects the page's write_text operation to the given clipboard writer; a missing or unsuitable
 * text is rejected before the writer runs, and the writer's own error goes back to the page
 * unchanged.
 */
#include "extensions/clipboard/clipboard.hpp"

#include "framework/args.hpp"

namespace ombrix::ext::clipboard {

void register_clipboard(fw::App& app, platform::ClipboardWriter write) {
  app.add_extension_op("plugin:clipboard|write_text", [write = std::move(write)](fw::App&, fw::ExtensionCall call) {
    const auto& reply = call.call.reply;
    auto text = args::required<std::string>(call.call, "text", args::as_string);
    if (!text) return reply.err(text.error());
    auto written = write(*text);
    if (!written) return reply.err(written.error());
    reply.ok(nullptr);
  });
}

}  // namespace ombrix::ext::clipboard
