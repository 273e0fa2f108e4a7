"""Requests sent back to back on one connection (HTTP/1.1 pipelining) are each
answered, in order; a target with a second '?' is served up to it."""
import json
import os
import shutil
import socket
import tempfile
import time
import unittest

from harness import HOST, PORT, SharedProgramTest, request


def read_replies(sock, count, timeout=5.0):
    """Reads `count` replies with Content-Length bodies; returns (status, headers, body)."""
    sock.settimeout(timeout)
    data = b""
    replies = []
    while len(replies) < count:
        while b"\r\n\r\n" not in data:
            chunk = sock.recv(65536)
            if not chunk:
                return replies
            data += chunk
        head, data = data.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        headers = {k.strip().lower(): v.strip() for k, v in (line.split(":", 1) for line in lines[1:])}
        length = int(headers.get("content-length", "0"))
        while len(data) < length:
            chunk = sock.recv(65536)
            if not chunk:
                return replies
            data += chunk
        replies.append((int(lines[0].split()[1]), headers, data[:length]))
        data = data[length:]
    return replies


def get(target, extra=""):
    return ("GET %s HTTP/1.1\r\nHost: 127.0.0.1:8899\r\n%s\r\n" % (target, extra)).encode()


class PipeliningTest(SharedProgramTest):
    def test_back_to_back_requests_are_answered_in_order_without_waiting(self):
        body = json.dumps({"paths": ["/nonexistent/a"]})
        post = ("POST /api/scan HTTP/1.1\r\nHost: 127.0.0.1:8899\r\nX-CSRF-Token: %s\r\n"
                "Content-Type: application/json\r\nContent-Length: %d\r\n\r\n%s" % (self.token, len(body), body)).encode()
        burst = get("/api/status") + post + get("/api/csrf") + get("/no/such/route") + get("/api/status")
        with socket.create_connection((HOST, PORT)) as sock:
            started = time.monotonic()
            sock.sendall(burst)  # one write: the server reads several requests at once
            replies = read_replies(sock, 5)
            elapsed = time.monotonic() - started
        self.assertEqual([status for status, _, _ in replies], [200, 200, 200, 404, 200])
        self.assertIn(b'"is_running"', replies[0][2])
        self.assertEqual(json.loads(replies[1][2])["items"][0]["path"], "/nonexistent/a")
        self.assertEqual(json.loads(replies[2][2])["csrf_token"], self.token)
        self.assertEqual(replies[3][2], b"Endpoint not found")
        # Well under the 2 s keep-alive and 5 s read timeouts the old loop waited for.
        self.assertLess(elapsed, 1.5)

    def test_a_request_split_across_writes_and_a_close_still_work(self):
        with socket.create_connection((HOST, PORT)) as sock:
            whole = get("/api/status") + get("/api/csrf", "Connection: close\r\n")
            for i in range(0, len(whole), 7):
                sock.sendall(whole[i:i + 7])
            replies = read_replies(sock, 2)
            self.assertEqual([status for status, _, _ in replies], [200, 200])
            sock.settimeout(3)
            self.assertEqual(sock.recv(10), b"", "the server closes after Connection: close")

    def test_a_refused_post_with_an_unread_body_ends_the_connection(self):
        # The body is never read; taken as the next request it would be answered.
        body = "GET /api/csrf HTTP/1.1\r\nHost: 127.0.0.1:8899\r\n\r\n"
        post = ("POST /api/scan HTTP/1.1\r\nHost: 127.0.0.1:8899\r\nContent-Length: %d\r\n\r\n%s"
                % (len(body), body)).encode()
        with socket.create_connection((HOST, PORT)) as sock:
            sock.sendall(post)
            replies = read_replies(sock, 2, timeout=3)
        self.assertEqual([status for status, _, _ in replies], [403])

    def test_a_second_question_mark_ends_the_query(self):
        work = tempfile.mkdtemp(prefix="vorn-pipe-")
        try:
            ids = []
            for name in ("first", "second"):
                path = os.path.join(work, name)
                with open(path, "wb") as f:
                    f.write(name.encode())
                started = request("POST", "/api/shred", body=json.dumps({"paths": [path]}),
                                  headers={"X-CSRF-Token": self.token})
                self.assertEqual(started.json(), {"status": "started"})
                deadline = time.time() + 30
                while request("GET", "/api/status").json()["is_running"]:
                    self.assertLess(time.time(), deadline)
                    time.sleep(0.05)
                ids.append(json.loads(request("GET", "/api/certificate/json").text())["certificate_id"])
            first, second = ids
            for route in ("/api/certificate/html", "/api/certificate/download", "/api/certificate/csv"):
                with self.subTest(route=route):
                    reply = request("GET", "%s?id=%s?id=%s" % (route, first, second))
                    self.assertEqual(reply.status, 200)
                    self.assertIn(first.encode(), reply.body)
                    self.assertNotIn(second.encode(), reply.body)
            # The part after the second '?' is not read, even when it alone names one.
            reply = request("GET", "/api/certificate/csv?x=1?id=%s" % first)
            self.assertIn(second.encode(), reply.body)
        finally:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
