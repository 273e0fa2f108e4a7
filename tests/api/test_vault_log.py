"""The vault log through the real program: jobs and a deletion leave signed, chained
entries; the vault verifies complete; files changed or removed by hand, or a cut log, are
named; and the auditor's commands from the README, run with the real sha256sum, jq and
openssl, agree with the program."""
import hashlib
import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import Program, request

README = os.path.join(os.path.dirname(__file__), "..", "..", "README.md")


def auditor_script():
    """The README's hand check, exactly as printed there."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    found = re.search(r"<!-- vault-audit:[^>]*-->\n```sh\n(.*?)\n```\n", text, re.S)
    if not found:
        raise AssertionError("the README has no vault-audit block")
    return found.group(1)


@unittest.skipUnless(all(shutil.which(tool) for tool in ("jq", "openssl", "sha256sum")),
                     "needs jq, openssl and sha256sum (make deps)")
class VaultLogTest(unittest.TestCase):
    def setUp(self):
        self.program = Program().__enter__()
        self.token = self.program.token()
        self.work = tempfile.mkdtemp(prefix="vorn-vault-log-")
        self.data = self.program.app_data
        self.vault = os.path.join(self.data, "certificates")
        self.log = os.path.join(self.data, "vault_log.jsonl")

    def tearDown(self):
        self.program.__exit__(None, None, None)
        shutil.rmtree(self.work, ignore_errors=True)

    def post(self, target, body=""):
        return request("POST", target, body=body, headers={"X-CSRF-Token": self.token})

    def shred(self, content):
        path = os.path.join(self.work, "file.txt")
        with open(path, "wb") as f:
            f.write(content)
        self.assertEqual(self.post("/api/shred", json.dumps({"paths": [path]})).json(), {"status": "started"})
        deadline = time.time() + 30
        while request("GET", "/api/status").json()["is_running"]:
            self.assertLess(time.time(), deadline)
            time.sleep(0.05)
        return json.loads(request("GET", "/api/certificate/json").text())["certificate_id"]

    def verify(self):
        return request("GET", "/api/vault/verify").json()

    def entries(self):
        with open(self.log, encoding="ascii") as f:
            return [json.loads(line) for line in f]

    def audit(self):
        """What the auditor's commands print, by section: checkpoint signature, the two
        size/head lines, chain breaks, files missing or changed, unknown files, and the
        signature verdicts."""
        done = subprocess.run(["bash", "-c", auditor_script()], env=self.program.env, capture_output=True, text=True,
                              timeout=120)
        return done.stdout + done.stderr

    def assert_auditor_agrees(self, result, ids_present):
        out = self.audit()
        lines = out.splitlines()
        checkpoint = [line.split()[1:] for line in lines if line.startswith("checkpoint: ")]
        log = [line.split()[1:] for line in lines if line.startswith("log:        ")]
        self.assertEqual(len(checkpoint), 1, out)
        self.assertEqual(checkpoint[0], [str(result["checkpoint"]["size"]), result["checkpoint"]["head"]], out)
        self.assertEqual(log[0], [str(result["log_entries"]), result["log_head"]], out)
        self.assertEqual(out.count("Signature Verified Successfully"), 1 + len(ids_present), out)
        self.assertNotIn("FAILED", out)
        self.assertNotIn("does not follow", out)
        self.assertNotIn("not in the log", out)

    def test_jobs_and_a_deletion_verify_then_tampering_is_named(self):
        ids = [self.shred(b"one %d" % i) for i in range(4)]
        reply = self.post("/api/certificates/delete", json.dumps({"certificate_id": ids[0]})).json()
        self.assertEqual(reply["success"], True)

        entries = self.entries()
        self.assertEqual([(e["seq"], e["event"], e["certificate_id"]) for e in entries],
                         [(1, "stored", ids[0]), (2, "stored", ids[1]), (3, "stored", ids[2]),
                          (4, "stored", ids[3]), (5, "deleted", ids[0])])
        self.assertTrue(all(e["signed"] for e in entries))
        self.assertEqual(os.stat(self.log).st_mode & 0o777, 0o600)
        with open(os.path.join(self.vault, "cert_%s.json" % ids[1]), "rb") as f:
            self.assertEqual(entries[1]["file_sha256"], hashlib.sha256(f.read()).hexdigest())

        result = self.verify()
        self.assertEqual(result["complete"], True, result["gaps"])
        self.assertEqual((result["log_entries"], result["certificates"]), (5, 3))
        self.assertEqual(result["checkpoint"]["size"], 5)
        self.assert_auditor_agrees(result, ids[1:])

        # By hand: one certificate removed, one byte of another changed.
        os.remove(os.path.join(self.vault, "cert_%s.json" % ids[1]))
        changed = os.path.join(self.vault, "cert_%s.json" % ids[2])
        with open(changed, "r+b") as f:
            f.seek(40)
            byte = f.read(1)
            f.seek(40)
            f.write(bytes([byte[0] ^ 1]))
        shutil.copy(os.path.join(self.vault, "cert_%s.json" % ids[3]), os.path.join(self.vault, "cert_VS-x.json"))
        result = self.verify()
        self.assertEqual(result["complete"], False)
        self.assertEqual([gap["text"] for gap in result["gaps"]], sorted([
            "cert_%s.json: deleted outside the program (stored at entry 2, no deletion entry)" % ids[1],
            "cert_%s.json: changed since it was stored (entry 3)" % ids[2],
            "cert_VS-x.json: in the vault folder but not in the log"]))
        out = self.audit()
        failed = re.findall(r"certificates/(cert_\S+\.json): FAILED", out)
        unknown = re.findall(r"^(cert_\S+\.json): not in the log$", out, re.M)
        self.assertEqual(sorted(failed + unknown), sorted(gap["subject"] for gap in result["gaps"]), out)

        # The last line of the log removed: a cut the checkpoint shows.
        with open(self.log, "rb") as f:
            lines = f.readlines()
        with open(self.log, "wb") as f:
            f.writelines(lines[:-1])
        result = self.verify()
        texts = [gap["text"] for gap in result["gaps"]]
        self.assertIn("log: cut after entry 4; the checkpoint signed 5 entries", texts)
        out = self.audit()
        checkpoint = [line.split()[1:] for line in out.splitlines() if line.startswith("checkpoint: ")][0]
        log = [line.split()[1:] for line in out.splitlines() if line.startswith("log:        ")][0]
        self.assertEqual(checkpoint[0], "5")
        self.assertEqual(log[0], "4")
        self.assertNotEqual(checkpoint[1], log[1])

    def test_an_older_vault_begins_its_log_with_what_it_holds(self):
        ids = [self.shred(b"old %d" % i) for i in range(2)]
        self.assertEqual(self.program.stop(), 0)
        for name in ("vault_log.jsonl", "vault_checkpoint.json", "vault_checkpoint.json.sig"):
            os.remove(os.path.join(self.data, name))  # as a vault made before the log existed
        self.program.__enter__()
        self.token = self.program.token()
        self.assertEqual(sorted((e["event"], e["certificate_id"]) for e in self.entries()),
                         sorted(("present", i) for i in ids))
        result = self.verify()
        self.assertEqual(result["complete"], True, result["gaps"])
        self.assert_auditor_agrees(result, ids)

        # A log removed while its checkpoint remains is not begun again.
        self.assertEqual(self.program.stop(), 0)
        os.remove(self.log)
        self.program.__enter__()
        texts = [gap["text"] for gap in self.verify()["gaps"]]
        self.assertIn("log: missing or empty; the checkpoint signed 2 entries", texts)
        self.assertFalse(os.path.exists(self.log))


if __name__ == "__main__":
    unittest.main()
