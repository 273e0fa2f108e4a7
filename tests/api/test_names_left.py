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


def marker_names(count, seed=11):
    rng = random.Random(seed)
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


def where_found(image, names):
    """Each place a name lies: the block, and what debugfs says owns it."""
    with open(image, "rb") as f:
        data = f.read()
    block = int(re.search(r"Block size:\s+(\d+)", subprocess.run(["dumpe2fs", "-h", image], capture_output=True,
                                                                   text=True, check=True).stdout).group(1))
    places = []
    for name in names:
        at = data.find(name.encode())
        while at != -1:
            said = subprocess.run(["debugfs", "-R", "icheck %d" % (at // block), image], capture_output=True,
                                  text=True).stdout.strip().splitlines()[-1:]
            places.append("block %d (%s), after %r" % (at // block, " ".join(said), data[max(0, at - 24):at]))
            at = data.find(name.encode(), at + 1)
    return "; ".join(places)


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

    def make_tree(self, seed):
        """A folder named by a marker, 240 marker-named files and a marker-named sub-folder
        with 60 more, on a new image with names of its own (so nothing of an earlier case can
        pass for this one's); returns the folder and every name."""
        self.image = os.path.join(self.work, "ext4-%d.img" % seed)
        with open(self.image, "wb") as f:
            f.truncate(64 << 20)
        run("mkfs.ext4", "-q", "-F", self.image)
        os.makedirs(self.mount, exist_ok=True)
        run("mount", "-o", "loop", self.image, self.mount)
        self.is_mounted = True
        names = marker_names(302, seed)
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
        for seed, (label, wrapper, is_journal_erased) in enumerate(
                (("with CAP_SYS_ADMIN", [], True), ("without capabilities", WITHOUT_CAPABILITIES, False)), 11):
            with self.subTest(label):
                target, names = self.make_tree(seed)
                page = self.shred(target, wrapper)
                in_journal, elsewhere, fragments = names_found(self.image, names)
                self.assertEqual(sorted(elsewhere), [], "whole names outside the journal, at " + where_found(self.image, elsewhere))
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
