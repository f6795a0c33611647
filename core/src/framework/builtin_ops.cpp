/*
 * Registers the operations through which a page subscribes to events and moves or maximizes its
 * window. Each handler acts on the window label carried by the call, not on one named in the
 * arguments, so a page affects only the window that hosts it. Each replies before it returns, with
 * either an error or ok.
 */
#include "framework/builtin_ops.hpp"

#include "base/result.hpp"

namespace ombrix::fw {
namespace {

// Accepts a non-empty string of letters, digits and "-", "/", ":", "_". The cast matters because
// isalnum is undefined for negative char values.
Result<std::string> event_name(const Json& args) {
  auto it = args.find("event");
  if (it == args.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
    return std::unexpected(std::string("invalid event name"));
  const auto& name = it->get_ref<const std::string&>();
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' || c == '_'))
      return std::unexpected(std::string("invalid event name"));
  return name;
}

}  // namespace

void register_builtin_ops(App& app) {
  app.add_extension_op("plugin:event|listen", [](App& a, ExtensionCall c) {
    auto name = event_name(args_object(c.call.args));
    // Returning here keeps the call to a single reply.
    if (!name) return c.call.reply.err(name.error());
    a.events().page_listen(c.call.window, *name);
    c.call.reply.ok();
  });
  app.add_extension_op("plugin:event|unlisten", [](App& a, ExtensionCall c) {
    auto name = event_name(args_object(c.call.args));
    if (!name) return c.call.reply.err(name.error());
    a.events().page_unlisten(c.call.window, *name);
    c.call.reply.ok();
  });
  app.add_extension_op("plugin:window|start_dragging", [](App& a, ExtensionCall c) {
    auto r = a.host().start_dragging(c.call.window);
    if (!r) return c.call.reply.err(r.error());
    c.call.reply.ok();
  });
  app.add_extension_op("plugin:window|toggle_maximize", [](App& a, ExtensionCall c) {
    auto r = a.host().toggle_maximize(c.call.window);
    if (!r) return c.call.reply.err(r.error());
    c.call.reply.ok();
  });
}

}  // namespace ombrix::fw
