"""Information, picker and update-check routes against the real binary. The update
check is driven through a stand-in `curl` first on PATH, which records its arguments
and answers as the test tells it: that is the whole contract with the transfer tool."""
import json
import os
import stat
import tempfile
import unittest

from harness import Program, request

FAKE_CURL = """#!/bin/sh
printf '%s\\n' "$@" > "$FAKE_CURL_DIR/arguments"
cat "$FAKE_CURL_DIR/reply" 2>/dev/null
exit $(cat "$FAKE_CURL_DIR/exit_code" 2>/dev/null || echo 0)
"""


class InfoTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.bin = tempfile.TemporaryDirectory()
        curl = os.path.join(cls.bin.name, "curl")
        with open(curl, "w") as f:
            f.write(FAKE_CURL)
        os.chmod(curl, stat.S_IRWXU)
        cls.program = Program(env={"PATH": cls.bin.name + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
                                   "FAKE_CURL_DIR": cls.bin.name}).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.program.__exit__(None, None, None)
        cls.bin.cleanup()

    def curl_answers(self, reply, exit_code=0):
        with open(os.path.join(self.bin.name, "reply"), "wb") as f:
            f.write(reply if isinstance(reply, bytes) else reply.encode())
        with open(os.path.join(self.bin.name, "exit_code"), "w") as f:
            f.write(str(exit_code))

    def test_info_lists_algorithms_and_the_system_volume(self):
        body = request("GET", "/api/info").json()
        self.assertEqual(list(body), ["algorithms", "drive", "os_platform", "version"])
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
        self.curl_answers("<html>404 Not Found</html>")
        self.assertEqual(request("GET", "/api/check-update").json(),
                         {"current_version": "2.0.0", "error": "Update manifest not yet published on server.",
                          "success": False})
        self.curl_answers("", exit_code=28)  # curl's time-out
        body = request("GET", "/api/check-update").json()
        self.assertEqual(body["success"], False)
        self.assertRegex(body["error"], r"^Unable to reach [^ /]+ \(offline or unreachable\)\.$")

    def test_picker_without_a_desktop_explains_itself(self):
        token = self.program.token()
        reply = request("POST", "/api/open-system-dialog", body='{"type":"file"}', headers={"X-CSRF-Token": token})
        self.assertEqual(reply.status, 200)
        self.assertEqual(reply.json()["success"], False)
        self.assertIn("desktop", reply.json()["error"])
        self.assertEqual(request("POST", "/api/open-system-dialog", body="{}").status, 403)


class MissingCurlTest(unittest.TestCase):
    def test_missing_transfer_tool_reads_as_unreachable(self):
        with tempfile.TemporaryDirectory() as empty, Program(env={"PATH": empty}):
            body = request("GET", "/api/check-update").json()
            self.assertEqual(body["success"], False)
            self.assertTrue(body["error"].startswith("Unable to reach "))


if __name__ == "__main__":
    unittest.main()
