#pragma once
// Every OS service the core uses, in one record. `run()` builds it with the
// Linux implementations (platform/linux/services.hpp); tests build it with
// fakes (platform/fake/fake_services.hpp) or mix in single real services.
#include <memory>

#include "platform/audio_loopback.hpp"
#include "platform/clipboard.hpp"
#include "platform/hotkeys.hpp"
#include "platform/key_sender.hpp"
#include "platform/launcher.hpp"
#include "platform/monitors.hpp"
#include "platform/screen_grab.hpp"
#include "platform/secret_store.hpp"

namespace ombrix::platform {

struct Services {
  HotkeyBackendFactory hotkeys;          // global key grabs
  KeySenderOpener key_sender;            // synthetic key presses
  Launcher launch;                       // starting other programs
  MonitorLister monitors;                // the desktop's monitors
  ClipboardWriter clipboard;             // writing the clipboard
  std::shared_ptr<ScreenGrab> screen;    // monitor list and pixels for screenshots
  std::shared_ptr<SecretStore> secrets;  // the credential store
  std::shared_ptr<AudioSystem> audio;    // audio endpoints and loopback capture
};

}  // namespace ombrix::platform
