"""Twenty slow readers of a 60,000-item certificate's documents (the CSV ledger, the
JSON record, the page): the documents go out in pieces after the handler returns, so
status replies stay quick, the program's memory stays bounded, and every document
that is read to its end is whole (checked with Python's csv and json modules)."""
import csv
import io
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

from harness import HOST, PORT, Program, request, wait_until_idle

ITEMS = 60000
READERS = 20
# A status reply that waited behind a document being built or checked takes seconds.
NOT_WAITING_MS = 100
UNDER_SANITIZER = any(name in os.environ for name in ("ASAN_OPTIONS", "TSAN_OPTIONS"))


def rss_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:")) / 1024


# Runs in its own process, so the test's own polls never wait for these readers:
# sends one GET on each connection, then takes 4 KiB of each reply every 50 ms. On a
# line on standard input it reads the first three replies to their end, writes each
# to <folder>/<n>, and exits.
READERS_SCRIPT = r"""
import os, select, socket, sys, time
folder, targets = sys.argv[1], sys.argv[2:]
conns = []
for target in targets:
    s = socket.create_connection((%r, %d))
    s.sendall(("GET %%s HTTP/1.1\r\nHost: 127.0.0.1:8899\r\nConnection: close\r\n\r\n" %% target).encode())
    conns.append([s, b""])
print("reading", flush=True)
while not select.select([sys.stdin], [], [], 0.05)[0]:
    for entry in conns:
        s = entry[0]
        s.setblocking(False)
        try:
            entry[1] += s.recv(4096)
        except BlockingIOError:
            pass
for n, (s, got) in enumerate(conns[:3]):
    s.setblocking(True)
    s.settimeout(60)
    while True:
        chunk = s.recv(1 << 16)
        if not chunk:
            break
        got += chunk
    with open(os.path.join(folder, str(n)), "wb") as f:
        f.write(got)
print("started %%d" %% sum(1 for _, got in conns if got), flush=True)
""" % (HOST, PORT)


def poll_status(pid, seconds=8):
    """Status reply times in ms, sorted, for `seconds`, and the program's peak memory."""
    latencies, peak = [], 0
    end = time.time() + seconds
    while time.time() < end:
        started = time.perf_counter()
        assert request("GET", "/api/status").status == 200
        latencies.append((time.perf_counter() - started) * 1000)
        peak = max(peak, rss_mib(pid))
        time.sleep(0.02)
    return sorted(latencies), peak


def percentile_99(latencies):
    return latencies[int(len(latencies) * 0.99) - 1]


def chunked_body(received):
    head, _, chunked = received.partition(b"\r\n\r\n")
    assert b" 200 " in head.split(b"\r\n")[0], head
    body = b""
    while True:
        size_line, _, rest = chunked.partition(b"\r\n")
        size = int(size_line, 16)
        if size == 0:
            return body
        body += rest[:size]
        chunked = rest[size + 2:]


@unittest.skipUnless(os.geteuid() == 0, "needs root to mount a tmpfs for the 60,000 files")
class SlowReadersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="vorn-slow-readers-")
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64m,nr_inodes=100k", "tmpfs", cls.work], check=True)
        cls.program = Program().__enter__()
        folder = os.path.join(cls.work, "many")
        os.mkdir(folder)
        for i in range(ITEMS - 1):
            open(os.path.join(folder, "f%05d" % i), "wb").close()
        reply = request("POST", "/api/shred", json.dumps({"paths": [folder], "algorithm": "quick_zero",
                                                           "follow_up_wipe": False, "issue_trim": False}),
                        {"X-CSRF-Token": cls.program.token()})
        assert reply.status == 200, reply.text()
        wait_until_idle(600)
        cls.id = json.loads(request("GET", "/api/certificates?summary=1").text())["certificates"][0]["certificate_id"]
        cls.quiet_p99 = percentile_99(poll_status(cls.program.process.pid)[0])

    @classmethod
    def tearDownClass(cls):
        cls.program.__exit__(None, None, None)
        subprocess.run(["umount", "-l", cls.work])
        shutil.rmtree(cls.work, True)

    def test_status_stays_quick_and_memory_bounded_under_twenty_slow_readers(self):
        kinds = ["/api/certificate/csv", "/api/certificate/file", "/api/certificate/html"]
        targets = [kinds[i % 3] + "?id=" + self.id for i in range(READERS)]
        baseline = rss_mib(self.program.process.pid)
        readers = subprocess.Popen(["/usr/bin/python3", "-c", READERS_SCRIPT, self.work, *targets],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(readers.kill)
        self.assertEqual(readers.stdout.readline().strip(), "reading")
        latencies, peak = poll_status(self.program.process.pid)
        peak = max(peak, baseline)
        p99 = percentile_99(latencies)
        print("%d status polls under %d slow readers: p50 %.2f ms, p99 %.2f ms, max %.2f ms (with none: p99 %.2f ms); "
              "memory %.0f -> %.0f MiB" % (len(latencies), READERS, latencies[len(latencies) // 2], p99, latencies[-1],
                                           self.quiet_p99, baseline, peak))
        # Three of them then read to the end: whole documents, one of each kind.
        readers.stdin.write("finish\n")
        readers.stdin.flush()
        self.assertEqual(readers.stdout.readline().strip(), "started %d" % READERS, "every reader got a reply")
        # The figures above are the measurement. What is checked is that no reply waits
        # behind a document: one that did would take seconds, not the 100 ms allowed here
        # for a busy machine. A sanitizer build's times and memory say nothing of the
        # program's: there it is checked for faults and whole documents only.
        if not UNDER_SANITIZER:
            self.assertLess(p99, NOT_WAITING_MS)
            self.assertLess(peak, 200)
        bodies = []
        for n in range(3):
            with open(os.path.join(self.work, str(n)), "rb") as f:
                bodies.append(chunked_body(f.read()))
        ledger = list(csv.reader(io.StringIO(bodies[0].decode("utf-8"))))
        self.assertEqual(len(ledger), ITEMS + 1)
        self.assertEqual(bodies[1], request("GET", "/api/certificate/file?id=" + self.id).body)
        record = json.loads(bodies[1])
        self.assertEqual((record["certificate_id"], len(record["items"])), (self.id, ITEMS))
        self.assertIn(self.id, bodies[2].decode("utf-8"))

    def test_verify_of_a_big_body_holds_up_no_status_reply(self):
        # The 60,000-item record (about 20 MB) sent to the verifier by curl, with its signature.
        record = request("GET", "/api/certificate/file?id=" + self.id).body.decode("utf-8")
        signature = request("GET", "/api/certificate/signature?id=" + self.id).text().strip()
        body = os.path.join(self.work, "verify.json")
        with open(body, "w") as f:
            json.dump({"json_text": record, "signature_text": signature}, f)
        verifier = subprocess.Popen(["curl", "-s", "-X", "POST", "--data-binary", "@" + body,
                                     "-H", "Content-Type: application/json", "-H", "X-CSRF-Token: " + self.program.token(),
                                     "http://%s:%d/api/certificates/verify" % (HOST, PORT)], stdout=subprocess.PIPE)
        self.addCleanup(verifier.kill)
        latencies, peak = poll_status(self.program.process.pid, seconds=3)
        report = json.loads(verifier.communicate(timeout=120)[0])
        p99 = percentile_99(latencies)
        print("%d status polls during a %.0f MB verify: p99 %.2f ms, max %.2f ms (with none: p99 %.2f ms); peak %.0f MiB"
              % (len(latencies), os.path.getsize(body) / 1e6, p99, latencies[-1], self.quiet_p99, peak))
        self.assertTrue(report["valid"], report)
        if not UNDER_SANITIZER:
            self.assertLess(p99, NOT_WAITING_MS)


if __name__ == "__main__":
    unittest.main()
