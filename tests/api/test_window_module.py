"""The window libraries stay out of the program: GTK and WebKit live in vorn_gui.so, which
the program opens by a path built from its own location, and only when a display is
named. Without a display, or with a module that is missing or unusable, the console is
still served and nothing of GTK is mapped."""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import harness
from harness import Program, request

MODULE = "vorn_gui.so"
# GTK, WebKit and what only they bring along: GObject/GLib, the X11/Wayland clients,
# the drawing and text stack, the HTTP stack of WebKit.
WINDOW_LIBRARY = re.compile(r"lib(gtk|gdk|webkit|javascriptcore|gobject|glib-2|gio-2|gmodule|cairo|pango|"
                            r"soup|atk|harfbuzz|X11|xcb|wayland|epoxy)", re.IGNORECASE)
HEADLESS_LINE = "[Vorn Shredder Native] No desktop display; the console is at http://127.0.0.1:8899"
LOAD_FAILURE = "Failed to load the desktop window module ("


def binary():
    return os.path.abspath(harness.BINARY)


def needed(path):
    """The NEEDED entries of an ELF file's dynamic section, from readelf."""
    dynamic = subprocess.run(["readelf", "-d", path], capture_output=True, text=True, check=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)


def resolved_libraries(path):
    """Every library the loader maps for the file, with its path, from ldd."""
    listing = subprocess.run(["ldd", path], capture_output=True, text=True, check=True).stdout
    return dict(re.findall(r"^\s*(\S+) => (\S+)", listing, re.MULTILINE))


def mapped_window_libraries(pid):
    with open(f"/proc/{pid}/maps") as f:
        return sorted({line.split()[-1] for line in f if WINDOW_LIBRARY.search(line.split()[-1])})


def wait_for_text(read, predicate, timeout=5):
    """What `read` returns once `predicate` holds for it, or after `timeout` seconds."""
    deadline = time.time() + timeout
    text = read()
    while not predicate(text) and time.time() < deadline:
        time.sleep(0.05)
        text = read()
    return text


def place_binary(folder):
    """The program under `folder`, linked where possible (its own location decides where
    it looks for the module, so a copy elsewhere finds none)."""
    os.makedirs(folder, exist_ok=True)
    target = os.path.join(folder, "vorn-shredder")
    try:
        os.link(binary(), target)
    except OSError:
        shutil.copy2(binary(), target)
    return target


class LinkedLibrariesTest(unittest.TestCase):
    def test_program_links_no_window_library(self):
        direct = needed(binary())
        self.assertIn("libc.so.6", direct, "readelf listed no NEEDED entries: the check would see nothing")
        self.assertEqual([name for name in direct if WINDOW_LIBRARY.search(name)], [], direct)
        loaded = resolved_libraries(binary())
        self.assertIn("libcrypto.so.3", loaded)
        self.assertEqual([name for name in loaded if WINDOW_LIBRARY.search(name)], [], sorted(loaded))

    def test_module_holds_the_window_and_shows_only_its_entry(self):
        module = os.path.join(os.path.dirname(binary()), MODULE)
        libraries = needed(module)
        for library in ("libgtk-3.so.0", "libwebkit2gtk-4.1.so.0"):
            self.assertIn(library, libraries)
        symbols = subprocess.run(["nm", "-D", "--defined-only", "-C", module], capture_output=True, text=True,
                                 check=True).stdout.splitlines()
        names = [line.split(None, 2)[-1] for line in symbols if len(line.split(None, 2)) == 3]
        self.assertIn("vorn_desktop_module", names)
        ours = [name for name in names if name.startswith(("vorn::", "vorn_")) and name != "vorn_desktop_module"]
        self.assertEqual(ours, [], "the module exports code of its own that could stand in for the program's")


class HeadlessTest(unittest.TestCase):
    def check_serves_console_headless(self, program):
        status = request("GET", "/api/status")
        self.assertEqual(status.status, 200)
        self.assertIn("is_running", status.json())
        page = request("GET", "/")
        self.assertEqual(page.status, 200)
        self.assertIn("text/html", page.header("Content-Type"))
        self.assertIn(b"<html", page.body.lower())
        self.assertIn(HEADLESS_LINE, wait_for_text(program.stdout, lambda text: HEADLESS_LINE in text))
        self.assertEqual(mapped_window_libraries(program.process.pid), [])
        self.assertEqual(program.stop(signal.SIGTERM), 0)

    def test_without_a_display_the_module_is_never_opened(self):
        for env in ({}, {"DISPLAY": "", "WAYLAND_DISPLAY": ""}):
            with self.subTest(env=env), Program(env=env) as program:
                self.check_serves_console_headless(program)
                self.assertNotIn(LOAD_FAILURE, program.stderr())

    def test_named_display_with_unusable_module_serves_headless_and_says_why(self):
        real_module_folder = os.path.dirname(binary())
        self.assertTrue(os.path.isfile(os.path.join(real_module_folder, MODULE)))
        other_library = resolved_libraries(binary())["libqrencode.so.4"]
        # (folder of the program, module placed at, its content, what standard error must name)
        cases = (
            ("bin", None, None, "no vorn_gui.so at {root}/bin/vorn_gui.so, {root}/lib/vorn-shredder/vorn_gui.so"),
            ("bin", "bin", b"not a shared object\n", "{root}/bin/vorn_gui.so"),
            ("bin", "lib/vorn-shredder", b"\x7fELF broken", "{root}/lib/vorn-shredder/vorn_gui.so"),
            ("bin", "bin", other_library, "has no entry point vorn_desktop_module"),
        )
        for program_folder, module_folder, content, expected in cases:
            with self.subTest(module=module_folder, expected=expected), \
                    tempfile.TemporaryDirectory(prefix="vorn-module-") as root:
                program_path = place_binary(os.path.join(root, program_folder))
                if module_folder is not None:
                    os.makedirs(os.path.join(root, module_folder), exist_ok=True)
                    module_path = os.path.join(root, module_folder, MODULE)
                    if isinstance(content, bytes):
                        with open(module_path, "wb") as f:
                            f.write(content)
                    else:
                        shutil.copy(content, module_path)
                # The real module in the search path and the current folder must not be taken.
                env = {"DISPLAY": ":9999", "LD_LIBRARY_PATH": real_module_folder}
                cwd = os.getcwd()
                os.chdir(real_module_folder)
                try:
                    with Program(env=env, binary=program_path) as program:
                        os.chdir(cwd)
                        stderr = wait_for_text(program.stderr, lambda text: LOAD_FAILURE in text)
                        self.assertIn(LOAD_FAILURE, stderr)
                        self.assertIn(expected.format(root=root), stderr)
                        self.assertIn("the console is served without a window", stderr)
                        self.check_serves_console_headless(program)
                finally:
                    os.chdir(cwd)


if __name__ == "__main__":
    unittest.main()
