"""Erasure on file systems where an overwrite does not land on the old blocks, through
the real program, as root: small images made and loop-mounted by the test (btrfs with
and without a read-only snapshot, ext4 with data=journal, XFS with a reflinked copy,
an overlay over two ext4 images). After each job the images are unmounted and their raw
bytes searched for the marker lines the files held. A file reported SUCCESS without a
note must have left no marker behind; what cannot be reached must be reported."""
import json
import os
import re
import tempfile
import unittest

from harness import Program, request, wait_until_idle
from loop_images import LoopImages, run

MARKER = re.compile(rb"VORN-MARKER-(\d\d)-")


def marked(index, size):
    line_count = size // 24 + 1
    text = b"".join(b"VORN-MARKER-%02d-%08d\n" % (index, n) for n in range(line_count))
    return text[:size]


def markers_left(image):
    with open(image, "rb") as f:
        data = f.read()
    left = {}
    for match in MARKER.finditer(data):
        left[int(match.group(1))] = left.get(int(match.group(1)), 0) + 1
    return left


@unittest.skipUnless(os.geteuid() == 0, "needs root to loop-mount images")
class ErasureReachTest(LoopImages, unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vorn-reach-")
        self.mounts = []
        self.program = Program().__enter__()
        self.token = self.program.token()

    def tearDown(self):
        self.program.__exit__(None, None, None)
        self.release_images()

    def write_files(self, folder, sizes, first_index=0):
        os.makedirs(folder, exist_ok=True)
        paths = []
        for offset, size in enumerate(sizes):
            path = os.path.join(folder, "doc%02d.txt" % (first_index + offset))
            with open(path, "wb") as f:
                f.write(marked(first_index + offset, size))
            paths.append(path)
        run("sync")
        return paths

    def shred(self, target, **options):
        body = {"paths": [target], "algorithm": "nist_clear", **options}
        reply = request("POST", "/api/shred", body=json.dumps(body), headers={"X-CSRF-Token": self.token})
        self.assertEqual(reply.json(), {"status": "started"})
        wait_until_idle(300)
        return json.loads(request("GET", "/api/certificate/json").text())

    def file_items(self, certificate):
        return [item for item in certificate["items"] if os.path.basename(item["path"]).startswith("doc")]

    def assert_plain_success_means_gone(self, certificate, left):
        for item in self.file_items(certificate):
            if item["status"] == "SUCCESS" and not item.get("error"):
                index = int(os.path.basename(item["path"])[3:5])
                self.assertNotIn(index, left, "%s reported SUCCESS, %d marker lines left" % (item["path"], left.get(index, 0)))

    def test_btrfs_is_made_true_by_the_follow_up_wipe(self):
        image = self.image("btrfs", 160, ["mkfs.btrfs", "-q", "-f"])
        point = self.mount(image, "mnt")
        self.write_files(os.path.join(point, "job"), [256 << 10] * 6 + [70000])
        certificate = self.shred(os.path.join(point, "job"))
        self.unmount_all()
        left = markers_left(image)
        self.assertEqual(certificate["sanitization_status"], "SUCCESS", json.dumps(certificate["items"], indent=1))
        self.assertEqual(left, {})
        wipe_rows = [i for i in certificate["items"] if "free-space wipe" in (i.get("error") or "")]
        self.assertEqual(len(wipe_rows), 1)
        self.assertGreater(wipe_rows[0]["size_bytes"], 50 << 20)

    def test_btrfs_small_file_in_metadata_is_reported(self):
        image = self.image("btrfs", 160, ["mkfs.btrfs", "-q", "-f"])
        point = self.mount(image, "mnt")
        self.write_files(os.path.join(point, "job"), [1500, 256 << 10])
        certificate = self.shred(os.path.join(point, "job"))
        self.unmount_all()
        left = markers_left(image)
        by_name = {os.path.basename(i["path"]): i for i in certificate["items"]}
        self.assertEqual(by_name["doc00.txt"]["status"], "FAILED")
        self.assertIn("metadata", by_name["doc00.txt"]["error"])
        self.assertEqual(by_name["doc01.txt"]["status"], "SUCCESS")
        self.assertNotIn(1, left)
        self.assert_plain_success_means_gone(certificate, left)
        self.assertNotEqual(certificate["sanitization_status"], "SUCCESS")

    def test_btrfs_declined_wipe_and_snapshot_are_reported(self):
        image = self.image("btrfs", 160, ["mkfs.btrfs", "-q", "-f"])
        point = self.mount(image, "mnt")
        run("btrfs", "subvolume", "create", os.path.join(point, "vol"))
        self.write_files(os.path.join(point, "vol", "held"), [256 << 10] * 3)
        run("btrfs", "subvolume", "snapshot", "-r", os.path.join(point, "vol"), os.path.join(point, "snap"))
        self.write_files(os.path.join(point, "plain"), [256 << 10] * 2, first_index=10)
        held = self.shred(os.path.join(point, "vol", "held"))
        declined = self.shred(os.path.join(point, "plain"), follow_up_wipe=False)
        self.unmount_all()
        left = markers_left(image)
        for certificate in (held, declined):
            self.assertNotEqual(certificate["sanitization_status"], "SUCCESS")
            self.assert_plain_success_means_gone(certificate, left)
        for item in self.file_items(held):
            self.assertEqual(item["status"], "FAILED")
            self.assertIn("snapshot", item["error"])
        for item in self.file_items(declined):
            self.assertEqual(item["status"], "FAILED")
            self.assertIn("declined", item["error"])
        self.assertTrue(left.get(0), "the snapshot still holds the content, as reported")

    def test_ext4_data_journal_is_made_true(self):
        image = self.image("ext4", 64, ["mkfs.ext4", "-q", "-F"])
        point = self.mount(image, "mnt", "data=journal")
        self.write_files(os.path.join(point, "job"), [256 << 10] * 6)
        certificate = self.shred(os.path.join(point, "job"))
        self.unmount_all()
        left = markers_left(image)
        self.assertEqual(certificate["sanitization_status"], "SUCCESS", json.dumps(certificate["items"], indent=1))
        self.assertEqual(left, {}, json.dumps(certificate["items"], indent=1))

    def test_xfs_reflinked_copy_is_reported(self):
        image = self.image("xfs", 320, ["mkfs.xfs", "-q", "-f", "-m", "reflink=1"])
        point = self.mount(image, "mnt")
        shared, alone = self.write_files(os.path.join(point, "job"), [256 << 10] * 2)
        os.makedirs(os.path.join(point, "elsewhere"))
        run("cp", "--reflink=always", shared, os.path.join(point, "elsewhere", "copy.txt"))
        certificate = self.shred(os.path.join(point, "job"))
        self.unmount_all()
        left = markers_left(image)
        by_name = {os.path.basename(i["path"]): i for i in certificate["items"]}
        self.assertEqual(by_name["doc00.txt"]["status"], "FAILED")
        self.assertIn("shared with another file", by_name["doc00.txt"]["error"])
        self.assertEqual(by_name["doc01.txt"]["status"], "SUCCESS")
        self.assertNotIn(1, left)
        self.assertTrue(left.get(0), "the reflinked copy keeps the content, as reported")
        self.assertNotEqual(certificate["sanitization_status"], "SUCCESS")

    def test_overlay_lower_layer_is_reported(self):
        lower_image = self.image("lower", 32, ["mkfs.ext4", "-q", "-F"])
        upper_image = self.image("upper", 32, ["mkfs.ext4", "-q", "-F"])
        lower = self.mount(lower_image, "lower")
        upper = self.mount(upper_image, "upper")
        self.write_files(os.path.join(lower, "job"), [256 << 10] * 2)
        os.makedirs(os.path.join(upper, "u"))
        os.makedirs(os.path.join(upper, "w"))
        merged = self.mount_source("overlay", "merged", "-t", "overlay", "-o",
                            "lowerdir=%s,upperdir=%s,workdir=%s" % (lower, os.path.join(upper, "u"), os.path.join(upper, "w")))
        self.write_files(os.path.join(merged, "job"), [256 << 10], first_index=5)  # a file of the upper layer only
        certificate = self.shred(os.path.join(merged, "job"))
        self.unmount_all()
        lower_left = markers_left(lower_image)
        upper_left = markers_left(upper_image)
        by_name = {os.path.basename(i["path"]): i for i in certificate["items"]}
        for name in ("doc00.txt", "doc01.txt"):
            self.assertEqual(by_name[name]["status"], "FAILED")
            self.assertIn("lower layer", by_name[name]["error"])
        self.assertEqual(by_name["doc05.txt"]["status"], "SUCCESS")
        self.assertNotIn(5, upper_left)
        self.assertTrue(lower_left.get(0), "the lower layer keeps its file, as reported")
        self.assertNotEqual(certificate["sanitization_status"], "SUCCESS")


if __name__ == "__main__":
    unittest.main()
