#include "lib/app_commands.hpp"

#include "framework/args.hpp"

namespace ombrix {
namespace {

CommandResult get_app_version(CommandContext&) { return Json(kAppVersion); }

CommandResult exit_app(CommandContext& ctx) {
  // The loop ends after this answer is queued; it may not reach the page first.
  ctx.app.exit(0);
  return nullptr;
}

#ifdef OMBRIX_AUTOMATION
// Test builds only: lets the end-to-end tests send an event from the core.
CommandResult e2e_emit(CommandContext& ctx) {
  auto event = args::required<std::string>(ctx.call, "event", args::as_string);
  if (!event) return std::unexpected(event.error());
  const Json& a = fw::args_object(ctx.call.args);
  ctx.app.emit(*event, a.contains("payload") ? a.at("payload") : Json());
  return nullptr;
}
#endif

constexpr CommandSpec kCommands[] = {
    {"get_app_version", RunsOn::quick, get_app_version},
    {"exit_app", RunsOn::quick, exit_app},
#ifdef OMBRIX_AUTOMATION
    {"e2e_emit", RunsOn::task, e2e_emit},
#endif
};

}  // namespace

std::span<const CommandSpec> app_commands() { return kCommands; }

}  // namespace ombrix
