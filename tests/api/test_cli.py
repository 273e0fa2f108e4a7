"""The command line driven as a script drives it: the real binary, its exit status,
its JSON read by Python's json module and by jq, the vault's files checked with
sha256sum and openssl, a terminal answered through a pseudo-terminal, Ctrl+C mid-job,
and one job at a time between the command line and a running console."""
import csv
import fcntl
import hashlib
import io
import json
import os
import pty
import select
import shutil
import signal
import subprocess
import tempfile
import termios
import time
import unittest

from harness import BINARY, Program, port_is_open, request, wait_until_idle
from test_faults import mount_tmpfs


def sha256_of(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def tree_hashes(folder):
    """Every file's path and SHA-256 under `folder`."""
    hashes = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            hashes[path] = sha256_of(path)
    return hashes


class CommandLineTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="vorn-cli-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        self.work = os.path.join(self.home, "work")
        os.makedirs(self.work)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "XDG_DATA_HOME": self.home,
                    "HOME": self.home, "USER": "auditor", "TMPDIR": self.home}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]
        self.assertFalse(port_is_open(), "another program holds port 8899")

    def cli(self, *words, timeout=120, stdin=subprocess.DEVNULL):
        return subprocess.run([BINARY, *words], env=self.env, cwd=self.work, stdin=stdin, capture_output=True,
                              text=True, timeout=timeout)

    def make_files(self, name, sizes):
        folder = os.path.join(self.work, name)
        os.makedirs(folder)
        for i, size in enumerate(sizes):
            with open(os.path.join(folder, "f%d.bin" % i), "wb") as f:
                f.write(os.urandom(size))
        return folder

    @property
    def vault(self):
        return os.path.join(self.home, "VornShredder", "certificates")

    def test_shred_leaves_a_signed_certificate_that_outside_tools_accept(self):
        folder = self.make_files("project", [1000, 5000, 0])
        result = self.cli("shred", "--yes", "--json", "project")
        self.assertEqual(result.returncode, 0, result.stderr)
        report = json.loads(result.stdout)
        self.assertFalse(os.path.exists(folder))
        self.assertEqual(report["format_version"], 1)
        self.assertEqual(report["outcome"], "success")
        self.assertTrue(report["changed"])
        self.assertEqual(report["counts"], {"items": 4, "destroyed": 4, "failed": 0})
        self.assertEqual({item["path"] for item in report["items"]},
                         {os.path.join(folder, "f%d.bin" % i) for i in range(3)} | {folder})
        certificate = report["certificate"]
        self.assertEqual(certificate["status"], "SUCCESS")
        self.assertTrue(certificate["signed"])
        # The record's hash and files as the vault holds them, by tools nobody here wrote.
        self.assertEqual(os.path.dirname(certificate["files"]["json"]), self.vault)
        digest = subprocess.run(["sha256sum", certificate["files"]["json"]], capture_output=True, text=True, check=True)
        self.assertEqual(digest.stdout.split()[0], certificate["sha256"])
        signature = os.path.join(self.home, "sig.bin")
        with open(certificate["files"]["signature"]) as f, open(signature, "wb") as out:
            import base64
            out.write(base64.b64decode(f.read().strip()))
        verified = subprocess.run(["openssl", "pkeyutl", "-verify", "-rawin", "-pubin", "-inkey",
                                   os.path.join(self.home, "VornShredder", "signing_key.pub.pem"), "-sigfile",
                                   signature, "-in", certificate["files"]["json"]], capture_output=True, text=True)
        self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)
        if shutil.which("jq"):
            jq = subprocess.run(["jq", "-r", ".certificate.id, .counts.destroyed"], input=result.stdout,
                                capture_output=True, text=True, check=True)
            self.assertEqual(jq.stdout.split(), [certificate["id"], "4"])

        listed = json.loads(self.cli("certificates", "list", "--json").stdout)
        self.assertEqual([c["id"] for c in listed["certificates"]], [certificate["id"]])
        verdict = self.cli("verify", "--json", certificate["files"]["json"])
        self.assertEqual(verdict.returncode, 0, verdict.stdout + verdict.stderr)
        self.assertTrue(json.loads(verdict.stdout)["valid"])
        self.assertIn("Authentic", self.cli("verify", certificate["files"]["json"]).stdout)

    def test_exit_codes_say_what_happened(self):
        # (words, exit status, what must still exist afterwards, what must be gone)
        kept = self.make_files("kept", [300])
        doomed = self.make_files("doomed", [300])
        missing = os.path.join(self.work, "nothing-here")
        cases = [
            (["shred", "--no-such-option", kept], 2, [kept], []),
            (["shred"], 2, [], []),
            (["frobnicate"], 2, [], []),
            (["shred", "--standard", "rot13", "--yes", kept], 2, [kept], []),
            # A home folder is refused by the policy, and then nothing at all is touched.
            (["shred", "--yes", kept, self.home], 3, [kept], []),
            # No terminal to ask and no --yes: nothing is destroyed.
            (["shred", kept], 2, [kept], []),
            (["wipe-volume", self.work], 2, [kept], []),
            # One item exists, one does not: destroyed, but not all.
            (["shred", "--yes", doomed, missing], 1, [kept], [doomed]),
        ]
        for words, status, exist, gone in cases:
            with self.subTest(words=words):
                result = self.cli(*words)
                self.assertEqual(result.returncode, status, result.stdout + result.stderr)
                if status == 2:
                    self.assertIn("--help", result.stderr)
                for path in exist:
                    self.assertTrue(os.path.exists(path), path)
                for path in gone:
                    self.assertFalse(os.path.exists(path), path)
        self.assertIn("Usage: vorn-shredder shred", self.cli("shred", "--help").stdout)
        self.assertRegex(self.cli("--version").stdout, r"^Vorn Shredder \d+\.\d+\.\d+\n$")

    def test_partial_failure_names_each_failed_item_in_json(self):
        doomed = self.make_files("doomed", [10])
        missing = os.path.join(self.work, "missing.txt")
        result = self.cli("shred", "--yes", "--json", doomed, missing)
        self.assertEqual(result.returncode, 1)
        report = json.loads(result.stdout)
        self.assertEqual(report["outcome"], "failed")
        self.assertEqual(report["certificate"]["status"], "PARTIAL_FAILURE")
        failed = [item for item in report["items"] if item["status"] != "SUCCESS"]
        self.assertEqual([item["path"] for item in failed], [missing])
        self.assertTrue(failed[0]["notes"])

    def test_dry_run_destroys_nothing_and_counts_what_it_would(self):
        folder = self.make_files("plan", [100, 2000, 30000])
        before = tree_hashes(self.work)
        result = self.cli("shred", "--dry-run", "--json", "--standard", "dod_3pass", "plan")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(tree_hashes(self.work), before)
        plan = json.loads(result.stdout)
        self.assertEqual(plan["outcome"], "dry_run")
        self.assertFalse(plan["changed"])
        self.assertEqual((plan["files"], plan["bytes"]), (3, 32100))
        self.assertEqual(plan["request"]["algorithm"], "dod_3pass")
        self.assertEqual(plan["request"]["paths"], [folder])
        self.assertTrue(plan["volumes"] and plan["volumes"][0]["mount_point"])
        self.assertFalse(os.path.exists(self.vault) and os.listdir(self.vault), "a dry run stored a certificate")
        text = self.cli("shred", "--dry-run", "plan")
        self.assertIn("3 file(s)", text.stdout)
        self.assertEqual(tree_hashes(self.work), before)

    def test_the_terminal_is_asked_for_the_word(self):
        for answer, status in (("shred", 5), ("SHRED", 0)):
            with self.subTest(answer=answer):
                folder = self.make_files("asked-" + answer, [64])
                output, code = self.on_terminal(["shred", folder], answer)
                self.assertIn("Type SHRED to confirm", output)
                self.assertEqual(code, status, output)
                self.assertEqual(os.path.exists(folder), status != 0)

    def on_terminal(self, words, answer):
        """Runs the command on a new pseudo-terminal, types `answer` at the prompt."""
        leader, follower = pty.openpty()

        def take_terminal():
            os.setsid()
            fcntl.ioctl(follower, termios.TIOCSCTTY, 0)

        process = subprocess.Popen([BINARY, *words], env=self.env, cwd=self.work, stdin=follower, stdout=follower,
                                   stderr=follower, preexec_fn=take_terminal)
        os.close(follower)
        output = b""
        answered = False
        deadline = time.time() + 60
        while time.time() < deadline:
            ready, _, _ = select.select([leader], [], [], 0.5)
            if ready:
                try:
                    chunk = os.read(leader, 4096)
                except OSError:
                    break  # the program ended and closed its side
                if not chunk:
                    break
                output += chunk
            if not answered and b"to confirm:" in output:
                os.write(leader, answer.encode() + b"\n")
                answered = True
            if process.poll() is not None and not ready:
                break
        os.close(leader)
        return output.decode("utf-8", "replace"), process.wait(timeout=30)

    def test_ctrl_c_cancels_the_job_and_the_certificate_says_so(self):
        big = os.path.join(self.work, "big.bin")
        with open(big, "wb") as f:
            for _ in range(48):
                f.write(os.urandom(1 << 20))
        process = subprocess.Popen([BINARY, "shred", "--yes", "--json", "--progress=jsonl", "--standard", "gutmann",
                                    big], env=self.env, cwd=self.work, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        # Progress lines come on standard error once the job runs.
        line = json.loads(process.stderr.readline())
        self.assertTrue(line["is_running"], line)
        process.send_signal(signal.SIGINT)
        stdout, stderr = process.communicate(timeout=120)
        self.assertEqual(process.returncode, 130, stderr)
        report = json.loads(stdout)
        self.assertEqual(report["outcome"], "cancelled")
        record = json.loads(self.cli("certificates", "show", "--json", report["certificate"]["id"]).stdout)
        self.assertNotEqual(record["sanitization_status"], "SUCCESS")
        self.assertEqual([item["path"] for item in report["items"] if "cancel" in (item["notes"] or "").lower()], [big])
        self.assertTrue(os.path.exists(big), "a cancelled overwrite is left in place, partly overwritten")

    def test_one_job_at_a_time_with_a_running_console(self):
        with Program(env={"XDG_DATA_HOME": self.home, "HOME": self.home}):
            token = request("GET", "/api/csrf").json()["csrf_token"]
            big = os.path.join(self.work, "console-job.bin")
            with open(big, "wb") as f:
                f.write(os.urandom(32 << 20))
            headers = {"X-CSRF-Token": token, "Content-Type": "application/json"}
            started = request("POST", "/api/shred", json.dumps({"paths": [big], "algorithm": "gutmann"}), headers)
            self.assertEqual(started.status, 200)
            mine = self.make_files("cli-job", [100])
            refused = self.cli("shred", "--yes", mine)
            self.assertEqual(refused.returncode, 75, refused.stderr)
            self.assertIn("already running", refused.stderr)
            self.assertTrue(os.path.exists(mine))
            request("POST", "/api/cancel", "{}", headers)
            wait_until_idle()

            # The reverse: the command line's job is the console's job, shown as it runs,
            # and its certificate is the console's.
            slow = os.path.join(self.work, "cli-slow.bin")
            with open(slow, "wb") as f:
                f.write(os.urandom(24 << 20))
            process = subprocess.Popen([BINARY, "shred", "--yes", "--json", "--standard", "gutmann", slow],
                                       env=self.env, cwd=self.work, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            deadline = time.time() + 30
            while not request("GET", "/api/status").json()["is_running"]:
                self.assertLess(time.time(), deadline, "the console never showed the command line's job")
                time.sleep(0.05)
            other = self.make_files("console-second", [100])
            second = request("POST", "/api/shred", json.dumps({"paths": [other]}), headers)
            self.assertEqual(second.status, 409)
            self.assertTrue(os.path.exists(other))
            # Cancelled from the console, not by Ctrl+C: items were not reached.
            request("POST", "/api/cancel", "{}", headers)
            stdout, _ = process.communicate(timeout=120)
            self.assertEqual(process.returncode, 1)
            certificate_id = json.loads(stdout)["certificate"]["id"]
            listed = request("GET", "/api/certificates?summary=1").json()["certificates"]
            self.assertIn(certificate_id, [c["certificate_id"] for c in listed])

    def test_exports_are_the_vault_files_and_a_batch_ledger_covers_every_job(self):
        ids = []
        for name in ("first", "second"):
            self.make_files(name, [10, 20])
            ids.append(json.loads(self.cli("shred", "--yes", "--json", name).stdout)["certificate"]["id"])
        out = os.path.join(self.home, "export")
        for form in ("json", "html", "csv", "sig"):
            with self.subTest(form=form):
                result = self.cli("certificates", "export", ids[0], "--format", form, "--output", out + "." + form)
                self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(self.vault, "cert_%s.json" % ids[0]), "rb") as vault_file, open(out + ".json", "rb") as f:
            self.assertEqual(f.read(), vault_file.read())
        with open(out + ".html", encoding="utf-8") as f:
            self.assertIn(ids[0], f.read())
        batch = self.cli("certificates", "export", "--since", "2000-01-01", "--format", "csv")
        self.assertEqual(batch.returncode, 0, batch.stderr)
        rows = list(csv.reader(io.StringIO(batch.stdout)))
        self.assertEqual(rows[0][0], "Certificate ID")
        self.assertEqual(sorted({row[0] for row in rows[1:]}), sorted(ids))
        self.assertTrue(all(len(row) == len(rows[0]) for row in rows))
        later = self.cli("certificates", "export", "--since", "2999-01-01", "--format", "csv")
        self.assertEqual(later.stdout, "")
        self.assertEqual(self.cli("certificates", "show", "VS-no-such").returncode, 1)

    def test_the_vault_check_names_a_certificate_removed_by_hand(self):
        self.make_files("job", [10])
        report = json.loads(self.cli("shred", "--yes", "--json", "job").stdout)
        self.assertEqual(self.cli("certificates", "verify-vault").returncode, 0)
        os.remove(report["certificate"]["files"]["json"])
        result = self.cli("certificates", "verify-vault", "--json")
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        checked = json.loads(result.stdout)
        self.assertFalse(checked["complete"])
        self.assertTrue(any(report["certificate"]["id"] in gap["text"] for gap in checked["gaps"]), checked["gaps"])

    def test_verify_refuses_an_edited_certificate(self):
        self.make_files("job", [10])
        report = json.loads(self.cli("shred", "--yes", "--json", "job").stdout)
        edited = os.path.join(self.home, "edited.json")
        with open(report["certificate"]["files"]["json"], encoding="utf-8") as f:
            text = f.read()
        with open(edited, "w", encoding="utf-8") as f:
            f.write(text.replace('"SUCCESS"', '"FAILED"', 1))
        result = self.cli("verify", "--json", "--signature", report["certificate"]["files"]["signature"], edited)
        self.assertEqual(result.returncode, 1)
        self.assertFalse(json.loads(result.stdout)["valid"])
        self.assertEqual(self.cli("verify", os.path.join(self.home, "absent.json")).returncode, 2)

    def test_wipe_free_space_fills_a_small_volume(self):
        volume = os.path.join(self.work, "small")
        mount_tmpfs(self, volume, "8m")
        result = self.cli("wipe-free-space", "--yes", "--json", volume)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        report = json.loads(result.stdout)
        self.assertEqual(report["outcome"], "complete")
        self.assertGreater(report["bytes_written"], 4 << 20)
        self.assertEqual([n for n in os.listdir(volume) if n.startswith("_vorn_wipe_part_")], [])


if __name__ == "__main__":
    unittest.main()
