#pragma once
// Microphone access for our pages. The web views may capture audio (and list
// the audio devices) for our own origin and nothing else: no camera, no screen
// or window capture, no location, no notifications, no other permission a
// page can ask for. Capture also works while the window has no keyboard focus
// (dictation runs from a shortcut while another application is in front).
#include <webkit2/webkit2.h>

#include <string>

namespace ombrix::fw {

// A page's permission request, as far as the policy cares.
struct PermissionAsk {
  enum class Kind { user_media, device_info, other };
  Kind kind = Kind::other;
  bool audio = false, video = false, display = false;  // user_media: what is to be captured
  std::string origin;                                  // the asking page's origin
};

// True when the request may be granted.
bool permission_granted(const PermissionAsk& ask);

// Turns on media capture in the settings every view shares.
void enable_microphone_capture(WebKitSettings* settings);

// Decides every permission request of the view by `permission_granted`.
void guard_permissions(WebKitWebView* view);

}  // namespace ombrix::fw
