#pragma once
// The shortcut configuration the front end sends: every action it knows with
// its shortcut text and on/off switch.
#include <cstddef>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "framework/args.hpp"

namespace ombrix::shortcuts {

struct ShortcutBinding {
  std::string action;  // read, but the key it is bound under names the action
  std::string key;     // the shortcut text
  bool enabled = false;
};

struct ShortcutsConfig {
  // Action name -> binding, in the order the page wrote them.
  std::vector<std::pair<std::string, ShortcutBinding>> bindings;
};

// Registering is done on the main thread, one desktop grab per shortcut: a
// configuration holds at most this many bindings, each key at most this long
// (the longest real one, every modifier spelled out, is about 70 characters).
inline constexpr std::size_t kMaxBindings = 128;
inline constexpr std::size_t kMaxKeyLength = 256;

// Reads the record from an object of its fields or an array of their values;
// `bindings` must be an object of at most kMaxBindings entries and every key
// at most kMaxKeyLength bytes. The reason is the argument reader's.
std::expected<ShortcutsConfig, args::Reason> read_shortcuts_config(const Json& v);

}  // namespace ombrix::shortcuts
