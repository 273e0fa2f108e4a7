"""What a shred job leaves of its items' names in an ext4 file system, through the real
program, as root: a small image made and loop-mounted by the test holds a folder whose
own name, files and sub-folder carry long random marker names. After the job the image
is unmounted and its raw bytes searched, the jbd2 journal (inode 8's blocks, as debugfs
lists them) apart from the rest. Outside the journal no name may remain, not even its
last 12 bytes; with CAP_SYS_ADMIN the journal is erased too. Without it the journal
still holds names, which also shows the search finds them where they are."""
import json
import os
import random
import re
import shutil
import string
import subprocess
import tempfile
import unittest

from harness import WITHOUT_CAPABILITIES, Program, request, wait_until_idle

FRAGMENT = 12


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def marker_names(count):
    rng = random.Random(11)
    alphabet = string.ascii_lowercase + string.digits
    return ["VNAME%06d-%s" % (i, "".join(rng.choice(alphabet) for _ in range(rng.randint(8, 48))))
            for i in range(count)]


def journal_ranges(image):
    header = subprocess.run(["dumpe2fs", "-h", image], capture_output=True, text=True, check=True).stdout
    block = int(re.search(r"Block size:\s+(\d+)", header).group(1))
    stat = subprocess.run(["debugfs", "-R", "stat <8>", image], capture_output=True, text=True, check=True).stdout
    ranges = [(int(m.group(1)) * block, (int(m.group(2) or m.group(1)) + 1) * block)
              for m in re.finditer(r"\(\d+(?:-\d+)?\):(\d+)(?:-(\d+))?", stat.split("EXTENTS:", 1)[1])]
    assert ranges, stat
    return ranges


def names_found(image, names):
    """(names whole in the journal, names whole elsewhere, names with a fragment elsewhere)."""
    journal = journal_ranges(image)
    with open(image, "rb") as f:
        data = bytearray(f.read())
    journal_bytes = b"\0".join(bytes(data[a:b]) for a, b in journal)
    for a, b in journal:
        data[a:b] = bytes(b - a)
    outside = bytes(data)
    in_journal = {name for name in names if journal_bytes.find(name.encode()) != -1}
    elsewhere = {name for name in names if outside.find(name.encode()) != -1}
    fragments = {name for name in names if outside.find(name.encode()[-FRAGMENT:]) != -1}
    return in_journal, elsewhere, fragments


@unittest.skipUnless(os.geteuid() == 0, "needs root to loop-mount an ext4 image")
class NamesLeftTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vorn-names-")
        self.mount = os.path.join(self.work, "mnt")
        self.image = os.path.join(self.work, "ext4.img")
        self.is_mounted = False

    def tearDown(self):
        if self.is_mounted:
            subprocess.run(["umount", "-l", self.mount], stderr=subprocess.DEVNULL)
        shutil.rmtree(self.work, ignore_errors=True)

    def make_tree(self):
        """A folder named by a marker, 240 marker-named files and a marker-named sub-folder
        with 60 more; returns the folder and every name."""
        with open(self.image, "wb") as f:
            f.truncate(64 << 20)
        run("mkfs.ext4", "-q", "-F", self.image)
        os.makedirs(self.mount, exist_ok=True)
        run("mount", "-o", "loop", self.image, self.mount)
        self.is_mounted = True
        names = marker_names(302)
        target = os.path.join(self.mount, names[0])
        inner = os.path.join(target, names[1])
        os.makedirs(inner)
        for index, name in enumerate(names[2:]):
            with open(os.path.join(target if index < 240 else inner, name), "wb") as f:
                f.write(b"content %d\n" % index)
        run("sync")
        return target, names

    def shred(self, target, wrapper):
        with Program(wrapper=wrapper) as program:
            body = {"paths": [target], "algorithm": "nist_clear", "obfuscate": True, "issue_trim": False}
            reply = request("POST", "/api/shred", body=json.dumps(body), headers={"X-CSRF-Token": program.token()})
            self.assertEqual(reply.json(), {"status": "started"})
            wait_until_idle(120)
            certificate = json.loads(request("GET", "/api/certificate/json").text())
            page = request("GET", "/api/certificate/html").text()
        self.assertEqual(certificate["sanitization_status"], "SUCCESS", json.dumps(certificate["items"], indent=1))
        self.assertEqual(certificate["successful_items"], 302)
        self.assertFalse(os.path.lexists(target))
        run("umount", self.mount)
        self.is_mounted = False
        return page

    def test_names_leave_the_directory_blocks_and_the_journal_is_erased(self):
        for label, wrapper, is_journal_erased in (("with CAP_SYS_ADMIN", [], True),
                                                  ("without capabilities", WITHOUT_CAPABILITIES, False)):
            with self.subTest(label):
                target, names = self.make_tree()
                page = self.shred(target, wrapper)
                in_journal, elsewhere, fragments = names_found(self.image, names)
                self.assertEqual(sorted(elsewhere), [], "whole names outside the journal")
                self.assertEqual(sorted(fragments), [], "name fragments outside the journal")
                if is_journal_erased:
                    self.assertEqual(sorted(in_journal), [], "names in an erased journal")
                else:
                    self.assertGreater(len(in_journal), 250, "the journal, not erased, holds the names")
                # The record says where names may remain, once, and does not say more.
                self.assertEqual(page.count("journal may still hold earlier names of the items"), 1,
                                 re.findall(r'<p class="names-note">[^<]*', page))
                self.assertNotIn("freed directory or metadata blocks", page)


if __name__ == "__main__":
    unittest.main()
