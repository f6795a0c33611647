#pragma once
// The services a user has on Linux/X11.
#include "platform/services.hpp"

namespace ombrix::platform {

// X11 key grabs, XTest, posix_spawnp, XRandR, the GTK clipboard, the
// XShm/XGetImage screen grab, the Secret Service and PulseAudio. Opens
// nothing yet: each service connects when first used.
Services linux_services();

}  // namespace ombrix::platform
