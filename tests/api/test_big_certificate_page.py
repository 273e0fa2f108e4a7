"""The page of a certificate with more items than one page lists, over real HTTP: it
names the vault file's digest and its ledger instead of carrying them, the verifier
says the page does not carry its record, and the JSON file with its .sig verifies."""
import csv
import hashlib
import io
import json
import os
import re
import shutil
import tempfile
import unittest

from harness import Program, request, wait_until_idle

LISTED = 500  # items a page lists before it is abridged


class BigCertificatePageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.program = Program()
        cls.program.__enter__()
        cls.token = cls.program.token()
        cls.work = tempfile.mkdtemp(prefix="vorn-big-page-")
        folder = os.path.join(cls.work, "batch")
        os.mkdir(folder)
        for i in range(LISTED + 20):
            with open(os.path.join(folder, "f%04d.bin" % i), "wb") as f:
                f.write(b"x" * 64)
        # A target that does not exist is a failed item, after every listed one.
        cls.missing = os.path.join(cls.work, "gone_before_the_job.bin")
        reply = cls.post("/api/shred", {"paths": [folder, cls.missing], "algorithm": "quick_zero"})
        assert reply.json() == {"status": "started"}, reply.text()
        wait_until_idle(120)
        cls.record = request("GET", "/api/certificate/file").body
        cls.id = json.loads(cls.record)["certificate_id"]
        cls.signature = request("GET", "/api/certificate/signature?id=" + cls.id).text().strip()
        cls.page = request("GET", "/api/certificate/html?id=" + cls.id).text()

    @classmethod
    def tearDownClass(cls):
        cls.program.__exit__(None, None, None)
        shutil.rmtree(cls.work, True)

    @classmethod
    def post(cls, target, body):
        return request("POST", target, body=json.dumps(body), headers={"X-CSRF-Token": cls.token})

    def verify(self, **body):
        reply = self.post("/api/certificates/verify", body)
        self.assertEqual(reply.status, 200, reply.text())
        return reply.json()

    def test_page_names_the_record_and_the_ledger_instead_of_carrying_them(self):
        record = json.loads(self.record)
        total = len(record["items"])
        self.assertGreater(total, LISTED)
        digest = hashlib.sha256(self.record).hexdigest()
        self.assertIn('<meta name="vs-record-sha256" content="%s">' % digest, self.page)
        self.assertIn(digest, re.search(r"SHA-256 of the JSON record file\):(.*?)</span>", self.page).group(1))
        self.assertIn("The record holds <strong>%d items</strong>" % total, self.page)
        self.assertNotIn("vs-certificate-record", self.page)
        self.assertNotIn("data:text/csv", self.page)
        # The ledger the page points at holds every item, the missing target among them.
        link = re.search(r'href="(/api/certificate/csv\?id=[^"]+)"', self.page).group(1)
        rows = list(csv.reader(io.StringIO(request("GET", link).text())))
        self.assertIn(self.missing, "\n".join(",".join(row) for row in rows))
        self.assertGreaterEqual(len(rows), total)
        # The failed item is listed under its place in the record.
        failed = [i for i, item in enumerate(record["items"]) if item["status"] != "SUCCESS"]
        self.assertEqual([record["items"][i]["path"] for i in failed], [self.missing])
        self.assertIn("<tr><td>%d</td><td>%s" % (failed[0] + 1, self.missing), self.page)
        self.assertNotIn("<tr><td>%d</td>" % (LISTED + 1), self.page)

    def test_verifier_says_the_page_does_not_carry_its_record(self):
        report = self.verify(html_text=self.page)
        self.assertFalse(report["valid"])
        self.assertTrue(report["record_missing"])
        self.assertEqual(len(report["checks"]), 1)
        self.assertFalse(report["checks"][0]["passed"])
        self.assertIn("does not carry its record", report["checks"][0]["detail"])
        self.assertIn("verify the JSON file with its .sig", report["checks"][0]["detail"])
        # The JSON file with its .sig is what verifies.
        report = self.verify(json_text=self.record.decode("utf-8"), signature_text=self.signature)
        self.assertTrue(report["valid"], report)
        self.assertFalse(report["record_missing"])
        # A page that names no record at all is still refused as no certificate.
        stripped = self.page.replace('<meta name="vs-record-sha256"', '<meta name="other"')
        reply = self.post("/api/certificates/verify", {"html_text": stripped})
        self.assertEqual(reply.status, 400)


if __name__ == "__main__":
    unittest.main()
