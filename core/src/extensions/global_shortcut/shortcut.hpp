#pragma once
// Shortcut texts: modifier names and one main key joined by "+", compared
// without regard to case ("Ctrl + Shift + D" and "shift+ctrl+d" are one
// shortcut). The main key is kept as its X keysym.
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace ombrix::ext::global_shortcut {

// Modifier bits of a shortcut.
inline constexpr std::uint8_t kAlt = 1u << 0;
inline constexpr std::uint8_t kCtrl = 1u << 1;
inline constexpr std::uint8_t kShift = 1u << 2;
inline constexpr std::uint8_t kSuper = 1u << 3;  // the logo key

struct Shortcut {
  std::uint8_t modifiers = 0;
  std::uint32_t keysym = 0;  // the main key
  auto operator<=>(const Shortcut&) const = default;
};

// Parses a shortcut text. Errors:
//   "Found empty token while parsing hotkey: {text}"
//   "Invalid hotkey format: \"{text}\", an hotkey should have the modifiers
//    first and only one main key, for example: \"Shift + Alt + K\""
//   "\"{name}\" is not recognised as a valid key"
std::expected<Shortcut, std::string> parse_shortcut(std::string_view text);

}  // namespace ombrix::ext::global_shortcut
