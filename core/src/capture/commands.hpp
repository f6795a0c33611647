#pragma once
// The screen-capture commands: the monitor under the calling window, and the
// area selection (open the selection windows, take the selected area, cancel).
#include <span>

#include "framework/app.hpp"
#include "framework/command.hpp"

namespace ombrix::capture {

// capture_to_base64, start_screen_capture, capture_selected_area, close_overlay_window
std::span<const CommandSpec> capture_commands();

// Ends an open selection: destroys the selection windows, drops the grabs and
// tells the pages through "main" with "capture-closed". Main thread.
void close_overlay_window(fw::App& app);

// From now on a change of the monitors ends an open selection as
// close_overlay_window does: its windows and grabs no longer match the screen.
// Main thread, once at start.
void end_selections_when_monitors_change(fw::App& app);

}  // namespace ombrix::capture
