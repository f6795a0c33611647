/*
 * Carries out a shortcut event on the main thread. The reported key combination is first traced
 * back to an action name through the registered texts. Actions with a release event and window
 * moves then react to both press and release, while the others act on the press alone, chosen by
 * their OnPress value. Most outcomes are an event for the pages, sent through the "main" window,
 * often after that window has been shown and focused.
 */
#include "shortcuts/handler.hpp"

#include <optional>

#include "base/log.hpp"
#include "shortcuts/actions.hpp"
#include "shortcuts/move_window.hpp"
#include "shortcuts/registration.hpp"
#include "shortcuts/shortcut_state.hpp"

namespace ombrix::shortcuts {
namespace {

constexpr std::string_view kMain = "main";
constexpr std::string_view kDashboard = "dashboard";

const Json& empty_object() {
  static const Json empty = Json::object();
  return empty;
}

// The first action whose registered text parses to the reported combination.
std::optional<std::string> action_of(fw::App& app, const fw::Shortcut& shortcut) {
  // Texts are parsed and compared as combinations, so different spellings of one shortcut still
  // match. The name is returned as a copy and the registry lock ends with this function, before
  // the action runs.
  auto* shortcuts = registrar(app);
  if (!shortcuts) return std::nullopt;
  auto registered = lock_registered(app, "handler");
  for (const auto& [action, text] : *registered) {
    auto parsed = shortcuts->parse(text);
    if (parsed && *parsed == shortcut) return action;
  }
  return std::nullopt;
}

// Through "main": nothing is sent when it is missing. Sending only queues the
// event for each page, so there is no failure to log.
void emit_to_pages(fw::App& app, const std::string& event, const Json& payload) { app.emit_via(kMain, event, payload); }

// "system_audio" and "audio_recording": bring the overlay up, then tell the pages.
void show_then_emit(fw::App& app, const std::string& event, bool log_show_failure) {
  fw::Host& host = app.host();
  if (!host.has_window(kMain)) return;
  // If visibility can't be determined, the show is skipped and the event still goes out. An
  // overlay that is already visible is not focused again.
  if (auto visible = host.is_visible(kMain); visible && !*visible) {
    if (auto r = host.show(kMain); !r) {
      if (log_show_failure) log::line("Failed to show window: {}", r.error());
      // A failed show also drops the event, whether or not it is logged; a failed focus below does
      // not.
      return;
    }
    if (auto r = host.set_focus(kMain); !r) log::line("Failed to focus window: {}", r.error());
  }
  emit_to_pages(app, event, empty_object());
}

void focus_input(fw::App& app) {
  fw::Host& host = app.host();
  if (!host.has_window(kMain)) return;
  // Unlike show_then_emit, an unknown visibility counts as hidden here, and the event is raised
  // even if showing or focusing fails.
  if (auto visible = host.is_visible(kMain); !visible || !*visible) (void)host.show(kMain);
  (void)host.set_focus(kMain);
  emit_to_pages(app, "focus-text-input", empty_object());
}

void toggle_window(fw::App& app) {
  fw::Host& host = app.host();
  if (!host.has_window(kMain)) return;
  auto hidden = app.state<WindowVisibility>().is_hidden.lock_even_if_poisoned();
  *hidden = !*hidden;
  // The payload is the new value: starting from false, the first press sends true and returns
  // below, and the second sends false, then shows and focuses the window and its text input.
  emit_to_pages(app, "toggle-window-visibility", *hidden);
  if (*hidden) return;  // the page hides its bar; the window stays as it is
  if (auto r = host.show(kMain); !r) log::line("Failed to show window: {}", r.error());
  if (auto r = host.set_focus(kMain); !r) log::line("Failed to focus window: {}", r.error());
  emit_to_pages(app, "focus-text-input", empty_object());
}

void toggle_dashboard(fw::App& app, const ShowOrCreateDashboard& show_or_create) {
  fw::Host& host = app.host();
  // A missing dashboard is left entirely to the callback, which also shows and focuses it, so
  // nothing more is done here.
  if (!host.has_window(kDashboard)) {
    if (auto r = show_or_create(app); r)
      log::line("Dashboard window created and shown successfully");
    else
      log::line("Failed to create/show dashboard window: {}", r.error());
    return;
  }
  auto visible = host.is_visible(kDashboard);
  if (!visible) {
    log::line("Failed to check dashboard visibility: {}", visible.error());
    // Without a known visibility there is no telling whether to show or hide, so the press does
    // nothing.
    return;
  }
  if (*visible) {
    if (auto r = host.hide(kDashboard); !r) log::line("Failed to hide dashboard window: {}", r.error());
    return;
  }
  if (auto r = host.show(kDashboard); !r) log::line("Failed to show dashboard window: {}", r.error());
  if (auto r = host.set_focus(kDashboard); !r) log::line("Failed to focus dashboard window: {}", r.error());
}

void on_press(fw::App& app, const std::string& action, const ShowOrCreateDashboard& show_or_create_dashboard) {
  log::line("Shortcut triggered: {}", action);
  const BuiltinAction* builtin = builtin_action(action);
  // A name outside the built-in table is a custom action; the pages tell such actions apart by the
  // name in the payload.
  if (!builtin) {
    emit_to_pages(app, "custom-shortcut-triggered", Json{{"action", action}});
    return;
  }
  const std::string event(builtin->pressed_event);
  switch (builtin->on_press) {
    case OnPress::emit:
      emit_to_pages(app, event, empty_object());
      break;
    case OnPress::show_then_emit:
      show_then_emit(app, event, true);
      break;
    case OnPress::show_quietly_then_emit:
      show_then_emit(app, event, false);
      break;
    case OnPress::focus_input:
      focus_input(app);
      break;
    case OnPress::toggle_window:
      toggle_window(app);
      break;
    case OnPress::toggle_dashboard:
      toggle_dashboard(app, show_or_create_dashboard);
      break;
    case OnPress::move_window:
      break;  // registered only per direction, handled below
  }
}

}  // namespace

void handle_global_shortcut(fw::App& app, const fw::ShortcutEvent& event,
                            const ShowOrCreateDashboard& show_or_create_dashboard) {
  auto action = action_of(app, event.shortcut);
  // The combination may match no registered text, and then there is nothing to act on.
  if (!action) return;
  bool pressed = event.state == fw::ShortcutState::pressed;

  // This test comes before on_press because on_press never sees releases. "voice_to_text" takes
  // this path: its press raises "voice-to-text-pressed" and its release "voice-to-text-released".
  if (const BuiltinAction* builtin = builtin_action(*action); builtin && !builtin->released_event.empty()) {
    emit_to_pages(app, std::string(pressed ? builtin->pressed_event : builtin->released_event), empty_object());
    return;
  }
  if (action->starts_with(kMoveActionPrefix)) {
    // What follows the prefix is the direction, such as "left". It also keys the running move, so
    // press and release must yield the same text for the release to stop it.
    auto direction = action->substr(kMoveActionPrefix.size());
    if (pressed)
      start_window_move(app, direction, event.shortcut);
    else
      stop_window_move(app, direction);
    return;
  }
  // Releases of the remaining actions end here without effect.
  if (pressed) on_press(app, *action, show_or_create_dashboard);
}

}  // namespace ombrix::shortcuts
