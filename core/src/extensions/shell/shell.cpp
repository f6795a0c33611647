/*
 * Offers launch_url in two forms, as a page operation and as a plain function for native callers;
 * the operation runs through that same function.
 */
#include "extensions/shell/shell.hpp"

#include "base/result.hpp"
#include "framework/args.hpp"

namespace ombrix::ext::shell {

Result<> open_uri(const std::string& uri, const opener::Launcher& launcher) {
  return opener::launch_url(launcher, uri);
}

void register_shell(fw::App& app, opener::Launcher launcher) {
  app.add_extension_op("plugin:shell|open", [launcher = std::move(launcher)](fw::App&, fw::ExtensionCall call) {
    const auto& reply = call.call.reply;
    auto path = args::required<std::string>(call.call, "path", args::as_string);
    if (!path) return reply.err(path.error());
    auto with = args::optional<std::string>(call.call, "with", args::as_string);
    if (!with) return reply.err(with.error());
    if (*with) return reply.err(opener::not_allowed(*path, **with));
    // The address is checked inside launch_url, so a refusal and a failed start both come back
    // here as an error text.
    auto opened = open_uri(*path, launcher);
    if (!opened) return reply.err(opened.error());
    reply.ok(nullptr);
  });
}

}  // namespace ombrix::ext::shell
