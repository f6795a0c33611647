#pragma once
// Global shortcuts on X11: passive key grabs on the root window of a
// connection of our own, read by a watch on the main GLib loop.
#include <expected>
#include <memory>
#include <string>

#include "base/result.hpp"
#include "platform/hotkeys.hpp"

namespace ombrix::platform {

// Opens the default display ($DISPLAY). Key reports reach `sink` from the
// default GLib main context (the app's main loop).
Result<std::unique_ptr<HotkeyBackend>> open_x11_hotkeys(KeySink sink);

}  // namespace ombrix::platform
