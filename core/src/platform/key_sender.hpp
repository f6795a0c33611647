#pragma once
// Synthetic key presses for the application that has the keyboard focus.
// `KeySender` is the system side (XTest here, a recorder in tests);
// `KeyboardSimulator` is what callers use: it remembers the keys it holds down
// and releases them when it goes away, whatever happened in between.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace ombrix::platform {

// A key named the way callers think of it: the Ctrl key, or the key that
// produces a character in the active keyboard layout.
struct Key {
  enum class Kind { control, character };
  Kind kind = Kind::control;
  char32_t character = 0;

  static Key control() { return {Kind::control, 0}; }
  static Key of(char32_t c) { return {Kind::character, c}; }
  bool operator==(const Key&) const = default;
};

using KeyId = unsigned;

class KeySender {
 public:
  virtual ~KeySender() = default;
  // The key code that gives `key` right now (active layout group).
  virtual Result<KeyId> key_code(Key key) = 0;
  // One press (`down`) or release, delivered to the system's input queue.
  virtual Result<> send(KeyId code, bool down) = 0;
};

class KeyboardSimulator {
 public:
  explicit KeyboardSimulator(std::unique_ptr<KeySender> sender) : sender_(std::move(sender)) {}
  ~KeyboardSimulator();  // releases every key still held
  KeyboardSimulator(const KeyboardSimulator&) = delete;
  KeyboardSimulator& operator=(const KeyboardSimulator&) = delete;

  Result<> press(Key key);
  Result<> release(Key key);
  // Press then release.
  Result<> click(Key key);

 private:
  std::unique_ptr<KeySender> sender_;
  std::vector<KeyId> held_;
};

// Opens the system's key sender (or says why none could be had).
using KeySenderOpener = std::function<Result<std::unique_ptr<KeySender>>()>;

}  // namespace ombrix::platform
