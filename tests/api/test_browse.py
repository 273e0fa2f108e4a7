"""The built-in browser's folder listing and the scan's folder totals, over real HTTP:
order, refusals of the safety policy, errors, the token, and what a folder holds."""
import json
import os
import shutil
import tempfile
import time
import unittest
import urllib.parse

from harness import WITHOUT_CAPABILITIES, SharedProgramTest, request


class BrowseTest(SharedProgramTest):
    # Folders the test locks must stay locked to the program, root or not.
    program_wrapper = WITHOUT_CAPABILITIES

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vorn-browse-")
        self.locked = []

    def tearDown(self):
        # Only the folders this test locked, never through a link (chmod follows links).
        for folder in self.locked:
            if not os.path.islink(folder):
                os.chmod(folder, 0o700)
        shutil.rmtree(self.work, ignore_errors=True)

    def lock(self, folder):
        self.locked.append(folder)
        os.chmod(folder, 0)

    def browse(self, path=None, token=True, raw_query=None):
        target = "/api/browse-directory"
        if raw_query is not None:
            target += "?" + raw_query
        elif path is not None:
            target += "?path=" + urllib.parse.quote(path, safe="")
        reply = request("GET", target, headers={"X-CSRF-Token": self.token} if token else {})
        return reply

    def make(self, relative, content=None):
        path = os.path.join(self.work, relative)
        if content is None:
            os.makedirs(path, exist_ok=True)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(content)
        return path

    def test_listing_is_sorted_folders_first_with_sizes_and_parent(self):
        self.make("b.txt", b"x" * 3000)
        self.make("A.bin", b"y" * 5)
        self.make("zeta")
        self.make("Alpha dir")
        self.make("with space & ü.txt", b"")
        os.symlink("/etc", os.path.join(self.work, "link-to-etc"))
        reply = self.browse(self.work + "/")
        self.assertEqual(reply.status, 200)
        body = reply.json()
        self.assertTrue(body["success"])
        self.assertEqual(body["current_path"], self.work)
        self.assertEqual(body["parent_path"], os.path.dirname(self.work))
        self.assertIsNone(body["refusal"])
        listed = [(e["name"], e["type"], e["size_bytes"], e["is_link"]) for e in body["entries"]]
        self.assertEqual(listed, [
            ("Alpha dir", "directory", 0, False),
            ("link-to-etc", "directory", 0, True),
            ("zeta", "directory", 0, False),
            ("A.bin", "file", 5, False),
            ("b.txt", "file", 3000, False),
            ("with space & ü.txt", "file", 0, False),
        ])
        by_name = {e["name"]: e for e in body["entries"]}
        self.assertEqual(by_name["b.txt"]["path"], os.path.join(self.work, "b.txt"))
        self.assertEqual(by_name["b.txt"]["size_formatted"], "2.93 KB")
        self.assertIsNone(by_name["b.txt"]["refusal"])

    def test_protected_folders_are_listed_with_the_policys_refusal(self):
        root = self.browse("/").json()
        self.assertTrue(root["success"])
        self.assertEqual(root["parent_path"], "/")
        self.assertIsNotNone(root["refusal"], "the root itself cannot be queued")
        by_name = {e["name"]: e for e in root["entries"]}
        for name in ("etc", "usr", "home"):
            if name in by_name:
                with self.subTest(name=name):
                    self.assertIsInstance(by_name[name]["refusal"], str)
                    self.assertTrue(by_name[name]["refusal"])
        # No path: the operator's home folder, which is itself protected.
        home = self.browse().json()
        self.assertEqual(home["current_path"], os.path.realpath(self.program.data_home.name))
        self.assertIsInstance(home["refusal"], str)
        # A protected folder can still be browsed.
        if "etc" in by_name:
            self.assertTrue(self.browse("/etc").json()["success"])

    def test_a_folder_of_link_chains_is_listed_and_judged_at_once(self):
        # 9,998 links, each to the next, the last to a folder: only the last 40 reach it
        # (the system follows 40 links at most); one link to /etc; one to nothing.
        chain = 9998
        links = self.make("links")
        self.make("target-folder")
        for i in range(chain):
            os.symlink("l%05d" % (i + 1) if i + 1 < chain else "../target-folder", os.path.join(links, "l%05d" % i))
        os.symlink("/etc", os.path.join(links, "to-etc"))
        os.symlink("gone", os.path.join(links, "to-nothing"))
        started = time.perf_counter()
        body = self.browse(links).json()
        print("a folder of %d link chains listed in %.3f s" % (chain + 2, time.perf_counter() - started))
        self.assertTrue(body["success"], body)
        self.assertFalse(body["truncated"])
        by_name = {e["name"]: e for e in body["entries"]}
        self.assertEqual(len(by_name), chain + 2)
        self.assertTrue(all(e["is_link"] for e in body["entries"]))
        reaching = {name for name, e in by_name.items() if e["type"] == "directory" and name != "to-etc"}
        self.assertEqual(reaching, {"l%05d" % i for i in range(chain - 40, chain)})
        self.assertIsInstance(by_name["to-etc"]["refusal"], str)
        for name in ("l00000", "l%05d" % (chain - 1), "to-nothing"):
            self.assertIsNone(by_name[name]["refusal"], name)

    def test_errors_are_error_replies_with_a_clear_text(self):
        missing = os.path.join(self.work, "gone")
        file_path = self.make("plain.txt", b"1")
        locked = self.make("locked")
        self.make("locked/inner.txt", b"2")
        self.lock(locked)
        cases = [
            (missing, "Folder not found: " + missing),
            (file_path, "Not a folder: " + file_path),
            ("relative/path", "Not an absolute path: relative/path"),
        ]
        cases.append((locked, "Cannot read folder " + locked + ": permission denied"))
        for path, message in cases:
            with self.subTest(path=path):
                reply = self.browse(path)
                self.assertEqual(reply.status, 200)
                body = reply.json()
                self.assertFalse(body["success"])
                self.assertEqual(body["error"], message)
                self.assertEqual(body["entries"], [])
        for raw in ("path=%zz", "path=%2", "path=%ff%fe"):
            with self.subTest(query=raw):
                body = self.browse(raw_query=raw).json()
                self.assertFalse(body["success"])
                self.assertIn("path", body["error"])

    def test_listing_needs_the_token(self):
        self.make("secret-name.txt", b"1")
        for headers in ({}, {"X-CSRF-Token": "wrong"}):
            with self.subTest(headers=headers):
                reply = request("GET", "/api/browse-directory?path=" + urllib.parse.quote(self.work), headers=headers)
                self.assertEqual(reply.status, 403)
                self.assertNotIn(b"secret-name", reply.body)

    def test_scan_adds_folder_contents_and_keeps_the_entry_size(self):
        self.make("tree/a.bin", b"a" * 1000)
        self.make("tree/sub/b.bin", b"b" * 64000)
        self.make("tree/sub/deeper/c.bin", b"")
        os.symlink("/etc/hostname", os.path.join(self.work, "tree", "link"))
        lone = self.make("lone.bin", b"z" * 10)
        tree = os.path.join(self.work, "tree")
        reply = request("POST", "/api/scan", body=json.dumps({"paths": [tree, lone, tree + "/nope"]}),
                        headers={"X-CSRF-Token": self.token}).json()
        folder, file_item, missing = reply["items"]
        self.assertEqual(folder["type"], "directory")
        self.assertEqual(folder["size_bytes"], 0, "a folder's own entry, as before")
        self.assertEqual((folder["content_bytes"], folder["content_files"], folder["content_folders"]), (65000, 4, 2))
        self.assertFalse(folder["content_partial"])
        self.assertEqual(folder["content_size_formatted"], "63.48 KB")
        self.assertTrue(folder["exists"])
        self.assertNotIn("content_bytes", file_item)
        self.assertEqual(file_item["size_bytes"], 10)
        self.assertFalse(missing["exists"])
        # The reply total stays the sum of the entries' own sizes.
        self.assertEqual(reply["total_size_bytes"], 10)

    def test_an_unreadable_sub_folder_marks_the_totals_partial(self):
        self.make("tree/a.bin", b"a" * 10)
        locked = self.make("tree/locked")
        self.make("tree/locked/b.bin", b"b" * 10)
        self.lock(locked)
        tree = os.path.join(self.work, "tree")
        item = request("POST", "/api/scan", body=json.dumps({"paths": [tree]}),
                       headers={"X-CSRF-Token": self.token}).json()["items"][0]
        self.assertTrue(item["content_partial"])
        self.assertEqual(item["content_bytes"], 10)


if __name__ == "__main__":
    unittest.main()
