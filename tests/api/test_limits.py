"""Hostile requests from the operator's own side of the loopback: bodies beyond the cap
are refused with 413 before they are read, a body that parses into too large a tree is
refused without the memory it would take, a client trickling a request a byte at a time
is dropped after a few seconds in all, and the listen queue holds a burst of pollers."""
import json
import socket
import subprocess
import time
import unittest

from harness import HOST, PORT, Program, read_until_closed, request

CAP = 64 << 20


def peak_rss_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmHWM:")) / 1024


def reply_json(raw):
    head, _, body = raw.partition(b"\r\n\r\n")
    return int(head.split(b" ")[1]), json.loads(body)


class LimitsTest(unittest.TestCase):
    def setUp(self):
        self.program = Program().__enter__()
        self.addCleanup(self.program.__exit__, None, None, None)
        self.token = self.program.token()

    def head(self, target, extra):
        return ("POST %s HTTP/1.1\r\nHost: 127.0.0.1:8899\r\nX-CSRF-Token: %s\r\n%s\r\n" % (
            target, self.token, extra)).encode()

    def test_announced_oversized_body_is_refused_unread(self):
        for length, expected in ((CAP + 1, 413), (1 << 40, 413), (10 ** 30, 413), ("12x", 400)):
            with self.subTest(length=length), socket.create_connection((HOST, PORT)) as s:
                # Only the head: were the server to wait for the body, no reply would come.
                s.sendall(self.head("/api/shred", "Content-Length: %s\r\n" % length))
                raw, closed = read_until_closed(s, 5)
                self.assertTrue(closed, "the connection stays open after the refusal")
                status, body = reply_json(raw)
                self.assertEqual(status, expected)
                self.assertIs(body["success"], False)
                self.assertIn("larger than 64 MiB" if expected == 413 else "could not be read", body["error"])
        self.assertFalse(request("GET", "/api/status").json()["is_running"])

    def test_chunked_body_past_the_cap_is_refused(self):
        with socket.create_connection((HOST, PORT)) as s:
            s.sendall(self.head("/api/scan", "Transfer-Encoding: chunked\r\n"))
            chunk = b"%x\r\n%s\r\n" % (1 << 20, b" " * (1 << 20))
            sent = 0
            try:
                # Keeps sending well past the cap: only the server's cut ends this loop.
                while sent <= CAP + (64 << 20):
                    s.sendall(chunk)
                    sent += 1 << 20
            except (BrokenPipeError, ConnectionResetError):
                pass  # the server stopped reading: what we want
            raw, closed = read_until_closed(s, 5)
        status, body = reply_json(raw)
        self.assertEqual(status, 413)
        self.assertIn("larger than 64 MiB", body["error"])
        # What the socket buffers on both sides absorb (up to 32 + 4 MiB here) gets past
        # the cap before the cut; an unbounded read would take all of it.
        self.assertLess(sent, CAP + (40 << 20))

    def test_bodies_that_parse_into_huge_trees_are_refused(self):
        # 50 MB of one-character values: about 25 and 12.5 million nodes of 16 bytes and
        # more each, were they all parsed.
        for name, body in (("integers", '{"paths":[' + "1," * 25_000_000 + "1]}"),
                           ("strings", '{"paths":[' + '"a",' * 12_500_000 + '"a"]}')):
            with self.subTest(name):
                reply = request("POST", "/api/shred", body=body, headers={"X-CSRF-Token": self.token})
                self.assertEqual(reply.status, 413)
                self.assertIn("JSON values", reply.json()["error"])
                peak = peak_rss_mib(self.program.process.pid)
                print("peak RSS after a 50 MB body of %s: %.0f MiB" % (name, peak))
                self.assertLess(peak, 512)
        self.assertFalse(request("GET", "/api/status").json()["is_running"])
        # A million and one paths fit the value limit but not a job.
        body = '{"paths":[' + '"a",' * 1_000_000 + '"a"]}'
        reply = request("POST", "/api/scan", body=body, headers={"X-CSRF-Token": self.token})
        self.assertEqual(reply.status, 413)
        self.assertIn("at most 1000000 paths", reply.json()["error"])

    def test_a_trickling_client_is_dropped_within_the_request_deadline(self):
        with socket.create_connection((HOST, PORT)) as s:
            began = time.monotonic()
            request_bytes = b"GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:8899\r\nX-Pad: " + b"a" * 100
            closed = False
            for byte in request_bytes:
                try:
                    s.sendall(bytes([byte]))
                except (BrokenPipeError, ConnectionResetError):
                    closed = True
                    break
                s.settimeout(0.5)
                try:
                    if s.recv(4096) == b"":
                        closed = True
                        break
                except socket.timeout:
                    pass
                except ConnectionResetError:
                    closed = True
                    break
            took = time.monotonic() - began
        self.assertTrue(closed, "still connected after %.0f s" % took)
        self.assertLess(took, 8)

    def test_listen_queue_holds_a_burst(self):
        listing = subprocess.run(["ss", "-Hltn", "sport = :%d" % PORT], capture_output=True, text=True).stdout
        self.assertTrue(listing.strip(), "ss does not list the listener")
        backlog = int(listing.split()[2])  # Send-Q of a listener is its backlog
        self.assertGreaterEqual(backlog, 128)


if __name__ == "__main__":
    unittest.main()
