/*
 * Turns a shortcut text into modifier bits and one keysym. The text is cut at each "+": a single
 * piece goes straight to the key lookup, while several are trimmed, all but the last must name
 * modifiers and the last must name a key. The first problem found ends the parse with its error
 * text. Nothing is kept between calls.
 */
#include "extensions/global_shortcut/shortcut.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/result.hpp"

namespace ombrix::ext::global_shortcut {
namespace {

std::string lowered(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

std::string_view trimmed(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  auto first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// Expects a lowered name, since the comparison is exact. Several names share one bit, so "cmd+k"
// and "super+k" parse to the same shortcut.
std::optional<std::uint8_t> modifier_named(std::string_view name) {
  static constexpr std::pair<std::string_view, std::uint8_t> kModifiers[] = {
      {"alt", kAlt},        {"option", kAlt},        {"ctrl", kCtrl},          {"control", kCtrl},
      {"shift", kShift},    {"super", kSuper},       {"cmd", kSuper},          {"command", kSuper},
      {"cmdorctrl", kCtrl}, {"cmdorcontrol", kCtrl}, {"commandorctrl", kCtrl}, {"commandorcontrol", kCtrl},
  };
  for (auto [n, bit] : kModifiers)
    if (n == name) return bit;
  return std::nullopt;
}

Result<std::uint32_t> main_key(std::string_view name) {
  if (auto sym = platform::keysym_named(lowered(name))) return *sym;
  return std::unexpected(fmt::format("\"{}\" is not recognised as a valid key", name));
}

std::string invalid_format(std::string_view text) {
  return fmt::format(
      "Invalid hotkey format: \"{}\", an hotkey should have the modifiers first and only one main key, for "
      "example: \"Shift + Alt + K\"",
      text);
}

}  // namespace

Result<Shortcut> parse_shortcut(std::string_view text) {
  std::vector<std::string_view> parts;
  // Empty pieces are kept: "Ctrl++" gives "Ctrl", "" and "", which is refused below as an empty
  // token.
  for (std::size_t start = 0;;) {
    auto plus = text.find('+', start);
    parts.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }

  if (parts.size() == 1) {  // a key alone, taken as written
    auto key = main_key(text);
    if (!key) return std::unexpected(key.error());
    return Shortcut{0, *key};
  }

  for (auto& part : parts) {
    part = trimmed(part);
    if (part.empty()) return std::unexpected(fmt::format("Found empty token while parsing hotkey: {}", text));
  }

  Shortcut shortcut;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    auto bit = modifier_named(lowered(parts[i]));
    if (!bit) return std::unexpected(invalid_format(text));
    // OR-ing makes order and repeats irrelevant: "shift+ctrl+d" and "ctrl+shift+shift+d" give
    // equal modifiers.
    shortcut.modifiers |= *bit;
  }
  // A text such as "Ctrl+Shift" ends in a modifier and gets the format error; without this test it
  // would go on to the key lookup.
  if (modifier_named(lowered(parts.back()))) return std::unexpected(invalid_format(text));
  auto key = main_key(parts.back());
  if (!key) return std::unexpected(key.error());
  shortcut.keysym = *key;
  return shortcut;
}

}  // namespace ombrix::ext::global_shortcut
