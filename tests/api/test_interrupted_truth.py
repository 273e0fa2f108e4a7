"""Records rebuilt after a kill -9 or a power cut tell the truth on copy-on-write
storage, through the real program, as root. Eight marked 6 MiB files on a btrfs image
the test made and loop-mounted; the program is killed (or its data folder's image
copied, as a power cut would leave it) while it overwrites an item or runs the
follow-up free-space wipe, and started again on what was left. The btrfs image is then
searched byte for byte for the markers: an item whose markers remain must never read
SUCCESS. A volume wipe killed during its fill is rebuilt with its volume and says that
the fill was cut."""
import json
import os
import re
import signal
import tempfile
import time
import unittest

from harness import Program, request
from loop_images import LoopImages, run
from test_erasure_reach import markers_left, marked

FILE_COUNT = 8
FILE_SIZE = 6 << 20
PART_PREFIX = "_vorn_wipe_part_"


def has_part_file(folder):
    return any(name.startswith(PART_PREFIX) for _, _, names in os.walk(folder) for name in names)


@unittest.skipUnless(os.geteuid() == 0, "needs root to loop-mount images")
class InterruptedTruthTest(LoopImages, unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vorn-truth-")
        self.mounts = []
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.__exit__(None, None, None)
        self.release_images()

    # ---- the program ----

    def btrfs_with_marked_files(self):
        image = self.image("btrfs", 160, ["mkfs.btrfs", "-q", "-f"])
        point = self.mount(image, "btrfs")
        folder = os.path.join(point, "docs")
        os.mkdir(folder)
        for index in range(FILE_COUNT):
            with open(os.path.join(folder, "doc%02d.txt" % index), "wb") as f:
                f.write(marked(index, FILE_SIZE))
        run("sync")
        return image, point, folder

    def start(self, data_home):
        program = Program(env={"XDG_DATA_HOME": data_home}).__enter__()
        self.programs.append(program)
        return program, program.token()

    def kill(self, program):
        program.process.send_signal(signal.SIGKILL)
        program.process.wait()

    def shred(self, token, folder):
        body = {"paths": [folder], "algorithm": "dod_3pass", "verify": True}
        reply = request("POST", "/api/shred", body=json.dumps(body), headers={"X-CSRF-Token": token})
        self.assertEqual(reply.text(), '{"status":"started"}')

    def wait_for(self, condition, what, timeout=30):
        deadline = time.time() + timeout
        while not condition():
            self.assertLess(time.time(), deadline, "never saw " + what)
            time.sleep(0.002)

    def shredding(self, name):
        return lambda: name in request("GET", "/api/status").json()["current_status"]

    def rebuilt_record(self, data_home):
        """Starts the program on `data_home` and returns the record it rebuilt from the journal."""
        program, _ = self.start(data_home)
        record = request("GET", "/api/certificate/json").json()
        program.__exit__(None, None, None)
        self.programs.remove(program)
        self.assertFalse(os.path.exists(os.path.join(data_home, "VornShredder", "job_journal.jsonl")))
        return record

    def assert_tells_the_truth(self, record, left):
        """No item with markers on the device reads SUCCESS; each finished one says why
        its old blocks may remain. Returns the indices that read SUCCESS."""
        files = {int(name[3:5]): item for item in record["items"]
                 if re.fullmatch(r"doc\d\d\.txt", name := os.path.basename(item["path"]))}
        self.assertEqual(sorted(files), list(range(FILE_COUNT)), record["items"])
        self.assertNotEqual(record["sanitization_status"], "SUCCESS")
        successes = []
        for index, item in sorted(files.items()):
            with self.subTest(item=index):
                if item["status"] == "SUCCESS":
                    successes.append(index)
                    self.assertNotIn(index, left, "SUCCESS with %d marker lines on the device" % left.get(index, 0))
                else:
                    self.assertTrue(item["error"])
        return successes

    def record_and_markers(self, data_home, image, point):
        record = self.rebuilt_record(data_home)
        self.unmount(point)
        return record, markers_left(image)

    # ---- the tests ----

    def test_kill_during_an_overwrite_and_during_the_follow_up_wipe(self):
        moments = [
            ("fifth item", self.shredding("doc04.txt")),
            ("follow-up wipe", lambda: has_part_file(point)),
        ]
        for name, moment in moments:
            with self.subTest(moment=name):
                image, point, folder = self.btrfs_with_marked_files()
                data_home = os.path.join(self.work, "data-" + name.replace(" ", "-"))
                program, token = self.start(data_home)
                self.shred(token, folder)
                self.wait_for(moment, name)
                self.kill(program)
                record, left = self.record_and_markers(data_home, image, point)
                successes = self.assert_tells_the_truth(record, left)
                print("kill during %s: markers of %d of %d files left on the device, SUCCESS %s"
                      % (name, len(left), FILE_COUNT, successes))
                self.assertTrue(left, "the kill came after the free space was wiped")
                # The files done before the kill wait for a wipe that never ran or was cut.
                done = [item for item in record["items"]
                        if os.path.basename(item["path"]) in ("doc00.txt", "doc01.txt", "doc02.txt")]
                for item in done:
                    self.assertEqual(item["status"], "FAILED")
                    self.assertIn("original blocks were only freed", item["error"])
                    self.assertIn("may remain on the volume", item["error"])
                    wording = "was interrupted" if name == "follow-up wipe" else "interrupted before the free-space wipe"
                    self.assertIn(wording, item["error"])
                os.remove(image)

    def test_power_cut_during_an_overwrite_and_during_the_follow_up_wipe(self):
        # The data folder on an ext4 image of its own: a copy of that image file taken
        # while the job runs holds what reached the device, as after a power cut.
        data_image = self.image("data", 64, ["mkfs.ext4", "-q", "-F"])
        data_home = self.mount(data_image, "data")
        image, point, folder = self.btrfs_with_marked_files()
        program, token = self.start(data_home)
        self.shred(token, folder)
        copies = []
        for name, moment in [("fifth item", self.shredding("doc04.txt")),
                             ("follow-up wipe", lambda: has_part_file(point))]:
            self.wait_for(moment, name)
            # The btrfs image as its device held it at the same instant: the markers the
            # record must answer for.
            index = len(copies)
            data_copy = os.path.join(self.work, "cut-data-%d.img" % index)
            btrfs_copy = os.path.join(self.work, "cut-btrfs-%d.img" % index)
            run("cp", "--sparse=always", data_image, data_copy)
            run("cp", "--sparse=always", image, btrfs_copy)
            copies.append((name, data_copy, btrfs_copy))
        self.kill(program)
        for index, (name, data_copy, btrfs_copy) in enumerate(copies):
            with self.subTest(moment=name):
                left = markers_left(btrfs_copy)
                os.remove(btrfs_copy)
                self.assertTrue(left, "the free space was wiped before the cut")
                cut_home = self.mount(data_copy, "cut-%d" % index)
                record = self.rebuilt_record(cut_home)
                successes = self.assert_tells_the_truth(record, left)
                print("power cut during %s: markers of %d of %d files left, SUCCESS %s, %d item(s) in the record"
                      % (name, len(left), FILE_COUNT, successes, len(record["items"])))
                self.assertEqual([i["status"] for i in record["items"]].count("SUCCESS"), record["successful_items"])

    def test_volume_wipe_killed_during_its_fill_names_its_volume_and_the_cut_stage(self):
        image = self.image("plain", 64, ["mkfs.ext4", "-q", "-F", "-L", "PLAIN"])
        point = self.mount(image, "plain")
        with open(os.path.join(point, "keep.txt"), "wb") as f:
            f.write(os.urandom(4 << 20))
        data_home = os.path.join(self.work, "data")
        program, token = self.start(data_home)
        listed = request("GET", "/api/volumes").json()["volumes"]
        volume_id = [v["volume_id"] for v in listed if v["mount_point"] == point][0]
        body = {"mount_point": point, "volume_id": volume_id, "algorithm": "nist_clear", "issue_trim": True,
                "confirm": "WIPE"}
        reply = request("POST", "/api/wipe-volume", json.dumps(body), {"X-CSRF-Token": token})
        self.assertEqual(reply.json()["status"], "started", reply.text())
        self.wait_for(lambda: has_part_file(point), "a part file of the fill")
        self.kill(program)

        record = self.rebuilt_record(data_home)
        volume = record.get("volume")
        self.assertIsNotNone(volume, "the rebuilt record lost its volume")
        self.assertEqual((volume["mount_point"], volume["label"], volume["filesystem"]), (point, "PLAIN", "EXT4"))
        self.assertRegex(volume["free_space_outcome"], r"^interrupted: the program stopped during the fill")
        self.assertEqual(volume["trim_outcome"], "not run: the program stopped before TRIM")
        self.assertEqual((volume["items_shredded"], volume["items_failed"]),
                         (record["successful_items"], record["failed_items"]))
        self.assertNotEqual(record["sanitization_status"], "SUCCESS")
        self.assertIn("free space", record["compliance_statement"])
        self.assertIn("stopped during the fill", record["compliance_statement"])
        # The record on disk is the one served, its volume member where a reader finds it.
        vault = os.path.join(data_home, "VornShredder", "certificates")
        with open(os.path.join(vault, "cert_%s.json" % record["certificate_id"]), encoding="utf-8") as f:
            self.assertEqual(json.load(f)["volume"], volume)


if __name__ == "__main__":
    unittest.main()
