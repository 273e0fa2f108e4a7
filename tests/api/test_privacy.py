"""The privacy scan over real HTTP, on a home folder the test builds: what a body may
hold, the reply's shape and figures, opt-in kinds, and that scanning removes nothing."""
import json
import os
import shutil
import tempfile
import unittest

from harness import Program, request, wait_until_idle

KINDS = ["trash", "thumbnails", "recent_files", "temp_files", "shell_history", "editor_history", "browser_cache"]


def put(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return path


class PrivacyScanTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = os.path.realpath(tempfile.mkdtemp(prefix="vorn-privacy-home-"))
        trash = os.path.join(cls.home, ".local/share/Trash")
        cls.trashed = put(os.path.join(trash, "files/minutes.odt"), b"m" * 4321)
        cls.record = put(os.path.join(trash, "info/minutes.odt.trashinfo"), b"[Trash Info]\nPath=/x/minutes.odt\n")
        cls.folder = os.path.join(trash, "files/drafts")
        put(os.path.join(cls.folder, "one.txt"), b"1" * 1000)
        put(os.path.join(cls.folder, "sub/two.txt"), b"2" * 2000)
        cls.thumbnail = put(os.path.join(cls.home, ".cache/thumbnails/normal/ab.png"), b"p" * 512)
        cls.recent = put(os.path.join(cls.home, ".local/share/recently-used.xbel"), b"<xbel/>")
        cls.history = put(os.path.join(cls.home, ".bash_history"), b"secret command\n")
        cls.program = Program(env={"HOME": cls.home}).__enter__()
        cls.token = cls.program.token()

    @classmethod
    def tearDownClass(cls):
        cls.program.__exit__(None, None, None)
        shutil.rmtree(cls.home, ignore_errors=True)

    def scan(self, body, token=True):
        headers = {"Content-Type": "application/json"}
        if token:
            headers["X-CSRF-Token"] = self.token
        return request("POST", "/api/privacy-scan", body=body, headers=headers)

    def in_home(self, reply):
        """The reply's items below the test's home, by path."""
        return {i["path"]: i for i in reply["items"] if i["path"].startswith(self.home + "/")}

    def test_refuses_bodies_it_cannot_read_exactly(self):
        for body in ["", "not json", "[]", "null", '"include"', '{"include": "shell_history"}',
                     '{"include": ["cookies"]}', '{"include": ["trash"]}', '{"include": [1]}',
                     '{"include": [["shell_history"]]}', '{"paths": ["/"]}', '{"include": [], "extra": 1}']:
            with self.subTest(body=body):
                reply = self.scan(body)
                self.assertEqual(reply.status, 400)
                refusal = reply.json()
                self.assertIs(refusal["success"], False)
                self.assertTrue(refusal["error"].startswith("Refused: "), refusal["error"])
        self.assertIn('"cookies" is not a kind to include', self.scan('{"include": ["cookies"]}').json()["error"])
        # It names the user's files: no token, no listing.
        self.assertEqual(self.scan("{}", token=False).status, 403)

    def test_reply_lists_the_homes_residue_by_kind_with_sizes(self):
        reply = self.scan("{}")
        self.assertEqual(reply.status, 200)
        body = json.loads(reply.body)
        self.assertIs(body["success"], True)
        self.assertEqual([g["kind"] for g in body["groups"]], KINDS)
        flattened = [item for g in body["groups"] for item in g["items"]]
        self.assertEqual(flattened, body["items"])
        self.assertEqual(body["total_items"], len(body["items"]))
        self.assertEqual(body["total_size"], sum(i["size"] for i in body["items"]))
        for group in body["groups"]:
            self.assertEqual(group["total_size"], sum(i["size"] for i in group["items"]), group["kind"])
            self.assertEqual(group["opt_in"], group["kind"] in KINDS[4:])
            self.assertEqual(group["included"], not group["opt_in"])
            self.assertTrue(all(i["kind"] == group["kind"] for i in group["items"]))

        found = self.in_home(body)
        self.assertEqual(sorted(found), sorted([self.trashed, self.folder, os.path.dirname(self.thumbnail), self.recent]))
        def identity(path):
            status = os.lstat(path)
            return "%d:%d" % (status.st_dev, status.st_ino)

        self.assertEqual(found[self.trashed], {
            "companion_path": self.record, "in_use": False, "is_dir": False, "kind": "trash", "name": "minutes.odt",
            "path": self.trashed, "reason": None, "selectable": True, "size": 4321, "size_formatted": "4.22 KB",
            "size_partial": False,
            "pins": [{"beneath": self.home, "identity": identity(self.trashed), "path": self.trashed},
                     {"beneath": self.home, "identity": identity(self.record), "path": self.record}]})
        drafts = found[self.folder]
        self.assertEqual((drafts["is_dir"], drafts["size"], drafts["companion_path"]), (True, 3000, None))
        self.assertEqual(found[os.path.dirname(self.thumbnail)]["kind"], "thumbnails")
        self.assertEqual(found[self.recent]["kind"], "recent_files")
        # Listing is all a scan does.
        for path in (self.trashed, self.record, self.folder, self.thumbnail, self.recent, self.history):
            self.assertTrue(os.path.exists(path), path)

    def test_opt_in_kinds_only_when_asked(self):
        asked = self.scan('{"include": ["shell_history", "editor_history", "shell_history"]}').json()
        groups = {g["kind"]: g for g in asked["groups"]}
        self.assertEqual([i["path"] for i in groups["shell_history"]["items"]], [self.history])
        self.assertTrue(groups["shell_history"]["included"] and groups["editor_history"]["included"])
        self.assertEqual(groups["editor_history"]["items"], [])
        self.assertFalse(groups["browser_cache"]["included"])
        self.assertNotIn(self.history, self.in_home(self.scan('{"include": []}').json()))


class NamesThatAreNotTextTest(unittest.TestCase):
    """A trashed name with an invalid byte beside one that really holds U+FFFD: the
    first cannot be named exactly in a reply and is left out, counted in the notice;
    shredding what is offered destroys only the entry offered."""

    def test_only_names_carried_exactly_are_offered_and_shredded(self):
        home = os.path.realpath(tempfile.mkdtemp(prefix="vorn-privacy-names-"))
        self.addCleanup(shutil.rmtree, home, True)
        files = os.path.join(home, ".local/share/Trash/files").encode()
        invalid = put(os.path.join(files, b"bad\xff.txt"), b"invalid byte " * 50)
        replacement = put(os.path.join(files, "bad\ufffd.txt".encode()), b"real U+FFFD " * 50)
        with Program(env={"HOME": home}) as program:
            token = program.token()
            reply = request("POST", "/api/privacy-scan", body="{}", headers={"X-CSRF-Token": token}).json()
            offered = [item["path"] for item in reply["items"] if item["path"].startswith(home + "/")]
            self.assertEqual(offered, [replacement.decode()])
            self.assertIn("1 item(s) whose names are not valid UTF-8 were left out", reply["notice"])
            started = request("POST", "/api/shred", body=json.dumps({"paths": offered, "algorithm": "quick_zero"}),
                              headers={"X-CSRF-Token": token})
            self.assertEqual(started.text(), '{"status":"started"}')
            wait_until_idle(30)
            self.assertFalse(os.path.exists(replacement))
            with open(invalid, "rb") as f:
                self.assertEqual(f.read(), b"invalid byte " * 50)

    def test_a_job_takes_only_the_entries_the_scan_saw(self):
        home = os.path.realpath(tempfile.mkdtemp(prefix="vorn-privacy-pins-"))
        self.addCleanup(shutil.rmtree, home, True)
        trash = os.path.join(home, ".local/share/Trash")
        trashed = put(os.path.join(trash, "files/report.txt"), b"trashed " * 100)
        record = put(os.path.join(trash, "info/report.txt.trashinfo"), b"[Trash Info]\nPath=/x/report.txt\n")
        thumbnail = put(os.path.join(home, ".cache/thumbnails/normal/ab.png"), b"p" * 512)
        recent = put(os.path.join(home, ".local/share/recently-used.xbel"), b"<xbel/>")
        documents = os.path.join(home, "Documents")
        real = put(os.path.join(documents, "report.txt"), b"the operator's real report " * 100)
        with Program(env={"HOME": home}) as program:
            token = program.token()
            reply = request("POST", "/api/privacy-scan", body="{}", headers={"X-CSRF-Token": token}).json()
            items = [item for item in reply["items"] if item["path"].startswith(home + "/")]
            paths = [p for item in items for p in [item["path"], item["companion_path"]] if p]
            pins = [pin for item in items for pin in item["pins"]]
            self.assertEqual(sorted(p["path"] for p in pins), sorted(paths))

            # Refused before any job: pins that do not fit the paths they come with.
            table = [
                ({"path": "/elsewhere/x", "beneath": "/elsewhere", "identity": pins[0]["identity"]}, "not among"),
                (dict(pins[0], beneath=pins[0]["path"]), "holds its path"),
                (dict(pins[0], beneath="relative"), "holds its path"),
                (dict(pins[0], identity="12"), "device:inode"),
                (dict(pins[0], identity="-1:5"), "device:inode"),
                ({"path": pins[0]["path"]}, "all strings"),
            ]
            for pin, why in table:
                refused = request("POST", "/api/shred", body=json.dumps({"paths": paths, "pins": [pin]}),
                                  headers={"X-CSRF-Token": token})
                self.assertEqual(refused.status, 400, pin)
                self.assertIn(why, refused.json()["error"])

            # Between scan and shred: the trash's files/ swapped for a link of the operator's
            # own to the documents, and the thumbnail folder replaced by another of that name.
            os.rename(os.path.join(trash, "files"), os.path.join(trash, "files.old"))
            os.symlink(documents, os.path.join(trash, "files"))
            thumbnails = os.path.dirname(thumbnail)
            os.rename(thumbnails, thumbnails + ".old")
            put(thumbnail, b"a new thumbnail")
            started = request("POST", "/api/shred", body=json.dumps({"paths": paths, "pins": pins,
                                                                     "algorithm": "quick_zero"}),
                              headers={"X-CSRF-Token": token})
            self.assertEqual(started.text(), '{"status":"started"}')
            wait_until_idle(30)
            outcome = {i["path"]: i for i in request("GET", "/api/certificate/json").json()["items"]}
            for untouched in (trashed, thumbnails):
                self.assertEqual(outcome[untouched]["status"], "FAILED")
                self.assertIn("no longer the entry the scan found", outcome[untouched]["error"])
            for taken in (record, recent):
                self.assertEqual(outcome[taken]["status"], "SUCCESS")
                self.assertFalse(os.path.exists(taken))
            with open(real, "rb") as f:
                self.assertEqual(f.read(), b"the operator's real report " * 100)
            with open(os.path.join(trash, "files.old", "report.txt"), "rb") as f:
                self.assertEqual(f.read(), b"trashed " * 100)
            with open(thumbnail, "rb") as f:
                self.assertEqual(f.read(), b"a new thumbnail")
            with open(os.path.join(thumbnails + ".old", "ab.png"), "rb") as f:
                self.assertEqual(f.read(), b"p" * 512)


if __name__ == "__main__":
    unittest.main()
