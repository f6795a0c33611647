#include "framework/gtk/web_settings.hpp"

#include "framework/gtk/media_access.hpp"

#include <cstdlib>

namespace ombrix::fw {

void choose_web_rendering() {
  // Pages are composited (see apply_web_settings) but painted by the CPU:
  // painting our small pages through GL buys no speed and holds ~27 MiB more
  // in the web process (measured with `make bench`).
  // Called at start, before any thread.
  setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);  // NOLINT(concurrency-mt-unsafe)
}

void apply_web_settings(WebKitSettings* settings) {
  // Pages are composited: without it WebKit blends each repainted area of a
  // transparent page over the pixels it had before, so old text stays visible
  // under new text.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  enable_microphone_capture(settings);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
}

void apply_context_settings(WebKitWebContext* context) {
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
}

}  // namespace ombrix::fw
