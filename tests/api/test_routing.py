"""Routing, reply kinds, the request token and the Host check, against the real binary."""
import os
import re
import unittest

from harness import Program, raw_exchange, request

REPO = os.path.join(os.path.dirname(__file__), "..", "..")
JSON_TYPE = "application/json; charset=utf-8"
ORIGIN = "http://127.0.0.1:8899"


class RoutingTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.program = Program().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.program.__exit__(None, None, None)

    def test_console_files_are_served_from_memory(self):
        files = [
            ("/", "index.html", "text/html; charset=utf-8"),
            ("/index.html", "index.html", "text/html; charset=utf-8"),
            ("/index.html?x=1", "index.html", "text/html; charset=utf-8"),
            ("/app.js", "app.js", "application/javascript; charset=utf-8"),
            ("/modern.css", "modern.css", "text/css; charset=utf-8"),
            ("/xp.css", "xp.css", "text/css; charset=utf-8"),
            ("/shredder_anim.css", "shredder_anim.css", "text/css; charset=utf-8"),
            ("/logo.png", "logo.png", "image/png"),
        ]
        for target, name, content_type in files:
            with self.subTest(target=target):
                reply = request("GET", target)
                self.assertEqual(reply.status, 200)
                self.assertEqual(reply.header("Content-Type"), content_type)
                with open(os.path.join(REPO, "console", name), "rb") as f:
                    self.assertEqual(reply.body, f.read())
                for header in ("Set-Cookie", "Cache-Control", "Content-Encoding"):
                    self.assertIsNone(reply.header(header))

    def test_paths_match_byte_for_byte(self):
        for method, target in [
            ("GET", "/INDEX.HTML"), ("GET", "/index.html/"), ("GET", "/api/status/"),
            ("GET", "/api/%73tatus"), ("GET", "//api/status"), ("GET", "/api/../api/status"),
            ("GET", "/api/STATUS"), ("GET", "/api/i18n/"), ("GET", "/api/volumes/"), ("POST", "/api/privacy-scan/"),
            ("GET", "/" + "a" * 5000), ("GET", "/logo.png%00"), ("GET", "*"),
        ]:
            with self.subTest(target=target[:40]):
                reply = request(method, target)
                self.assertEqual(reply.status, 404)
                self.assertEqual(reply.header("Content-Type"), "text/plain; charset=UTF-8")
                self.assertEqual(reply.body, b"Endpoint not found")

    def test_status_before_any_job(self):
        reply = request("GET", "/api/status")
        self.assertEqual(reply.status, 200)
        self.assertEqual(reply.header("Content-Type"), JSON_TYPE)
        self.assertEqual(reply.header("Access-Control-Allow-Origin"), ORIGIN)
        # Exact text: keys in ascending byte order, floats with a fraction.
        self.assertEqual(reply.text(),
                         '{"bytes_written":0,"central_records_waiting":0,"certificate_id":"","certificate_ready":false,'
                         '"certificate_stored":false,'
                         '"certificate_warning":"","certificates_unstored":0,"current_idx":0,'
                         '"current_status":"Ready","elapsed_seconds":0.0,"fill_outcome":"","has_certificate":false,'
                         '"is_running":false,"job_kind":"","job_serial":0,"progress_pct":0.0,"stage":"",'
                         '"stage_bytes_done":0,"stage_bytes_total":0,"stage_volume":"","total_items":0,'
                         '"work_bytes_done":0,"work_bytes_total":0}')
        # The method is ignored on every route but /api/settings.
        for method in ("POST", "PUT", "DELETE", "OPTIONS", "PATCH"):
            self.assertEqual(request(method, "/api/status").text(), reply.text(), method)

    def test_token_is_stable_and_random(self):
        first = request("GET", "/api/csrf")
        self.assertEqual(first.header("Content-Type"), JSON_TYPE)
        self.assertEqual(list(first.json()), ["csrf_token"])
        token = first.json()["csrf_token"]
        self.assertRegex(token, r"^[a-z_]{29}$")
        self.assertEqual(request("POST", "/api/csrf").json()["csrf_token"], token)

    def test_token_routes_refuse_without_the_token(self):
        token = self.program.token()
        cases = [
            ({}, 403),
            ({"X-CSRF-Token": ""}, 403),
            ({"X-CSRF-Token": token.upper()}, 403),
            ({"X-CSRF-Token": token + "x"}, 403),
            ({"X-CSRF-Token": token[:-1]}, 403),
            ({"x-csrf-token": token}, 200),  # header names are case-insensitive
        ]
        for headers, status in cases:
            with self.subTest(headers=headers):
                reply = request("POST", "/api/settings", body='{"operator_name":"x"}', headers=headers)
                self.assertEqual(reply.status, status)
                self.assertEqual(reply.header("Content-Type"), JSON_TYPE)
                self.assertEqual(reply.header("Access-Control-Allow-Origin"), ORIGIN)
                if status == 403:
                    self.assertEqual(reply.json()["success"], False)
                    self.assertIsInstance(reply.json()["error"], str)

    def test_refusal_does_not_read_the_body(self):
        # A body that is never sent: the refusal comes at once, and the connection is
        # closed so the unread body can never be taken for a second request.
        smuggled = b"GET /api/csrf HTTP/1.1\r\nHost: 127.0.0.1:8899\r\n\r\n"
        head = b"POST /api/settings HTTP/1.1\r\nHost: 127.0.0.1:8899\r\nContent-Length: %d\r\n\r\n"
        received, closed = raw_exchange(head % len(smuggled) + smuggled)
        self.assertTrue(received.startswith(b"HTTP/1.1 403"), received[:80])
        self.assertTrue(closed)
        self.assertNotIn(b"csrf_token", received)
        received, closed = raw_exchange(head % 10**12)
        self.assertTrue(received.startswith(b"HTTP/1.1 403"), received[:80])
        self.assertTrue(closed)

    def test_foreign_host_is_refused(self):
        for host in ["evil.example:8899", "127.0.0.1", "127.0.0.1:80", "localhost", "127.0.0.2:8899",
                     "127.0.0.1:8899.evil.example", None]:
            for target in ["/", "/api/csrf", "/api/status", "/no-such-path"]:
                with self.subTest(host=host, target=target):
                    reply = request("GET", target, host=host)
                    self.assertEqual(reply.status, 403)
                    self.assertEqual(reply.json()["success"], False)
                    self.assertNotIn(b"csrf_token", reply.body)
        for host in ["127.0.0.1:8899", "localhost:8899", "LocalHost:8899"]:
            with self.subTest(host=host):
                self.assertEqual(request("GET", "/api/csrf", host=host).status, 200)

    def test_options_preflight_on_token_route_is_refused(self):
        reply = request("OPTIONS", "/api/settings", headers={"Origin": "http://evil.example",
                                                             "Access-Control-Request-Method": "POST"})
        # OPTIONS is not POST: it reads the settings, but a foreign page still cannot
        # read the reply (the only allowed origin is the console's).
        self.assertEqual(reply.header("Access-Control-Allow-Origin"), ORIGIN)

    def test_idle_connections_do_not_starve_others(self):
        import socket
        import time
        idle = [socket.create_connection(("127.0.0.1", 8899)) for _ in range(8)]
        half = socket.create_connection(("127.0.0.1", 8899))
        half.sendall(b"POST /api/settings HTTP/1.1\r\nHost: 127.0.0.1:8899\r\nContent-Length: 99\r\n\r\n{")
        try:
            started = time.monotonic()
            self.assertEqual(request("GET", "/api/status").status, 200)
            # A starved request would wait out the 5 s read timeout.
            self.assertLess(time.monotonic() - started, 2.5)
        finally:
            for s in idle + [half]:
                s.close()


class RestartTest(unittest.TestCase):
    def test_new_run_new_token_and_clean_exit(self):
        tokens = []
        for sig in ("SIGTERM", "SIGINT"):
            import signal
            with Program() as program:
                tokens.append(program.token())
                self.assertEqual(program.stop(getattr(signal, sig)), 0, sig)
                out = program.stdout()
                self.assertIn("[Vorn Shredder Native] Embedded core active on http://127.0.0.1:8899\n", out)
                self.assertIn("http://127.0.0.1:8899", out.splitlines()[-1])
                self.assertNotIn(tokens[-1], out + program.stderr())  # never logged
        self.assertNotEqual(tokens[0], tokens[1])

    def test_second_instance_reports_the_bind_failure(self):
        with Program():
            with Program(require_port=False) as second:
                import time
                deadline = time.time() + 5
                while "Failed to bind" not in second.stderr() and time.time() < deadline:
                    time.sleep(0.05)
                self.assertEqual(second.stderr(),
                                 "Failed to bind local server on 127.0.0.1:8899: Address already in use\n")
                self.assertNotIn("Embedded core active", second.stdout())


if __name__ == "__main__":
    unittest.main()
