/*
 * Builds the service record from one shared FakeDesktop. The function services capture the shared
 * pointer, so the desktop lives as long as any of them, and they lock its mutex to record a call
 * or copy data out. Screen, secrets and audio are handed over as the very objects the test holds,
 * so scripting those changes what the app sees.
 */
#include "platform/fake/fake_services.hpp"

#include "base/result.hpp"

namespace ombrix::platform {
namespace {

class FakeKeySender final : public KeySender {
 public:
  explicit FakeKeySender(std::shared_ptr<FakeDesktop> desktop) : desktop_(std::move(desktop)) {}
  Result<KeyId> key_code(Key key) override {
    // Never fails: Ctrl gives kFakeControlKey, and the character 'c' gives 99.
    return key.kind == Key::Kind::control ? kFakeControlKey : static_cast<KeyId>(key.character);
  }
  Result<> send(KeyId code, bool down) override {
    std::lock_guard lock(desktop_->m);
    desktop_->keys.emplace_back(code, down);
    return {};
  }

 private:
  std::shared_ptr<FakeDesktop> desktop_;
};

}  // namespace

Services fake_services(std::shared_ptr<FakeDesktop> desktop) {
  Services s;
  s.hotkeys = fake_hotkeys(desktop->hotkeys);
  s.key_sender = [desktop]() -> Result<std::unique_ptr<KeySender>> { return std::make_unique<FakeKeySender>(desktop); };
  s.launch = [desktop](const std::vector<std::string>& argv) -> Result<> {
    std::lock_guard lock(desktop->m);
    desktop->launched.push_back(argv);
    return {};
  };
  s.monitors = [desktop](double scale) -> Result<std::vector<Monitor>> {
    std::lock_guard lock(desktop->m);
    // Works on a copy, so the requested scale does not stick to the desktop's own list.
    auto out = desktop->monitors;
    for (auto& mon : out) mon.scale_factor = scale;
    return out;
  };
  s.clipboard = [desktop](const std::string& text) -> Result<> {
    std::lock_guard lock(desktop->m);
    desktop->clipboard.push_back(text);
    return {};
  };
  s.screen = desktop->screen;
  s.secrets = desktop->secrets;
  s.audio = desktop->audio;
  return s;
}

}  // namespace ombrix::platform
