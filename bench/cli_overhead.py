"""What the command line costs beside the console: the same 10,000-file job run by
`vorn-shredder shred --yes --json` (which starts its own server) and by the console's
routes on a running program, on a tmpfs (root) or the temp folder. Prints seconds."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

BINARY = os.environ.get("VORN_BINARY") or os.path.join(os.path.dirname(__file__), "..", "build", "vorn-shredder")
FILES = int(sys.argv[1]) if len(sys.argv) > 1 else 10000


def make_tree(root):
    os.makedirs(root)
    for i in range(FILES):
        with open(os.path.join(root, "f%05d" % i), "wb") as f:
            f.write(b"x" * 1024)


def call(method, path, body=None, token=""):
    request = urllib.request.Request("http://127.0.0.1:8899" + path, method=method,
                                     data=None if body is None else json.dumps(body).encode(),
                                     headers={"Content-Type": "application/json", "X-CSRF-Token": token})
    with urllib.request.urlopen(request, timeout=60) as reply:
        return json.loads(reply.read())


def main():
    work = tempfile.mkdtemp(prefix="vorn-cli-bench-")
    mounted = False
    if os.geteuid() == 0 and subprocess.run(["mount", "-t", "tmpfs", "-o", "size=512m", "tmpfs", work]).returncode == 0:
        mounted = True
    env = {"PATH": os.environ["PATH"], "XDG_DATA_HOME": work, "HOME": work, "USER": "bench", "TMPDIR": work}
    try:
        make_tree(os.path.join(work, "cli"))
        start = time.monotonic()
        result = subprocess.run([BINARY, "shred", "--yes", "--json", "--standard", "quick_zero", "--no-verify",
                                 os.path.join(work, "cli")], env=env, capture_output=True, text=True)
        cli_seconds = time.monotonic() - start
        assert result.returncode == 0, result.stderr
        assert json.loads(result.stdout)["counts"]["destroyed"] == FILES + 1

        make_tree(os.path.join(work, "console"))
        server = subprocess.Popen([BINARY, "serve"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            for _ in range(500):
                try:
                    token = call("GET", "/api/csrf")["csrf_token"]
                    break
                except OSError:
                    time.sleep(0.02)
            start = time.monotonic()
            call("POST", "/api/shred", {"paths": [os.path.join(work, "console")], "algorithm": "quick_zero",
                                        "verify": False}, token)
            while call("GET", "/api/status")["is_running"]:
                time.sleep(0.2)
            console_seconds = time.monotonic() - start
        finally:
            server.terminate()
            server.wait()
        print("files: %d on %s" % (FILES, "tmpfs" if mounted else "the temp folder"))
        print("command line (start, job, report): %.2f s" % cli_seconds)
        print("console routes on a running program: %.2f s" % console_seconds)
        print("overhead: %+.2f s (%+.1f%%)" % (cli_seconds - console_seconds, 100 * (cli_seconds / console_seconds - 1)))
    finally:
        if mounted:
            subprocess.run(["umount", work])
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
