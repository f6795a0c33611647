// Shortcut texts: which parse, to what, and the errors of those that do not.
#include <gtest/gtest.h>

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <ostream>

#include "extensions/global_shortcut/shortcut.hpp"

namespace ombrix::platform {
// Has to be in the namespace of `Hotkey` for googletest to find it. The modifiers are written
// before `std::hex` and so come out in decimal: a plain F5 prints as "mods 0 keysym 0xffc2".
void PrintTo(const Hotkey& s, std::ostream* os) {
  *os << "mods " << int{s.modifiers} << " keysym 0x" << std::hex << s.keysym;
}
}  // namespace ombrix::platform

using namespace ombrix::ext::global_shortcut;

namespace {

// Quotes the complete text as it was given, not the token at fault, because this error is about
// the order and number of the parts.
std::string invalid_format(const std::string& text) {
  return "Invalid hotkey format: \"" + text +
         "\", an hotkey should have the modifiers first and only one main key, for example: \"Shift + Alt + K\"";
}

}  // namespace

TEST(ShortcutParse, ValidTextsGiveTheirModifiersAndMainKey) {
  struct Case {
    const char* text;
    // The modifiers are combined as bits, so their order and repetition vanish. The keysym of a
    // letter is the lower-case one whatever the text says: "Ctrl + Shift + K" gives `XK_k`, with
    // Shift kept as a modifier.
    Shortcut expected;
  };
  // The table covers case, spaces around the plus sign and the aliases. "cmd" and "command" mean
  // Super, while "CmdOrCtrl" means Ctrl. Keypad digits keep keysyms of their own: "alt+num0" gives
  // `XK_KP_0`, not `XK_0`.
  const Case cases[] = {
      {"ctrl+shift+m", {kCtrl | kShift, XK_m}},
      {"Ctrl + Shift + K", {kCtrl | kShift, XK_k}},
      {"CTRL+SHIFT+ENTER", {kCtrl | kShift, XK_Return}},
      {"ctrl+shift+enter", {kCtrl | kShift, XK_Return}},
      {"ctrl+backslash", {kCtrl, XK_backslash}},
      {"ctrl+\\", {kCtrl, XK_backslash}},
      {"ctrl+up", {kCtrl, XK_Up}},
      {"ctrl+ArrowLeft", {kCtrl, XK_Left}},
      {"ctrl + shift+down", {kCtrl | kShift, XK_Down}},
      {"f5", {0, XK_F5}},
      {"F24", {0, XK_F24}},
      {"alt+f1", {kAlt, XK_F1}},
      {"alt+num0", {kAlt, XK_KP_0}},
      {"alt+Numpad9", {kAlt, XK_KP_9}},
      {"option+numpadenter", {kAlt, XK_KP_Enter}},
      {"super+KeyA", {kSuper, XK_a}},
      {"cmd+digit7", {kSuper, XK_7}},
      {"command+7", {kSuper, XK_7}},
      {"CmdOrCtrl+`", {kCtrl, XK_grave}},
      {"commandorcontrol+backquote", {kCtrl, XK_grave}},
      {"control+control+ctrl+q", {kCtrl, XK_q}},  // a repeated modifier counts once
      {"ctrl+'", {kCtrl, XK_apostrophe}},
      {"ctrl+-", {kCtrl, XK_minus}},
      {"ctrl+=", {kCtrl, XK_equal}},
      {"shift+space", {kShift, XK_space}},
      {"pagedown", {0, XK_Page_Down}},
      {"Escape", {0, XK_Escape}},
      {"mediatrackprevious", {0, XF86XK_AudioPrev}},
      {"AudioVolumeUp", {0, XF86XK_AudioRaiseVolume}},
  };
  for (const auto& c : cases) {
    auto parsed = parse_shortcut(c.text);
    // Stops the test here on a refusal, since the next line reads the value.
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
}

TEST(ShortcutParse, SpellingsOfOneCombinationAreTheSameShortcut) {
  EXPECT_EQ(parse_shortcut("Ctrl + Shift + D"), parse_shortcut("shift+ctrl+d"));
  // Both sides come to Ctrl with `XK_d`: "keyd" is a longer name for the key and the capital
  // letter adds no Shift.
  EXPECT_EQ(parse_shortcut("cmdorctrl+keyd"), parse_shortcut("control+D"));
  EXPECT_NE(parse_shortcut("ctrl+d"), parse_shortcut("ctrl+shift+d"));
  // The two Enter keys have different keysyms, so a shortcut on one must not stand for the other.
  EXPECT_NE(parse_shortcut("enter"), parse_shortcut("numenter"));
}

// There are three kinds of refusal: an unknown key quotes the token, a wrong structure quotes the
// whole text, and an empty token appends the whole text without quotes.
TEST(ShortcutParse, InvalidTextsAreRefusedWithTheirReason) {
  struct Case {
    std::string text;
    std::string error;
  };
  // A text without a plus sign is looked up as a key, so "ctrl" alone is an unknown key, whereas
  // "ctrl+shift" has parts but no main key and is a format error. In "ctrl+ +k" the middle token
  // is a space that trims to nothing. Function keys run from f1 to f24, so f0 and f25 fail on
  // either side.
  const Case cases[] = {
      {"ctrl", "\"ctrl\" is not recognised as a valid key"},
      {"ctrl+shift", invalid_format("ctrl+shift")},
      {"k+ctrl", invalid_format("k+ctrl")},
      {"ctrl+a+b", invalid_format("ctrl+a+b")},
      {"ctrl+k+up", invalid_format("ctrl+k+up")},
      {"ctrl++", "Found empty token while parsing hotkey: ctrl++"},
      {"+", "Found empty token while parsing hotkey: +"},
      {"ctrl+ +k", "Found empty token while parsing hotkey: ctrl+ +k"},
      {"ctrl+return", "\"return\" is not recognised as a valid key"},
      {"ctrl+shift+plus", "\"plus\" is not recognised as a valid key"},
      {"ctrl+grave", "\"grave\" is not recognised as a valid key"},
      {"ctrl+f25", "\"f25\" is not recognised as a valid key"},
      {"ctrl+f0", "\"f0\" is not recognised as a valid key"},
      {"ctrl+num10", "\"num10\" is not recognised as a valid key"},
      {"ctrl+Banana", "\"Banana\" is not recognised as a valid key"},
      {"", "\"\" is not recognised as a valid key"},
      {" k", "\" k\" is not recognised as a valid key"},  // a key alone is taken as written
  };
  for (const auto& c : cases) {
    auto parsed = parse_shortcut(c.text);
    ASSERT_FALSE(parsed) << c.text;
    // Compares the complete message, so rewording an error in the parser means changing this table
    // too.
    EXPECT_EQ(parsed.error(), c.error) << c.text;
  }
}
