"""The real program on a private Xvfb display: its window, its web view and its profile."""
import http.server
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

import desktop

PORT = 8899


def port_is_open():
    try:
        with socket.create_connection(("127.0.0.1", PORT), timeout=0.2):
            return True
    except OSError:
        return False


def wait_for(predicate, timeout, step=0.1):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


class Run:
    """One run of vorn-shredder on the display with `data_home` as its XDG data folder."""

    def __init__(self, display, data_home, env=None):
        self.display = display
        self.out_path = os.path.join(data_home, f"stdout-{time.monotonic_ns()}.txt")
        self.err_path = self.out_path.replace("stdout", "stderr")
        base = display.env(XDG_DATA_HOME=data_home, HOME=data_home, TMPDIR=data_home, USER="auditor")
        base.update(env or {})
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.process = subprocess.Popen([desktop.BINARY], env=base, stdin=subprocess.DEVNULL, stdout=out, stderr=err)

    def stdout(self):
        with open(self.out_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stderr(self):
        with open(self.err_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def main_window(self):
        windows = self.display.find_window(desktop.TITLE)
        if len(windows) != 1:
            state = "still running" if self.process.poll() is None else f"ended with {self.process.returncode}"
            raise AssertionError(f"expected one window titled {desktop.TITLE!r}, found {windows}; the program is "
                                 f"{state}; stdout: {self.stdout()!r}; stderr: {self.stderr()}")
        return windows[0]

    def close(self, window):
        self.display.request_close(window)
        return self.process.wait(timeout=10)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class DisplayTest(unittest.TestCase):
    def setUp(self):
        self.display = desktop.Display()
        self.addCleanup(self.display.close)
        self.data_home = tempfile.mkdtemp(prefix="vorn-gui-")
        self.addCleanup(shutil.rmtree, self.data_home, True)

    def start(self, env=None):
        run = Run(self.display, self.data_home, env)
        self.addCleanup(run.kill)
        return run


class WindowTest(DisplayTest):
    def setUp(self):
        if not wait_for(lambda: not port_is_open(), 60, 0.5):
            self.fail("port 8899 stayed busy: another vorn-shredder runs")
        super().setUp()

    def test_window_shows_the_console_and_closes_with_status_0(self):
        run = self.start()
        window = run.main_window()
        self.assertEqual(self.display.geometry(window), (1080, 740))
        self.assertEqual(wait_for(lambda: run.stdout(), 10).splitlines(keepends=True)[-1], desktop.LAUNCH_LINE)
        self.assertEqual(run.stdout(), "[Vorn Shredder Native] Embedded core active on http://127.0.0.1:8899\n"
                                       + desktop.LAUNCH_LINE)
        # The 64x64 window icon: _NET_WM_ICON starts with width and height.
        icon = self.display.run("xprop", "-id", window, "_NET_WM_ICON")
        self.assertIn("Icon (64 x 64)", icon)
        self.assertIn('"vorn-shredder"', self.display.run("xprop", "-id", window, "WM_CLASS"))

        # A blank or error page has a handful of colours; the console's logo and text many.
        shot = os.path.join(self.data_home, "window.png")
        colours = wait_for(lambda: self.display.colour_count(self.display.screenshot(shot, window)) > 64 and
                           self.display.colour_count(shot), 30, 0.5)
        self.assertGreater(colours, 64, "the console did not appear in the window")
        shutil.copy(shot, os.path.join(tempfile.gettempdir(), "vorn-window-test.png"))

        self.assertEqual(run.close(window), 0)
        # Our own failure lines (bind, window, web view); the toolkit's warnings about a
        # missing D-Bus session or sound card are not ours.
        ours = [line for line in run.stderr().splitlines() if line.startswith(("Failed to", "failed to"))]
        self.assertEqual(ours, [], run.stderr())

    def test_stop_signals_end_the_windowed_program_with_status_0(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig):
                run = self.start()
                run.main_window()
                wait_for(lambda: desktop.LAUNCH_LINE in run.stdout(), 10)
                run.process.send_signal(sig)
                self.assertEqual(run.process.wait(timeout=10), 0)

    def test_unusable_display_falls_back_to_headless_serving(self):
        for env in ({"DISPLAY": ":9999"}, {"DISPLAY": "", "WAYLAND_DISPLAY": ""}):
            with self.subTest(env=env):
                run = self.start(env)
                self.assertTrue(wait_for(port_is_open, 10), run.stderr())
                self.assertTrue(wait_for(lambda: "No desktop display" in run.stdout(), 5), run.stdout())
                self.assertNotIn(desktop.LAUNCH_LINE, run.stdout())
                run.process.send_signal(signal.SIGTERM)
                self.assertEqual(run.process.wait(timeout=10), 0)
                wait_for(lambda: not port_is_open(), 5)


# A stand-in for the console on the console address. The program's own server then
# cannot bind, so the web view shows this page: it reports what it finds in local
# storage, stores a value, and says whether WebAudio may start without a gesture.
STAND_IN_PAGE = b"""<!DOCTYPE html><html><head><title>stand-in</title></head>
<body style="background:#204080;color:white"><h1>stand-in console</h1><script>
const stored = localStorage.getItem("vorn_theme");
if (stored === null) localStorage.setItem("vorn_theme", "xp");
let audio = "unsupported", reported = false;
function report() {
  if (reported) return;
  reported = true;
  fetch("/report?stored=" + encodeURIComponent(String(stored)) + "&audio=" + audio);
}
try {
  const context = new AudioContext();
  audio = context.state;
  context.onstatechange = () => { audio = context.state; if (audio === "running") report(); };
  if (audio === "running") report();
} catch (error) { audio = "error"; }
setTimeout(report, 20000);  // audio never started
</script></body></html>"""


class StandInConsole(http.server.ThreadingHTTPServer):
    allow_reuse_address = True  # the same SO_REUSEADDR the program uses: the second bind fails

    def __init__(self):
        self.reports = []
        self.user_agents = []
        self.reported = threading.Event()
        super().__init__(("127.0.0.1", PORT), StandInHandler)


class StandInHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.server.user_agents.append(self.headers.get("User-Agent", ""))
        if self.path.startswith("/report?"):
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
            self.server.reports.append({k: v[0] for k, v in query.items()})
            self.server.reported.set()
            body, kind = b"{}", "application/json"
        else:
            body, kind = STAND_IN_PAGE, "text/html; charset=utf-8"
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class ProfileTest(DisplayTest):
    def setUp(self):
        super().setUp()
        self.console = None
        deadline = time.time() + 60
        while self.console is None:
            try:
                self.console = StandInConsole()
            except OSError:
                if time.time() > deadline:
                    self.fail("port 8899 stayed busy: another program serves on it")
                time.sleep(0.5)
        self.addCleanup(self.console.server_close)
        threading.Thread(target=self.console.serve_forever, daemon=True).start()
        self.addCleanup(self.console.shutdown)

    def visit(self):
        """Starts the program, waits for the page's report, closes the window; returns the report."""
        self.console.reported.clear()
        run = self.start()
        window = run.main_window()
        self.assertTrue(self.console.reported.wait(45), "the web view never loaded the page: " + run.stderr())
        # The page stores its value before it reports; close only once the web view has
        # written it into the profile, or the next visit could not find it.
        self.assertTrue(wait_for(self.value_is_in_profile, 15), "the stored value never reached the web profile")
        self.assertEqual(run.close(window), 0)
        self.assertIn("Failed to bind local server on 127.0.0.1:8899", run.stderr())
        # The web view's helper processes outlive the window for a moment while they
        # write the profile; the next visit (or removing the profile) waits for them.
        self.assertTrue(wait_for(lambda: not self.helpers_of_this_data_home(), 30),
                        "web view helper processes did not end")
        return self.console.reports[-1]

    def value_is_in_profile(self):
        """True once a local-storage file of the web profile holds the stand-in page's key."""
        keys = (b"vorn_theme", "vorn_theme".encode("utf-16-le"))
        profile = os.path.join(self.data_home, "VornShredder", "WebView2")
        for folder, _, names in os.walk(profile):
            for name in names:
                file = os.path.join(folder, name)
                if "localstorage" not in file.lower():
                    continue
                try:
                    with open(file, "rb") as f:
                        data = f.read()
                except OSError:
                    continue
                if any(key in data for key in keys):
                    return True
        return False

    def helpers_of_this_data_home(self):
        marker = ("XDG_DATA_HOME=" + self.data_home).encode()
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if marker in f.read().split(b"\0"):
                        found.append(int(pid))
            except OSError:
                continue
        return found

    def test_local_storage_lives_in_the_webview2_profile_across_restarts(self):
        first = self.visit()
        self.assertEqual(first["stored"], "null")
        self.assertTrue(all("AppleWebKit" in agent for agent in self.console.user_agents), self.console.user_agents)
        profile = os.path.join(self.data_home, "VornShredder", "WebView2")
        self.assertTrue(os.path.isdir(profile))

        self.assertEqual(self.visit()["stored"], "xp")

        # Without its profile folder the program forgets: the value was kept there.
        shutil.rmtree(profile)
        self.assertEqual(self.visit()["stored"], "null")

    def test_web_audio_starts_without_a_user_gesture(self):
        self.assertEqual(self.visit()["audio"], "running")


setUpModule = desktop.skip_without_tools


if __name__ == "__main__":
    unittest.main()
