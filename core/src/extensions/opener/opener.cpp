/*
 * Handles the page's open_url call: arguments are read first, then the refusals, and launch_url
 * comes last.
 */
#include "extensions/opener/opener.hpp"

#include "framework/args.hpp"

namespace ombrix::ext::opener {

void register_opener(fw::App& app, Launcher launcher) {
  app.add_extension_op("plugin:opener|open_url", [launcher = std::move(launcher)](fw::App&, fw::ExtensionCall call) {
    const auto& reply = call.call.reply;
    auto url = args::required<std::string>(call.call, "url", args::as_string);
    if (!url) return reply.err(url.error());
    auto with = args::optional<std::string>(call.call, "with", args::as_string);
    if (!with) return reply.err(with.error());
    // The Result tells an unreadable `with` from a good one, the optional inside it whether one
    // was given.
    if (*with) return reply.err(not_allowed(*url, **with));
    // Both lists must pass: the call's scopes here, then the fixed schemes in launch_url.
    if (!fw::url_in_scopes(call.scopes, *url)) return reply.err(not_allowed(*url));
    auto opened = launch_url(launcher, *url);
    if (!opened) return reply.err(opened.error());
    reply.ok(nullptr);
  });
}

}  // namespace ombrix::ext::opener
