"""Proof is never lost and the data folder is private: a certificate the vault cannot
write is kept, reported and stored once space is back (rolling retention never
prunes on a full disk); a job killed mid-overwrite ends in a certificate at the next
start; every folder and file of the data folder is the operator's alone."""
import glob
import json
import os
import signal
import stat
import subprocess
import tempfile
import time
import unittest

from harness import Program, request, wait_until_idle


def certificate_id_in(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)["certificate_id"]


def mode_of(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


class ProofTest(unittest.TestCase):
    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="vorn-proof-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.base])
        self.data_home = os.path.join(self.base, "data")
        self.temp = os.path.join(self.base, "tmp")
        self.work = os.path.join(self.base, "work")
        for folder in (self.data_home, self.temp, self.work):
            os.mkdir(folder)
        self.app_data = os.path.join(self.data_home, "VornShredder")
        self.vault = os.path.join(self.app_data, "certificates")
        self.serial = 0

    def start(self):
        program = Program(env={"XDG_DATA_HOME": self.data_home, "HOME": self.data_home, "TMPDIR": self.temp})
        program.__enter__()
        self.addCleanup(program.__exit__, None, None, None)
        self.token = program.token()
        return program

    def post(self, target, body):
        return request("POST", target, body=json.dumps(body), headers={"X-CSRF-Token": self.token})

    def make_file(self, size, name=None):
        self.serial += 1
        path = os.path.join(self.work, name or "item%d.bin" % self.serial)
        with open(path, "wb") as f:
            chunk = os.urandom(min(size, 8 << 20))
            written = 0
            while written < size:
                f.write(chunk[:size - written])
                written += len(chunk)
        return path

    def run_job(self, *paths, algorithm="nist_clear"):
        self.assertEqual(self.post("/api/shred", {"paths": list(paths), "algorithm": algorithm}).json(),
                         {"status": "started"})
        return wait_until_idle()

    def listed_ids(self):
        return [c["certificate_id"] for c in request("GET", "/api/certificates").json()["certificates"]]

    def vault_ids(self):
        return sorted(certificate_id_in(os.path.join(self.vault, name)) for name in os.listdir(self.vault)
                      if name.endswith(".json"))

    def test_full_data_folder_loses_no_certificate_and_rolling_5_keeps_5(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to mount a small tmpfs")
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=128k", "vorn_proof", self.data_home]).returncode:
            self.skipTest("cannot mount a tmpfs here")
        self.addCleanup(subprocess.run, ["umount", self.data_home])

        program = self.start()
        self.post("/api/settings", {"audit": {"retention_policy": "rolling_5"}})
        for _ in range(6):
            self.run_job(self.make_file(1000))
        old = self.listed_ids()
        self.assertEqual(len(old), 5)
        filler = os.path.join(self.data_home, "filler")
        fd = os.open(filler, os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            while os.write(fd, b"\0" * 4096):
                pass
        except OSError:
            pass
        finally:
            os.close(fd)

        new = []
        for _ in range(3):
            status = self.run_job(self.make_file(1000))
            self.assertTrue(status["has_certificate"])
            self.assertIs(status["certificate_stored"], False)
            self.assertIn("could not be stored", status["current_status"])
            self.assertIn("could not be stored", status["certificate_warning"])
            # The certificate is still served from memory.
            shown = json.loads(request("GET", "/api/certificate/json").text())
            new.append(shown["certificate_id"])
            self.assertIn(shown["certificate_id"], request("GET", "/api/certificate/html").text())
            # The vault never lists what it does not hold, and pruned nothing.
            self.assertEqual(self.listed_ids(), old)
            self.assertEqual(self.vault_ids(), sorted(old))
        self.assertEqual(status["certificates_unstored"], 3)
        copies = glob.glob(os.path.join(self.temp, "VornShredder-pending-*", "cert_*.json"))
        self.assertEqual(sorted(certificate_id_in(c) for c in copies), sorted(new))
        for copy in copies:
            self.assertEqual(mode_of(copy), 0o600)
            self.assertEqual(mode_of(os.path.dirname(copy)), 0o700)
        self.assertEqual(program.stop(), 0)  # the try at exit fails too: still full

        program = self.start()  # restart, still full: nothing lost, nothing pruned
        self.assertEqual(self.listed_ids(), old)
        self.assertEqual(request("GET", "/api/status").json()["certificates_unstored"], 3)
        self.assertEqual(program.stop(), 0)

        os.unlink(filler)
        program = self.start()
        self.assertEqual(self.listed_ids(), list(reversed(new)) + old[:2])
        self.assertEqual(self.vault_ids(), sorted(new + old[:2]))
        self.assertEqual(glob.glob(os.path.join(self.temp, "VornShredder-pending-*", "cert_*.json")), [])
        status = request("GET", "/api/status").json()
        self.assertEqual((status["certificates_unstored"], status["certificate_warning"]), (0, ""))

    def test_killed_job_leaves_an_interrupted_certificate(self):
        program = self.start()
        first = self.make_file(4096, "first.txt")
        big = self.make_file(256 << 20, "big.bin")
        last = self.make_file(4096, "last.txt")
        self.assertEqual(self.post("/api/shred", {"paths": [first, big, last], "algorithm": "dod_3pass"}).json(),
                         {"status": "started"})
        deadline = time.time() + 30
        # Killed once the big file is partly overwritten.
        while request("GET", "/api/status").json()["work_bytes_done"] < (64 << 20):
            self.assertLess(time.time(), deadline)
            time.sleep(0.01)
        self.assertTrue(request("GET", "/api/status").json()["is_running"], "the big file finished too soon")
        before = self.listed_ids()
        program.stop(signal.SIGKILL)

        self.start()
        listed = request("GET", "/api/certificates").json()["certificates"]
        self.assertEqual(len(listed), len(before) + 1)
        with open(os.path.join(self.vault, "cert_%s.json" % listed[0]["certificate_id"]), encoding="utf-8") as f:
            certificate = json.load(f)
        self.assertEqual(certificate["certificate_id"], listed[0]["certificate_id"])
        self.assertEqual(certificate["sanitization_status"], "PARTIAL_FAILURE")
        self.assertIn("interrupted", certificate["compliance_statement"])
        self.assertEqual((certificate["total_items"], certificate["successful_items"], certificate["failed_items"]),
                         (3, 1, 2))
        items = certificate["items"]
        self.assertEqual([(i["path"], i["status"]) for i in items],
                         [(first, "SUCCESS"), (big, "FAILED"), (last, "FAILED")])
        self.assertEqual(items[1]["error"], "Interrupted during overwrite: partly overwritten.")
        self.assertEqual(items[2]["error"], "Not reached: the job was interrupted before this item.")
        self.assertFalse(os.path.exists(first))
        self.assertTrue(os.path.exists(last))
        self.assertFalse(os.path.exists(os.path.join(self.app_data, "job_journal.jsonl")))
        # The console's status shows it as the last certificate.
        self.assertEqual(json.loads(request("GET", "/api/certificate/json").text())["certificate_id"],
                         certificate["certificate_id"])

    def test_data_folder_is_private(self):
        # What an older version left: everything readable by every local user.
        os.makedirs(self.vault)
        os.chmod(self.app_data, 0o755)
        os.chmod(self.vault, 0o755)
        with open(os.path.join(self.app_data, "settings.json"), "w") as f:
            f.write("{}")
        os.chmod(os.path.join(self.app_data, "settings.json"), 0o644)
        outside = os.path.join(self.work, "not_ours.txt")
        open(outside, "w").close()
        os.chmod(outside, 0o644)
        os.symlink(outside, os.path.join(self.vault, "link.json"))

        self.start()
        self.post("/api/settings", {"operator_name": "Ann"})
        self.run_job(self.make_file(100))
        for folder in (self.app_data, self.vault):
            self.assertEqual(mode_of(folder), 0o700, folder)
        files = [os.path.join(self.app_data, "settings.json")] + glob.glob(os.path.join(self.vault, "cert_*.json"))
        self.assertEqual(len(files), 2)
        for path in files:
            self.assertEqual(mode_of(path), 0o600, path)
        self.assertEqual(mode_of(outside), 0o644)  # a link is never followed

        if os.geteuid() != 0:
            return
        user = "vornproof%d" % os.getpid()
        if subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", user],
                          capture_output=True).returncode != 0:
            self.skipTest("useradd is not available or not permitted")
        self.addCleanup(subprocess.run, ["userdel", user], capture_output=True)
        os.chmod(self.base, 0o755)
        os.chmod(self.data_home, 0o755)
        probe = "import os, sys\ntry:\n    os.listdir(sys.argv[1])\n    print('read')\nexcept PermissionError:\n    print('refused')\n"
        for folder in (self.app_data, self.vault):
            result = subprocess.run(["/usr/bin/python3", "-c", probe, folder], user=user, group=user, extra_groups=[],
                                    capture_output=True, text=True, timeout=30, cwd="/")
            self.assertEqual(result.stdout.strip(), "refused", folder + result.stderr)


if __name__ == "__main__":
    unittest.main()
