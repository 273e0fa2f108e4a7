"""A shred job stays on the file system of what was chosen: a bind mount of an outside
folder, a bind-mounted file, a second ext4 volume and a tmpfs inside a selected folder
(at depths 1 to 3) are reported, never entered, and the scan neither counts them nor
keeps quiet about them. As root, on mounts the test makes in its own folder; canaries
(hash-checked files) live on every other file system."""
import hashlib
import json
import os
import shutil
import subprocess
import tempfile
import unittest

from harness import Program, request, wait_until_idle

MOUNTED_INSIDE = "Left untouched: another file system is mounted here inside the selection ("


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class MountsInsideSelectionTest(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to mount file systems")
        self.work = tempfile.mkdtemp(prefix="vorn-mounts-")
        self.mounts = []
        self.addCleanup(shutil.rmtree, self.work, True)
        self.addCleanup(self.unmount_all)
        self.selected = os.path.join(self.work, "selected")
        self.canaries = {}
        outside = os.path.join(self.work, "outside")
        self.canary(os.path.join(outside, "share", "report.txt"))
        outside_file = self.canary(os.path.join(outside, "lone.txt"))

        # What the job may destroy, around and between the mounts.
        self.own = [self.write(os.path.join(self.selected, relative), os.urandom(3000))
                    for relative in ("a.txt", "x/b.txt", "x/y/c.txt")]
        # depth 1: a bind mount of an outside folder (same file system, same device)
        self.mount(os.path.join(self.selected, "bind"), "--bind", os.path.join(outside, "share"))
        # depth 2: a bind-mounted file
        bound_file = self.write(os.path.join(self.selected, "x", "bound.txt"), b"placeholder")
        self.mount(bound_file, "--bind", outside_file)
        # depth 3: a second ext4 volume
        image = os.path.join(self.work, "inner.img")
        with open(image, "wb") as f:
            f.truncate(8 << 20)
        run("mkfs.ext4", "-q", "-F", image)
        volume = os.path.join(self.selected, "x", "y", "vol")
        self.mount(volume, "-o", "loop", image)
        self.canary(os.path.join(volume, "stick", "photo.jpg"))
        # depth 1: a tmpfs
        tmp = os.path.join(self.selected, "tmp")
        self.mount(tmp, "-t", "tmpfs", "-o", "size=1m", "tmpfs")
        self.canary(os.path.join(tmp, "scratch.bin"))
        self.mount_points = {os.path.join(self.selected, "bind"): "ext4", bound_file: "ext4", volume: "ext4",
                             tmp: "tmpfs"}

        self.program = Program().__enter__()
        self.addCleanup(self.program.__exit__, None, None, None)
        self.token = self.program.token()

    def write(self, path, content):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        return path

    def canary(self, path):
        self.write(path, os.urandom(5000))
        self.canaries[path] = digest(path)
        return path

    def mount(self, point, *arguments):
        if not os.path.exists(point):
            os.makedirs(point)
        run("mount", *arguments, point)
        self.mounts.append(point)

    def unmount_all(self):
        for point in reversed(self.mounts):
            subprocess.run(["umount", "-l", point], stderr=subprocess.DEVNULL)

    def post(self, target, body):
        return request("POST", target, body=json.dumps(body), headers={"X-CSRF-Token": self.token})

    def test_scan_names_the_mounts_and_counts_only_what_the_job_may_destroy(self):
        item = self.post("/api/scan", {"paths": [self.selected]}).json()["items"][0]
        listed = sorted(item["content_mounts"])
        self.assertEqual(listed, sorted("%s (%s)" % (p, t) for p, t in self.mount_points.items()))
        self.assertEqual(item["content_bytes"], 3 * 3000)
        self.assertEqual(item["content_files"], 3)
        self.assertEqual(item["content_folders"], 2)  # x and x/y

    def test_shred_leaves_every_mount_untouched_and_says_so(self):
        self.assertEqual(self.post("/api/shred", {"paths": [self.selected], "algorithm": "quick_zero"}).text(),
                         '{"status":"started"}')
        wait_until_idle()
        certificate = request("GET", "/api/certificate/json").json()
        items = {item["path"]: item for item in certificate["items"]}

        for path, expected in self.canaries.items():
            with self.subTest(canary=path):
                self.assertEqual(digest(path), expected)
        for point, fs_type in self.mount_points.items():
            with self.subTest(mount=point):
                self.assertEqual(items[point]["status"], "FAILED")
                self.assertEqual(items[point]["error"], MOUNTED_INSIDE + point + ", " + fs_type + ").")
                # Still mounted (findmnt reads the mount table: a bind mount has no device of its own).
                self.assertEqual(subprocess.run(["findmnt", "-n", "--mountpoint", point],
                                                stdout=subprocess.DEVNULL).returncode, 0)
        for path in items:
            for point in self.mount_points:
                self.assertFalse(path.startswith(point + "/"), "an item inside a mount: " + path)
        for path in self.own:
            with self.subTest(own=path):
                self.assertFalse(os.path.exists(path))
                self.assertEqual(items[path]["status"], "SUCCESS")
        # The folders that hold a mount stay, under their names.
        for folder in (self.selected, os.path.join(self.selected, "x"), os.path.join(self.selected, "x", "y")):
            self.assertTrue(os.path.isdir(folder), folder)
            self.assertEqual(items[folder]["status"], "FAILED")
        self.assertEqual(certificate["sanitization_status"], "PARTIAL_FAILURE")


if __name__ == "__main__":
    unittest.main()
