#pragma once
#include "framework/app.hpp"

namespace ombrix::fw {

// The framework's own page operations: event listening and window dragging.
void register_builtin_ops(App& app);

}  // namespace ombrix::fw
