/*
 * Gathers the Linux implementations into one Services value for the rest of the program.
 */
#include "platform/linux/services.hpp"

#include "platform/linux/gtk_clipboard.hpp"
#include "platform/linux/pulse_audio.hpp"
#include "platform/linux/screen_grab.hpp"
#include "platform/linux/secret_store.hpp"
#include "platform/linux/spawn.hpp"
#include "platform/linux/x11_hotkeys.hpp"
#include "platform/linux/xrandr_monitors.hpp"
#include "platform/linux/xtest_sender.hpp"

namespace ombrix::platform {

Services linux_services() {
  // Positional: the order must follow the fields of Services. Names without parentheses are passed
  // as functions to call later.
  return {open_x11_hotkeys,           open_xtest_sender,   spawn_detached,
          xrandr_monitors(),          write_gtk_clipboard, std::make_shared<X11ScreenGrab>(),
          make_system_secret_store(), make_system_audio()};
}

}  // namespace ombrix::platform
