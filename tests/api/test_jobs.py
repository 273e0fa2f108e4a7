"""Job routes end to end: scan, shred with a certificate, status, cancel, free space."""
import hashlib
import json
import os
import subprocess
import tempfile
import time
import unittest

from harness import Program, request, wait_until_idle


def thread_niceness(pid):
    """Thread id -> nice value, from the kernel's per-thread stat files."""
    niceness = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{tid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        niceness[int(tid)] = int(fields[16])  # field 19 of stat, counted after the name
    return niceness


class JobRoutesTest(unittest.TestCase):
    def setUp(self):
        self.program = Program().__enter__()
        self.token = self.program.token()
        self.work = tempfile.mkdtemp(prefix="vorn-jobs-")

    def tearDown(self):
        self.program.__exit__(None, None, None)
        subprocess.run(["rm", "-rf", self.work])

    def post(self, target, body):
        return request("POST", target, body=body, headers={"X-CSRF-Token": self.token})

    def make_file(self, relative, content):
        path = os.path.join(self.work, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        return path

    def test_scan_describes_paths_without_touching_them(self):
        report = self.make_file("docs/report.docx", b"x" * 1536)
        folder = os.path.join(self.work, "docs")
        missing = os.path.join(self.work, "missing.bin")
        reply = self.post("/api/scan", '{"paths": [7, "%s", true, "%s", "%s", null]}' % (report, folder, missing))
        body = reply.json()
        self.assertEqual(list(body), ["drive", "items", "total_items", "total_size_bytes", "total_size_formatted",
                                      "volumes"])
        self.assertEqual(body["items"], [
            {"error": None, "exists": True, "name": "report.docx", "path": report, "refusal": None, "size_bytes": 1536,
             "size_formatted": "1.50 KB", "type": "file"},
            # A folder keeps its own entry size and adds what it holds.
            {"content_bytes": 1536, "content_files": 1, "content_folders": 0, "content_mounts": [], "content_partial": False,
             "content_size_formatted": "1.50 KB", "error": None, "exists": True, "name": "docs", "path": folder,
             "refusal": None, "size_bytes": 0, "size_formatted": "0 B", "type": "directory"},
            {"error": None, "exists": False, "name": "missing.bin", "path": missing, "refusal": None, "size_bytes": 0,
             "size_formatted": "0 B", "type": "file"},
        ])
        self.assertEqual((body["total_items"], body["total_size_bytes"], body["total_size_formatted"]),
                         (3, 1536, "1.50 KB"))
        self.assertEqual(body["drive"]["mount_point"], "/")
        self.assertEqual(len(body["drive"]), 17)
        self.assertTrue(os.path.exists(report))
        # Each item's volume once, and the policy's word on a path it refuses.
        holder = subprocess.run(["findmnt", "-n", "-o", "TARGET", "--target", self.work], capture_output=True,
                                text=True, check=True).stdout.strip()
        self.assertEqual([v["mount_point"] for v in body["volumes"]], [holder])
        system = self.post("/api/scan", '{"paths": ["/usr"]}').json()["items"][0]
        self.assertIn("REFUSED", system["refusal"])
        # Not JSON, or no paths: an empty scan, never an error.
        self.assertEqual(self.post("/api/scan", "not json").json()["items"], [])

    def test_shred_job_runs_to_a_sealed_certificate(self):
        content = b"confidential payroll 2026\n" * 400
        target = self.make_file("case/payroll.csv", content)
        self.make_file("case/sub/notes.txt", b"n" * 10)
        folder = os.path.join(self.work, "case")
        reply = self.post("/api/shred", '{"paths": ["%s"], "algorithm": "dod_3pass", "verify": true}' % folder)
        self.assertEqual(reply.text(), '{"status":"started"}')
        status = wait_until_idle()
        self.assertEqual(status["current_status"], "Sanitization complete.")
        self.assertEqual(status["progress_pct"], 100.0)
        self.assertTrue(status["has_certificate"])
        self.assertEqual(status["certificate_ready"], status["has_certificate"])
        self.assertFalse(os.path.exists(folder))

        certificate = request("GET", "/api/certificate/json").json()
        self.assertRegex(certificate["certificate_id"], r"^VS-\d{8}-\d{6}-[0-9A-F]{12}$")
        self.assertEqual(certificate["sanitization_status"], "SUCCESS")
        self.assertEqual(certificate["algorithm_name"], "DoD 5220.22-M (3-Pass)")
        self.assertEqual(certificate["total_items"], 4)  # two files, the sub-folder, the folder
        self.assertEqual([i["type"] for i in certificate["items"]], ["file", "file", "directory", "directory"])
        self.assertEqual(certificate["items"][0]["pre_shred_hash"], hashlib.sha256(content).hexdigest())
        # The seal: SHA-256 of the four sealed members as compact JSON, in this fixed order.
        sealed = json.dumps({"certificate_id": certificate["certificate_id"],
                             "status": certificate["sanitization_status"],
                             "total_items": certificate["total_items"],
                             "total_bytes": certificate["total_bytes"]}, separators=(",", ":"), ensure_ascii=False)
        self.assertEqual(certificate["integrity_seal_sha256"], hashlib.sha256(sealed.encode()).hexdigest())
        vault = os.path.join(self.program.app_data, "certificates", "cert_%s.json" % certificate["certificate_id"])
        self.assertTrue(os.path.isfile(vault))
        with open(vault, encoding="utf-8") as f:
            self.assertEqual(json.load(f), certificate)

    def test_status_right_after_start_and_one_job_at_a_time(self):
        big = self.make_file("big.bin", os.urandom(1 << 20) * 64)
        other = self.make_file("other.bin", b"o" * 4096)
        self.post("/api/shred", '{"paths": ["%s", 5, "%s"], "algorithm": "gutmann"}' % (big, other))
        status = request("GET", "/api/status").json()
        self.assertTrue(status["is_running"])
        self.assertEqual(status["total_items"], 2)
        self.assertFalse(status["has_certificate"])
        second = self.post("/api/shred", '{"paths": []}')
        self.assertEqual(second.status, 409)
        self.assertEqual(second.json()["success"], False)
        self.assertEqual(self.post("/api/wipe-free-space", '{"mount_point": "%s"}' % self.work).status, 409)
        # The job's thread gives way to the threads that answer; the main thread does not.
        # (On a loaded machine the new thread may take a moment to be scheduled at all.)
        deadline = time.time() + 5
        niceness = thread_niceness(self.program.process.pid)
        while 10 not in niceness.values() and time.time() < deadline:
            time.sleep(0.05)
            niceness = thread_niceness(self.program.process.pid)
        self.assertEqual(niceness[self.program.process.pid], 0)
        self.assertIn(10, niceness.values(), niceness)
        self.assertEqual(self.post("/api/cancel", "").text(), '{"success":true}')
        status = wait_until_idle()
        self.assertEqual(status["current_status"], "Sanitization cancelled.")
        certificate = request("GET", "/api/certificate/json").json()
        self.assertEqual(certificate["sanitization_status"], "FAILED")
        self.assertIn("failed or were skipped", certificate["compliance_statement"])

    def test_refused_and_missing_targets(self):
        keep = self.make_file("keep.txt", b"keep")
        self.post("/api/shred", '{"paths": ["/", "/etc", "%s"], "algorithm": "no-such-id"}' % (keep + ".gone"))
        wait_until_idle()
        certificate = request("GET", "/api/certificate/json").json()
        self.assertEqual(certificate["algorithm_name"], "NIST SP 800-88 Rev. 2 (Clear)")
        self.assertEqual(certificate["total_items"], 3)  # the missing target is a row of its own
        self.assertEqual(certificate["sanitization_status"], "FAILED")
        self.assertTrue(all(i["status"] == "FAILED" for i in certificate["items"]))
        self.assertEqual(certificate["items"][2]["error"], "Target not found: nothing exists at this path.")
        self.assertTrue(os.path.isdir("/etc"))
        self.assertTrue(os.path.exists(keep))

    def test_cancel_without_a_job_does_not_affect_the_next(self):
        self.assertEqual(self.post("/api/cancel", "").json(), {"success": True})
        target = self.make_file("a.txt", b"a" * 5000)
        self.post("/api/shred", '{"paths": ["%s"]}' % target)
        self.assertEqual(wait_until_idle()["current_status"], "Sanitization complete.")
        self.assertFalse(os.path.exists(target))

    def test_free_space_requests_that_do_not_name_a_folder_are_refused(self):
        # A running job makes any start that gets past validation answer 409 and start
        # nothing, so a request the server fails to refuse cannot fill "/" here.
        big = self.make_file("big.bin", os.urandom(1 << 20) * 64)
        self.post("/api/shred", '{"paths": ["%s"], "algorithm": "gutmann"}' % big)
        try:
            for body, says in [
                ("", "JSON object"),
                ("mount_point=/tmp", "JSON object"),
                ('{"mount_point": "/tmp"', "JSON object"),
                ('["/tmp"]', "JSON object"),
                ("null", "JSON object"),
                (b'{"mount_point": "/tmp/\xff"}', "JSON object"),  # invalid UTF-8
                ('{"mount_point": "/tmp/\\udc80"}', "JSON object"),  # lone surrogate
                ('{"mountpoint": "/tmp"}', 'unknown member "mountpoint"'),
                ('{"mount_point": "/tmp", "force": true}', 'unknown member "force"'),
                ('{"mount_point": 5}', "must be a string"),
                ('{"mount_point": ["/tmp"]}', "must be a string"),
                ('{"mount_point": null}', "must be a string"),
                ('{"mount_point": ""}', "absolute folder path"),
                ('{"mount_point": "tmp"}', "absolute folder path"),
                ('{"mount_point": "/tmp\\u0000/x"}', "absolute folder path"),
            ]:
                with self.subTest(body=body):
                    data = body if isinstance(body, bytes) else body.encode("utf-8")
                    reply = request("POST", "/api/wipe-free-space", body=data, headers={"X-CSRF-Token": self.token})
                    self.assertEqual(reply.status, 400, reply.body)
                    self.assertIs(reply.json()["success"], False)
                    self.assertIn(says, reply.json()["error"])
                    status = request("GET", "/api/status").json()
                    self.assertNotIn("free space", status["current_status"].lower())
            # The same job still runs: a well-formed start is only turned away as busy.
            self.assertEqual(self.post("/api/wipe-free-space", '{"mount_point": "/nonexistent"}').status, 409)
        finally:
            self.post("/api/cancel", "")
            wait_until_idle()

    def test_free_space_job_on_a_small_volume(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to mount a size-limited tmpfs")
        volume = os.path.join(self.work, "volume")
        os.makedirs(volume)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=24m", "tmpfs", volume]).returncode != 0:
            self.skipTest("tmpfs mount not permitted here")
        try:
            reply = self.post("/api/wipe-free-space", '{"mount_point": "%s"}' % volume)
            self.assertEqual(reply.text(), '{"status":"started"}')
            status = wait_until_idle()
            # A tmpfs has no disk behind it to name.
            self.assertEqual(status["current_status"], "Free disk space sanitization complete.")
            self.assertEqual(status["progress_pct"], 100.0)
            self.assertGreater(status["bytes_written"], 16 << 20)
            self.assertEqual(os.listdir(volume), [])
            # The next jobs start their count afresh; a missing folder is not "complete".
            missing = os.path.join(volume, "no-such-folder")
            self.assertEqual(self.post("/api/wipe-free-space", '{"mount_point": "%s"}' % missing).status, 200)
            status = wait_until_idle()
            self.assertEqual(status["current_status"],
                             "Free space was not wiped: %s does not exist or is not a folder." % missing)
            self.assertEqual(status["bytes_written"], 0)
            self.assertFalse(os.path.exists(missing))
            self.post("/api/wipe-free-space", '{"mount_point": "%s"}' % volume)
            self.assertGreater(wait_until_idle()["bytes_written"], 16 << 20)
            self.post("/api/shred", '{"paths": []}')
            self.assertEqual(request("GET", "/api/status").json()["bytes_written"], 0)
            wait_until_idle()
        finally:
            subprocess.run(["umount", volume])


if __name__ == "__main__":
    unittest.main()
