#pragma once
// How every page of the app is rendered and what it may do: one settings
// object, shared by all views (also by the benchmark's platform floor, so both
// render the same way).
#include <webkit2/webkit2.h>

namespace ombrix::fw {

// How WebKit draws pages; call before GTK starts (it sets the environment the
// web processes inherit). Values already in the environment win.
void choose_web_rendering();

void apply_web_settings(WebKitSettings* settings);
void apply_context_settings(WebKitWebContext* context);

}  // namespace ombrix::fw
