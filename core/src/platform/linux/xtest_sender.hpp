#pragma once
// Synthetic key presses through XTest.
#include "base/result.hpp"
#include "platform/key_sender.hpp"

namespace ombrix::platform {

// XTest on the default display ($DISPLAY), on a connection of its own.
Result<std::unique_ptr<KeySender>> open_xtest_sender();

}  // namespace ombrix::platform
