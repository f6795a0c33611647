#pragma once
#include <expected>
#include <string>

#include "framework/app.hpp"

namespace ombrix {

// Runs once on the main thread when the loop is ready, after "main" exists.
std::expected<void, std::string> setup_app(fw::App& app);

}  // namespace ombrix
