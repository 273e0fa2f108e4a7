"""The dialog routes of the real program in its window on a private Xvfb display: the
request goes over HTTP from a thread (the server thread waits while the dialog is
open), and the test answers the dialog with key presses. What the save dialog shows
is read through the accessibility bus (AT-SPI), as a screen reader would read it."""
import contextlib
import csv
import http.client
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

import desktop
from test_window import PORT, port_is_open, wait_for

# Reads the filter names and the listed files of the dialog titled argv[1]; run with the
# system Python, which has the GObject bindings.
ATSPI_READER = r"""
import json, sys
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

def walk(node, found):
    role = node.get_role_name()
    if role == "combo box":
        found["filter"] = node.get_name()
    elif role == "table" and node.get_name() == "Files":
        found["cells"] = []
        collect(node, found["cells"])
        return
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            walk(child, found)

def collect(node, cells):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None and child.get_role_name() == "table cell":
            if child.get_name():
                cells.append(child.get_name())
            collect(child, cells)

desktop = Atspi.get_desktop(0)
found = {}
for a in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(a)
    for w in range(app.get_child_count() if app else 0):
        window = app.get_child_at_index(w)
        if window is not None and window.get_name() == sys.argv[1]:
            walk(window, found)
print(json.dumps(found))
"""
SYSTEM_PYTHON = "/usr/bin/python3"
DIALOG_TITLES = ("Open", "Select Folder", "Save As")


class Call:
    """One POST on a thread of its own; the reply arrives when the dialog closes."""

    def __init__(self, target, body, token):
        self.reply = None
        self.error = None
        self.thread = threading.Thread(target=self._send, args=(target, body, token), daemon=True)
        self.thread.start()

    def _send(self, target, body, token):
        connection = http.client.HTTPConnection("127.0.0.1", PORT, timeout=120)
        try:
            connection.request("POST", target, body=body, headers={"X-CSRF-Token": token})
            response = connection.getresponse()
            self.reply = (response.status, response.read())
        except Exception as error:  # reported by result()
            self.error = error
        finally:
            connection.close()

    def result(self, timeout=30):
        """The reply body as text (members in the order sent), after checking status 200."""
        self.thread.join(timeout)
        if self.thread.is_alive():
            raise AssertionError("no reply: the dialog is still open")
        if self.error:
            raise self.error
        status, body = self.reply
        if status != 200:
            raise AssertionError(f"status {status}: {body!r}")
        return body.decode("utf-8")


def get(target):
    connection = http.client.HTTPConnection("127.0.0.1", PORT, timeout=30)
    try:
        connection.request("GET", target)
        response = connection.getresponse()
        return response.status, response.read()
    finally:
        connection.close()


def post(target, body, token):
    return Call(target, body, token).result()


class DialogRoutesTest(unittest.TestCase):
    """One run of the program for every case: starting the window and its web view is the slow part."""

    @classmethod
    def setUpClass(cls):
        if not wait_for(lambda: not port_is_open(), 60, 0.5):
            raise AssertionError("port 8899 stayed busy: another vorn-shredder runs")
        cls.home = tempfile.mkdtemp(prefix="vorn-dialog-routes-")
        cls.cleanups = [lambda: shutil.rmtree(cls.home, True)]
        try:
            cls.start()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def start(cls):
        # The pickers open in the program's working folder, which holds exactly two files.
        cls.picks = os.path.join(cls.home, "picks")
        os.makedirs(cls.picks)
        cls.beta = cls.write(os.path.join(cls.picks, "beta.html"), b"b" * 1536)  # written first, listed second
        cls.alpha = cls.write(os.path.join(cls.picks, "alpha.csv"), b"a" * 5)
        cls.folder_one = os.path.join(cls.home, "folders", "one")
        os.makedirs(cls.folder_one)
        cls.saves = os.path.join(cls.home, "saves")
        os.makedirs(cls.saves)
        settings = os.path.join(cls.home, "config", "glib-2.0", "settings")
        os.makedirs(settings)
        cls.write(os.path.join(settings, "keyfile"), b"[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n")

        cls.display = desktop.Display()
        cls.cleanups.append(cls.display.close)
        # A session bus for the accessibility bus the dialogs report their contents on.
        cls.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        cls.cleanups.append(lambda: (cls.bus.kill(), cls.bus.wait()))
        cls.bus_address = cls.bus.stdout.readline().strip()

        data = os.path.join(cls.home, "data")
        os.makedirs(data)
        env = cls.display.env(XDG_DATA_HOME=data, HOME=cls.home, TMPDIR=data, USER="auditor",
                              GSETTINGS_BACKEND="keyfile", XDG_CONFIG_HOME=os.path.join(cls.home, "config"),
                              DBUS_SESSION_BUS_ADDRESS=cls.bus_address)
        del env["NO_AT_BRIDGE"]
        cls.stderr_path = os.path.join(cls.home, "stderr.txt")
        with open(cls.stderr_path, "wb") as err:
            cls.program = subprocess.Popen([os.path.abspath(desktop.BINARY)], env=env, cwd=cls.picks,
                                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
        cls.cleanups.append(lambda: (cls.program.kill(), cls.program.wait()))
        if not wait_for(port_is_open, 30) or not cls.display.find_window(desktop.TITLE, 30):
            raise AssertionError("the program did not start its window: " + cls.stderr())
        cls.token = json.loads(get("/api/csrf")[1])["csrf_token"]

    @classmethod
    def tearDownClass(cls):
        for cleanup in reversed(cls.cleanups):
            cleanup()

    @staticmethod
    def write(path, content):
        with open(path, "wb") as f:
            f.write(content)
        return path

    @classmethod
    def stderr(cls):
        with open(cls.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def setUp(self):
        self.calls = []
        self.addCleanup(self.close_leftover_dialogs)

    def close_leftover_dialogs(self):
        """After a failure, closes what is still open so that the next case finds a free server."""
        for title in DIALOG_TITLES:
            for window in self.visible(title):
                try:
                    self.display.request_close(window)
                except RuntimeError:
                    pass  # closed meanwhile
        for call in self.calls:
            call.thread.join(30)

    @contextlib.contextmanager
    def case(self, **params):
        """A subtest that leaves no dialog open, whatever happens in it."""
        with self.subTest(**params):
            try:
                yield
            finally:
                self.close_leftover_dialogs()

    def visible(self, title):
        """The dialogs titled `title` on screen now."""
        return self.display.xdotool("search", "--onlyvisible", "--name", f"^{title}$", check=False).split()

    def open_dialog(self, target, body, title):
        """Sends the request and returns it with the dialog it opened, focused."""
        call = Call(target, body, self.token)
        self.calls.append(call)
        windows = self.display.find_window(title, 20)
        if len(windows) != 1:
            self.fail(f"expected one dialog titled {title!r}, found {windows}")
        self.display.focus(windows[0])
        # The dialog is ready for keys once its file list has been read.
        self.assertTrue(wait_for(lambda: self.read_dialog(title).get("cells") is not None, 20),
                        "the dialog never listed its folder")
        return call

    def read_dialog(self, title):
        result = subprocess.run([SYSTEM_PYTHON, "-c", ATSPI_READER, title], capture_output=True, text=True,
                                timeout=60, env=self.display.env(DBUS_SESSION_BUS_ADDRESS=self.bus_address))
        return json.loads(result.stdout) if result.returncode == 0 and result.stdout.strip() else {}

    def finish(self, call, title):
        reply = call.result()
        self.assertTrue(wait_for(lambda: not self.visible(title), 10), "the dialog stayed open")
        return reply

    def test_pickers_by_type_and_escape_cancels(self):
        cancelled = '{"cancelled":true,"items":[],"success":true}'
        for body, title in (('{"type":"file"}', "Open"), ('{"type":"Folder"}', "Open"), ("{}", "Open"),
                            ('{"type":"folder"}', "Select Folder"), ('{"type":"directory"}', "Select Folder")):
            with self.case(body=body):
                call = self.open_dialog("/api/open-system-dialog", body, title)
                self.display.keys("Escape")
                self.assertEqual(self.finish(call, title), cancelled)

    def scan_items(self, *paths):
        return json.loads(post("/api/scan", json.dumps({"paths": list(paths)}), self.token))["items"]

    def test_chosen_files_come_back_in_the_pickers_order_as_scan_items(self):
        call = self.open_dialog("/api/open-system-dialog", '{"type":"file"}', "Open")
        self.display.keys("ctrl+a", "Return")
        reply = json.loads(self.finish(call, "Open"))
        self.assertEqual(list(reply), ["cancelled", "items", "success"])
        self.assertEqual((reply["cancelled"], reply["success"]), (False, True))
        self.assertEqual(reply["items"], [
            {"error": None, "exists": True, "name": "alpha.csv", "path": self.alpha, "refusal": None, "size_bytes": 5,
             "size_formatted": "5.00 B", "type": "file"},
            {"error": None, "exists": True, "name": "beta.html", "path": self.beta, "refusal": None, "size_bytes": 1536,
             "size_formatted": "1.50 KB", "type": "file"},
        ])
        self.assertEqual(reply["items"], self.scan_items(self.alpha, self.beta))

    def test_folder_picker_returns_a_directory_item(self):
        call = self.open_dialog("/api/open-system-dialog", '{"type":"folder"}', "Select Folder")
        self.display.keys("ctrl+l")
        self.display.type_text(self.folder_one)
        self.display.keys("alt+s")
        reply = json.loads(self.finish(call, "Select Folder"))
        self.assertEqual(reply, {"cancelled": False, "items": self.scan_items(self.folder_one), "success": True})
        self.assertEqual((reply["items"][0]["type"], reply["items"][0]["name"]), ("directory", "one"))

    def certificate(self):
        """The last certificate, made by a small shred job on a file of our own the first time."""
        status, body = get("/api/certificate/json")
        if status == 404:
            victim = self.write(os.path.join(self.home, "victim.txt"), b"secret ledger line\n" * 20)
            self.assertEqual(post("/api/shred", json.dumps({"paths": [victim], "algorithm": "nist_clear"}),
                                  self.token), '{"status":"started"}')
            self.assertTrue(wait_for(lambda: not json.loads(get("/api/status")[1])["is_running"], 60, 0.2))
            self.assertFalse(os.path.exists(victim))
            status, body = get("/api/certificate/json")
        self.assertEqual(status, 200, body)
        return json.loads(body)

    def test_save_writes_the_chosen_form_where_the_operator_typed(self):
        certificate = self.certificate()
        cid = certificate["certificate_id"]
        cases = (('{"format":"csv"}', "CSV Audit Ledger", "alpha.csv", "beta.html", f"VornShredder_Ledger_{cid}.csv"),
                 ('{"format":"CSV"}', "HTML Certificate", "beta.html", "alpha.csv",
                  f"VornShredder_Certificate_{cid}.html"))
        for body, filter_name, shown, hidden, default_name in cases:
            with self.case(body=body):
                call = self.open_dialog("/api/certificate/save", body, "Save As")
                seen = self.read_dialog("Save As")
                self.assertEqual(seen.get("filter"), filter_name)
                self.assertIn(shown, seen["cells"])
                self.assertNotIn(hidden, seen["cells"])  # the filter hides the other kind
                # Return takes the proposed name in the working folder; we move the file out after.
                self.display.keys("Return")
                proposed = os.path.join(self.picks, default_name)
                self.assertEqual(json.loads(self.finish(call, "Save As")), {"path": proposed, "success": True})
                target = os.path.join(self.saves, default_name)
                os.rename(proposed, target)
                with open(target, "rb") as f:
                    saved = f.read()
                if filter_name == "CSV Audit Ledger":
                    self.assertEqual(saved, get("/api/certificate/csv")[1])
                    rows = list(csv.reader(io.StringIO(saved.decode("utf-8"), newline="")))
                    self.assertEqual(rows[0], ["Certificate ID", "Path", "Type", "Size Bytes", "Pre-Shred Hash",
                                               "Status", "Verification", "Device Make", "Device Model",
                                               "Device Serial", "Tool", "Validated By"])
                    self.assertEqual(len(rows), 1 + len(certificate["items"]))
                    self.assertTrue(all(len(row) == 12 for row in rows), rows)
                    self.assertEqual(rows[1][0], cid)
                    self.assertEqual(rows[1][1], os.path.join(self.home, "victim.txt"))
                else:
                    self.assertEqual(saved, get("/api/certificate/html")[1])
                    self.assertTrue(saved.lstrip().lower().startswith(b"<!doctype html"), saved[:60])
                    self.assertIn(cid.encode(), saved)

        # A typed path in another folder, replacing nothing.
        typed = os.path.join(self.saves, "typed", "audit.csv")
        os.makedirs(os.path.dirname(typed))
        call = self.open_dialog("/api/certificate/save", '{"format":"csv","id":"%s"}' % cid, "Save As")
        self.display.keys("ctrl+a")
        self.display.type_text(typed)
        self.display.keys("Return")
        self.assertEqual(self.finish(call, "Save As"), json.dumps({"path": typed, "success": True}, separators=(",", ":")))
        with open(typed, "rb") as f:
            self.assertEqual(f.read(), get("/api/certificate/csv")[1])

        call = self.open_dialog("/api/certificate/save", '{"format":"csv"}', "Save As")
        self.display.keys("Escape")
        self.assertEqual(self.finish(call, "Save As"), '{"cancelled":true,"success":false}')
        self.assertEqual(sorted(os.listdir(self.picks)), ["alpha.csv", "beta.html"])


def setUpModule():
    desktop.skip_without_tools()
    reader = subprocess.run([SYSTEM_PYTHON, "-c", "import gi; gi.require_version('Atspi', '2.0')"],
                            capture_output=True) if os.path.exists(SYSTEM_PYTHON) else None
    if shutil.which("dbus-daemon") is None or reader is None or reader.returncode != 0:
        raise unittest.SkipTest(
            "the dialog route tests read the dialogs through AT-SPI and need dbus-daemon and "
            f"{SYSTEM_PYTHON} with the Atspi bindings (Debian packages dbus-daemon, at-spi2-core, "
            "python3-gi, gir1.2-atspi-2.0; `make deps` installs them)")


if __name__ == "__main__":
    unittest.main()
