/*
 * Keeps the table of registered shortcuts in step with the key grabs of a backend and passes clean
 * press and release events to one handler. Changes are allowed only on the thread that created the
 * object; key events may come from another, so the mutex guards the table. It is released around
 * backend and handler calls, which could otherwise call back in and deadlock.
 */
#include "extensions/global_shortcut/global_shortcut.hpp"

#include <optional>
#include <vector>

#include "base/result.hpp"

namespace ombrix::ext::global_shortcut {

GlobalShortcuts::GlobalShortcuts(fw::App& app, Handler handler)
    : app_(app), handler_(std::move(handler)), main_thread_(std::this_thread::get_id()) {}

GlobalShortcuts::~GlobalShortcuts() = default;

Result<> GlobalShortcuts::on_main_thread() const {
  if (std::this_thread::get_id() != main_thread_)
    return std::unexpected(std::string("global shortcuts can only be changed on the main thread"));
  return {};
}

Result<> GlobalShortcuts::register_shortcut(std::string_view text) {
  if (auto r = on_main_thread(); !r) return r;
  auto shortcut = parse_shortcut(text);
  if (!shortcut) return std::unexpected(shortcut.error());
  {
    // The lock can be dropped between this check and the insertion below, because entries are
    // added and removed on the main thread only.
    std::lock_guard lock(m_);
    if (entries_.contains(*shortcut)) return std::unexpected(std::string("This shortcut is already registered"));
  }
  if (auto r = backend_->grab(*shortcut); !r) return r;
  // Recorded only after the grab succeeded, so a refused shortcut leaves no entry and can be tried
  // again.
  std::lock_guard lock(m_);
  entries_.emplace(*shortcut, Entry{std::string(text)});
  return {};
}

Result<> GlobalShortcuts::unregister(std::string_view text) {
  if (auto r = on_main_thread(); !r) return r;
  auto shortcut = parse_shortcut(text);
  if (!shortcut) return std::unexpected(shortcut.error());
  {
    std::lock_guard lock(m_);
    if (!entries_.contains(*shortcut)) return std::unexpected(std::string("This shortcut is not registered"));
  }
  // If the release fails, the entry stays and the shortcut still counts as registered.
  if (auto r = backend_->ungrab(*shortcut); !r) return r;
  std::lock_guard lock(m_);
  entries_.erase(*shortcut);
  return {};
}

Result<> GlobalShortcuts::unregister_all() {
  if (auto r = on_main_thread(); !r) return r;
  // Works on a copy of the keys, since entries are erased along the way and the lock is not held
  // during the backend calls. One failure does not stop the rest; the messages are joined with ";
  // ".
  std::vector<Shortcut> all;
  {
    std::lock_guard lock(m_);
    for (const auto& [shortcut, entry] : entries_) all.push_back(shortcut);
  }
  std::string errors;
  for (const auto& shortcut : all) {
    if (auto r = backend_->ungrab(shortcut); !r) {
      errors += (errors.empty() ? "" : "; ") + r.error();
      continue;
    }
    std::lock_guard lock(m_);
    entries_.erase(shortcut);
  }
  if (!errors.empty()) return std::unexpected(errors);
  return {};
}

bool GlobalShortcuts::is_registered(std::string_view text) const {
  auto shortcut = parse_shortcut(text);
  if (!shortcut) return false;
  std::lock_guard lock(m_);
  return entries_.contains(*shortcut);
}

bool GlobalShortcuts::still_held(const Shortcut& shortcut) {
  if (!on_main_thread()) return false;
  {
    std::lock_guard lock(m_);
    if (!entries_.contains(shortcut)) return false;
  }
  bool down = backend_->key_down(shortcut);
  // Clearing the flag here covers a release that was never reported: without it, `on_key` would
  // take the next press for auto-repeat and drop it.
  if (!down) {
    std::lock_guard lock(m_);
    if (auto it = entries_.find(shortcut); it != entries_.end()) it->second.down = false;
  }
  return down;
}

void GlobalShortcuts::on_key(const Shortcut& shortcut, ShortcutState state) {
  // Holds a copy of the entry's text, because the handler may unregister the shortcut and so erase
  // the entry. The sequence press, press, release produces two events, one press and one release.
  std::optional<ShortcutEvent> event;
  {
    std::lock_guard lock(m_);
    auto it = entries_.find(shortcut);
    if (it == entries_.end()) return;
    // One press per key-down: auto-repeat while held is dropped, and so is a
    // release without its press.
    bool pressed = state == ShortcutState::pressed;
    if (it->second.down == pressed) return;
    it->second.down = pressed;
    event = ShortcutEvent{it->second.text, shortcut, state};
  }
  // Outside the lock: the handler may register or unregister shortcuts.
  handler_(app_, *event);
}

Result<> register_global_shortcut(fw::App& app, Handler handler, const HotkeyBackendFactory& backend) {
  if (app.states().try_get<GlobalShortcuts>())
    return std::unexpected(std::string("the global-shortcut extension is already added"));
  std::shared_ptr<GlobalShortcuts> shortcuts(new GlobalShortcuts(app, std::move(handler)));
  // The callback gets a plain pointer: the object will own the backend, so a shared pointer held
  // by the backend would keep both alive for ever.
  GlobalShortcuts* self = shortcuts.get();
  auto opened = backend([self](const Shortcut& s, ShortcutState state) { self->on_key(s, state); });
  if (!opened) return std::unexpected(opened.error());
  shortcuts->backend_ = std::move(*opened);
  // The same object is stored under two types, the general registrar and the concrete class. The
  // copy has to come first, as the next line moves the pointer away.
  app.states().manage(std::shared_ptr<fw::ShortcutRegistrar>(shortcuts));
  app.states().manage(std::move(shortcuts));
  return {};
}

}  // namespace ombrix::ext::global_shortcut
