"""`cmake --install` into a scratch prefix: the files the desktop needs to list the
program in its application menu, checked with the freedesktop and ImageMagick tools,
and the window module where the installed program looks for it."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import desktop

SIZES = (16, 24, 32, 48, 64, 128, 256)


def install(prefix):
    build = os.path.dirname(os.path.abspath(desktop.BINARY))
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, capture_output=True)


class InstallTest(unittest.TestCase):
    @unittest.skipIf(shutil.which("desktop-file-validate") is None or shutil.which("identify") is None,
                     "desktop-file-validate or identify is missing (Debian packages desktop-file-utils, imagemagick)")
    def test_install_puts_binary_desktop_entry_and_icons_under_the_prefix(self):
        with tempfile.TemporaryDirectory(prefix="vorn-install-") as prefix:
            install(prefix)
            binary = os.path.join(prefix, "bin", "vorn-shredder")
            self.assertTrue(os.access(binary, os.X_OK))

            entry = os.path.join(prefix, "share", "applications", "vorn-shredder.desktop")
            check = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
            self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
            self.assertEqual(check.stdout + check.stderr, "", "the entry draws warnings or hints")
            with open(entry, encoding="utf-8") as f:
                fields = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
            self.assertEqual((fields["Exec"], fields["Icon"]), ("vorn-shredder", "vorn-shredder"))

            icons = os.path.join(prefix, "share", "icons", "hicolor")
            for size in SIZES:
                with self.subTest(size=size):
                    png = os.path.join(icons, f"{size}x{size}", "apps", "vorn-shredder.png")
                    found = subprocess.run(["identify", "-format", "%m %w %h", png],
                                           capture_output=True, text=True, check=True).stdout
                    self.assertEqual(found, f"PNG {size} {size}")
            self.assertTrue(os.path.isfile(os.path.join(icons, "scalable", "apps", "vorn-shredder.svg")))

    @unittest.skipIf(desktop.missing_tools(), "Xvfb, xdotool or ImageMagick is missing")
    def test_installed_program_opens_its_window_from_the_installed_module(self):
        prefix = tempfile.mkdtemp(prefix="vorn-install-")
        self.addCleanup(remove_once_settled, prefix)
        install(prefix)
        self.assertTrue(os.path.isfile(os.path.join(prefix, "lib", "vorn-shredder", "vorn_gui.so")))
        display = desktop.Display()
        self.addCleanup(display.close)
        home = os.path.join(prefix, "home")
        os.mkdir(home)
        env = display.env(XDG_DATA_HOME=home, HOME=home, TMPDIR=home, USER="auditor")
        with open(os.path.join(home, "stderr.txt"), "w+") as err:
            process = subprocess.Popen([os.path.join(prefix, "bin", "vorn-shredder")], env=env,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
            try:
                windows = display.find_window(desktop.TITLE)
                err.seek(0)
                self.assertEqual(len(windows), 1, "no window; standard error: " + err.read())
                display.request_close(windows[0])
                self.assertEqual(process.wait(timeout=10), 0)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()


def remove_once_settled(folder, seconds=10):
    """The web view's helper processes may still write their cache for a moment after
    the window's process has ended: try again until the folder goes."""
    deadline = time.time() + seconds
    while True:
        try:
            shutil.rmtree(folder)
            return
        except FileNotFoundError:
            return
        except OSError:
            if time.time() > deadline:
                raise
            time.sleep(0.2)


if __name__ == "__main__":
    unittest.main()
