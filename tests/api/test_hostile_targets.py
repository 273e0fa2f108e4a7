"""The probe's cases against the real program: a sub-folder swapped for a link to an
outside folder while the job runs, NUL bytes in target paths, a tree deeper than the
system's path limit. Outside files are checked byte for byte; the certificate is read
with Python's json module."""
import hashlib
import json
import os
import re
import resource
import subprocess
import tempfile
import time
import unittest

from harness import Program, request, wait_until_idle

NAMES = ["doc%02d.txt" % i for i in range(20)]


class HostileTargetsTest(unittest.TestCase):
    def setUp(self):
        self.program = Program().__enter__()
        self.token = self.program.token()
        self.work = tempfile.mkdtemp(prefix="vorn-hostile-")

    def tearDown(self):
        self.program.__exit__(None, None, None)
        subprocess.run(["rm", "-rf", self.work])

    def post(self, target, body):
        return request("POST", target, body=json.dumps(body), headers={"X-CSRF-Token": self.token})

    def write(self, relative, content):
        path = os.path.join(self.work, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        return path

    def read(self, relative):
        with open(os.path.join(self.work, relative), "rb") as f:
            return f.read()

    def certificate(self):
        return json.loads(request("GET", "/api/certificate/json").text())

    def test_sub_folder_swapped_for_a_link_mid_job(self):
        self.write("J/a_big.bin", os.urandom(1 << 20) * 96)
        for name in NAMES:
            self.write("C/" + name, b"outside " + name.encode())
            self.write("J/sub/" + name, b"inside " + name.encode())
        outside_hashes = {hashlib.sha256(b"outside " + n.encode()).hexdigest() for n in NAMES}
        job = os.path.join(self.work, "J")
        self.assertEqual(self.post("/api/shred", {"paths": [job], "algorithm": "dod_3pass"}).json(),
                         {"status": "started"})
        deadline = time.time() + 30
        while request("GET", "/api/status").json()["current_idx"] < 1:
            self.assertLess(time.time(), deadline)
            time.sleep(0.005)
        os.rename(os.path.join(job, "sub"), os.path.join(job, "sub_moved"))
        os.symlink(os.path.join(self.work, "C"), os.path.join(job, "sub"))
        self.assertTrue(request("GET", "/api/status").json()["is_running"], "the big file finished too soon")
        wait_until_idle(120)

        for name in NAMES:
            self.assertEqual(self.read("C/" + name), b"outside " + name.encode())
            self.assertEqual(self.read("J/sub_moved/" + name), b"inside " + name.encode())
        certificate = self.certificate()
        by_path = {item["path"]: item for item in certificate["items"]}
        for name in NAMES:
            item = by_path[os.path.join(job, "sub", name)]
            self.assertEqual(item["status"], "FAILED")
            self.assertIn("moved", item["error"])
        self.assertEqual(by_path[os.path.join(job, "a_big.bin")]["status"], "SUCCESS")
        self.assertFalse(outside_hashes & {i.get("pre_shred_hash") for i in certificate["items"]})
        self.assertNotEqual(certificate["sanitization_status"], "SUCCESS")
        self.assertEqual(sorted(os.listdir(job)), ["sub", "sub_moved"], "what stays keeps its names")

    def test_nul_in_a_path_is_refused_and_touches_nothing(self):
        victim = self.write("victim", b"victim")
        self.write("victim.txt", b"victim.txt")
        self.write("folder/inner.txt", b"inner")
        folder = os.path.join(self.work, "folder")
        self.post("/api/shred", {"paths": [victim + "\u0000.txt", folder + "\u0000"], "algorithm": "nist_clear"})
        status = wait_until_idle(10)
        self.assertEqual(status["current_status"], "Sanitization complete.")
        self.assertEqual(self.read("victim"), b"victim")
        self.assertEqual(self.read("victim.txt"), b"victim.txt")
        self.assertEqual(self.read("folder/inner.txt"), b"inner")
        certificate = self.certificate()
        self.assertEqual(certificate["sanitization_status"], "FAILED")
        self.assertEqual([i["status"] for i in certificate["items"]], ["FAILED", "FAILED"])
        self.assertTrue(all("NUL" in i["error"] for i in certificate["items"]))
        with open("/proc/%d/status" % self.program.process.pid) as f:
            rss_kib = int(next(line for line in f if line.startswith("VmRSS:")).split()[1])
        self.assertLess(rss_kib, 200 * 1024)

    def test_names_that_are_not_text_are_recorded_as_themselves(self):
        # An invalid byte beside a real U+FFFD and a backslash: each certificate path
        # reads back (\xHH a byte, \\ a backslash) to the very name it stands for.
        names = [b"bad\xff.txt", "bad\ufffd.txt".encode(), b"back\\slash\xfe", b"plain.txt"]
        folder = os.path.join(self.work, "names").encode()
        os.makedirs(folder)
        for name in names:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(name * 10)
        self.post("/api/shred", {"paths": [folder.decode()], "algorithm": "quick_zero"})
        wait_until_idle(30)
        self.assertEqual(os.listdir(self.work), [])

        def read_back(text):
            return re.sub(rb"\\(\\|x([0-9A-F]{2}))",
                          lambda m: b"\\" if m.group(1) == b"\\" else bytes([int(m.group(2), 16)]),
                          text.encode())

        recorded = [i["path"] for i in self.certificate()["items"] if i["type"] == "file"]
        self.assertIn(folder.decode() + "/bad\\xFF.txt", recorded)
        self.assertEqual(sorted(read_back(path) if "\\" in path else path.encode() for path in recorded),
                         sorted(os.path.join(folder, name) for name in names))

    def test_tree_deeper_than_the_path_limit(self):
        self.write("canary.txt", b"canary")
        top = os.path.join(self.work, "deep")
        os.mkdir(top)
        name = "d" * 200
        here = os.getcwd()
        try:
            os.chdir(top)
            for _ in range(25):
                os.mkdir(name)
                os.chdir(name)
            with open("secret.txt", "wb") as f:
                f.write(b"SECRET " * 1000)
        finally:
            os.chdir(here)
        self.post("/api/shred", {"paths": [top], "algorithm": "nist_clear"})
        wait_until_idle(60)
        certificate = self.certificate()
        self.assertEqual(certificate["sanitization_status"], "SUCCESS")
        self.assertEqual(certificate["total_items"], 27)
        self.assertTrue(certificate["items"][0]["path"].endswith("/secret.txt"))
        self.assertGreater(len(certificate["items"][0]["path"]), 4096)
        self.assertEqual(certificate["items"][0]["passes_completed"], 1)
        self.assertFalse(os.path.exists(top))
        self.assertEqual(self.read("canary.txt"), b"canary")


if __name__ == "__main__":
    unittest.main()
