#pragma once
// What a press or release of a registered shortcut does: the shortcut events
// for the pages, showing and focusing the overlay, its hidden flag, the
// dashboard, and moving the overlay while a move shortcut is held.
#include <expected>
#include <functional>
#include <string>

#include "base/result.hpp"
#include "framework/app.hpp"
#include "framework/shortcut_registrar.hpp"

namespace ombrix::shortcuts {

// Shows and focuses the dashboard, creating it when it is missing.
using ShowOrCreateDashboard = std::function<Result<>(fw::App&)>;

// Finds the action of the reported shortcut in `RegisteredShortcuts` and acts
// on it. Runs on the main thread; given to the global-shortcut extension as
// its handler by the set-up step.
void handle_global_shortcut(fw::App& app, const fw::ShortcutEvent& event,
                            const ShowOrCreateDashboard& show_or_create_dashboard);

}  // namespace ombrix::shortcuts
