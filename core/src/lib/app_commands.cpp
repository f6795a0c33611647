#include "lib/app_commands.hpp"

namespace ombrix {
namespace {

CommandResult get_app_version(CommandContext&) { return Json(kAppVersion); }

CommandResult exit_app(CommandContext& ctx) {
  // The loop ends after this answer is queued; it may not reach the page first.
  ctx.app.exit(0);
  return nullptr;
}

constexpr CommandSpec kCommands[] = {
    {"get_app_version", RunsOn::quick, get_app_version},
    {"exit_app", RunsOn::quick, exit_app},
};

}  // namespace

std::span<const CommandSpec> app_commands() { return kCommands; }

}  // namespace ombrix
