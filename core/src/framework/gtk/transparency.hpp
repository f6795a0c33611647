#pragma once
// Transparent windows: an RGBA visual the page draws into, a clear page
// background while a compositing manager blends the window over the desktop,
// and an opaque one while none does (the alpha channel would show as black).
#include <functional>

#include "framework/gtk/host_window.hpp"

namespace ombrix::fw {

// Gives a transparent window its RGBA visual; before the window is realized.
void prepare_transparency(GtkWidget* window, const WindowDef& def);

// Sets the page background for the screen's compositing state now.
void apply_page_background(HostWindow& w);

// Calls `changed` whenever a compositing manager starts or stops. The
// returned handler id is the caller's to disconnect.
gulong watch_compositing(std::function<void()>* changed);

}  // namespace ombrix::fw
