/*
 * Tracks the key codes it has pressed so that none stays down after the simulator is gone. press
 * adds a code, release removes it, and the destructor sends a release for whatever is left.
 */
#include "platform/key_sender.hpp"

#include <algorithm>

#include "base/result.hpp"

namespace ombrix::platform {

KeyboardSimulator::~KeyboardSimulator() {
  // Most recent first, so Ctrl goes up after the keys pressed under it.
  for (auto it = held_.rbegin(); it != held_.rend(); ++it) (void)sender_->send(*it, false);
}

Result<> KeyboardSimulator::press(Key key) {
  auto code = sender_->key_code(key);
  if (!code) return std::unexpected(code.error());
  if (auto r = sender_->send(*code, true); !r) return r;
  // Recorded only after the send succeeded, so a failed press leaves nothing to release.
  held_.push_back(*code);
  return {};
}

Result<> KeyboardSimulator::release(Key key) {
  auto code = sender_->key_code(key);
  if (!code) return std::unexpected(code.error());
  if (auto r = sender_->send(*code, false); !r) return r;
  if (auto it = std::ranges::find(held_, *code); it != held_.end()) held_.erase(it);
  return {};
}

Result<> KeyboardSimulator::click(Key key) {
  if (auto r = press(key); !r) return r;
  // If this fails, the key is still in held_ and the destructor tries again.
  return release(key);
}

}  // namespace ombrix::platform
