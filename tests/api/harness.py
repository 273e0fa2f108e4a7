"""Starts the real vorn-shredder binary headless with its own data folder and talks
to it over real HTTP, with raw request targets (nothing is normalised or encoded)."""
import http.client
import os
import signal
import socket
import subprocess
import tempfile
import time
import unittest

PORT = 8899
HOST = "127.0.0.1"
BINARY = os.environ.get("VORN_BINARY") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "vorn-shredder")

# Run as another user (test_other_user, load_run): opens `count` connections and
# trickles a request on each, a byte a second, for `seconds`; prints "open" once all are
# open, then how many the server closed and how many of those carried a 403 reply.
SLOW_CLIENTS = r"""
import json, socket, sys, time
count, seconds = int(sys.argv[1]), float(sys.argv[2])
sockets = []
for _ in range(count):
    s = socket.create_connection((%r, %d))
    s.setblocking(False)
    sockets.append([s, b"", False])
print("open", flush=True)
end = time.time() + seconds
while time.time() < end:
    for entry in sockets:
        s, got, closed = entry
        if closed:
            continue
        try:
            s.send(b"G")
        except OSError:
            pass
        try:
            while True:
                chunk = s.recv(4096)
                if not chunk:
                    entry[2] = True
                    break
                entry[1] += chunk
        except BlockingIOError:
            pass
        except OSError:
            entry[2] = True
    time.sleep(1)
closed = [e for e in sockets if e[2]]
print(json.dumps({"closed": len(closed), "refused": sum(e[1].startswith(b"HTTP/1.1 403") for e in closed)}))
""" % (HOST, PORT)


def port_is_open():
    try:
        with socket.create_connection((HOST, PORT), timeout=0.2):
            return True
    except OSError:
        return False


# Root reads and writes everything; started through this, the program is root without
# its capabilities and meets file permissions as any other user does.
WITHOUT_CAPABILITIES = ["setpriv", "--inh-caps=-all", "--bounding-set=-all", "--"] if os.geteuid() == 0 else []


class Program:
    """One run of the program. Use as a context manager; `env` replaces the defaults;
    `wrapper` is put before the command (WITHOUT_CAPABILITIES)."""

    def __init__(self, env=None, require_port=True, binary=None, wrapper=()):
        self.binary = binary or BINARY
        self.wrapper = list(wrapper)
        self.data_home = tempfile.TemporaryDirectory(prefix="vorn-api-")
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "XDG_DATA_HOME": self.data_home.name,
            "HOME": self.data_home.name,
            "USER": "auditor",
            "TMPDIR": self.data_home.name,
        }
        # Sanitizer builds (make test-asan / test-tsan) read their options from these.
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]
        if env is not None:
            self.env = {k: v for k, v in {**self.env, **env}.items() if v is not None}
        self.require_port = require_port
        self.process = None

    @property
    def app_data(self):
        return os.path.join(self.data_home.name, "VornShredder")

    def __enter__(self):
        if self.require_port and port_is_open():
            raise RuntimeError("port 8899 is already in use: stop the other vorn-shredder first")
        self.stdout_path = os.path.join(self.data_home.name, "stdout.txt")
        self.stderr_path = os.path.join(self.data_home.name, "stderr.txt")
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen([*self.wrapper, self.binary], env=self.env, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        if self.require_port:
            deadline = time.time() + 10
            while not port_is_open():
                if self.process.poll() is not None or time.time() > deadline:
                    raise RuntimeError("the program did not start serving: " + self.stderr())
                time.sleep(0.02)
        return self

    def stop(self, sig=signal.SIGTERM):
        """Sends the signal and returns the exit status."""
        if self.process.poll() is None:
            self.process.send_signal(sig)
        return self.process.wait(timeout=10)

    def __exit__(self, *exc):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        report = self.sanitizer_report() if self.process else ""
        self.data_home.cleanup()
        if report:
            raise AssertionError("the program wrote a sanitizer report:\n" + report)

    def sanitizer_report(self):
        """The first sanitizer report on standard error (sanitizer builds only), or ""."""
        text = self.stderr()
        for marker in ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                       "WARNING: ThreadSanitizer"):
            at = text.find(marker)
            if at >= 0:
                return text[max(0, at - 200):at + 4000]
        return ""

    def stdout(self):
        with open(self.stdout_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def token(self):
        return request("GET", "/api/csrf").json()["csrf_token"]


class SharedProgramTest(unittest.TestCase):
    """One program for all tests of the class, with its request token in `token`."""
    program_wrapper = ()

    @classmethod
    def setUpClass(cls):
        cls.program = Program(wrapper=cls.program_wrapper).__enter__()
        cls.token = cls.program.token()

    @classmethod
    def tearDownClass(cls):
        cls.program.__exit__(None, None, None)


class Reply:
    def __init__(self, response):
        self.status = response.status
        self.headers = {k.lower(): v for k, v in response.getheaders()}
        self.body = response.read()

    def header(self, name):
        return self.headers.get(name.lower())

    def text(self):
        return self.body.decode("utf-8")

    def json(self):
        import json
        return json.loads(self.body)


def request(method, target, body=None, headers=None, host=f"{HOST}:{PORT}"):
    """Sends `target` exactly as given. `host=None` sends no Host header."""
    connection = http.client.HTTPConnection(HOST, PORT, timeout=10)
    try:
        connection.putrequest(method, target, skip_host=True, skip_accept_encoding=True)
        if host is not None:
            connection.putheader("Host", host)
        for name, value in (headers or {}).items():
            connection.putheader(name, value)
        if isinstance(body, str):
            body = body.encode("utf-8")
        if body is not None:
            connection.putheader("Content-Length", str(len(body)))
        connection.endheaders(body)
        return Reply(connection.getresponse())
    finally:
        connection.close()


def wait_until_idle(timeout=60):
    """The status once no job runs; fails the test when a job outlasts `timeout`."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        status = request("GET", "/api/status").json()
        if not status["is_running"]:
            return status
        time.sleep(0.05)
    raise AssertionError("the job did not end in time")


def read_until_closed(s, timeout):
    """Everything the server sends on `s` until it closes (or resets) the connection or
    `timeout` passes. Returns (bytes read, whether the server closed)."""
    s.settimeout(timeout)
    received = b""
    try:
        while True:
            chunk = s.recv(65536)
            if not chunk:
                return received, True
            received += chunk
    except socket.timeout:
        return received, False
    except ConnectionResetError:
        return received, True


def raw_exchange(data, timeout=3.0):
    """Writes raw bytes on one connection and reads until the server closes it or
    `timeout` passes. Returns (bytes read, whether the server closed)."""
    with socket.create_connection((HOST, PORT)) as s:
        s.sendall(data)
        return read_until_closed(s, timeout)


# Runs as another user: sends one request and prints status and body as JSON.
_CLIENT_AS_USER = r"""
import http.client, json, sys
method, target, body, token = sys.argv[1:5]
c = http.client.HTTPConnection(%r, %d, timeout=10)
headers = {"Host": "127.0.0.1:8899"}
if token:
    headers["X-CSRF-Token"] = token
c.request(method, target, body=body or None, headers=headers)
r = c.getresponse()
print(json.dumps({"status": r.status, "body": r.read().decode("utf-8", "replace")}))
""" % (HOST, PORT)


def request_as(user, method, target, body="", token=""):
    """One request from a process of `user` (root only): {"status", "body"}."""
    import json
    result = subprocess.run(["/usr/bin/python3", "-c", _CLIENT_AS_USER, method, target, body, token], user=user,
                            group=user, extra_groups=[], capture_output=True, text=True, timeout=30, cwd="/")
    if result.returncode != 0:
        raise AssertionError(result.stderr)
    return json.loads(result.stdout)

