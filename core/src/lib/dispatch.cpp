/*
 * Joins the command tables of the app, its windows, the dashboard, capture, shortcuts, speaker and
 * whisper into one list, and routes a call by its name to the matching spec. The list and the name
 * index are each built once, on first use; the index points into the list, so the list must not
 * change afterwards. A quick command is answered before dispatch_command returns, while the others
 * run on the app's runtime and answer from there.
 */
#include "lib/dispatch.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "capture/commands.hpp"
#include "lib/app_commands.hpp"
#include "lib/dashboard.hpp"
#include "lib/window_commands.hpp"
#include "shortcuts/commands.hpp"
#include "speaker/commands.hpp"
#include "whisper/commands.hpp"

namespace ombrix {
namespace {

void answer(const fw::Call& call, CommandResult result) {
  if (result)
    call.reply.ok(*result);
  else
    call.reply.err(std::move(result.error()));
}

// emplace keeps the first entry for a name, so when two groups share one, the group listed earlier
// in all_commands wins.
const std::unordered_map<std::string_view, const CommandSpec*>& command_index() {
  static const auto index = [] {
    std::unordered_map<std::string_view, const CommandSpec*> m;
    for (const auto& c : all_commands()) m.emplace(c.name, &c);
    return m;
  }();
  return index;
}

}  // namespace

std::span<const CommandSpec> all_commands() {
  static const std::vector<CommandSpec> commands = [] {
    std::vector<CommandSpec> all;
    for (auto group : {app_commands(), window_commands(), dashboard_commands(), capture::capture_commands(),
                       shortcuts::shortcut_commands(), speaker::speaker_commands(), whisper::model_commands(),
                       whisper::transcription_commands()})
      all.insert(all.end(), group.begin(), group.end());
    return all;
  }();
  return commands;
}

bool dispatch_command(fw::App& app, fw::Call& call) {
  const auto& index = command_index();
  auto it = index.find(call.name);
  if (it == index.end()) return false;
  const CommandSpec& spec = *it->second;
  static std::atomic<std::uint64_t> calls_received{0};
  // Counted after the lookup, so calls with an unknown name get no number; the first known one
  // gets 1.
  const std::uint64_t received = ++calls_received;
  if (spec.runs == RunsOn::quick) {
    CommandContext ctx{app, call, {}, received};
    answer(call, spec.body(ctx));
    return true;
  }
  // Copied before the lambda takes `call` by move, because the catch block still needs a way to
  // answer.
  fw::Reply reply = call.reply;
  // The task outlives this function, so it owns the call. `spec` can stay a reference because it
  // lives in the static list; `app` has to outlive the task.
  auto run = [&app, &spec, received, call = std::move(call)](std::stop_token stop) {
    CommandContext ctx{app, call, std::move(stop), received};
    answer(call, spec.body(ctx));
  };
  // A failed thread start reaches the page as an error reply; the call still counts as taken.
  try {
    if (spec.runs == RunsOn::own_thread)
      app.runtime().spawn_thread(std::move(run));
    else
      app.runtime().spawn(std::move(run));
  } catch (const std::system_error& e) {
    reply.err(fmt::format("Failed to start {}: {}", spec.name, e.what()));
  }
  return true;
}

}  // namespace ombrix
