#pragma once
// A desktop for tests: every service of the record as a recording fake.
// Fields are read and changed under `m` while an app uses the services.
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/fake/fake_hotkeys.hpp"
#include "platform/fake/fake_screen_grab.hpp"
#include "platform/fake/memory_secret_store.hpp"
#include "platform/fake/scripted_audio.hpp"
#include "platform/services.hpp"

namespace ombrix::platform {

struct FakeDesktop {
  std::shared_ptr<FakeHotkeyDesktop> hotkeys = std::make_shared<FakeHotkeyDesktop>();
  std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
  // What screenshots see: virtual monitors of known pixels, one 1920 x 1080 until a test sets others.
  std::shared_ptr<FakeScreenGrab> screen =
      std::make_shared<FakeScreenGrab>(std::vector<ScreenMonitor>{Monitor{"screen", {0, 0}, {1920, 1080}, 1.0, true}});
  std::shared_ptr<ScriptedAudio> audio = std::make_shared<ScriptedAudio>();

  mutable std::mutex m;
  std::vector<std::vector<std::string>> launched;  // argv of every start
  std::vector<std::pair<KeyId, bool>> keys;        // key code, down
  std::vector<std::string> clipboard;              // every text written, last is current
  std::vector<Monitor> monitors = {Monitor{"screen", {0, 0}, {1920, 1080}, 1.0, true}};
};

// Key codes of the fake key sender: Ctrl is 37, a character is its code point.
inline constexpr KeyId kFakeControlKey = 37;

Services fake_services(std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>());

}  // namespace ombrix::platform
