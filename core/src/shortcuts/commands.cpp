/*
 * Adapts the shortcut functions to the command interface: a handler reads its arguments from the
 * call, runs the matching function on the app and hands back JSON or the error. Argument errors
 * return before the app is touched. The table at the end ties command names to handlers.
 */
#include "shortcuts/commands.hpp"

#include "framework/args.hpp"
#include "shortcuts/config.hpp"
#include "shortcuts/registration.hpp"

namespace ombrix::shortcuts {
namespace {

CommandResult update_shortcuts_command(CommandContext& ctx) {
  auto config = args::required<ShortcutsConfig>(ctx.call, "config", read_shortcuts_config);
  if (!config) return std::unexpected(config.error());
  if (auto r = update_shortcuts(ctx.app, *config); !r) return std::unexpected(r.error());
  return nullptr;
}

CommandResult validate_shortcut_key_command(CommandContext& ctx) {
  auto key = args::required<std::string>(ctx.call, "key", args::as_string);
  if (!key) return std::unexpected(key.error());
  return validate_shortcut_key(ctx.app, *key);
}

CommandResult get_registered_shortcuts_command(CommandContext& ctx) {
  // Starting from an object makes an empty registry come out as {} and not as null.
  Json out = Json::object();
  for (auto& [action, text] : get_registered_shortcuts(ctx.app)) out[action] = text;
  return out;
}

CommandResult check_shortcuts_registered_command(CommandContext& ctx) { return check_shortcuts_registered(ctx.app); }

// Static storage matters: shortcut_commands() returns a span that points into this table.
constexpr CommandSpec kCommands[] = {
    {"update_shortcuts", RunsOn::quick, update_shortcuts_command},
    {"validate_shortcut_key", RunsOn::quick, validate_shortcut_key_command},
    {"get_registered_shortcuts", RunsOn::quick, get_registered_shortcuts_command},
    {"check_shortcuts_registered", RunsOn::quick, check_shortcuts_registered_command},
};

}  // namespace

std::span<const CommandSpec> shortcut_commands() { return kCommands; }

}  // namespace ombrix::shortcuts
