#!/usr/bin/env python3
"""Holds a system-wide key grab on the X server, as another program would,
until its standard input closes. Usage: grab-key.py MODIFIERS KEY
(MODIFIERS like "ctrl+alt"). Prints "grabbed" once the grab is in place."""
import ctypes
import sys

MASKS = {"shift": 1, "ctrl": 4, "alt": 8}
LOCK_VARIANTS = (0, 2, 16, 18)  # none, CapsLock, NumLock, both

x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XStringToKeysym.restype = ctypes.c_ulong
x.XStringToKeysym.argtypes = [ctypes.c_char_p]
x.XKeysymToKeycode.restype = ctypes.c_ubyte
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

mods = 0
for name in sys.argv[1].split("+"):
    mods |= MASKS[name]
display = x.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
code = x.XKeysymToKeycode(display, x.XStringToKeysym(sys.argv[2].encode()))
root = x.XDefaultRootWindow(display)
for lock in LOCK_VARIANTS:
    x.XGrabKey(display, code, mods | lock, root, 0, 1, 1)
x.XSync(display, 0)
print("grabbed", flush=True)
sys.stdin.read()
