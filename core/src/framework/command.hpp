#pragma once
// A core command: a name, where it runs, and its body. Bodies read their own
// arguments (framework/args.hpp) and answer a JSON value or an error text.
#include <expected>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "framework/app.hpp"
#include "framework/call.hpp"

namespace ombrix {

using CommandResult = std::expected<Json, std::string>;

struct CommandContext {
  fw::App& app;
  const fw::Call& call;
  std::stop_token stop = {};                                 // tasks: set when the runtime shuts down
  const std::string& window() const { return call.window; }  // the calling window's label
};

enum class RunsOn { quick, task };

struct CommandSpec {
  std::string_view name;
  RunsOn runs;
  CommandResult (*body)(CommandContext&);
};

}  // namespace ombrix
