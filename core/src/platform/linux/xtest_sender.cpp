/*
 * Sends synthetic key events over an X connection that the sender owns. Opening fails without a
 * display or XTEST, while a missing XKB merely turns off the layout-aware lookup. A caller first
 * maps a Key to a key code with key_code, then passes that code to send for the press and again
 * for the release.
 */
#include "platform/linux/xtest_sender.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <utility>

#include <fmt/format.h>

#include "base/handle.hpp"
#include "base/result.hpp"
#include "platform/linux/x_display.hpp"

namespace ombrix::platform {
namespace {

KeySym keysym_for(char32_t c) {
  // Latin-1 characters are their own keysyms; the rest of Unicode is offset.
  if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff)) return static_cast<KeySym>(c);
  // For example, U+20AC becomes keysym 0x010020AC, while U+00E9 stays 0xE9 through the branch
  // above.
  return static_cast<KeySym>(0x01000000u | c);
}

// A keyboard description XKB handed us, with everything it holds.
void free_keyboard(XkbDescPtr keyboard) { XkbFreeKeyboard(keyboard, 0, True); }
using KeyboardHandle = Handle<XkbDescRec, free_keyboard>;

class XTestSender final : public KeySender {
 public:
  XTestSender(DisplayHandle dpy, bool xkb) : dpy_(std::move(dpy)), xkb_(xkb) {}
  // Members are destroyed after this body, so the connection is still open here and queued
  // requests reach the server before it closes.
  ~XTestSender() override { XSync(dpy_.get(), False); }
  XTestSender(const XTestSender&) = delete;
  XTestSender& operator=(const XTestSender&) = delete;

  Result<KeyId> key_code(Key key) override {
    if (key.kind == Key::Kind::control) {
      ::KeyCode code = XKeysymToKeycode(dpy_.get(), XK_Control_L);
      // X never assigns key code 0, so zero stands for "not found" throughout this class.
      if (code == 0) return std::unexpected(std::string("no Control_L key in the keyboard map"));
      return code;
    }
    KeySym sym = keysym_for(key.character);
    if (::KeyCode code = code_in_active_group(sym); code != 0) return code;
    // Not on the unshifted level of the active group (a non-Latin layout, say):
    // any key that carries the symbol, which shortcuts still match.
    if (::KeyCode code = XKeysymToKeycode(dpy_.get(), sym); code != 0) return code;
    return std::unexpected(
        fmt::format("no key produces U+{:04X} in the keyboard map", static_cast<std::uint32_t>(key.character)));
  }

  Result<> send(KeyId code, bool down) override {
    if (!XTestFakeKeyEvent(dpy_.get(), code, down ? True : False, CurrentTime))
      return std::unexpected(
          fmt::format("the X server refused the key {} of key code {}", down ? "press" : "release", code));
    // XTestFakeKeyEvent just puts the request in Xlib's buffer. The sync pushes it out and waits
    // until the server has processed it, so events take effect in the order of the calls.
    XSync(dpy_.get(), False);
    return {};
  }

 private:
  // The key whose first (unshifted) level gives `sym` in the active group.
  ::KeyCode code_in_active_group(KeySym sym) {
    if (!xkb_) return 0;
    XkbStateRec state{};
    if (XkbGetState(dpy_.get(), XkbUseCoreKbd, &state) != Success) return 0;
    KeyboardHandle keyboard(XkbGetMap(dpy_.get(), XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd));
    if (!keyboard) return 0;
    XkbDescPtr map = keyboard.get();
    ::KeyCode found = 0;
    // The counter is an int because key codes are 8 bits wide: with a maximum of 255, a KeyCode
    // counter would wrap to 0 and the loop would not end.
    for (int kc = map->min_key_code; kc <= map->max_key_code && found == 0; ++kc) {
      // Keys may have fewer groups than the active one, or no levels at all; both tests must pass
      // before the symbol table is indexed.
      if (state.group >= XkbKeyNumGroups(map, kc)) continue;
      if (XkbKeyGroupWidth(map, kc, state.group) < 1) continue;
      if (XkbKeySymEntry(map, kc, 0, state.group) == sym) found = static_cast<::KeyCode>(kc);
    }
    return found;
  }

  DisplayHandle dpy_;
  bool xkb_;
};

}  // namespace

Result<std::unique_ptr<KeySender>> open_xtest_sender() {
  auto dpy = open_display();
  if (!dpy) return std::unexpected(std::move(dpy.error()));
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(dpy->get(), &event_base, &error_base, &major, &minor))
    return std::unexpected(std::string("the X server has no XTEST extension"));
  // Xkb reads the version pair as what the client was built with and overwrites it with the
  // server's, so it must be filled in beforehand.
  int opcode = 0, xkb_major = XkbMajorVersion, xkb_minor = XkbMinorVersion;
  bool xkb = XkbQueryExtension(dpy->get(), &opcode, &event_base, &error_base, &xkb_major, &xkb_minor) != 0;
  return std::unique_ptr<KeySender>(std::make_unique<XTestSender>(std::move(*dpy), xkb));
}

}  // namespace ombrix::platform
