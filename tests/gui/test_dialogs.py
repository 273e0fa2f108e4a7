"""The native pickers and save dialog, driven with real key presses on a private Xvfb
display. vorn_dialog_probe runs them exactly as the program does: the GTK loop on
the main thread, the requests from another thread that blocks for the answer."""
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import desktop

HTML_FILTER = "HTML Certificate\t*.html"


class Probe:
    def __init__(self, display, home, folder):
        self.display = display
        # The dialogs open in the working folder (GTK's "cwd" start-up mode), not in
        # the empty Recent list, so the tests need not type their way to a folder.
        settings = os.path.join(home, "config", "glib-2.0", "settings")
        os.makedirs(settings, exist_ok=True)
        with open(os.path.join(settings, "keyfile"), "w") as f:
            f.write("[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n")
        env = display.env(HOME=home, GSETTINGS_BACKEND="keyfile", XDG_CONFIG_HOME=os.path.join(home, "config"))
        self.process = subprocess.Popen([desktop.DIALOG_PROBE], env=env, cwd=folder,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True)
        self.answers = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        assert self.answer(20) == {"ready": True}

    def _read(self):
        for line in self.process.stdout:
            self.answers.put(json.loads(line))

    def ask(self, command, title):
        """Sends the command and returns the id of the dialog window it opened, focused."""
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        windows = self.display.find_window(title)
        if len(windows) != 1:
            raise AssertionError(f"expected one dialog titled {title!r}, found {windows}")
        self.display.focus(windows[0])
        time.sleep(0.5)  # the file list fills in
        return windows[0]

    def answer(self, timeout=15):
        try:
            return self.answers.get(timeout=timeout)
        except queue.Empty:
            return None

    def close(self):
        self.process.kill()
        self.process.wait()
        self.process.stdin.close()
        self.process.stdout.close()


class DialogTest(unittest.TestCase):
    def setUp(self):
        self.display = desktop.Display()
        self.addCleanup(self.display.close)
        self.folder = tempfile.mkdtemp(prefix="vorn-dialogs-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.start_probe(self.folder)

    def start_probe(self, working_folder):
        self.probe = Probe(self.display, self.folder, working_folder)
        self.addCleanup(self.probe.close)

    def test_escape_cancels_both_pickers(self):
        for command, title in (("files", "Open"), ("folders", "Select Folder")):
            with self.subTest(command=command):
                self.probe.ask(command, title)
                self.display.keys("Escape")
                self.assertEqual(self.probe.answer(), {"cancelled": True, "paths": []})

    def test_pickers_return_every_chosen_entry_that_is_text_in_order(self):
        files, folders = os.path.join(self.folder, "files"), os.path.join(self.folder, "folders")
        # The last is not UTF-8: a lossy text would name another file ("c\ufffd.txt"), so
        # it is left out.
        for name in (b"b.txt", b"a.txt", b"c\xff.txt"):
            os.makedirs(files, exist_ok=True)
            open(os.path.join(files.encode(), name), "wb").close()
        for name in ("two", "one"):
            os.makedirs(os.path.join(folders, name))

        self.start_probe(files)
        self.probe.ask("files", "Open")
        self.display.keys("ctrl+a", "Return")
        self.assertEqual(self.probe.answer(), {"cancelled": False, "paths": [
            os.path.join(files, "a.txt"), os.path.join(files, "b.txt")]})

        self.start_probe(folders)
        self.probe.ask("folders", "Select Folder")
        self.display.keys("ctrl+a", "alt+s")  # the folder mode's own "_Select" button
        self.assertEqual(self.probe.answer(), {"cancelled": False, "paths": [
            os.path.join(folders, "one"), os.path.join(folders, "two")]})

    def test_save_dialog_offers_the_default_name_and_takes_a_typed_path(self):
        self.probe.ask("save\tVornShredder_Certificate_VS-1.html\t" + HTML_FILTER, "Save As")
        self.display.keys("Return")  # the proposed name, in the starting folder
        self.assertEqual(self.probe.answer(),
                         {"cancelled": False, "paths": [os.path.join(self.folder, "VornShredder_Certificate_VS-1.html")]})

        target = os.path.join(self.folder, "chosen", "ledger.csv")
        os.mkdir(os.path.dirname(target))
        self.probe.ask("save\tVornShredder_Ledger_VS-1.csv\tCSV Audit Ledger\t*.csv", "Save As")
        self.display.keys("ctrl+a")
        self.display.type_text(target)
        self.display.keys("Return")
        self.assertEqual(self.probe.answer(), {"cancelled": False, "paths": [target]})

    def test_save_dialog_asks_before_replacing_a_file(self):
        existing = os.path.join(self.folder, "VornShredder_Certificate_VS-1.html")
        with open(existing, "w") as f:
            f.write("old")
        chooser = self.probe.ask("save\tVornShredder_Certificate_VS-1.html\t" + HTML_FILTER, "Save As")
        self.display.keys("Return")  # the proposed name, which exists in the starting folder
        self.assertIsNone(self.probe.answer(2), "the dialog accepted an existing file without asking")
        others = [w for w in self.display.xdotool("search", "--onlyvisible", "--name", ".*").split() if w != chooser]
        self.assertTrue(others, "no confirmation window appeared")
        self.display.focus(others[-1])
        self.display.keys("Escape")  # keep the file
        self.display.focus(chooser)
        self.display.keys("Escape")
        self.assertEqual(self.probe.answer(), {"cancelled": True, "paths": []})

    def test_closing_the_window_answers_a_waiting_request(self):
        self.probe.process.stdin.write("shutdown-while-open\n")
        self.probe.process.stdin.flush()
        self.assertTrue(self.display.find_window("Open"))
        first, second = self.probe.answer(), self.probe.answer()
        self.assertIn("closing", first.get("error", ""), first)
        self.assertIn("closing", second.get("error", ""), second)


setUpModule = desktop.skip_without_tools


if __name__ == "__main__":
    unittest.main()
