#!/usr/bin/env python3
"""Keypress-to-pixels latency of a terminal window under X: echo_latency.py WINDOW_ID [PRESSES].

The window runs `cat`, so the line discipline echoes each key. For each press, XTest sends the key and the
window's pixels are read back (XGetImage) until they change; the time from the press to the first changed
picture is one sample. Keys alternate between "x" and BackSpace so the echo stays on one row, and only the
band of that row is read once it is known. Prints samples=N and median_ms, min_ms, max_ms."""
import ctypes
import ctypes.util
import statistics
import sys
import time

x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("rest", ctypes.c_char * 200)]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

ZPixmap = 2
AllPlanes = 0xFFFFFFFF


def grab(dpy, win, y, h, w):
    img = x11.XGetImage(dpy, win, 0, y, w, h, AllPlanes, ZPixmap)
    if not img:
        return b""
    data = ctypes.string_at(img.contents.data, img.contents.bytes_per_line * img.contents.height)
    x11.XFree(img.contents.data)
    x11.XFree(img)
    return data


def main():
    win = int(sys.argv[1], 0)
    presses = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    dpy = x11.XOpenDisplay(None)
    attrs = XWindowAttributes()
    x11.XGetWindowAttributes(dpy, win, ctypes.byref(attrs))
    w, h = attrs.width, attrs.height
    x11.XSetInputFocus(dpy, win, 1, 0)
    x11.XSync(dpy, 0)
    time.sleep(0.3)
    keys = [x11.XKeysymToKeycode(dpy, 0x78), x11.XKeysymToKeycode(dpy, 0xFF08)]  # x, BackSpace

    def press(i):
        xtst.XTestFakeKeyEvent(dpy, keys[i % 2], 1, 0)
        x11.XFlush(dpy)

    def release(i):
        xtst.XTestFakeKeyEvent(dpy, keys[i % 2], 0, 0)
        x11.XFlush(dpy)

    # Find the row that the echo changes: the band read afterwards.
    before = grab(dpy, win, 0, h, w)
    press(0)
    deadline = time.monotonic() + 2
    after = before
    while after == before and time.monotonic() < deadline:
        after = grab(dpy, win, 0, h, w)
    release(0)
    if after == before:
        print("no echo seen", file=sys.stderr)
        return 1
    line = len(before) // h
    changed = [r for r in range(h) if before[r * line:(r + 1) * line] != after[r * line:(r + 1) * line]]
    y0, y1 = max(0, changed[0] - 2), min(h, changed[-1] + 3)
    time.sleep(0.2)

    samples = []
    for i in range(1, presses + 1):
        base = grab(dpy, win, y0, y1 - y0, w)
        press(i)
        t0 = time.perf_counter()
        deadline = t0 + 1
        while True:
            now = grab(dpy, win, y0, y1 - y0, w)
            t = time.perf_counter()
            if now != base or t > deadline:
                break
        if now != base:
            samples.append((t - t0) * 1000)
        release(i)
        time.sleep(0.06)
    if not samples:
        print("no echo seen", file=sys.stderr)
        return 1
    print("samples=%d" % len(samples))
    print("median_ms=%.2f" % statistics.median(samples))
    print("min_ms=%.2f" % min(samples))
    print("max_ms=%.2f" % max(samples))
    return 0


sys.exit(main())
