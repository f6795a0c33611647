#pragma once
// The global-shortcut extension: system-wide shortcuts registered by text,
// each press and release reported to one handler on the main thread. A
// shortcut reports one press per key-down (auto-repeat dropped while held)
// and one release when its main key goes up. Core code reaches it as the
// managed state `fw::ShortcutRegistrar` (the lib layer also as
// `GlobalShortcuts`); pages have no operations on it.
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "base/result.hpp"
#include "extensions/global_shortcut/shortcut.hpp"
#include "framework/app.hpp"
#include "framework/shortcut_registrar.hpp"

namespace ombrix::ext::global_shortcut {

using ShortcutEvent = fw::ShortcutEvent;
using Handler = fw::ShortcutHandler;

class GlobalShortcuts final : public fw::ShortcutRegistrar {
 public:
  Result<Shortcut> parse(std::string_view text) const override { return parse_shortcut(text); }
  // Registering and unregistering run on the main thread (the thread that
  // added the extension); other threads are refused.
  Result<> register_shortcut(std::string_view text) override;
  Result<> unregister(std::string_view text) override;
  // Unregisters everything; the errors of those that failed, joined by "; ".
  Result<> unregister_all();
  // Any thread. False for a text that does not parse.
  bool is_registered(std::string_view text) const;
  bool still_held(const Shortcut& shortcut) override;

  ~GlobalShortcuts() override;
  GlobalShortcuts(const GlobalShortcuts&) = delete;
  GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

 private:
  friend Result<> register_global_shortcut(fw::App&, Handler, const HotkeyBackendFactory&);
  GlobalShortcuts(fw::App& app, Handler handler);

  struct Entry {
    std::string text;
    bool down = false;
  };

  Result<> on_main_thread() const;
  void on_key(const Shortcut& shortcut, ShortcutState state);

  fw::App& app_;
  Handler handler_;
  std::thread::id main_thread_;
  mutable std::mutex m_;
  std::map<Shortcut, Entry> entries_;
  std::unique_ptr<HotkeyBackend> backend_;  // last: its grabs go first
};

// Adds the extension with no shortcuts. Fails when the backend cannot start
// (no X display, say) or the extension is already there.
Result<> register_global_shortcut(fw::App& app, Handler handler, const HotkeyBackendFactory& backend);

}  // namespace ombrix::ext::global_shortcut
