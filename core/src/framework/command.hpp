#pragma once
// A core command: a name, where it runs, and its body. Bodies read their own
// arguments (framework/args.hpp) and answer a JSON value or an error text.
#include <cstdint>
#include <expected>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "framework/app.hpp"
#include "framework/call.hpp"

namespace ombrix {

using CommandResult = Result<Json>;

struct CommandContext {
  fw::App& app;
  const fw::Call& call;
  std::stop_token stop = {};  // tasks: set when the runtime shuts down
  // The order in which the main thread received the call among all calls
  // (1 for the first): a task that runs late can still tell which calls came
  // after it.
  std::uint64_t received = 0;
  const std::string& window() const { return call.window; }  // the calling window's label
};

// quick: on the main thread, answered at once. task: on a runtime worker, for
// bodies that answer promptly. own_thread: on a thread of its own, for bodies
// that hold on (a transfer, a wait on the blocking pool), so that they never
// keep a worker from the commands behind them.
enum class RunsOn { quick, task, own_thread };

struct CommandSpec {
  std::string_view name;
  RunsOn runs;
  CommandResult (*body)(CommandContext&);
};

}  // namespace ombrix
