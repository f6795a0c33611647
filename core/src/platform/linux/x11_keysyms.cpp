/*
 * Translates lower-case key names into X keysym numbers. A name is tried as a single letter or
 * digit, then as a prefixed letter or digit, then as a numbered function or keypad key, and last
 * against a table of fixed names. The first match is returned, and an unknown name gives an empty
 * optional. Matching is exact and case-sensitive, so callers must pass names already in lower
 * case.
 */
#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <utility>

#include "platform/hotkeys.hpp"

namespace ombrix::platform {
namespace {

// `prefix` followed by a number in [first, last]: the number.
std::optional<unsigned> numbered(std::string_view name, std::string_view prefix, unsigned first, unsigned last) {
  if (!name.starts_with(prefix)) return std::nullopt;
  auto digits = name.substr(prefix.size());
  // One or two digits without a leading zero, so each number has one spelling: "f5" passes, "f05"
  // and a bare "f" do not. The length limit also keeps n at 99 or below, so it cannot overflow.
  if (digits.empty() || digits.size() > 2 || (digits.size() == 2 && digits[0] == '0')) return std::nullopt;
  unsigned n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n < first || n > last) return std::nullopt;
  return n;
}

}  // namespace

std::optional<std::uint32_t> keysym_named(std::string_view name) {
  if (name.size() == 1) {
    char c = name[0];
    // Keysyms of these characters equal their ASCII codes: "a" gives 0x61. Punctuation such as ","
    // falls through to the table.
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return static_cast<std::uint32_t>(c);  // XK_a.., XK_0..
  }
  // The size check keeps longer names that share the prefix out, and makes index 3 valid.
  if (name.size() == 4 && name.starts_with("key") && name[3] >= 'a' && name[3] <= 'z')
    return static_cast<std::uint32_t>(name[3]);
  if (name.size() == 6 && name.starts_with("digit") && name[5] >= '0' && name[5] <= '9')
    return static_cast<std::uint32_t>(name[5]);
  // The F keysyms are consecutive: "f24" gives XK_F1 + 23, while "f25" is out of range and ends as
  // unknown.
  if (auto n = numbered(name, "f", 1, 24)) return static_cast<std::uint32_t>(XK_F1 + (*n - 1));
  // Both prefixes may be tried on one name: "num7" fails "numpad", then matches "num" and gives
  // XK_KP_0 + 7. Names such as "numlock" fail both, as what follows the prefix is no number, and
  // reach the table.
  for (std::string_view prefix : {"numpad", "num"})
    if (auto n = numbered(name, prefix, 0, 9)) return static_cast<std::uint32_t>(XK_KP_0 + *n);

  // Several spellings may share a keysym, but each name should appear once, since the scan stops
  // at the first match.
  static constexpr std::pair<std::string_view, std::uint32_t> kNamed[] = {
      {"`", XK_grave},
      {"backquote", XK_grave},
      {"\\", XK_backslash},
      {"backslash", XK_backslash},
      {"[", XK_bracketleft},
      {"bracketleft", XK_bracketleft},
      {"]", XK_bracketright},
      {"bracketright", XK_bracketright},
      {",", XK_comma},
      {"comma", XK_comma},
      {"-", XK_minus},
      {"minus", XK_minus},
      {".", XK_period},
      {"period", XK_period},
      {"'", XK_apostrophe},
      {"quote", XK_apostrophe},
      {";", XK_semicolon},
      {"semicolon", XK_semicolon},
      {"/", XK_slash},
      {"slash", XK_slash},
      {"=", XK_equal},
      {"equal", XK_equal},
      {"up", XK_Up},
      {"arrowup", XK_Up},
      {"down", XK_Down},
      {"arrowdown", XK_Down},
      {"left", XK_Left},
      {"arrowleft", XK_Left},
      {"right", XK_Right},
      {"arrowright", XK_Right},
      {"enter", XK_Return},
      {"space", XK_space},
      {"tab", XK_Tab},
      {"backspace", XK_BackSpace},
      {"delete", XK_Delete},
      {"insert", XK_Insert},
      {"home", XK_Home},
      {"end", XK_End},
      {"pageup", XK_Page_Up},
      {"pagedown", XK_Page_Down},
      {"esc", XK_Escape},
      {"escape", XK_Escape},
      {"capslock", XK_Caps_Lock},
      {"numlock", XK_Num_Lock},
      {"scrolllock", XK_Scroll_Lock},
      {"printscreen", XK_Print},
      {"pause", XK_Pause},
      {"pausebreak", XK_Pause},
      {"numadd", XK_KP_Add},
      {"numplus", XK_KP_Add},
      {"numpadadd", XK_KP_Add},
      {"numpadplus", XK_KP_Add},
      {"numdecimal", XK_KP_Decimal},
      {"numpaddecimal", XK_KP_Decimal},
      {"numdivide", XK_KP_Divide},
      {"numpaddivide", XK_KP_Divide},
      {"numenter", XK_KP_Enter},
      {"numpadenter", XK_KP_Enter},
      {"numequal", XK_KP_Equal},
      {"numpadequal", XK_KP_Equal},
      {"nummultiply", XK_KP_Multiply},
      {"numpadmultiply", XK_KP_Multiply},
      {"numsubtract", XK_KP_Subtract},
      {"numpadsubtract", XK_KP_Subtract},
      {"volumeup", XF86XK_AudioRaiseVolume},
      {"audiovolumeup", XF86XK_AudioRaiseVolume},
      {"volumedown", XF86XK_AudioLowerVolume},
      {"audiovolumedown", XF86XK_AudioLowerVolume},
      {"volumemute", XF86XK_AudioMute},
      {"audiovolumemute", XF86XK_AudioMute},
      // X has one keysym for the play and the play/pause key.
      {"mediaplay", XF86XK_AudioPlay},
      {"mediaplaypause", XF86XK_AudioPlay},
      {"mediapause", XF86XK_AudioPause},
      {"mediastop", XF86XK_AudioStop},
      {"mediatracknext", XF86XK_AudioNext},
      {"mediatrackprev", XF86XK_AudioPrev},
      {"mediatrackprevious", XF86XK_AudioPrev},
  };
  for (auto [n, sym] : kNamed)
    if (n == name) return sym;
  return std::nullopt;
}

}  // namespace ombrix::platform
