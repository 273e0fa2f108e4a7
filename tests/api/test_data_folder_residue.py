"""What a forensic examiner finds of a job's paths in the program's own files, through
the real program, as root. The data folder, the temp folder and the program's logs sit
on one small loop-mounted ext4 image; the job's files, with long random marker names
(the user-name folder, a folder, the files), on another. After each job (masked paths,
ghost retention, a kill -9 mid-job followed by a restart that rebuilds the record, a
volume wipe) the program is stopped, the data image unmounted and its raw bytes searched
for the markers. Masked paths: the user-name marker must be nowhere. Ghost: no marker
at all. A hit is located with debugfs (icheck, ncheck) in the failure message.
The target image's own directory blocks are not searched: they are the target file
system's business, not ours."""
import json
import os
import re
import secrets
import signal
import subprocess
import tempfile
import time
import unittest

from harness import Program, request, wait_until_idle
from loop_images import LoopImages, run

FILE_COUNT = 1200
BLOCK = 4096
EXT4_4K = ("mkfs.ext4", "-q", "-F", "-b", str(BLOCK))


def debugfs(image, command):
    done = subprocess.run(["debugfs", "-R", command, image], capture_output=True, text=True)
    return done.stdout.strip()


def owners(image, blocks):
    """The path of the file that owns each block ("" when the block is free), and what
    debugfs said of it."""
    said = debugfs(image, "icheck " + " ".join(map(str, blocks)))
    inode_of = {}
    for line in said.splitlines()[1:]:
        parts = line.split()
        if len(parts) >= 2 and parts[0].isdigit():
            inode_of[int(parts[0])] = parts[1] if parts[1].isdigit() else ""
    inodes = sorted({i for i in inode_of.values() if i})
    names = {}
    if inodes:
        for line in debugfs(image, "ncheck " + " ".join(inodes)).splitlines()[1:]:
            parts = line.split(None, 1)
            if len(parts) == 2:
                names[parts[0]] = parts[1]
    special = {"7": "(resize inode)", "8": "(the ext4 journal, jbd2)"}
    return {block: (names.get(inode) or special.get(inode, "(inode %s)" % inode) if inode else "")
            for block, inode in inode_of.items()}


def looks_like(image, offset):
    """The bytes just before a hit, to tell a journal's JSON line from a binary record."""
    with open(image, "rb") as f:
        f.seek(max(0, offset - 48))
        return repr(f.read(min(offset, 48)))


def hits(image, marker):
    with open(image, "rb") as f:
        data = f.read()
    found, at = [], data.find(marker)
    while at >= 0:
        found.append(at)
        at = data.find(marker, at + 1)
    return found


@unittest.skipUnless(os.geteuid() == 0, "needs root to loop-mount images")
class DataFolderResidueTest(LoopImages, unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vorn-residue-")
        self.mounts = []
        self.programs = []
        self.data_image = self.image("data", 64, EXT4_4K)
        self.data = self.mount(self.data_image, "data")
        self.target = self.mount(self.image("target", 64, EXT4_4K), "target")
        # Hex, so no marker can be read as part of another or of any word of ours.
        self.user = ("user" + secrets.token_hex(20)).encode()
        self.folder = ("folder" + secrets.token_hex(20)).encode()
        self.file = ("file" + secrets.token_hex(20)).encode()
        self.home = os.path.join(self.target, self.user.decode())
        self.job_folder = os.path.join(self.home, self.folder.decode())
        os.makedirs(self.job_folder)
        # Long names: the item list outgrows what the spools keep in memory before writing.
        tail = "x" * 150
        for index in range(FILE_COUNT):
            with open(os.path.join(self.job_folder, "%s%05d%s" % (self.file.decode(), index, tail)), "wb") as f:
                f.write(b"content %d\n" % index)
        run("sync")
        self.env = {"XDG_DATA_HOME": os.path.join(self.data, "xdg"), "HOME": self.home,
                    "TMPDIR": os.path.join(self.data, "tmp")}
        os.makedirs(self.env["TMPDIR"])

    def tearDown(self):
        for program in self.programs:
            program.__exit__(None, None, None)
        self.release_images()

    # ---- the program ----

    def start(self):
        """The program with its data folder, temp folder and logs on the data image."""
        program = Program(env=self.env)
        program.data_home.cleanup()
        program.data_home = tempfile.TemporaryDirectory(prefix="logs-", dir=self.data)
        program.__enter__()
        self.programs.append(program)
        return program, program.token()

    def stop(self, program, sig=signal.SIGTERM):
        program.stop(sig)
        self.logs += program.stdout() + program.stderr()
        program.__exit__(None, None, None)  # removes the logs: their freed blocks are searched too
        self.programs.remove(program)

    def configure(self, token, mask_paths, retention):
        body = {"audit": {"mask_paths": mask_paths, "retention_policy": retention}}
        reply = request("POST", "/api/settings", json.dumps(body), {"X-CSRF-Token": token})
        self.assertEqual(reply.status, 200, reply.text())

    def shred(self, token):
        body = {"paths": [self.job_folder], "algorithm": "nist_clear", "verify": False}
        reply = request("POST", "/api/shred", json.dumps(body), {"X-CSRF-Token": token})
        self.assertEqual(reply.text(), '{"status":"started"}')

    def wait_for_item(self, index, timeout=120):
        deadline = time.time() + timeout
        while request("GET", "/api/status").json()["current_idx"] < index:
            self.assertLess(time.time(), deadline, "the job never reached item %d" % index)
            time.sleep(0.01)

    def job(self, mask_paths, retention, kill=False):
        """Runs a shred job of the marked folder (killed halfway and the program started
        again when `kill`) and returns the record served at the end."""
        self.logs = ""
        program, token = self.start()
        self.configure(token, mask_paths, retention)
        self.shred(token)
        self.wait_for_item(FILE_COUNT // 2)
        # Anyone's sync (or memory pressure) writes what the program has in the page
        # cache: unnamed spool files included.
        os.sync()
        if kill:
            self.stop(program, signal.SIGKILL)
            program, token = self.start()
        wait_until_idle(timeout=120)
        record = request("GET", "/api/certificate/json")
        self.stop(program)
        journal = os.path.join(self.env["XDG_DATA_HOME"], "VornShredder", "job_journal.jsonl")
        self.assertFalse(os.path.exists(journal), "the journal outlived its job")
        return record

    def assert_no_marker(self, markers, case, kept=None):
        """No marker readable on the data image, except in live files whose path matches
        `kept` (the vault's records, which name their items by design)."""
        for marker in markers:
            self.assertNotIn(marker.decode(), self.logs, "%s: the program's logs name %s" % (case, marker))
        self.unmount(self.data)
        found = {marker: hits(self.data_image, marker) for marker in markers}
        blocks = sorted({at // BLOCK for offsets in found.values() for at in offsets})
        owner = owners(self.data_image, blocks) if blocks else {}
        is_kept = lambda at: bool(kept and re.search(kept, owner.get(at // BLOCK, "")))
        left = {marker: [at for at in offsets if not is_kept(at)] for marker, offsets in found.items()}
        counts = {marker.decode()[:10]: (len(left[marker]), len(offsets)) for marker, offsets in found.items()}
        print("\n%s: marker names readable on the data image (outside kept files, in all): %s" % (case, counts))
        places = sorted({"block %d: %s, after %s" % (at // BLOCK, owner.get(at // BLOCK) or "free, no inode owns it",
                                                     looks_like(self.data_image, at))
                         for offsets in left.values() for at in offsets[:: max(1, len(offsets) // 8)]})
        self.assertEqual(sum(len(v) for v in left.values()), 0,
                         "%s: %s found at\n  %s" % (case, counts, "\n  ".join(places)))

    # ---- cases ----

    def test_masked_paths_leave_no_user_name_in_our_files(self):
        record = self.job(mask_paths=True, retention="unlimited").json()
        paths = [item["path"] for item in record["items"]]
        self.assertTrue(paths and all("/***/" in path for path in paths), paths[:3])
        # The stored record names the files (masked): the search does find what is there.
        os.sync()
        self.assertGreater(len(hits(self.data_image, self.folder)), 0, "the vault file was not found on the image")
        self.assert_no_marker([self.user], "masked paths")

    def test_ghost_retention_leaves_no_name_of_the_job(self):
        record = self.job(mask_paths=False, retention="ghost").json()
        self.assertEqual(record["total_items"], FILE_COUNT + 1)
        self.assert_no_marker([self.user, self.folder, self.file], "ghost")

    def test_killed_masked_job_rebuilt_at_start_leaves_no_user_name(self):
        reply = self.job(mask_paths=True, retention="unlimited", kill=True)
        self.assertEqual(reply.status, 200, reply.text())
        record = reply.json()
        self.assertEqual(record["total_items"], FILE_COUNT + 1, "no record was rebuilt from the journal")
        self.assertTrue(all("/***/" in item["path"] for item in record["items"]), record["items"][:3])
        self.assert_no_marker([self.user], "killed, masked, rebuilt")

    def test_killed_ghost_job_leaves_no_name_of_the_job(self):
        self.job(mask_paths=False, retention="ghost", kill=True)
        self.assert_no_marker([self.user, self.folder, self.file], "killed, ghost")

    def test_volume_wipe_leaves_names_only_in_its_stored_record(self):
        # A volume that holds the home folder is refused: the user folder is a plain one
        # here, and the stored record names every item unmasked. Those live vault files
        # are all that may hold a marker: the journal and spools leave none once it ends.
        self.env["HOME"] = os.path.join(self.data, "home")
        self.logs = ""
        program, token = self.start()
        self.configure(token, False, "unlimited")
        listed = request("GET", "/api/volumes").json()["volumes"]
        volume_id = [v["volume_id"] for v in listed if v["mount_point"] == self.target][0]
        body = {"mount_point": self.target, "volume_id": volume_id, "algorithm": "nist_clear", "issue_trim": False,
                "confirm": "WIPE"}
        reply = request("POST", "/api/wipe-volume", json.dumps(body), {"X-CSRF-Token": token})
        self.assertEqual(reply.json().get("status"), "started", reply.text())
        self.wait_for_item(FILE_COUNT // 2)
        os.sync()
        wait_until_idle(timeout=200)
        record = request("GET", "/api/certificate/json").json()
        self.assertGreaterEqual(record["successful_items"], FILE_COUNT, record["compliance_statement"])
        self.stop(program)
        self.assertFalse(os.path.exists(os.path.join(self.env["XDG_DATA_HOME"], "VornShredder", "job_journal.jsonl")))
        self.assert_no_marker([self.user, self.folder, self.file], "volume wipe", kept=r"/certificates/cert_[^/]*\.json$")


if __name__ == "__main__":
    unittest.main()
