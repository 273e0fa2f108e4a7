"""Idle memory of the program: started headless (no DISPLAY, no WAYLAND_DISPLAY) and, when
Xvfb is installed, with its window on a private Xvfb display. Each run waits until
/api/status answers (and the window shows), lets the program settle, then reads VmRSS and
VmHWM from /proc/<pid>/status. Prints the median of three runs of each; the window's web
content runs in WebKit's own child processes, which are not counted here.

    tests/run_isolated.sh python3 bench/idle_memory.py [--binary build/vorn-shredder]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "gui"))
import desktop  # noqa: E402  (the tests' Xvfb helper)

RUNS = 3
SETTLE_SECONDS = 3.0


def memory_kib(pid):
    """VmRSS and VmHWM of the process, in KiB."""
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            name, _, value = line.partition(":")
            if name in ("VmRSS", "VmHWM"):
                fields[name] = int(value.split()[0])
    return fields["VmRSS"], fields["VmHWM"]


def status_answers():
    try:
        with urllib.request.urlopen("http://127.0.0.1:8899/api/status", timeout=1) as reply:
            return reply.status == 200
    except OSError:
        return False


def wait(predicate, timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return False


def one_run(binary, env, display=None):
    with tempfile.TemporaryDirectory(prefix="vorn-idle-") as home:
        env = dict(env, XDG_DATA_HOME=home, HOME=home, TMPDIR=home, USER="bench")
        process = subprocess.Popen([binary], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            if not wait(status_answers, 30):
                raise SystemExit("the program did not answer /api/status")
            if display is not None and not display.find_window(desktop.TITLE, 60):
                raise SystemExit("the window did not appear")
            time.sleep(SETTLE_SECONDS)
            return memory_kib(process.pid)
        finally:
            process.terminate()
            process.wait(timeout=10)
            wait(lambda: not status_answers(), 5)


def report(label, samples):
    rss = statistics.median(s[0] for s in samples) / 1024
    hwm = statistics.median(s[1] for s in samples) / 1024
    print(f"{label:<28} VmRSS {rss:6.1f} MiB   VmHWM {hwm:6.1f} MiB   (median of {len(samples)})")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.environ.get("VORN_BINARY") or
                        os.path.join(HERE, "..", "build", "vorn-shredder"))
    binary = os.path.abspath(parser.parse_args().binary)
    if status_answers():
        raise SystemExit("port 8899 is in use: stop the other vorn-shredder (or run as root for a namespace)")
    plain = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    report("headless, idle", [one_run(binary, plain) for _ in range(RUNS)])
    if shutil.which("Xvfb") is None or shutil.which("xdotool") is None:
        print("window under Xvfb            skipped: Xvfb or xdotool is missing")
        return
    samples = []
    for _ in range(RUNS):
        display = desktop.Display()
        try:
            samples.append(one_run(binary, display.env(), display))
        finally:
            display.close()
    report("window under Xvfb, idle", samples)


if __name__ == "__main__":
    main()
