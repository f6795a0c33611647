#pragma once
#include <expected>
#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "context/context.hpp"
#include "framework/app.hpp"
#include "platform/services.hpp"

namespace ombrix {

struct AppPaths {
  std::filesystem::path config_dir;  // ombrix.db
  std::filesystem::path data_dir;    // speech models, web view storage
  std::filesystem::path exe;         // for the start-at-log-in entry
};

AppPaths default_paths(const AppConfig& config);

// Everything `run` registers before the loop starts: the SQL bridge with the
// migrations (opening and migrating the preloaded database), the managed
// states, the other extensions and the command dispatcher.
// The OS services become the managed state `platform::Services`.
Result<> assemble(fw::App& app, const AppContext& context, const AppPaths& paths, platform::Services services);

// Once the loop is ready: creates the configured windows, then the set-up step.
Result<> on_ready(fw::App& app, const AppContext& context);

// Starts the program; returns only by ending the process.
[[noreturn]] void run();

}  // namespace ombrix
