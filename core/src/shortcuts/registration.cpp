/*
 * Turns the configured key bindings into system-wide registrations and keeps a record of the ones
 * that succeeded. update_shortcuts works in two stages: plan parses the enabled bindings without
 * changing anything, then the old registrations are released and the planned ones are made one at
 * a time. A bad move key therefore fails the update while the old shortcuts still stand, whereas a
 * later refusal only joins a failure list that goes to the page and into the returned error.
 * unregister_all_shortcuts works from the record in RegisteredShortcuts alone, so that record has
 * to match what was really registered.
 */
#include "shortcuts/registration.hpp"

#include <fmt/format.h>

#include <map>
#include <optional>
#include <set>
#include <vector>

#include "base/log.hpp"
#include "base/result.hpp"
#include "shortcuts/move_window.hpp"

namespace ombrix::shortcuts {
namespace {

constexpr std::string_view kNoRegistrar = "the global-shortcut extension is not running";

struct Planned {
  std::string action;
  std::string text;
  std::optional<fw::Shortcut> shortcut;  // parsed
  std::string conflict;                  // another of our actions bound to the same combination
};

struct Failure {
  std::string action;
  std::string text;
  std::string error;
};

// Callers see a missing registrar in the same way as bad key text: as an error, here with
// kNoRegistrar's words.
Result<fw::Shortcut> parse(fw::App& app, std::string_view text) {
  if (auto* shortcuts = registrar(app)) return shortcuts->parse(text);
  return std::unexpected(std::string(kNoRegistrar));
}

// The result is a view into `s`, empty when `s` is all white space.
std::string_view trimmed(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  auto first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// The shortcuts to register, in the configuration's order; the move key's
// error text when one of its four combinations does not parse.
Result<std::vector<Planned>> plan(fw::App& app, const ShortcutsConfig& config) {
  std::vector<Planned> out;
  std::set<std::string, std::less<>> actions;
  std::map<fw::Shortcut, std::string> owners;  // combination -> the first action bound to it
  // One registration per action: a second one would stay grabbed without the
  // record knowing it, and could then never be released.
  auto add = [&](std::string action, std::string text, fw::Shortcut shortcut) {
    // Names can meet here when the configuration binds move_window_up directly beside move_window,
    // which expands to the same name.
    if (!actions.insert(action).second) {
      log::line("Skipping shortcut '{}' for action '{}': the action is already bound", text, action);
      return;
    }
    // Two of our own actions on one combination: the first keeps it, and the
    // second is reported as a conflict between them, not as another
    // program's doing.
    auto [owner, first] = owners.emplace(shortcut, action);
    // When the combination was taken, emplace kept the old entry, so `owner->second` is the
    // earlier action's name and not this one's.
    std::string conflict =
        first ? std::string() : fmt::format("This shortcut is already registered for action '{}'", owner->second);
    out.push_back({std::move(action), std::move(text), shortcut, std::move(conflict)});
  };
  for (const auto& [action, binding] : config.bindings) {
    if (!binding.enabled || binding.key.empty()) continue;
    if (action == kMoveAction) {
      auto key = trimmed(binding.key);
      if (key.empty()) continue;
      // A key of "ctrl" becomes "ctrl+up", "ctrl+down", "ctrl+left" and "ctrl+right", planned as
      // move_window_up and so on.
      std::vector<Planned> moves;
      for (auto direction : kDirections) {
        auto text = fmt::format("{}+{}", key, direction);
        auto parsed = parse(app, text);
        if (!parsed) {
          auto error = fmt::format("Invalid shortcut '{}' for move_window: {}", text, parsed.error());
          log::line("{}", error);
          // A bad move key gives up the whole plan, while a bad key on another action is only
          // logged and skipped.
          return std::unexpected(error);
        }
        moves.push_back({fmt::format("{}{}", kMoveActionPrefix, direction), std::move(text), *parsed, {}});
      }
      for (auto& m : moves) add(std::move(m.action), std::move(m.text), *m.shortcut);
      continue;
    }
    auto parsed = parse(app, binding.key);
    if (!parsed) {
      log::line("Skipping invalid shortcut '{}' for action '{}': {}", binding.key, action, parsed.error());
      continue;
    }
    add(action, binding.key, *parsed);
  }
  return out;
}

Json failures_payload(const std::vector<Failure>& failures) {
  Json out = Json::array();
  for (const auto& f : failures) out.push_back(Json::array({f.action, f.text, f.error}));
  return out;
}

std::string failures_text(const std::vector<Failure>& failures) {
  std::string joined;
  for (const auto& f : failures) {
    if (!joined.empty()) joined += "; ";
    joined += fmt::format("{} ({}) - {}", f.action, f.text, f.error);
  }
  return fmt::format("Some shortcuts could not be registered: {}", joined);
}

}  // namespace

fw::ShortcutRegistrar* registrar(fw::App& app) { return app.states().try_get<fw::ShortcutRegistrar>(); }

Guarded<std::map<std::string, std::string>>::Lock lock_registered(fw::App& app, std::string_view who) {
  bool poisoned = false;
  auto lock = app.state<RegisteredShortcuts>().shortcuts.lock_even_if_poisoned(&poisoned);
  if (poisoned) log::line("Mutex poisoned in {}, recovering...", who);
  return lock;
}

void unregister_all_shortcuts(fw::App& app) {
  // Held for the whole loop and released on return, which lets update_shortcuts lock the record
  // again afterwards to replace it.
  auto lock = lock_registered(app, "unregister_all_shortcuts");
  auto* shortcuts = registrar(app);
  for (const auto& [action, text] : *lock) {
    // Parsing also fails when there is no registrar, so the entries are then passed over without a
    // log line.
    if (!parse(app, text)) continue;
    auto r = shortcuts ? shortcuts->unregister(text) : std::unexpected(std::string(kNoRegistrar));
    if (r)
      log::line("Unregistered shortcut: {} -> {}", action, text);
    else
      log::line("Failed to unregister shortcut {}: {}", text, r.error());
  }
}

Result<> update_shortcuts(fw::App& app, const ShortcutsConfig& config) {
  log::line("Updating shortcuts with {} bindings", config.bindings.size());
  auto planned = plan(app, config);
  if (!planned) return std::unexpected(planned.error());

  // Nothing has changed before this point. The old set goes before the new one is made, since a
  // combination that both configurations use would otherwise still be held when it is registered
  // again.
  stop_all_window_moves(app);
  unregister_all_shortcuts(app);

  std::map<std::string, std::string> registered;
  std::vector<Failure> failures;
  auto* shortcuts = registrar(app);
  for (auto& item : *planned) {
    // The conflict is tested first, so a combination that one of our own actions already claimed
    // does not reach the registrar a second time.
    auto r = !item.conflict.empty() ? std::unexpected(std::move(item.conflict))
             : shortcuts            ? shortcuts->register_shortcut(item.text)
                                    : std::unexpected(std::string(kNoRegistrar));
    if (r) {
      log::line("Registered shortcut: {} -> {}", item.action, item.text);
      registered.emplace(std::move(item.action), std::move(item.text));
    } else {
      log::line("Failed to register {} shortcut: {}", item.action, r.error());
      failures.push_back({std::move(item.action), std::move(item.text), r.error()});
    }
  }

  *lock_registered(app, "update_shortcuts") = std::move(registered);

  // The record is already stored here, so an error return still leaves the successful shortcuts
  // registered and listed.
  if (failures.empty()) return {};
  app.emit_via("main", "shortcut-registration-error", failures_payload(failures));
  return std::unexpected(failures_text(failures));
}

bool validate_shortcut_key(fw::App& app, std::string_view key) {
  auto parsed = parse(app, key);
  if (!parsed) log::line("Invalid shortcut '{}': {}", key, parsed.error());
  return parsed.has_value();
}

std::map<std::string, std::string> get_registered_shortcuts(fw::App& app) {
  return *lock_registered(app, "get_registered_shortcuts");
}

bool check_shortcuts_registered(fw::App& app) { return !lock_registered(app, "check_shortcuts_registered")->empty(); }

}  // namespace ombrix::shortcuts
