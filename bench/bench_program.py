"""The program under benchmark: one headless run of vorn-shredder with its own data
folder, driven through the HTTP API as the console drives it."""

import http.client
import json
import os
import signal
import socket
import subprocess
import time

HOST, PORT = "127.0.0.1", 8899
HERE = os.path.dirname(os.path.abspath(__file__))
BINARY = os.environ.get("VORN_BINARY") or os.path.join(HERE, "..", "build", "vorn-shredder")
POLL_SECONDS = 0.005  # how finely the end of a job is seen; the console polls every 0.4 s


class Program:
    """One headless run of the program with its own data folder."""

    def __init__(self, work):
        self.home = os.path.join(work, "data-home")
        os.makedirs(self.home)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "XDG_DATA_HOME": self.home,
               "HOME": self.home, "USER": "bench", "TMPDIR": self.home}
        if port_is_open():
            raise SystemExit("port 8899 is in use: stop the other vorn-shredder (or run as root for a namespace)")
        self.log = open(os.path.join(self.home, "program.log"), "wb")
        self.process = subprocess.Popen([BINARY], env=env, stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        deadline = time.time() + 15
        while not port_is_open():
            if self.process.poll() is not None or time.time() > deadline:
                raise SystemExit("the program did not start serving")
            time.sleep(0.02)
        self.connection = None
        self.token = self.get_json("/api/csrf")["csrf_token"]

    def _send(self, method, target, body=None, headers=None):
        for attempt in (1, 2):
            if self.connection is None:
                self.connection = http.client.HTTPConnection(HOST, PORT, timeout=30)
            try:
                self.connection.request(method, target, body=body, headers=headers or {})
                response = self.connection.getresponse()
                data = response.read()
                if response.getheader("Connection", "").lower() == "close":
                    self.connection.close()
                    self.connection = None
                return response.status, data
            except (http.client.HTTPException, OSError):
                # The server closes idle keep-alive connections; open a fresh one once.
                self.connection.close()
                self.connection = None
                if attempt == 2:
                    raise

    def get_json(self, target):
        status, data = self._send("GET", target)
        if status != 200:
            raise RuntimeError(f"GET {target} answered {status}: {data[:200]!r}")
        return json.loads(data)

    def post_json(self, target, body):
        status, data = self._send("POST", target, json.dumps(body).encode(),
                                  {"Content-Type": "application/json", "X-CSRF-Token": self.token})
        if status != 200:
            raise RuntimeError(f"POST {target} answered {status}: {data[:200]!r}")
        return json.loads(data)

    def wait_until_idle(self, started):
        while True:
            status = self.get_json("/api/status")
            if not status["is_running"]:
                return time.perf_counter() - started, status
            time.sleep(POLL_SECONDS)

    def shred(self, paths, algorithm, expect_items):
        """Runs one shred job; returns its seconds. Checks the certificate."""
        body = {"paths": paths, "algorithm": algorithm, "wipe_slack": True, "obfuscate": True, "verify": True,
                # TRIM would run fstrim over the whole volume holding /tmp: not part of shredding
                # these files, and no peer does it.
                "issue_trim": False}
        started = time.perf_counter()
        if self.post_json("/api/shred", body).get("status") != "started":
            raise RuntimeError("the shred job did not start")
        seconds, status = self.wait_until_idle(started)
        if not status["has_certificate"]:
            raise RuntimeError("the job ended without a certificate")
        certificate = self.get_json("/api/certificate/json")
        if certificate["sanitization_status"] != "SUCCESS" or certificate["successful_items"] != expect_items:
            raise RuntimeError(f"job not fully successful: {certificate['sanitization_status']}, "
                               f"{certificate['successful_items']} of {expect_items} items")
        for path in paths:
            if os.path.lexists(path):
                raise RuntimeError(f"{path} still exists after the job")
        return seconds

    def wipe_free_space(self, folder):
        started = time.perf_counter()
        if self.post_json("/api/wipe-free-space", {"mount_point": folder}).get("status") != "started":
            raise RuntimeError("the free-space job did not start")
        seconds, status = self.wait_until_idle(started)
        if not status["current_status"].endswith("complete.") or status["bytes_written"] == 0:
            raise RuntimeError(f"free-space job ended oddly: {status}")
        return seconds

    def status_latencies(self, count, while_running=None):
        """Seconds per status reply on a kept-alive connection, as the console's fetch uses.
        With `while_running`, only replies that report a running job count, and the
        callable starts another job whenever the last one ended."""
        samples = []
        while len(samples) < count:
            started = time.perf_counter()
            status = self.get_json("/api/status")
            elapsed = time.perf_counter() - started
            if while_running is None or status["is_running"]:
                samples.append(elapsed)
            elif while_running is not None:
                while_running()
            time.sleep(0.001)
        return samples

    def pid(self):
        return self.process.pid

    def stop(self):
        if self.connection is not None:
            self.connection.close()
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


def port_is_open():
    try:
        with socket.create_connection((HOST, PORT), timeout=0.2):
            return True
    except OSError:
        return False
