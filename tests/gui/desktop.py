"""A private Xvfb display for tests of the real window, with the X tools that drive it
(xdotool, ImageMagick's import) and a close request sent the way a window manager
sends it. Test modules skip through skip_without_tools() when Xvfb is missing."""
import ctypes
import ctypes.util
import os
import shutil
import subprocess
import sys
import time
import unittest

TITLE = "Vorn Shredder - Executive Cyber Console (Native Windows Edition)"
LAUNCH_LINE = "[Vorn Shredder Native] Windows Cyber Console launched successfully.\n"
HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.join(HERE, "..", "..", "build")
BINARY = os.environ.get("VORN_BINARY") or os.path.join(BUILD, "vorn-shredder")
DIALOG_PROBE = os.environ.get("VORN_DIALOG_PROBE") or os.path.join(BUILD, "vorn_dialog_probe")
REQUIRED_TOOLS = ("Xvfb", "xdotool", "import", "convert")


def missing_tools():
    return [tool for tool in REQUIRED_TOOLS if shutil.which(tool) is None]


class Display:
    """Xvfb on a display number it picks itself (-displayfd), so parallel runs never clash."""

    def __init__(self, width=1280, height=1024):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)

    def env(self, **extra):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": self.name,
               # GTK's settings go to memory: no D-Bus session here.
               "GSETTINGS_BACKEND": "memory", "NO_AT_BRIDGE": "1"}
        env.update(extra)
        return env

    def run(self, *args, check=True):
        result = subprocess.run(list(args), env=self.env(), capture_output=True, text=True, timeout=60)
        if check and result.returncode != 0:
            raise RuntimeError(f"{args[0]} failed: {result.stderr.strip()}")
        return result.stdout

    def xdotool(self, *args, check=True):
        return self.run("xdotool", *args, check=check)

    def find_window(self, title, timeout=45):
        """The ids of visible windows whose name is exactly `title`."""
        pattern = "^" + "".join("\\" + c if c in r"\^$.|?*+()[]{}" else c for c in title) + "$"
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern], env=self.env(),
                                       capture_output=True, text=True, timeout=10).stdout.split()
            except subprocess.TimeoutExpired:
                continue  # a search can stall while windows come and go on a busy machine
            if found:
                return found
            time.sleep(0.1)
        return []

    def geometry(self, window):
        """(width, height) of the window, from xdotool."""
        for line in self.xdotool("getwindowgeometry", window).splitlines():
            if "Geometry:" in line:
                width, height = line.split()[-1].split("x")
                return int(width), int(height)
        raise RuntimeError("no geometry for window " + window)

    def screenshot(self, path, window="root"):
        self.run("import", "-window", window, path)
        return path

    def colour_count(self, image):
        return int(self.run("convert", image, "-format", "%k", "info:").strip())

    def focus(self, window):
        self.xdotool("windowfocus", "--sync", window)

    def keys(self, *keys):
        for key in keys:
            self.xdotool("key", "--clearmodifiers", key)
            time.sleep(0.15)

    def type_text(self, text):
        self.xdotool("type", "--delay", "30", text)

    def request_close(self, window):
        """Sends WM_DELETE_WINDOW, as a window manager does for the close button or Alt+F4."""
        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

        class XEvent(ctypes.Union):
            _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

        display = x11.XOpenDisplay(self.name.encode())
        if not display:
            raise RuntimeError("cannot open " + self.name)
        try:
            event = XEvent()
            event.client.type = 33  # ClientMessage
            event.client.display = display
            event.client.window = int(window)
            event.client.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
            event.client.format = 32
            event.client.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
            event.client.data[1] = 0  # CurrentTime
            if not x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event)):
                raise RuntimeError("XSendEvent failed")
            x11.XFlush(display)
        finally:
            x11.XCloseDisplay(display)


def skip_without_tools():
    """setUpModule of the window tests: they cannot run without the display tools."""
    missing = missing_tools()
    if missing:
        raise unittest.SkipTest("the desktop window tests need " + ", ".join(missing) +
                                " (Debian packages xvfb, xdotool, imagemagick; `make deps` installs them)")
