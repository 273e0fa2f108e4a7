"""Faults with nothing lost: a full volume during a shred, a full or read-only data
folder when a certificate or the settings are stored, kill -9 during jobs and vault
writes, and an interrupted free-space job. The volume tests need root (a size-limited
tmpfs the test mounts in a folder it made) and say so when skipped."""
import json
import os
import random
import re
import signal
import subprocess
import tempfile
import time
import unittest

from harness import Program, request, wait_until_idle


def mount_tmpfs(test, folder, size):
    if os.geteuid() != 0:
        test.skipTest("needs root to mount a size-limited tmpfs")
    os.makedirs(folder, exist_ok=True)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", folder]).returncode != 0:
        test.skipTest("tmpfs mount not permitted here")
    test.addCleanup(subprocess.run, ["umount", "-l", folder])


def fill_up(folder):
    """Writes a filler file until the volume refuses more."""
    with open(os.path.join(folder, "filler"), "wb") as f:
        try:
            while True:
                f.write(b"\0" * 65536)
                f.flush()
        except OSError:
            pass


def part_files(folder):
    return sorted(n for n in os.listdir(folder) if n.startswith("_vorn_wipe_part_"))


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class FaultTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vorn-faults-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.work])

    def start(self, data_home=None):
        env = {"XDG_DATA_HOME": data_home} if data_home else None
        program = Program(env=env).__enter__()
        self.addCleanup(program.__exit__, None, None, None)
        return program, program.token()

    def post(self, token, target, body):
        return request("POST", target, body=body, headers={"X-CSRF-Token": token})

    def shred(self, token, path, **options):
        body = dict({"paths": [path], "algorithm": "nist_clear", "verify": False}, **options)
        self.assertEqual(self.post(token, "/api/shred", json.dumps(body)).text(), '{"status":"started"}')
        return wait_until_idle()

    def make_file(self, name, content=b"secret " * 100):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(content)
        return path

    def test_volume_full_during_a_shred(self):
        volume = os.path.join(self.work, "volume")
        mount_tmpfs(self, volume, "2m")
        # A sparse file: overwriting it needs blocks the volume does not have.
        sparse = os.path.join(volume, "sparse.bin")
        with open(sparse, "wb") as f:
            f.truncate(16 << 20)
        program, token = self.start()
        status = self.shred(token, sparse)
        self.assertEqual(status["current_status"], "Sanitization complete.")
        self.assertTrue(status["has_certificate"])
        certificate = request("GET", "/api/certificate/json").json()
        self.assertEqual(certificate["sanitization_status"], "FAILED")
        [item] = certificate["items"]
        self.assertEqual(item["status"], "FAILED")
        # The pass and the chunk where the volume ran out, then the system's reason.
        failure = re.fullmatch(r"Write pass failed: pass 1 of 1 at offset (\d+) of 16777216: No space left on device",
                               item["error"])
        self.assertIsNotNone(failure, item["error"])
        self.assertEqual(int(failure.group(1)) % (1 << 20), 0)
        self.assertLessEqual(int(failure.group(1)), 2 << 20)  # no further than the 2 MiB the volume holds
        self.assertTrue(os.path.isfile(sparse))
        self.assertEqual(os.path.getsize(sparse), 16 << 20)
        # The server keeps answering, and the next job runs.
        self.assertEqual(request("GET", "/api/status").status, 200)
        small = self.make_file("small.txt")
        self.assertEqual(self.shred(token, small)["current_status"], "Sanitization complete.")
        self.assertFalse(os.path.exists(small))

    def test_data_folder_full_or_read_only(self):
        for fault in ("full", "read-only"):
            with self.subTest(fault=fault):
                data_home = os.path.join(self.work, "data-" + fault)
                mount_tmpfs(self, data_home, "1m")
                with Program(env={"XDG_DATA_HOME": data_home}) as program:
                    self.check_store_failures(program, program.token(), data_home, fault)

    def check_store_failures(self, program, token, data_home, fault):
        settings = {"operator_name": "ann", "audit": {"retention_policy": "unlimited"}}
        self.assertTrue(self.post(token, "/api/settings", json.dumps(settings)).json()["success"])
        self.shred(token, self.make_file("first-%s.txt" % fault))
        first = request("GET", "/api/certificate/json").json()
        app_data = os.path.join(data_home, "VornShredder")
        vault = os.path.join(app_data, "certificates")
        settings_file = os.path.join(app_data, "settings.json")
        before = {name: read_bytes(os.path.join(vault, name)) for name in os.listdir(vault)}
        settings_before = read_bytes(settings_file)
        self.assertEqual(sorted(before), ["cert_%s.json" % first["certificate_id"],
                                          "cert_%s.json.sig" % first["certificate_id"]])

        if fault == "full":
            fill_up(data_home)
        else:
            subprocess.run(["mount", "-o", "remount,ro", data_home], check=True)

        reply = self.post(token, "/api/settings", '{"operator_name": "bob"}').json()
        self.assertEqual(reply, {"settings": {"operator_name": "bob"}, "success": False})
        self.assertEqual(read_bytes(settings_file), settings_before)

        status = self.shred(token, self.make_file("second-%s.txt" % fault))
        second = request("GET", "/api/certificate/json").json()
        self.assertNotEqual(second["certificate_id"], first["certificate_id"])
        # Kept and served, but never listed as stored while its file is not on disk.
        self.assertIs(status["certificate_stored"], False)
        self.assertIn("could not be stored", status["certificate_warning"])
        listed = [c["certificate_id"] for c in request("GET", "/api/certificates").json()["certificates"]]
        self.assertEqual(listed, [first["certificate_id"]])
        self.assertEqual(request("GET", "/api/certificate/html?id=" + second["certificate_id"]).status, 200)
        after = {name: read_bytes(os.path.join(vault, name)) for name in os.listdir(vault)}
        self.assertEqual(after, before, "the vault folder changed: no partial or temporary file may stay")
        json.loads(after["cert_%s.json" % first["certificate_id"]])

    def test_kill_during_jobs_and_vault_writes(self):
        data_home = os.path.join(self.work, "data")
        rounds = random.Random(9)
        targets = {}
        for n in range(8):
            program = Program(env={"XDG_DATA_HOME": data_home}).__enter__()
            try:
                token = program.token()
                # The first kill comes at once, while the job still collects its target.
                target = self.make_file("round-%d.bin" % n, os.urandom(256 << 10))
                targets[target] = read_bytes(target)
                reply = self.post(token, "/api/shred", json.dumps({"paths": [target], "algorithm": "dod_3pass"}))
                self.assertEqual(reply.text(), '{"status":"started"}')
                time.sleep(0 if n == 0 else rounds.uniform(0, 0.08))  # anywhere from the start to the vault write
                program.process.send_signal(signal.SIGKILL)
                program.process.wait()
            finally:
                program.__exit__(None, None, None)
        vault = os.path.join(data_home, "VornShredder", "certificates")
        # What a kill between writing and renaming leaves: complete and cut-short temporary files.
        complete = sorted(n for n in os.listdir(vault) if n.startswith("cert_") and n.endswith(".json"))
        self.assertTrue(complete, "the first seven jobs were recovered at the next starts")
        text = read_bytes(os.path.join(vault, complete[0])).replace(b"VS-", b"VS-TMP", 1)
        with open(os.path.join(vault, "cert_VS-TMP1.json.tmp-abcdefgh1234"), "wb") as f:
            f.write(text)
        with open(os.path.join(vault, "cert_VS-TMP2.json.tmp-0123456789ab"), "wb") as f:
            f.write(b'{"certificate_id": "VS-TMP2", "organi')
        with open(os.path.join(vault, "notes.txt"), "w") as f:
            f.write("not ours")

        program, token = self.start(data_home)
        files = sorted(n for n in os.listdir(vault) if n.startswith("cert_") and n.endswith(".json"))
        self.assertEqual(sorted(os.listdir(vault)), sorted(files + [name + ".sig" for name in files] + ["notes.txt"]),
                         "temporary files and signatures of nothing must be gone after a restart; "
                         "every certificate keeps its signature")
        for name in files:
            with open(os.path.join(vault, name), encoding="utf-8") as f:
                self.assertEqual(len(json.load(f)), 34, name)  # every file is complete, to its last member
        listed = request("GET", "/api/certificates").json()["certificates"]
        self.assertEqual(sorted("cert_%s.json" % c["certificate_id"] for c in listed), files)
        self.assertFalse(any("TMP" in c["certificate_id"] for c in listed))

        # Every killed job left a record, and each record tells the truth of its item:
        # SUCCESS only when the file is gone, never while its content is still there.
        items = {}
        for name in files:
            with open(os.path.join(vault, name), encoding="utf-8") as f:
                for item in json.load(f)["items"]:
                    items.setdefault(item["path"], []).append(item)
        for target, content in targets.items():
            with self.subTest(target=os.path.basename(target)):
                self.assertIn(target, items, "a killed job left no certificate")
                intact = os.path.exists(target) and read_bytes(target) == content
                for item in items[target]:
                    if item["status"] == "SUCCESS":
                        self.assertFalse(os.path.exists(target), "SUCCESS for a file that is still there")
                    else:
                        self.assertEqual(item["status"], "FAILED")
                        self.assertTrue(item["error"], "a failed item says why")
                    if intact:
                        self.assertNotEqual(item["status"], "SUCCESS")

    def kill_during_free_space_wipe(self, env, volume, before_wipe=lambda: None):
        """Starts a free-space wipe of `volume`, kills the program once a part file exists,
        and returns the part files left."""
        program = Program(env=env).__enter__()
        try:
            token = program.token()
            before_wipe()
            self.post(token, "/api/wipe-free-space", json.dumps({"mount_point": volume}))
            deadline = time.time() + 10
            while not part_files(volume):
                self.assertLess(time.time(), deadline, "no part file appeared")
            program.process.send_signal(signal.SIGKILL)
            program.process.wait()
        finally:
            program.__exit__(None, None, None)
        parts = part_files(volume)
        self.assertTrue(parts, "the kill came too late to leave a part file")
        return parts

    def test_interrupted_free_space_job(self):
        volume = os.path.join(self.work, "volume")
        mount_tmpfs(self, volume, "128m")
        data_home = os.path.join(self.work, "data")
        parts = self.kill_during_free_space_wipe({"XDG_DATA_HOME": data_home}, volume)
        part_list = os.path.join(data_home, "VornShredder", "free_space_parts.json")
        with open(part_list, encoding="utf-8") as f:
            listed = json.load(f)
        self.assertEqual(sorted(os.path.basename(p) for p in listed), sorted(parts))
        # Only names of the exact part-file form are ever deleted, wherever the list points.
        precious = self.make_file("precious.txt")
        lookalike = self.make_file("_vorn_wipe_part_1_abcdefgh.tmp.bak")
        with open(part_list, "w", encoding="utf-8") as f:
            json.dump(listed + [precious, lookalike], f)

        self.start(data_home)
        self.assertEqual(part_files(volume), [])
        self.assertFalse(os.path.exists(part_list))
        self.assertTrue(os.path.exists(precious))
        self.assertTrue(os.path.exists(lookalike))

    def test_interrupted_free_space_job_with_a_full_data_folder(self):
        volume = os.path.join(self.work, "volume")
        mount_tmpfs(self, volume, "128m")
        data_home = os.path.join(self.work, "data")
        mount_tmpfs(self, data_home, "1m")
        # The temp folder stays the same across the restart, as a user's does.
        env = {"XDG_DATA_HOME": data_home, "TMPDIR": os.path.join(self.work, "tmp")}
        os.mkdir(env["TMPDIR"])
        # The part list cannot be written in the data folder.
        self.kill_during_free_space_wipe(env, volume, before_wipe=lambda: fill_up(data_home))
        self.assertFalse(os.path.exists(os.path.join(data_home, "VornShredder", "free_space_parts.json")))

        program = Program(env=env).__enter__()
        self.addCleanup(program.__exit__, None, None, None)
        program.token()  # answered only once the start-up clean-up is done
        self.assertEqual(os.listdir(volume), [], "a part file outlived the restart")
        self.assertEqual(os.listdir(env["TMPDIR"]), [], "the list kept in the temp folder is gone too")

if __name__ == "__main__":
    unittest.main()
