"""The whole-volume routes through the real program: the volume list and its refusals,
and every way a wipe request is refused. As root, small ext4 images are loop-mounted
by the test: one plain, one read-only, one holding the program's home folder and one
holding its data folder; only the plain one may be wiped, and a second start while
its wipe runs is refused. Nothing outside the test's own images is ever wiped: every
refused request names a volume that must stay or no volume at all."""
import hashlib
import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import request_as, Program, SharedProgramTest, request, wait_until_idle

KEYS = {"mount_point", "label", "device", "filesystem", "total_bytes", "used_bytes", "free_bytes",
        "total_formatted", "used_formatted", "free_formatted", "media", "is_removable", "selectable", "reason",
        "volume_id"}


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def run_output(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout.strip()


def wipe(token, body):
    text = body if isinstance(body, str) else json.dumps(body)
    return request("POST", "/api/wipe-volume", text, {"X-CSRF-Token": token, "Content-Type": "application/json"})


def volumes():
    reply = request("GET", "/api/volumes")
    assert reply.status == 200, reply.text()
    return reply.json()["volumes"]


class VolumeRequestsTest(SharedProgramTest):
    def test_list_has_every_member_and_removable_volumes_first(self):
        listed = volumes()
        for volume in listed:
            self.assertLessEqual(KEYS, set(volume), volume)
            self.assertIn(volume["media"], {"ssd", "hdd", "usb", "unknown"})
            self.assertEqual(volume["used_bytes"] + volume["free_bytes"], volume["total_bytes"], volume)
            # A refused volume says why; a selectable one has nothing to say.
            self.assertEqual(volume["selectable"], volume["reason"] == "", volume)
        removable = [v["is_removable"] for v in listed]
        self.assertEqual(removable, sorted(removable, reverse=True))
        for volume in listed:
            if volume["mount_point"] == "/":
                self.assertFalse(volume["selectable"])

    def test_bad_requests_are_refused_before_anything_starts(self):
        valid = {"mount_point": "/", "volume_id": "8:1#1", "algorithm": "nist_clear", "issue_trim": False,
                 "confirm": "WIPE"}
        cases = [
            ("not json", "{mount_point", 400, "JSON object"),
            ("array", "[]", 400, "JSON object"),
            ("no mount point", {k: v for k, v in valid.items() if k != "mount_point"}, 400, "mount_point"),
            ("mount point not text", dict(valid, mount_point=["/"]), 400, "mount_point"),
            ("no confirmation", {k: v for k, v in valid.items() if k != "confirm"}, 400, "type WIPE"),
            ("wrong word", dict(valid, confirm="WIPE IT"), 400, "type WIPE"),
            ("word in lower case", dict(valid, confirm="wipe"), 400, "type WIPE"),
            ("empty word", dict(valid, confirm="  "), 400, "type WIPE"),
            ("confirm not text", dict(valid, confirm=True), 400, "type WIPE"),
            ("unknown standard", dict(valid, algorithm="gutmann"), 400, "algorithm"),
            ("standard not text", dict(valid, algorithm=3), 400, "algorithm"),
            ("trim not a flag", dict(valid, issue_trim="yes"), 400, "issue_trim"),
            ("no volume id", {k: v for k, v in valid.items() if k != "volume_id"}, 400, "volume_id"),
            ("volume id not text", dict(valid, volume_id=7), 400, "volume_id"),
            ("unknown mount point", dict(valid, mount_point="/nonexistent-vorn-volume"), 400, "no volume is mounted"),
            ("relative mount point", dict(valid, mount_point="mnt"), 400, "no volume is mounted"),
        ]
        for name, body, status, fragment in cases:
            with self.subTest(name):
                reply = wipe(self.token, body)
                self.assertEqual(reply.status, status, reply.text())
                self.assertEqual(reply.json()["success"], False)
                self.assertIn(fragment, reply.json()["error"])
        # The system volume: refused as such where "/" is a volume, as no volume where
        # it is not one (an overlay in a container); never started.
        reply = wipe(self.token, dict(valid, confirm=" WIPE "))
        self.assertIn(reply.status, (400, 403), reply.text())
        self.assertRegex(reply.json()["error"], r"Holds the operating system|no volume is mounted at /\.")
        self.assertEqual(request("POST", "/api/wipe-volume", json.dumps(valid)).status, 403)  # no token
        status = request("GET", "/api/status").json()
        self.assertFalse(status["is_running"])
        self.assertFalse(status["has_certificate"])


@unittest.skipUnless(os.geteuid() == 0, "needs root to loop-mount images")
class VolumeWipeOnImagesTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vorn-volumes-")
        self.mounts = []
        try:
            self.plain = self.volume("plain", 64)
            self.read_only = self.volume("locked", 8, "ro")
            self.home_volume = self.volume("home", 8)
            self.data_volume = self.volume("data", 8)
        except Exception:
            self.tearDown()
            raise
        os.makedirs(os.path.join(self.home_volume, "ann"))
        with open(os.path.join(self.plain, "keep.txt"), "wb") as f:
            f.write(os.urandom(40 << 20))
        self.program = Program(env={
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": os.path.join(self.home_volume, "ann"),
            "XDG_DATA_HOME": self.data_volume,
            "USER": "auditor",
            "TMPDIR": self.work,
        }).__enter__()
        self.token = self.program.token()

    def tearDown(self):
        if getattr(self, "program", None):
            self.program.__exit__(None, None, None)
        for mount in reversed(self.mounts):
            subprocess.run(["umount", "-l", mount], stderr=subprocess.DEVNULL)
        shutil.rmtree(self.work, ignore_errors=True)

    def volume_id(self, point):
        return [v for v in volumes() if v["mount_point"] == point][0]["volume_id"]

    def swap_in(self, point, name):
        """Another volume mounted where `point` was (the old one lazily unmounted), with a canary."""
        subprocess.run(["umount", "-l", point], check=True)
        image = os.path.join(self.work, name + ".img")
        with open(image, "wb") as f:
            f.truncate(16 << 20)
        run("mkfs.ext4", "-q", "-F", "-L", name.upper(), image)
        run("mount", "-o", "loop", image, point)
        canary = os.path.join(point, "canary.bin")
        with open(canary, "wb") as f:
            f.write(os.urandom(1 << 20))
        with open(canary, "rb") as f:
            return canary, hashlib.sha256(f.read()).hexdigest()

    def test_a_volume_mounted_in_place_of_the_chosen_one_is_never_wiped(self):
        # Between the list and the wipe request.
        listed_id = self.volume_id(self.plain)
        canary, digest = self.swap_in(self.plain, "swapped")
        self.assertNotEqual(self.volume_id(self.plain), listed_id)
        body = {"mount_point": self.plain, "volume_id": listed_id, "algorithm": "nist_clear", "issue_trim": False,
                "confirm": "WIPE"}
        reply = wipe(self.token, body)
        self.assertEqual(reply.status, 409, reply.text())
        self.assertIn("is not the one that was listed", reply.json()["error"])
        self.assertFalse(request("GET", "/api/status").json()["is_running"])

        # During the wipe, while its files are being shredded.
        started = wipe(self.token, dict(body, volume_id=self.volume_id(self.plain), algorithm="dod_7pass",
                                        issue_trim=True))
        self.assertEqual(started.status, 200, started.text())
        with open(canary, "rb") as f:
            self.assertEqual(hashlib.sha256(f.read()).hexdigest(), digest)
        deadline = time.time() + 30
        # Past the listing: the files listed are the chosen volume's, each pinned to the entry.
        while not re.search(r"Step 1 of 3, files: (?!listing)", request("GET", "/api/status").json()["current_status"]):
            self.assertLess(time.time(), deadline)
            time.sleep(0.01)
        late_canary, late_digest = self.swap_in(self.plain, "late")
        wait_until_idle()
        with open(late_canary, "rb") as f:
            self.assertEqual(hashlib.sha256(f.read()).hexdigest(), late_digest)
        self.assertEqual(sorted(os.listdir(self.plain)), ["canary.bin", "lost+found"], "nothing was made on it")
        record = request("GET", "/api/certificate/json").json()
        self.assertTrue(record["volume"]["free_space_outcome"].startswith("failed: another volume was mounted here"),
                        record["volume"])
        self.assertNotEqual(record["sanitization_status"], "SUCCESS")
        self.assertEqual(record["volume"]["trim_outcome"], "not run: another volume is mounted here now")

    def volume(self, name, size_mib, *options):
        image = os.path.join(self.work, name + ".img")
        with open(image, "wb") as f:
            f.truncate(size_mib << 20)
        run("mkfs.ext4", "-q", "-F", "-L", name.upper(), image)
        point = os.path.join(self.work, name)
        os.mkdir(point)
        run("mount", "-o", ",".join(("loop",) + options), image, point)
        self.mounts.append(point)
        if not options:
            with open(os.path.join(point, "witness.txt"), "w") as f:
                f.write("must stay unless this volume is wiped")
        return point

    def test_refused_volumes_say_why_and_stay_untouched(self):
        listed = {v["mount_point"]: v for v in volumes()}
        expected = {
            self.plain: "",
            self.read_only: "Mounted read-only",
            self.home_volume: "Holds your home folder",
            self.data_volume: "Holds this program's data folder",
        }
        for point, reason in expected.items():
            with self.subTest(point):
                volume = listed[point]
                self.assertEqual(volume["selectable"], reason == "", volume)
                self.assertTrue(volume["reason"].startswith(reason), volume)
                self.assertEqual(volume["filesystem"], "EXT4")
                self.assertRegex(volume["device"], r"^/dev/loop\d+$")
                self.assertEqual(volume["label"], os.path.basename(point).upper())
        self.assertEqual(listed[self.plain]["used_bytes"] > 40 << 20, True)

        body = {"algorithm": "nist_clear", "issue_trim": False, "confirm": "WIPE", "volume_id": "0:0#0"}
        for point in (self.read_only, self.home_volume, self.data_volume):
            with self.subTest(point):
                reply = wipe(self.token, dict(body, mount_point=point))
                self.assertEqual(reply.status, 403, reply.text())
                self.assertIn(expected[point], reply.json()["error"])
        # Exact mount points only: a folder inside a volume, or a spelling with a slash more.
        for near in (self.plain + "/", os.path.join(self.home_volume, "ann")):
            self.assertEqual(wipe(self.token, dict(body, mount_point=near)).status, 400, near)
        self.assertFalse(request("GET", "/api/status").json()["is_running"])
        for point in (self.home_volume, self.data_volume):
            self.assertTrue(os.path.exists(os.path.join(point, "witness.txt")), point)

        # An ordinary shred of the mount point itself is still refused by the policy.
        reply = request("POST", "/api/shred", json.dumps({"paths": [self.plain], "algorithm": "quick_zero"}),
                        {"X-CSRF-Token": self.token, "Content-Type": "application/json"})
        self.assertEqual(reply.status, 200, reply.text())
        wait_until_idle()
        certificate = request("GET", "/api/certificate/json").json()
        self.assertEqual(certificate["failed_items"], 1)
        self.assertNotIn("volume", certificate)
        self.assertTrue(os.path.exists(os.path.join(self.plain, "witness.txt")))
        self.assertTrue(os.path.exists(os.path.join(self.plain, "keep.txt")))

    def test_the_volume_holding_the_data_folders_image_file_is_refused(self):
        # The data folder lives in an image file that sits on another volume: wiping that
        # volume would take the vault with it.
        self.program.__exit__(None, None, None)
        self.program = None
        outer = self.volume("outer", 32)
        image = os.path.join(outer, "vault.img")
        with open(image, "wb") as f:
            f.truncate(16 << 20)
        run("mkfs.ext4", "-q", "-F", image)
        inner = os.path.join(self.work, "inner")
        os.mkdir(inner)
        run("mount", "-o", "loop", image, inner)
        self.mounts.append(inner)
        with Program(env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": os.path.join(self.home_volume, "ann"),
                          "XDG_DATA_HOME": inner, "TMPDIR": self.work}) as program:
            listed = {v["mount_point"]: v for v in volumes()}
            self.assertFalse(listed[outer]["selectable"])
            self.assertIn("Holds the image file " + image, listed[outer]["reason"])
            self.assertIn("Holds this program's data folder", listed[inner]["reason"])
            reply = wipe(program.token(), {"mount_point": outer, "volume_id": listed[outer]["volume_id"],
                                           "algorithm": "nist_clear", "issue_trim": False, "confirm": "WIPE"})
            self.assertEqual(reply.status, 403, reply.text())
            self.assertIn("Holds the image file", reply.json()["error"])
            self.assertTrue(listed[self.plain]["selectable"])
        self.assertTrue(os.path.exists(os.path.join(outer, "witness.txt")))
        self.assertEqual(run_output("blkid", "-o", "value", "-s", "TYPE", image), "ext4")

    def test_a_wipe_by_a_user_other_than_root_says_the_reserve_was_not_reached(self):
        # ext4 keeps 5 % for root: another user's fill ends short of it, and the blocks
        # there may still hold old data. The program and every request run as that user.
        user = "vornwipe%d" % os.getpid()
        if subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", user],
                          capture_output=True).returncode != 0:
            self.skipTest("useradd is not available or not permitted")
        self.addCleanup(subprocess.run, ["userdel", user], capture_output=True)
        self.program.__exit__(None, None, None)
        self.program = None
        os.chmod(self.work, 0o755)
        point = self.volume("users", 16)
        run("chown", "-R", user + ":", point)
        program = Program(wrapper=["setpriv", "--reuid", user, "--regid", user, "--clear-groups",
                                   "--inh-caps=-all", "--bounding-set=-all", "--"])
        run("chown", "-R", user + ":", program.data_home.name)
        with program:
            token = json.loads(request_as(user, "GET", "/api/csrf")["body"])["csrf_token"]
            listed = {v["mount_point"]: v for v in json.loads(request_as(user, "GET", "/api/volumes")["body"])["volumes"]}
            body = {"mount_point": point, "volume_id": listed[point]["volume_id"], "algorithm": "nist_clear",
                    "issue_trim": False, "confirm": "WIPE"}
            started = request_as(user, "POST", "/api/wipe-volume", json.dumps(body), token)
            self.assertEqual(started["status"], 200, started)
            deadline = time.time() + 120
            while json.loads(request_as(user, "GET", "/api/status")["body"])["is_running"]:
                self.assertLess(time.time(), deadline)
                time.sleep(0.2)
            record = json.loads(request_as(user, "GET", "/api/certificate/json")["body"])
        self.assertEqual(record["volume"]["free_space_outcome"],
                         "incomplete: blocks reserved for the administrator were not written")
        self.assertNotEqual(record["sanitization_status"], "SUCCESS")
        self.assertFalse(os.path.exists(os.path.join(point, "witness.txt")))

    def test_second_start_is_refused_and_a_cancelled_wipe_is_not_certified_clean(self):
        body = {"mount_point": self.plain, "volume_id": self.volume_id(self.plain), "algorithm": "dod_7pass",
                "issue_trim": True, "confirm": " WIPE\n"}
        first = wipe(self.token, body)
        self.assertEqual(first.status, 200, first.text())
        self.assertEqual(first.json()["status"], "started")
        second = wipe(self.token, body)
        self.assertEqual(second.status, 409, second.text())
        self.assertIn("already running", second.json()["error"])
        time.sleep(0.2)
        self.assertEqual(request("POST", "/api/cancel", "{}", {"X-CSRF-Token": self.token}).status, 200)
        status = wait_until_idle()
        self.assertIn("cancelled", status["current_status"])
        certificate = request("GET", "/api/certificate/json").json()
        self.assertNotEqual(certificate["sanitization_status"], "SUCCESS")
        self.assertEqual(certificate["volume"]["mount_point"], self.plain)
        self.assertEqual(certificate["volume"]["label"], "PLAIN")
        self.assertRegex(certificate["volume"]["free_space_outcome"], r"^cancelled")
        self.assertEqual(certificate["volume"]["trim_outcome"], "not run: the job was cancelled")
        # Still mounted, with its file system and its lost+found.
        found = subprocess.run(["findmnt", "-n", "-o", "FSTYPE", self.plain], capture_output=True, text=True)
        self.assertEqual(found.stdout.strip(), "ext4")
        self.assertTrue(os.path.isdir(os.path.join(self.plain, "lost+found")))
        self.assertFalse(any(name.startswith("_vorn_wipe_part_") for name in os.listdir(self.plain)))


if __name__ == "__main__":
    unittest.main()
