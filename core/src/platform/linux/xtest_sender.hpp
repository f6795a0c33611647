#pragma once
// Synthetic key presses through XTest.
#include "platform/key_sender.hpp"

namespace ombrix::platform {

// XTest on the default display ($DISPLAY), on a connection of its own.
std::expected<std::unique_ptr<KeySender>, std::string> open_xtest_sender();

}  // namespace ombrix::platform
