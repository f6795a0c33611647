#pragma once
// The page's window controls: keep the overlay on top, out of captures and
// off the taskbar, move it, size the calling window, and paste the clipboard
// into the focused application.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

#include "base/result.hpp"
#include "framework/command.hpp"
#include "platform/key_sender.hpp"

namespace ombrix {

// set_always_on_top, set_content_protected, set_app_icon_visibility,
// move_window, set_window_height, simulate_paste
std::span<const CommandSpec> window_commands();

// Ctrl+V through a simulator built on `sender` (or the reason none could be
// made). Ctrl never stays down, whichever step fails.
Result<> send_paste(Result<std::unique_ptr<platform::KeySender>> sender);

// `value` held to the signed 32-bit range.
std::int32_t saturate(std::int64_t value);

}  // namespace ombrix
