"""Certificate routes over real HTTP: documents, list, delete, purge, retention and
the vault reloaded after a restart."""
import base64
import collections
import csv
import hashlib
import html
import io
import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest
from html.parser import HTMLParser

from harness import BINARY, Program, request, wait_until_idle
from test_faults import mount_tmpfs


class PageText(HTMLParser):
    """Text of a page as a browser reads it: all of it, by element class, and in SVG drawings."""

    def __init__(self):
        super().__init__()
        self.text, self.svg_text = [], []
        self.by_class = collections.defaultdict(list)
        self.open = []  # (tag, class, collected text) of the elements around the parser

    def handle_starttag(self, tag, attrs):
        if tag in ("meta", "img", "link", "br", "col", "path", "stop", "circle", "rect", "polygon", "input"):
            return
        self.open.append((tag, dict(attrs).get("class"), []))

    def handle_startendtag(self, tag, attrs):
        pass  # self-closed drawing parts hold no text

    def handle_endtag(self, tag):
        if all(name != tag for name, _, _ in self.open):
            return
        while self.open:
            name, css_class, parts = self.open.pop()
            if css_class:
                self.by_class[css_class].append("".join(parts))
            if name == tag:
                break

    def handle_data(self, data):
        self.text.append(data)
        for _, _, parts in self.open:
            parts.append(data)
        if any(name == "svg" for name, _, _ in self.open):
            self.svg_text.append(data)


class PanelRows(HTMLParser):
    """The page's panel rows as a browser reads them: label span -> value span."""

    def __init__(self):
        super().__init__()
        self.rows, self.spans, self.depth, self.in_row = {}, [], 0, False

    def handle_starttag(self, tag, attrs):
        if tag == "div" and dict(attrs).get("class") == "panel-row":
            self.in_row, self.spans = True, []
        elif self.in_row and tag == "span":
            self.depth += 1
            if self.depth == 1:
                self.spans.append("")

    def handle_endtag(self, tag):
        if self.in_row and tag == "span":
            self.depth -= 1
        elif self.in_row and tag == "div" and self.depth == 0:
            self.in_row = False
            if len(self.spans) == 2:
                self.rows[self.spans[0]] = self.spans[1].strip()

    def handle_data(self, data):
        if self.in_row and self.depth > 0:
            self.spans[-1] += data


def panel_rows(page):
    parser = PanelRows()
    parser.feed(page)
    return parser.rows


class CertificatesTest(unittest.TestCase):
    def setUp(self):
        self.program = Program().__enter__()
        self.token = self.program.token()
        self.work = tempfile.mkdtemp(prefix="vorn-certs-")
        self.vault = os.path.join(self.program.app_data, "certificates")

    def tearDown(self):
        self.program.__exit__(None, None, None)
        shutil.rmtree(self.work, ignore_errors=True)

    def post(self, target, body=""):
        return request("POST", target, body=body, headers={"X-CSRF-Token": self.token})

    def shred(self, *contents, name="file"):
        paths = []
        for i, content in enumerate(contents):
            path = os.path.join(self.work, "%s_%d.txt" % (name, i))
            with open(path, "wb") as f:
                f.write(content)
            paths.append(path)
        self.assertEqual(self.post("/api/shred", json.dumps({"paths": paths})).json(), {"status": "started"})
        deadline = time.time() + 30
        while request("GET", "/api/status").json()["is_running"]:
            self.assertLess(time.time(), deadline)
            time.sleep(0.05)
        return json.loads(request("GET", "/api/certificate/json").text())

    def set_retention(self, policy):
        self.post("/api/settings", json.dumps({"audit": {"retention_policy": policy}}))

    def vault_files(self):
        """The vault's entries other than signature files, whose pairing this checks."""
        names = sorted(os.listdir(self.vault))
        records = [name for name in names if not name.endswith(".json.sig")]
        signed = [name[:-4] for name in names if name.endswith(".json.sig")]
        self.assertEqual(signed, [name for name in records if name.startswith("cert_") and name.endswith(".json")])
        return records

    def test_documents_of_the_last_and_of_a_chosen_certificate(self):
        first = self.shred(b"alpha" * 100, b"beta, \"quoted\"\n" * 10, name="=cmd")
        second = self.shred(b"gamma")
        self.assertEqual(first["items"][0]["pre_shred_hash"], hashlib.sha256(b"alpha" * 100).hexdigest())
        self.assertEqual(first["total_bytes"], len(b"alpha" * 100) + len(b"beta, \"quoted\"\n" * 10))

        # No id, an empty id, an unknown or percent-encoded id: the last certificate.
        for target in ["/api/certificate/csv", "/api/certificate/csv?id=", "/api/certificate/csv?id=nope",
                       "/api/certificate/csv?ID=" + first["certificate_id"], "/api/certificate/csv?id",
                       "/api/certificate/csv?id=" + first["certificate_id"].replace("-", "%2D")]:
            with self.subTest(target=target):
                self.assertIn(second["certificate_id"], request("GET", target).text())
        reply = request("GET", "/api/certificate/csv?x=1&id=%s&id=other" % first["certificate_id"])
        self.assertEqual(reply.status, 200)
        self.assertEqual(reply.header("Content-Type"), "text/csv; charset=utf-8")
        self.assertEqual(reply.header("Content-Disposition"),
                         'attachment; filename="VornShredder_Ledger_%s.csv"' % first["certificate_id"])
        self.assertIsNone(reply.header("Access-Control-Allow-Origin"))
        rows = list(csv.reader(io.StringIO(reply.text(), newline="")))
        self.assertEqual(rows[0][7:], ["Device Make", "Device Model", "Device Serial", "Tool", "Validated By"])
        self.assertTrue(all(len(row) == 12 for row in rows), rows)
        self.assertEqual(len(rows), 3)  # header and two files
        self.assertEqual(rows[1][7:], [first["device_make"], first["device_model"], first["device_serial"],
                                       "Vorn Shredder 2.0.0", ""])
        self.assertTrue(any(first["items"][0]["path"] in cell or "'" + first["items"][0]["path"] in cell
                            for cell in rows[1]))

        page = request("GET", "/api/certificate/html?id=" + first["certificate_id"])
        self.assertEqual(page.header("Content-Type"), "text/html; charset=utf-8")
        self.assertIsNone(page.header("Content-Disposition"))
        self.assertIn(first["integrity_seal_sha256"], page.text())
        download = request("GET", "/api/certificate/download")
        self.assertEqual(download.header("Content-Disposition"),
                         'attachment; filename="VornShredder_Certificate_%s.html"' % second["certificate_id"])
        # The JSON route ignores the query and keeps the declared member order.
        text = request("GET", "/api/certificate/json?id=" + first["certificate_id"]).text()
        self.assertEqual(json.loads(text)["certificate_id"], second["certificate_id"])
        self.assertTrue(text.startswith('{\n  "certificate_id": '))

        self.assertEqual(self.post("/api/certificate/save", '{"format": "csv"}').json(),
                         {"dialog_unavailable": True,
                          "error": "No desktop session: the save dialog is unavailable.", "success": False})

        listed = request("GET", "/api/certificates")
        listing = listed.json()
        self.assertEqual(listing["total"], 2)
        self.assertEqual([c["certificate_id"] for c in listing["certificates"]],
                         [second["certificate_id"], first["certificate_id"]])
        # The whole list goes out record by record as it is read (chunked); curl reads it
        # as the same document.
        self.assertEqual(listed.header("Transfer-Encoding"), "chunked")
        self.assertEqual(listed.header("Content-Type"), "application/json; charset=utf-8")
        fetched = subprocess.run(["curl", "-sS", "--fail", "http://127.0.0.1:8899/api/certificates"],
                                 capture_output=True, check=True, timeout=30)
        self.assertEqual(json.loads(fetched.stdout), listing)
        self.assertEqual(list(listing["certificates"][0]), sorted(listing["certificates"][0]))
        # The vault screen's list: the same records without their items; the whole list
        # is read back from the files and equals them.
        summaries = request("GET", "/api/certificates?summary=1").json()
        self.assertEqual(summaries["total"], 2)
        for summary, whole in zip(summaries["certificates"], listing["certificates"]):
            self.assertNotIn("items", summary)
            self.assertEqual(summary, {k: v for k, v in whole.items() if k != "items"})
            self.assertEqual(len(whole["items"]), whole["total_items"])
            with open(os.path.join(self.vault, "cert_%s.json" % whole["certificate_id"]), encoding="utf-8") as f:
                self.assertEqual(json.load(f), whole)

    def test_record_names_its_device_tool_and_check_after_the_old_members(self):
        record = self.shred(b"delta" * 3000, b"epsilon")
        self.assertEqual(list(record)[-8:], ["device_make", "device_model", "device_serial", "tool_name",
                                             "tool_version", "verification_method", "verification_result",
                                             "validated_by"])
        self.assertEqual(list(record)[:26][-1], "items")
        # A Linux volume keeps no shadow copies or change journal: its record says nothing of them.
        self.assertNotIn("retained_copies", record)
        self.assertEqual(len(record), 26 + 8)
        self.assertEqual((record["tool_name"], record["tool_version"], record["validated_by"]),
                         ("Vorn Shredder", "2.0.0", ""))
        self.assertTrue(record["verification_method"].startswith("Read-back after the final pass"))
        self.assertEqual(record["verification_result"], "2 of 2 file(s) read back as written")
        # The disk as lsblk names it; what it does not name is "unknown", never invented.
        source = subprocess.run(["findmnt", "-n", "-o", "SOURCE", "-T", self.work], capture_output=True,
                                text=True).stdout.strip()
        disk = {}
        if source.startswith("/dev/"):
            parent = subprocess.run(["lsblk", "-n", "-d", "-o", "PKNAME", source], capture_output=True,
                                    text=True).stdout.strip()
            listed = subprocess.run(["lsblk", "-J", "-d", "-o", "VENDOR,MODEL,SERIAL",
                                     "/dev/" + parent if parent else source], capture_output=True, text=True)
            if listed.returncode == 0:
                disk = json.loads(listed.stdout)["blockdevices"][0]
        vendor = (disk.get("vendor") or "").strip()
        self.assertEqual(record["device_make"], vendor if vendor and vendor != "ATA" else "unknown")
        self.assertEqual(record["device_model"], (disk.get("model") or "").strip() or "unknown")
        if disk.get("serial"):
            self.assertEqual(record["device_serial"], disk["serial"].strip())
        self.assertTrue(record["device_serial"])
        # The page shows them, parsed as a browser would.
        page = request("GET", "/api/certificate/html?id=" + record["certificate_id"]).text()
        rows = panel_rows(page)
        self.assertEqual(rows["Tool / Software"], "Vorn Shredder 2.0.0")
        self.assertEqual(rows["Device Make / Model"], record["device_make"] + " / " + record["device_model"])
        self.assertEqual(rows["Device Serial Number"], record["device_serial"])
        self.assertEqual(rows["Verification Method"], record["verification_method"])
        self.assertEqual(rows["Readback Status"], "2 of 2 file(s) read back as written")
        self.assertIn("Validated By", rows)
        self.assertEqual(rows["Sanitization Method"], "Clear")

    def test_a_windows_volume_record_keeps_what_its_volume_retains_in_every_reader(self):
        """A record of an NTFS volume, made as a Windows installation makes it and signed with
        this installation's key by openssl: every route, the page and the command line keep
        its retained_copies member, and a changed word of it breaks the signature."""
        linux = self.shred(b"zeta")
        data_home = self.program.data_home
        app_data = self.program.app_data
        self.program.stop()
        with open(os.path.join(self.vault, "cert_%s.json" % linux["certificate_id"]), encoding="utf-8") as f:
            record = json.load(f, object_pairs_hook=collections.OrderedDict)
        record_id = linux["certificate_id"][:-12] + "0000000000AA"
        record["certificate_id"] = record_id
        seal = '{"certificate_id":%s,"status":%s,"total_items":%d,"total_bytes":%d}' % (
            json.dumps(record_id), json.dumps(record["sanitization_status"]), record["total_items"],
            record["total_bytes"])
        record["integrity_seal_sha256"] = hashlib.sha256(seal.encode()).hexdigest()
        record["filesystem"], record["mount_point"] = "NTFS", "C:\\"
        retained = collections.OrderedDict([
            ("change_journal", "active: the names of shredded files stay in the change journal until it wraps"),
            ("shadow_copies", "2 shadow copies of C:\\ may hold <earlier> & \"older\" versions"),
            ("volume", "C:\\")])
        windows = collections.OrderedDict()
        for name, value in record.items():
            if name == "items":
                windows["retained_copies"] = retained
            windows[name] = value
        text = json.dumps(windows, indent=2, ensure_ascii=False).encode()
        path = os.path.join(self.vault, "cert_%s.json" % record_id)
        with open(path, "wb") as f:
            f.write(text)
        signature = subprocess.run(["openssl", "pkeyutl", "-sign", "-inkey",
                                    os.path.join(app_data, "signing_key.pem"), "-rawin", "-in", path],
                                   capture_output=True, check=True).stdout
        with open(path + ".sig", "w", encoding="ascii") as f:
            f.write(base64.b64encode(signature).decode() + "\n")

        env = {"XDG_DATA_HOME": data_home.name, "HOME": data_home.name}
        with Program(env=env) as program:
            token = program.token()
            self.assertEqual(request("GET", "/api/certificate/file?id=" + record_id).body, text)
            self.assertEqual(json.loads(request("GET", "/api/certificate/json?id=" + record_id).text())
                             ["retained_copies"], retained)
            for target in ["/api/certificates", "/api/certificates?summary=1"]:
                with self.subTest(target):
                    listed = {c["certificate_id"]: c for c in request("GET", target).json()["certificates"]}
                    self.assertEqual(listed[record_id]["retained_copies"], retained)
                    self.assertNotIn("retained_copies", listed[linux["certificate_id"]])
            page = request("GET", "/api/certificate/html?id=" + record_id).text()
            self.assertIn("Volume Shadow Copies: " + html.escape(retained["shadow_copies"]), page)
            self.assertIn("change journal (USN): " + html.escape(retained["change_journal"]), page)
            self.assertNotIn("<earlier>", page)
            shown = subprocess.run([BINARY, "certificates", "show", record_id], env=program.env, capture_output=True,
                                   text=True, timeout=60)
            self.assertIn("Shadow copies of C:\\: " + retained["shadow_copies"] + "\n  Change journal: " +
                          retained["change_journal"] + "\n", shown.stdout)

            def verify(file_text):
                body = json.dumps({"json_text": file_text, "signature_text": base64.b64encode(signature).decode()})
                return request("POST", "/api/certificates/verify", body=body,
                               headers={"X-CSRF-Token": token}).json()
            genuine = verify(text.decode())
            self.assertTrue(genuine["valid"], genuine)
            self.assertEqual(genuine["record"]["retained_copies"], retained)
            for changed in [text.decode().replace("2 shadow copies", "0 shadow copies"),
                            text.decode().replace('"active: the names', '"none", "x": "the names')]:
                report = verify(changed)
                self.assertFalse(report["valid"])
                self.assertEqual([c["name"] for c in report["checks"] if not c["passed"]], ["Signature"], report)

    def test_a_method_that_reads_nothing_back_claims_no_read_back(self):
        path = os.path.join(self.work, "gutmann.txt")
        with open(path, "wb") as f:
            f.write(b"zeta" * 1000)
        self.assertEqual(self.post("/api/shred", json.dumps({"paths": [path], "algorithm": "dod_3pass"})).json(),
                         {"status": "started"})
        wait_until_idle()
        record = json.loads(request("GET", "/api/certificate/json").text())
        self.assertEqual(record["verification_result"], "Not performed")
        rows = list(csv.reader(io.StringIO(request("GET", "/api/certificate/csv").text(), newline="")))
        self.assertEqual(rows[1][6], "Not performed")
        page_rows = panel_rows(request("GET", "/api/certificate/html").text())
        self.assertEqual(page_rows["Readback Status"], "Not performed")
        self.assertEqual(page_rows["Forensic Result"], "Overwrite completed; not read back")

    def test_page_of_a_partly_failed_job_states_its_outcome(self):
        # One file that shreds, one the volume has no room to overwrite (a sparse file on a
        # full 2 MiB tmpfs): the job ends PARTIAL_FAILURE with the engine's message.
        kept = os.path.join(self.work, "real.txt")
        with open(kept, "wb") as f:
            f.write(b"real" * 64)
        volume = os.path.join(self.work, "volume")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)  # runs after the unmount
        mount_tmpfs(self, volume, "2m")
        sparse = os.path.join(volume, "sparse <i>&'x.bin")
        with open(sparse, "wb") as f:
            f.truncate(16 << 20)
        body = {"paths": [kept, sparse], "verify": False}
        self.assertEqual(self.post("/api/shred", json.dumps(body)).json(), {"status": "started"})
        wait_until_idle()
        record = request("GET", "/api/certificate/json").json()
        self.assertEqual(record["sanitization_status"], "PARTIAL_FAILURE")
        failed = [item for item in record["items"] if item["status"] == "FAILED"]
        self.assertEqual([item["path"] for item in failed], [sparse])
        self.assertTrue(failed[0]["error"])

        page = PageText()
        page.feed(request("GET", "/api/certificate/html").text())
        self.assertEqual(page.by_class["notice"], [
            "THIS CERTIFICATE RECORDS A SANITIZATION UNDER %s GUIDANCE THAT DID NOT COMPLETE: 1 OF 2 ITEMS WERE "
            "SANITIZED; 1 FAILED OR COULD NOT BE VERIFIED: SEE THE LEDGER BELOW." % record["sanitization_standard"]])
        self.assertEqual(page.by_class["item-error"], ["✗ " + failed[0]["error"]])
        self.assertIn("Items Sanitized1 of 2 files (job total %s)" % record["total_size_formatted"],
                      page.by_class["panel-row"])
        self.assertIn("INCOMPLETE", page.svg_text)
        self.assertNotIn("AUDIT VERIFIED", page.svg_text)
        self.assertNotIn("HAS BEEN SANITIZED", " ".join(page.text))
        # The failed path with its markup, read back as text.
        self.assertIn("📄 " + sparse, "".join(page.text))

    def test_delete_and_purge(self):
        first = self.shred(b"one")
        second = self.shred(b"two")
        for body in ['{"certificate_id": "../settings"}', '{"id": "a.b"}', '{}', '{"certificate_id": 5}']:
            with self.subTest(body=body):
                reply = self.post("/api/certificates/delete", body).json()
                self.assertEqual(reply["success"], False)
        self.assertEqual(len(self.vault_files()), 2)
        # "certificate_id" wins over "id".
        reply = self.post("/api/certificates/delete",
                          json.dumps({"certificate_id": first["certificate_id"], "id": second["certificate_id"]}))
        self.assertEqual(reply.json(), {"certificate_id": first["certificate_id"], "success": True})
        self.assertEqual(self.vault_files(), ["cert_%s.json" % second["certificate_id"]])
        self.assertEqual(self.post("/api/certificates/delete", json.dumps({"id": first["certificate_id"]})).json(),
                         {"certificate_id": first["certificate_id"], "success": False})

        for name in ("readme.txt", "cert_1.JSON"):
            open(os.path.join(self.vault, name), "w").close()
        self.assertEqual(self.post("/api/certificates/purge-all").json(), {"purged_count": 1, "success": True})
        self.assertEqual(self.vault_files(), ["cert_1.JSON", "readme.txt"])
        self.assertEqual(request("GET", "/api/certificates").text(), '{"certificates":[],"total":0}')
        self.assertEqual(request("GET", "/api/certificate/html").status, 404)
        self.assertEqual(request("GET", "/api/certificate/html").text(), "No certificate generated yet.")
        self.assertFalse(request("GET", "/api/status").json()["has_certificate"])
        self.assertEqual(self.post("/api/certificate/save", "{}").json(),
                         {"error": "No certificate available.", "success": False})

    def wait_until_indexed(self):
        """The vault list, once it no longer says the vault is being indexed."""
        deadline = time.time() + 60
        while True:
            listing = request("GET", "/api/certificates?summary=1").json()
            if "indexing" not in listing:
                return listing
            self.assertLess(time.time(), deadline)
            time.sleep(0.05)

    def test_a_vault_without_its_index_serves_at_once_and_lists_every_record_once(self):
        record = self.shred(b"one", b"two", b"three")
        record_id = record["certificate_id"]
        documents = {route: request("GET", "/api/certificate/%s?id=%s" % (route, record_id)).body
                     for route in ("html", "csv", "file", "signature")}
        own = os.path.join(self.vault, "cert_%s.json" % record_id)
        newest = os.stat(own).st_mtime_ns
        with open(own, encoding="utf-8") as f:
            template = json.load(f)
        # A restored vault: many records, no index.
        clones = []
        for i in range(1500):
            clone = dict(template, certificate_id="VS-20260101-000000-CLONE%05d" % i)
            clones.append(clone["certificate_id"])
            path = os.path.join(self.vault, "cert_%s.json" % clone["certificate_id"])
            with open(path, "w", encoding="utf-8") as f:
                json.dump(clone, f, indent=2, ensure_ascii=False)
            when = newest - (1500 - i) * 1_000_000_000
            os.utime(path, ns=(when, when))
        # And one big record (150,000 items, about 60 MB), the oldest, which keeps the
        # indexing going for a while after the program answers.
        big = dict(template, certificate_id="VS-20260101-000000-BIGRECORD", items=[])
        item_text = json.dumps(template["items"][0], indent=2, ensure_ascii=False)
        big_path = os.path.join(self.vault, "cert_%s.json" % big["certificate_id"])
        with open(big_path, "w", encoding="utf-8") as f:
            f.write(json.dumps(big, indent=2, ensure_ascii=False).replace(
                '"items": []', '"items": [' + ",".join([item_text] * 150_000) + "]", 1))
        when = newest - 2000 * 1_000_000_000
        os.utime(big_path, ns=(when, when))
        data_home = self.program.data_home
        self.program.stop()
        os.remove(os.path.join(self.program.app_data, "vault_index.json"))
        with Program(env={"XDG_DATA_HOME": data_home.name, "HOME": data_home.name}):
            first = request("GET", "/api/certificates?summary=1").json()
            self.assertIs(first["indexing"], True, "answered while the vault is indexed")
            self.assertLessEqual(first["indexed"], first["indexing_total"])
            self.assertEqual(first["indexing_total"], 1502)
            self.assertLessEqual(first["total"], first["indexed"])
            # Asked for at once: served from its file, byte for byte as before the restart.
            for route, body in documents.items():
                self.assertEqual(request("GET", "/api/certificate/%s?id=%s" % (route, record_id)).body, body, route)
            # A job stored while the vault may still be indexing is listed once.
            self.token = request("GET", "/api/csrf").json()["csrf_token"]
            job_id = self.shred(b"during")["certificate_id"]
            listing = self.wait_until_indexed()
            ids = [c["certificate_id"] for c in listing["certificates"]]
            self.assertEqual(ids, [job_id, record_id] + list(reversed(clones)) + [big["certificate_id"]])
            self.assertEqual(listing["total"], 1503)
            self.assertEqual(listing["certificates"][-1]["total_items"], template["total_items"])
            with open(os.path.join(self.program.app_data, "vault_index.json"), encoding="utf-8") as f:
                self.assertEqual(len(json.load(f)["files"]), 1503)

    def test_retention_policies_and_reload_after_restart(self):
        self.set_retention("ghost")
        ghost = self.shred(b"ghost")
        self.assertEqual(self.vault_files(), [])
        self.assertTrue(request("GET", "/api/status").json()["has_certificate"])
        self.assertEqual(json.loads(request("GET", "/api/certificate/json").text())["certificate_id"],
                         ghost["certificate_id"])

        self.set_retention("rolling_5")
        ids = [self.shred(b"x%d" % i)["certificate_id"] for i in range(7)]
        self.assertEqual(self.vault_files(), sorted("cert_%s.json" % i for i in ids[-5:]))

        self.set_retention("unlimited")
        ids.append(self.shred(b"last")["certificate_id"])
        self.assertEqual(len(self.vault_files()), 6)

        # A restart loads the vault newest first, the newest as the last certificate;
        # the summaries come from the index for unchanged files and from the file for one
        # changed while the program was stopped.
        before = request("GET", "/api/certificates?summary=1").json()
        data_home = self.program.data_home
        self.program.stop()
        changed = os.path.join(self.vault, "cert_%s.json" % ids[-2])
        with open(changed, encoding="utf-8") as f:
            text = f.read()
        written = os.stat(changed)
        with open(changed, "w", encoding="utf-8") as f:
            f.write(text.replace('"operator": "', '"operator": "changed ', 1))
        os.utime(changed, ns=(written.st_atime_ns, written.st_mtime_ns))  # same inode and time, longer
        with Program(env={"XDG_DATA_HOME": data_home.name, "HOME": data_home.name}):
            # The changed file is read again in the background.
            after = {c["certificate_id"]: c for c in self.wait_until_indexed()["certificates"]}
            for record in before["certificates"]:
                if record["certificate_id"] == ids[-2]:
                    record["operator"] = "changed " + record["operator"]
                self.assertEqual(after[record["certificate_id"]], record)
            listing = request("GET", "/api/certificates").json()
            self.assertEqual([c["certificate_id"] for c in listing["certificates"]], list(reversed(ids[-6:])))
            self.assertEqual(json.loads(request("GET", "/api/certificate/json").text())["certificate_id"], ids[-1])
            self.assertTrue(request("GET", "/api/status").json()["has_certificate"])


if __name__ == "__main__":
    unittest.main()
