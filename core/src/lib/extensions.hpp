#pragma once
#include <expected>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "context/context.hpp"
#include "framework/app.hpp"
#include "platform/services.hpp"

namespace ombrix {

struct AppPaths;

// The SQL bridge with our migrations; opens and migrates the preloaded database.
Result<> register_sql_extension(fw::App& app, const AppContext& context, const AppPaths& paths);

// Opener, HTTP fetch bridge, credential store, shell and clipboard, in this
// order, on the given OS services.
Result<> register_framework_extensions(fw::App& app, const platform::Services& services);

// Scripts every page gets (link handling).
std::vector<std::string> page_user_scripts();

}  // namespace ombrix
