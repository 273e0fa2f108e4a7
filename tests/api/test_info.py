"""Information, picker and update-check routes against the real binary. The update
check runs the real curl against a local HTTP server the test starts: a small shim
first on PATH records the arguments the program passes and hands them to the real
curl with the manifest address pointed at the local server."""
import http.server
import json
import os
import shutil
import stat
import tempfile
import threading
import unittest

from harness import Program, request

CURL_SHIM = """#!/bin/sh
printf '%s\\n' "$@" > "$SHIM_DIR/arguments"
exec "$REAL_CURL" "$1" "$2" "$3" "$(cat "$SHIM_DIR/manifest_url")"
"""


class ManifestServer:
    """Serves whatever `body` holds at any path, on a free loopback port."""

    def __init__(self):
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(owner.status)
                self.send_header("Content-Type", "application/json")
                self.end_headers()
                self.wfile.write(owner.body)

            def log_message(self, *args):
                pass

        self.body, self.status = b"{}", 200
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d/vornshredder/latest.json" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class InfoTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.bin = tempfile.TemporaryDirectory()
        shim = os.path.join(cls.bin.name, "curl")
        with open(shim, "w") as f:
            f.write(CURL_SHIM)
        os.chmod(shim, stat.S_IRWXU)
        cls.manifest = ManifestServer()
        cls.point_curl_at(cls.manifest.url)
        cls.program = Program(env={"PATH": cls.bin.name + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
                                   "SHIM_DIR": cls.bin.name, "REAL_CURL": shutil.which("curl")}).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.program.__exit__(None, None, None)
        cls.manifest.close()
        cls.bin.cleanup()

    @classmethod
    def point_curl_at(cls, url):
        with open(os.path.join(cls.bin.name, "manifest_url"), "w") as f:
            f.write(url)

    def curl_answers(self, reply, status=200):
        self.point_curl_at(self.manifest.url)
        self.manifest.body = reply if isinstance(reply, bytes) else reply.encode()
        self.manifest.status = status

    def test_info_lists_algorithms_and_the_system_volume(self):
        body = request("GET", "/api/info").json()
        self.assertEqual(list(body), ["algorithms", "certificate_folder", "drive", "os_platform", "version"])
        # Where the command line finds the vault's files.
        self.assertEqual(body["certificate_folder"], os.path.join(self.program.app_data, "certificates"))
        self.assertEqual([a["id"] for a in body["algorithms"]],
                         ["nist_clear", "dod_3pass", "quick_zero", "quick_random", "nist_purge", "dod_7pass",
                          "gutmann"])
        self.assertEqual(body["version"], "2.0.0 (Native Edition)")
        self.assertEqual(body["os_platform"], "linux")
        self.assertEqual(body["drive"]["mount_point"], "/")
        self.assertIn(body["drive"]["storage_type"], ["network_share", "usb_flash", "nvme_ssd", "hdd"])

    def test_update_check_speaks_to_curl(self):
        cases = [
            ('{"version":"2.0.1","notes":"Fixes","pub_date":"2026-12-01",'
             '"platforms":{"linux-x86_64":{"url":"https://dl.example/v.deb"}}}',
             {"latest_version": "2.0.1", "update_available": True, "notes": "Fixes", "pub_date": "2026-12-01",
              "download_url": "https://dl.example/v.deb"}),
            ('{"version":"v2.0.0"}', {"latest_version": "v2.0.0", "update_available": False, "notes": "",
                                      "pub_date": ""}),
            ("[1,2]", {"latest_version": "2.0.0", "update_available": False}),
            ('{"version":"2.0.0-rc1"}', {"update_available": False}),
            ('{"version":"10.0.0"}', {"update_available": True}),
        ]
        for manifest, expected in cases:
            with self.subTest(manifest=manifest):
                self.curl_answers(manifest)
                body = request("GET", "/api/check-update").json()
                self.assertEqual(body["success"], True)
                self.assertEqual(body["current_version"], "2.0.0")
                self.assertEqual(set(body), {"current_version", "download_url", "latest_version", "notes",
                                             "pub_date", "success", "update_available"})
                for key, value in expected.items():
                    self.assertEqual(body[key], value, key)
        with open(os.path.join(self.bin.name, "arguments")) as f:
            arguments = f.read().splitlines()
        self.assertEqual(arguments[:3], ["-sL", "--max-time", "6"])
        self.assertEqual(len(arguments), 4)
        self.assertTrue(arguments[3].startswith("https://") and arguments[3].endswith("/vornshredder/latest.json"))

    def test_update_check_failures(self):
        # A missing manifest: the server's error page arrives with curl's exit code 0.
        self.curl_answers("<html>404 Not Found</html>", status=404)
        self.assertEqual(request("GET", "/api/check-update").json(),
                         {"current_version": "2.0.0", "error": "Update manifest not yet published on server.",
                          "success": False})
        # Nobody listening: curl fails to connect.
        self.point_curl_at("http://127.0.0.1:9/vornshredder/latest.json")
        body = request("GET", "/api/check-update").json()
        self.assertEqual(body["success"], False)
        self.assertEqual(body["current_version"], "2.0.0")
        self.assertRegex(body["error"], r"^Unable to reach [^ /]+\.example \(offline or unreachable\)\.$")

    def test_picker_without_a_desktop_explains_itself(self):
        token = self.program.token()
        reply = request("POST", "/api/open-system-dialog", body='{"type":"file"}', headers={"X-CSRF-Token": token})
        self.assertEqual(reply.status, 200)
        self.assertEqual(reply.json(), {"cancelled": False, "error": "No desktop session: native file dialogs are "
                                        "unavailable.", "items": [], "success": False})
        self.assertEqual(request("POST", "/api/open-system-dialog", body="{}").status, 403)


class MissingCurlTest(unittest.TestCase):
    def test_missing_transfer_tool_reads_as_unreachable(self):
        with tempfile.TemporaryDirectory() as empty, Program(env={"PATH": empty}):
            body = request("GET", "/api/check-update").json()
            self.assertEqual(body["success"], False)
            self.assertTrue(body["error"].startswith("Unable to reach "))


if __name__ == "__main__":
    unittest.main()
