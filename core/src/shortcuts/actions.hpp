#pragma once
// The shortcut actions the core knows: their default keys on Linux and
// Windows (the front end holds the bindings and starts from these), the page
// events a press and a release raise, and what else a press does. Any other
// bound action is a custom one: a press raises "custom-shortcut-triggered".
#include <array>
#include <string_view>

namespace ombrix::shortcuts {

enum class OnPress {
  emit,                    // raises `pressed_event`
  show_then_emit,          // brings the overlay up first; a failed show is logged
  show_quietly_then_emit,  // brings the overlay up first; a failed show is not logged
  focus_input,             // shows and focuses the overlay, then raises `pressed_event`
  toggle_window,           // flips the overlay's hidden flag
  toggle_dashboard,        // shows, hides or creates the dashboard
  move_window,             // registered per arrow key as "move_window_{direction}"
};

struct BuiltinAction {
  std::string_view name;
  std::string_view default_key;
  OnPress on_press;
  std::string_view pressed_event;   // empty: none
  std::string_view released_event;  // empty: none
};

inline constexpr std::array kBuiltinActions = {
    BuiltinAction{"toggle_dashboard", "ctrl+shift+d", OnPress::toggle_dashboard, "", ""},
    BuiltinAction{"toggle_window", "ctrl+backslash", OnPress::toggle_window, "toggle-window-visibility", ""},
    BuiltinAction{"focus_input", "ctrl+shift+i", OnPress::focus_input, "focus-text-input", ""},
    BuiltinAction{"move_window", "ctrl", OnPress::move_window, "", ""},
    BuiltinAction{"system_audio", "ctrl+shift+m", OnPress::show_then_emit, "toggle-system-audio", ""},
    BuiltinAction{"audio_recording", "ctrl+shift+a", OnPress::show_quietly_then_emit, "start-audio-recording", ""},
    BuiltinAction{"screenshot", "ctrl+shift+s", OnPress::emit, "trigger-screenshot", ""},
    BuiltinAction{"listen_mode_query", "ctrl+shift+enter", OnPress::emit, "listen-mode-query", ""},
    BuiltinAction{"voice_to_text", "ctrl+shift+t", OnPress::emit, "voice-to-text-pressed", "voice-to-text-released"},
};

// The built-in action named `name`, or null for a custom one.
constexpr const BuiltinAction* builtin_action(std::string_view name) {
  for (const auto& a : kBuiltinActions)
    if (a.name == name) return &a;
  return nullptr;
}

}  // namespace ombrix::shortcuts
