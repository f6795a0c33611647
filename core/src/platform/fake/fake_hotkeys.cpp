/*
 * The backend and the test work on one shared FakeHotkeyDesktop: a grab is a set entry there, and
 * a played key event goes synchronously to the stored sink. The factory stores the sink before it
 * creates the backend, and destroying the backend drops both sink and grabs.
 */
#include "platform/fake/fake_hotkeys.hpp"

#include <utility>

#include "base/result.hpp"

namespace ombrix::platform {
namespace {

using Shortcut = Hotkey;
using ShortcutState = KeyState;

class FakeHotkeys final : public HotkeyBackend {
 public:
  explicit FakeHotkeys(std::shared_ptr<FakeHotkeyDesktop> desktop) : desktop_(std::move(desktop)) {}
  ~FakeHotkeys() override {
    // Later key events then update only `held` and call nobody; `held` itself stays, as the keys
    // are still down.
    desktop_->grabbed.clear();
    desktop_->sink = nullptr;
  }
  FakeHotkeys(const FakeHotkeys&) = delete;
  FakeHotkeys& operator=(const FakeHotkeys&) = delete;

  Result<> grab(const Shortcut& s) override {
    if (desktop_->held_elsewhere.contains(s))
      return std::unexpected(std::string("This shortcut is already registered by another program"));
    desktop_->grabbed.insert(s);
    return {};
  }
  Result<> ungrab(const Shortcut& s) override {
    // The exchange clears the planned failure, so one ungrab fails with its grab intact and the
    // next succeeds.
    if (auto why = std::exchange(desktop_->fail_ungrab, std::nullopt)) return std::unexpected(*why);
    desktop_->grabbed.erase(s);
    return {};
  }
  bool key_down(const Shortcut& s) override { return desktop_->grabbed.contains(s) && desktop_->held.contains(s); }

 private:
  std::shared_ptr<FakeHotkeyDesktop> desktop_;
};

}  // namespace

void FakeHotkeyDesktop::key_down(const Shortcut& s) {
  // Recorded before the sink runs, so a sink that asks key_down sees the key as down. A repeated
  // press reports again, like auto-repeat.
  held.insert(s);
  if (sink && grabbed.contains(s)) sink(s, ShortcutState::pressed);
}

void FakeHotkeyDesktop::key_up(const Shortcut& s) {
  held.erase(s);
  if (sink && grabbed.contains(s)) sink(s, ShortcutState::released);
}

HotkeyBackendFactory fake_hotkeys(std::shared_ptr<FakeHotkeyDesktop> desktop) {
  return [desktop](KeySink sink) -> Result<std::unique_ptr<HotkeyBackend>> {
    if (desktop->fail_open) return std::unexpected(*desktop->fail_open);
    desktop->sink = std::move(sink);
    return std::make_unique<FakeHotkeys>(desktop);
  };
}

}  // namespace ombrix::platform
