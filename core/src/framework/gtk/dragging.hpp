#pragma once
// Dragging a frameless window by its page: the page's pointer press starts a
// move by the window manager, and the page learns when that press has ended.
#include "framework/gtk/host_window.hpp"
#include "framework/host.hpp"

namespace ombrix::fw {

// Follows the pointer on the window's page (call once, when the view exists).
void track_pointer(HostWindow& w);

// Hands the last press on the page to the window manager as a move.
Result<> start_drag(HostWindow& w);

}  // namespace ombrix::fw
