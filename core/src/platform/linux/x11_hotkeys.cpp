#include "platform/linux/x11_hotkeys.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <glib-unix.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <vector>

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/result.hpp"
#include "platform/linux/gobject_handle.hpp"
#include "platform/linux/x_display.hpp"
#include "platform/linux/x_errors.hpp"

namespace ombrix::platform {
namespace {

using Shortcut = Hotkey;
using ShortcutState = KeyState;

// Caps Lock and Num Lock (Mod2 on the usual modifier map) must not keep a
// shortcut from matching, so each combination is grabbed with every mix of them.
constexpr std::array<unsigned, 4> kLockVariants = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
constexpr unsigned kShortcutMods = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;
constexpr std::string_view kTag = "ombrix::platform::hotkeys";

unsigned x_modifiers(std::uint8_t modifiers) {
  unsigned mask = 0;
  if (modifiers & kAlt) mask |= Mod1Mask;
  if (modifiers & kCtrl) mask |= ControlMask;
  if (modifiers & kShift) mask |= ShiftMask;
  if (modifiers & kSuper) mask |= Mod4Mask;
  return mask;
}

class X11Hotkeys final : public HotkeyBackend {
 public:
  X11Hotkeys(DisplayHandle dpy, KeySink sink)
      : dpy_(std::move(dpy)), root_(DefaultRootWindow(dpy_.get())), sink_(std::move(sink)) {
    watch_ = SourceId(g_unix_fd_add(ConnectionNumber(dpy_.get()), G_IO_IN, &on_readable, this));
  }
  ~X11Hotkeys() override {
    watch_.reset();
    idle_.reset();
    {
      XErrorScope trap(dpy_.get());
      for (const auto& g : grabs_)
        if (g.grabbed) ungrab_variants(g);
      trap.sync();
    }
  }
  X11Hotkeys(const X11Hotkeys&) = delete;
  X11Hotkeys& operator=(const X11Hotkeys&) = delete;

  Result<> grab(const Shortcut& s) override {
    ::KeyCode code = XKeysymToKeycode(dpy_.get(), static_cast<KeySym>(s.keysym));
    if (code == 0) return std::unexpected(no_key_text(s));
    Grab g{s, code, x_modifiers(s.modifiers)};
    int error = grab_variants(g);
    drain_later();
    if (error != 0) return std::unexpected(grab_error_text(error));
    grabs_.push_back(g);
    return {};
  }

  Result<> ungrab(const Shortcut& s) override {
    auto it = std::ranges::find(grabs_, s, &Grab::shortcut);
    if (it == grabs_.end()) return std::unexpected(std::string("This shortcut is not registered"));
    int error = 0;
    if (it->grabbed) {
      XErrorScope trap(dpy_.get());
      ungrab_variants(*it);
      error = trap.sync();
    }
    drain_later();
    if (error != 0)
      return std::unexpected(fmt::format("The X server refused to release the key: {}", error_text(error)));
    grabs_.erase(it);
    return {};
  }

  bool key_down(const Shortcut& s) override {
    auto it = std::ranges::find(grabs_, s, &Grab::shortcut);
    if (it == grabs_.end() || it->code == 0) return false;
    char keys[32] = {};
    XQueryKeymap(dpy_.get(), keys);
    drain_later();  // key events read while waiting for the answer
    return (keys[it->code / 8] & (1 << (it->code % 8))) != 0;
  }

 private:
  struct Grab {
    Shortcut shortcut;
    ::KeyCode code;
    unsigned mods;
    bool grabbed = true;  // false while the current keyboard mapping refuses it
  };

  // Grabs every lock variant of `g`: the X error code, 0 when all were granted
  // (on an error none stays grabbed).
  int grab_variants(const Grab& g) {
    XErrorScope trap(dpy_.get());
    for (unsigned lock : kLockVariants)
      XGrabKey(dpy_.get(), g.code, g.mods | lock, root_, False, GrabModeAsync, GrabModeAsync);
    int error = trap.sync();
    if (error != 0) {  // drop the variants that did succeed
      ungrab_variants(g);
      trap.sync();
    }
    return error;
  }

  std::string grab_error_text(int error) {
    if (error == BadAccess) return "This shortcut is already registered by another program";
    return fmt::format("The X server refused the key grab: {}", error_text(error));
  }

  static std::string no_key_text(const Shortcut& s) {
    const char* name = XKeysymToString(static_cast<KeySym>(s.keysym));
    return fmt::format("No key of this keyboard produces {}", name ? name : "that key");
  }

  // The keyboard's mapping changed (another layout, xmodmap): each keysym may
  // sit on another key now, so every grab moves to the key that produces it.
  // A shortcut that can no longer be grabbed stays known (and is ungrabbed
  // without complaint) and comes back with the next change that allows it.
  void regrab_after_mapping_change() {
    for (auto& g : grabs_) {
      ::KeyCode code = XKeysymToKeycode(dpy_.get(), static_cast<KeySym>(g.shortcut.keysym));
      if (code == g.code && g.grabbed) continue;
      if (g.grabbed) {
        XErrorScope trap(dpy_.get());
        ungrab_variants(g);
        trap.sync();
      }
      g.code = code;
      g.grabbed = false;
      if (code == 0) {
        log::warn(kTag, "{} after the keyboard mapping changed", no_key_text(g.shortcut));
        continue;
      }
      if (int error = grab_variants(g); error != 0) {
        log::warn(kTag, "cannot grab {} again after the keyboard mapping changed: {}",
                  XKeysymToString(static_cast<KeySym>(g.shortcut.keysym)), grab_error_text(error));
        continue;
      }
      g.grabbed = true;
    }
  }

  void ungrab_variants(const Grab& g) {
    for (unsigned lock : kLockVariants) XUngrabKey(dpy_.get(), g.code, g.mods | lock, root_);
  }

  std::string error_text(int code) {
    char text[256] = {};
    XGetErrorText(dpy_.get(), code, text, sizeof text);
    return text;
  }

  // A round trip may have read events into Xlib's queue without the socket
  // becoming readable again: read them from the loop soon.
  void drain_later() {
    if (!idle_ && XQLength(dpy_.get()) > 0) idle_ = SourceId(g_idle_add(&on_idle, this));
  }

  static gboolean on_readable(gint, GIOCondition, gpointer self) {
    static_cast<X11Hotkeys*>(self)->drain();
    return G_SOURCE_CONTINUE;
  }
  static gboolean on_idle(gpointer self) {
    auto* me = static_cast<X11Hotkeys*>(self);
    static_cast<void>(me->idle_.release());  // ends with this call
    me->drain();
    return G_SOURCE_REMOVE;
  }

  void drain() {
    while (XPending(dpy_.get()) > 0) {
      XEvent ev;
      XNextEvent(dpy_.get(), &ev);
      if (ev.type == KeyPress || ev.type == KeyRelease) report(ev.xkey);
      if (ev.type == MappingNotify && ev.xmapping.request != MappingPointer) {
        XRefreshKeyboardMapping(&ev.xmapping);
        regrab_after_mapping_change();
      }
    }
  }

  void report(const XKeyEvent& key) {
    // The sink may grab or ungrab: pick the shortcuts first, then report.
    std::vector<Shortcut> hit;
    for (const auto& g : grabs_) {
      if (!g.grabbed || g.code != key.keycode) continue;
      // A release counts whatever modifiers are still held: they may go up first.
      if (key.type == KeyRelease || (key.state & kShortcutMods) == g.mods) hit.push_back(g.shortcut);
    }
    auto state = key.type == KeyPress ? ShortcutState::pressed : ShortcutState::released;
    for (const auto& s : hit) sink_(s, state);
  }

  DisplayHandle dpy_;
  Window root_;
  KeySink sink_;
  std::vector<Grab> grabs_;
  SourceId watch_;
  SourceId idle_;
};

}  // namespace

Result<std::unique_ptr<HotkeyBackend>> open_x11_hotkeys(KeySink sink) {
  auto dpy = open_display();
  if (!dpy) return std::unexpected(std::move(dpy.error()));
  // Held keys then repeat as presses only, without a release before each.
  Bool supported = False;
  XkbSetDetectableAutoRepeat(dpy->get(), True, &supported);
  if (!supported) log::warn(kTag, "the X server cannot hide auto-repeat releases; held shortcuts may repeat");
  return std::unique_ptr<HotkeyBackend>(std::make_unique<X11Hotkeys>(std::move(*dpy), std::move(sink)));
}

}  // namespace ombrix::platform
