#pragma once
// The area-selection windows: one per monitor, each loading the page, which
// shows its selection layer for the monitor whose index ends the label.
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/host.hpp"
#include "framework/window_def.hpp"

namespace ombrix::capture {

inline constexpr std::string_view kSelectionWindowPrefix = "capture-overlay-";

std::string selection_window_label(std::uint64_t monitor_index);

// Frameless, transparent, kept above, off the taskbar, focused when shown;
// created hidden at the given logical position and inner size.
fw::WindowDef selection_window_def(std::uint64_t monitor_index, double x, double y, double width, double height);

// Destroys every selection window; failures are ignored. Main thread.
void destroy_selection_windows(fw::Host& host);

}  // namespace ombrix::capture
