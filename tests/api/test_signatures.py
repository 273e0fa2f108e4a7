"""Signed certificates over real HTTP, checked with openssl and zbarimg: the signature
file beside each vault file, the verifier route against a table of tampered records,
the saved HTML page alone, the QR code's signed summary, trust between two
installations, and key file faults that must never make a new identity."""
import base64
import hashlib
import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import Program, request, wait_until_idle


def run(*command, data=None):
    return subprocess.run(command, input=data, capture_output=True, timeout=60)


def openssl_verifies(public_pem_path, message, signature_bytes, folder):
    message_path = os.path.join(folder, "message.bin")
    signature_path = os.path.join(folder, "signature.bin")
    with open(message_path, "wb") as f:
        f.write(message)
    with open(signature_path, "wb") as f:
        f.write(signature_bytes)
    result = run("openssl", "pkeyutl", "-verify", "-pubin", "-inkey", public_pem_path, "-rawin",
                 "-in", message_path, "-sigfile", signature_path)
    return result.returncode == 0 and b"Signature Verified Successfully" in result.stdout


class SignedInstallation:
    """A running program with a folder of files to shred."""

    def __init__(self, test, data_home=None):
        self.program = Program(env={"XDG_DATA_HOME": data_home, "HOME": data_home} if data_home else None)
        self.program.__enter__()
        test.addCleanup(self.program.__exit__, None, None, None)
        self.token = self.program.token()
        self.work = tempfile.mkdtemp(prefix="vorn-sign-")
        test.addCleanup(shutil.rmtree, self.work, True)

    def post(self, target, body):
        return request("POST", target, body=json.dumps(body), headers={"X-CSRF-Token": self.token})

    def shred(self, name, content):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(content)
        assert self.post("/api/shred", {"paths": [path], "algorithm": "quick_zero"}).json() == {"status": "started"}
        deadline = time.time() + 30
        while request("GET", "/api/status").json()["is_running"]:
            assert time.time() < deadline, "the job did not end"
            time.sleep(0.05)
        return json.loads(request("GET", "/api/certificate/json").text())["certificate_id"]

    def verify(self, **body):
        reply = self.post("/api/certificates/verify", body)
        assert reply.status == 200, reply.text()
        return reply.json()


def failing(report):
    return sorted(check["name"] for check in report["checks"] if not check["passed"])


class SignaturesTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="vorn-sign-check-")
        self.addCleanup(shutil.rmtree, self.scratch, True)

    def fetch_signed(self, site, certificate_id):
        file_text = request("GET", "/api/certificate/file?id=" + certificate_id).body
        signature_text = request("GET", "/api/certificate/signature?id=" + certificate_id).text().strip()
        return file_text, signature_text

    def test_openssl_verifies_and_every_tampering_is_caught(self):
        site = SignedInstallation(self)
        first = site.shred("ledger.txt", b"quarterly figures " * 100)
        second = site.shred("other.txt", b"another record")
        key = request("GET", "/api/signing-key").json()
        self.assertTrue(key["available"], key)
        public_path = os.path.join(self.scratch, "public.pem")
        reply = request("GET", "/api/signing-key/download")
        self.assertEqual(reply.header("Content-Disposition"), 'attachment; filename="VornShredder_signing_key.pub.pem"')
        with open(public_path, "wb") as f:
            f.write(reply.body)
        self.assertEqual(reply.text(), key["public_key_pem"])

        # The fingerprint is what openssl and sha256sum make of the public key.
        der = run("openssl", "pkey", "-pubin", "-in", public_path, "-outform", "DER").stdout
        self.assertEqual(key["fingerprint"], hashlib.sha256(der).hexdigest())
        self.assertEqual(key["fingerprint_grouped"].replace(" ", ""), key["fingerprint"])

        file_text, signature_text = self.fetch_signed(site, first)
        vault = os.path.join(site.program.app_data, "certificates")
        with open(os.path.join(vault, "cert_%s.json" % first), "rb") as f:
            self.assertEqual(f.read(), file_text, "the served file is the vault file byte for byte")
        with open(os.path.join(vault, "cert_%s.json.sig" % first), encoding="ascii") as f:
            self.assertEqual(f.read(), signature_text + "\n")
        signature = base64.b64decode(signature_text, validate=True)
        self.assertEqual(len(signature), 64)
        self.assertTrue(openssl_verifies(public_path, file_text, signature, self.scratch))

        genuine = site.verify(json_text=file_text.decode(), signature_text=signature_text)
        self.assertTrue(genuine["valid"], genuine)
        self.assertEqual(genuine["signed_by"], "this installation")
        self.assertEqual(genuine["certificate_id"], first)

        record = json.loads(file_text)
        text = file_text.decode()
        path = record["items"][0]["path"]
        digest = record["items"][0]["pre_shred_hash"]
        other_key = os.path.join(self.scratch, "other.pem")
        run("openssl", "genpkey", "-algorithm", "ed25519", "-out", other_key)
        with open(os.path.join(self.scratch, "message.bin"), "wb") as f:
            f.write(file_text)
        foreign = run("openssl", "pkeyutl", "-sign", "-inkey", other_key, "-rawin",
                      "-in", os.path.join(self.scratch, "message.bin")).stdout
        reordered = dict(reversed(list(record.items())))
        _, second_signature = self.fetch_signed(site, second)
        cases = [
            ("one byte of a path", text.replace(path, path[:-1] + chr(ord(path[-1]) ^ 1)), signature_text,
             ["Signature"]),
            ("the status", text.replace('"SUCCESS"', '"FAILED"', 1), signature_text,
             ["Seal", "Signature", "Status"]),
            ("a content hash", text.replace(digest, digest[:-1] + ("0" if digest[-1] != "0" else "1")),
             signature_text, ["Signature"]),
            ("a reordered member", json.dumps(reordered, indent=2, ensure_ascii=False), signature_text,
             ["Signature"]),
            ("a truncated file", text[: len(text) // 2], signature_text, ["Readable record", "Signature"]),
            ("a signature from another key", text, base64.b64encode(foreign).decode(), ["Signature"]),
            ("the .sig of another certificate", text, second_signature, ["Signature"]),
            ("no signature at all", text, "", ["Signature"]),
            ("a signature that is not Base64", text, "not base64!", ["Signature"]),
        ]
        for name, tampered, sig, expected in cases:
            with self.subTest(name):
                report = site.verify(json_text=tampered, signature_text=sig)
                self.assertFalse(report["valid"], report)
                self.assertEqual(failing(report), expected, report)
                self.assertEqual(report["signed_by"], "")
        # openssl agrees that a changed byte breaks the signature.
        self.assertFalse(openssl_verifies(public_path, cases[0][1].encode(), signature, self.scratch))

    def test_saved_page_alone_verifies_and_its_qr_code_checks_with_openssl(self):
        site = SignedInstallation(self)
        certificate_id = site.shred("contract.pdf", b"%PDF signed contract")
        file_text, _ = self.fetch_signed(site, certificate_id)
        page = request("GET", "/api/certificate/download?id=" + certificate_id).text()
        saved = os.path.join(self.scratch, "saved.html")
        with open(saved, "w", encoding="utf-8") as f:
            f.write(page)
        with open(saved, encoding="utf-8") as f:
            reopened = f.read()
        report = site.verify(html_text=reopened)
        self.assertTrue(report["valid"], report)
        self.assertEqual(report["signed_by"], "this installation")

        # The page's record block is the vault file; a changed record is caught.
        block = re.search(r'id="vs-certificate-record">([A-Za-z0-9+/=]+)</script>', page).group(1)
        self.assertEqual(base64.b64decode(block), file_text)
        forged = base64.b64encode(file_text.replace(b"contract.pdf", b"contract.pdX")).decode()
        report = site.verify(html_text=reopened.replace(block, forged))
        self.assertFalse(report["valid"])
        self.assertEqual(failing(report), ["Page as issued", "Signature"])
        self.assertIn("changed after it was signed", report["checks"][0]["detail"])

        # The QR code as a scanner reads it: a signed summary that openssl checks.
        svg = re.search(r'<div class="qr-box">(.*?</svg>)', page, re.S).group(1)
        svg_path, png_path = os.path.join(self.scratch, "qr.svg"), os.path.join(self.scratch, "qr.png")
        with open(svg_path, "w", encoding="utf-8") as f:
            f.write(svg)
        self.assertEqual(run("rsvg-convert", "-w", "800", "-b", "white", "-o", png_path, svg_path).returncode, 0)
        scanned = run("zbarimg", "--raw", "-q", png_path).stdout.decode().strip()
        summary, _, signature = scanned.partition(";sig=")
        fields = dict(part.split("=", 1) for part in summary.split(";")[1:])
        self.assertTrue(summary.startswith("VS1;"), scanned)
        self.assertEqual(fields["id"], certificate_id)
        self.assertEqual(fields["status"], "SUCCESS")
        self.assertEqual((fields["items"], fields["ok"], fields["failed"]), ("1", "1", "0"))
        self.assertEqual(fields["bytes"], str(len(b"%PDF signed contract")))
        self.assertEqual(fields["sha256"], hashlib.sha256(file_text).hexdigest())
        key = request("GET", "/api/signing-key").json()
        self.assertEqual(fields["key"], key["fingerprint"][:32])
        public_path = os.path.join(self.scratch, "public.pem")
        with open(public_path, "w", encoding="ascii") as f:
            f.write(key["public_key_pem"])
        self.assertTrue(openssl_verifies(public_path, summary.encode(), base64.b64decode(signature), self.scratch))
        self.assertFalse(openssl_verifies(public_path, summary.replace("SUCCESS", "FAILED").encode(),
                                          base64.b64decode(signature), self.scratch))

    def test_a_page_verifies_only_as_it_was_issued(self):
        site = SignedInstallation(self)
        good_id = site.shred("kept.txt", b"fine")
        missing = os.path.join(site.work, "never-there.txt")
        assert site.post("/api/shred", {"paths": [missing], "algorithm": "quick_zero"}).json() == {"status": "started"}
        wait_until_idle()
        failed_id = json.loads(request("GET", "/api/certificate/json").text())["certificate_id"]
        good = request("GET", "/api/certificate/download?id=" + good_id).text()
        failed = request("GET", "/api/certificate/download?id=" + failed_id).text()
        self.assertIn("✗ FAILED", failed)

        # The page's own seal is an Ed25519 signature openssl checks over the page with it emptied.
        seal = re.search(r'<meta name="vs-page-signature" content="([A-Za-z0-9+/=]+)">', good).group(1)
        key = request("GET", "/api/signing-key").json()
        public_path = os.path.join(self.scratch, "public.pem")
        with open(public_path, "w", encoding="ascii") as f:
            f.write(key["public_key_pem"])
        unsealed = good.replace(seal, "", 1).encode()
        self.assertTrue(openssl_verifies(public_path, unsealed, base64.b64decode(seal), self.scratch))
        genuine = site.verify(html_text=good)
        self.assertTrue(genuine["valid"], genuine)
        self.assertEqual((genuine["record"]["sanitization_status"], genuine["record"]["total_items"]), ("SUCCESS", 1))

        def head_of(page):
            return re.search(r"<head>.*?</head>", page, re.S).group(0)

        def block_of(page):
            return re.search(r'<script type="application/vnd.vorn.certificate-record\+base64".*?</script>', page, re.S).group(0)

        forgeries = {
            "visible statuses edited": failed.replace("✗ FAILED", "✓ SUCCESS"),
            "another record's block, signature and seal": failed.replace(head_of(failed), head_of(good)).replace(
                block_of(failed), block_of(good)),
            "seal removed": re.sub(r'<meta name="vs-page-signature" content="[^"]*">\n', "", good),
        }
        for name, page in forgeries.items():
            with self.subTest(name):
                self.assertNotEqual(page, good)
                report = site.verify(html_text=page)
                self.assertFalse(report["valid"], report)
                self.assertEqual(failing(report), ["Page as issued"])
                self.assertIsNotNone(report["record"])
        self.assertIn("changed after it was issued", site.verify(html_text=forgeries["visible statuses edited"])
                      ["checks"][1]["detail"])
        two_blocks = good.replace("</body>", block_of(failed) + "</body>")
        refused = site.post("/api/certificates/verify", {"html_text": two_blocks})
        self.assertEqual(refused.status, 400)
        self.assertIn("more than one page", refused.json()["error"])

    def test_a_second_installation_verifies_once_it_trusts_the_key(self):
        home_a = tempfile.mkdtemp(prefix="vorn-site-a-")
        self.addCleanup(shutil.rmtree, home_a, True)
        site = SignedInstallation(self, data_home=home_a)
        certificate_id = site.shred("payroll.xlsx", b"salaries")
        file_text, signature_text = self.fetch_signed(site, certificate_id)
        public_pem = request("GET", "/api/signing-key").json()["public_key_pem"]
        site.program.stop()

        other = SignedInstallation(self)
        untrusted = other.verify(json_text=file_text.decode(), signature_text=signature_text)
        self.assertFalse(untrusted["valid"])
        self.assertEqual(failing(untrusted), ["Signature"])
        self.assertEqual(other.post("/api/trusted-keys/add", {"pem": "not a key", "label": "x"}).status, 400)
        added = other.post("/api/trusted-keys/add", {"pem": public_pem, "label": "Site A\nforged line"}).json()
        self.assertTrue(added["success"], added)
        self.assertEqual(added["key"]["label"], "Site Aforged line")
        trusted = other.verify(json_text=file_text.decode(), signature_text=signature_text)
        self.assertTrue(trusted["valid"], trusted)
        self.assertEqual(trusted["signed_by"], 'trusted key "Site Aforged line"')
        self.assertEqual(request("GET", "/api/trusted-keys").json()["keys"][0]["fingerprint"],
                         added["key"]["fingerprint"])
        fingerprint = added["key"]["fingerprint"]
        self.assertTrue(other.post("/api/trusted-keys/delete", {"fingerprint": fingerprint}).json()["success"])
        self.assertFalse(other.post("/api/trusted-keys/delete", {"fingerprint": "../settings"}).json()["success"])
        self.assertFalse(other.verify(json_text=file_text.decode(), signature_text=signature_text)["valid"])

    def test_weak_keys_forged_signatures_and_look_alike_labels_are_refused(self):
        def public_pem(point):
            der = bytes.fromhex("302a300506032b6570032100") + point
            return "-----BEGIN PUBLIC KEY-----\n%s\n-----END PUBLIC KEY-----\n" % base64.b64encode(der).decode()

        identity = bytes([1]) + bytes(31)              # the neutral point: order 1
        not_canonical = bytes([0xED]) + b"\xff" * 30 + b"\x7f"  # y = p, read as 0: order 4
        site = SignedInstallation(self)
        certificate_id = site.shred("ledger.ods", b"figures")
        file_text, _ = self.fetch_signed(site, certificate_id)
        for name, point in (("identity", identity), ("not canonical", not_canonical)):
            with self.subTest(name):
                reply = site.post("/api/trusted-keys/add", {"pem": public_pem(point), "label": "Partner Corp"})
                self.assertEqual(reply.status, 400)
                self.assertIn("weak Ed25519 key", reply.json()["error"])
        # One planted in the folder by hand is never used: R = identity, S = 0 signs nothing.
        folder = os.path.join(site.program.app_data, "trusted_keys")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, hashlib.sha256(identity).hexdigest() + ".pem"), "w") as f:
            f.write("Label: Partner Corp\n" + public_pem(identity))
        forged = site.verify(json_text=file_text.decode(), signature_text=base64.b64encode(identity + bytes(32)).decode())
        self.assertFalse(forged["valid"], forged)
        self.assertEqual(failing(forged), ["Signature"])
        self.assertEqual(request("GET", "/api/trusted-keys").json()["keys"], [])

        real = run("openssl", "genpkey", "-algorithm", "ed25519").stdout
        real_public = run("openssl", "pkey", "-pubout", data=real).stdout.decode()
        for label in ("this installation", " This  Installation ", "\u200fthis installation", "This\u202einstallation"):
            with self.subTest(label=label):
                reply = site.post("/api/trusted-keys/add", {"pem": real_public, "label": label})
                self.assertEqual(reply.status, 400, reply.text())
                self.assertIn("this installation's own key", reply.json()["error"])
        added = site.post("/api/trusted-keys/add", {"pem": real_public, "label": "Partner\u202e\u2066Corp\u0085"}).json()
        self.assertEqual(added["key"]["label"], "PartnerCorp")
        # Cut at 100 bytes on a space: the label shown when added is the one listed later.
        site.post("/api/trusted-keys/delete", {"fingerprint": added["key"]["fingerprint"]})
        long_label = "P" * 99 + " and so on"
        added = site.post("/api/trusted-keys/add", {"pem": real_public, "label": long_label}).json()
        self.assertEqual(added["key"]["label"], "P" * 99)
        listed = request("GET", "/api/trusted-keys").json()["keys"]
        self.assertEqual([key["label"] for key in listed], ["P" * 99])

    def test_key_file_faults_are_refused_and_never_replaced(self):
        def damaged(key, public):
            with open(key, "w", encoding="ascii") as f:
                f.write("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n")

        def open_to_others(key, public):
            os.chmod(key, 0o644)

        def foreign_owner(key, public):
            os.chown(key, 65534, 65534)

        def missing(key, public):
            os.remove(key)

        def a_link(key, public):
            os.rename(key, key + ".real")
            os.symlink(key + ".real", key)

        def a_folder(key, public):
            os.remove(key)
            os.mkdir(key, 0o700)

        cases = [(damaged, "is damaged"), (open_to_others, "can be read or changed by other users"),
                 (missing, "is missing while its public key remains"), (a_link, "cannot be used"),
                 (a_folder, "cannot be used"), (foreign_owner, "belongs to another user")]
        for make_fault, expected in cases:
            with self.subTest(make_fault.__name__):
                if make_fault is foreign_owner and os.geteuid() != 0:
                    self.skipTest("needs root to give the key to another user")
                home = tempfile.mkdtemp(prefix="vorn-key-fault-")
                self.addCleanup(shutil.rmtree, home, True)
                first = SignedInstallation(self, data_home=home)
                self.addCleanup(first.program.stop)
                fingerprint = request("GET", "/api/signing-key").json()["fingerprint"]
                first.program.stop()
                app_data = os.path.join(home, "VornShredder")
                key, public = os.path.join(app_data, "signing_key.pem"), os.path.join(app_data, "signing_key.pub.pem")
                self.assertEqual(os.stat(key).st_mode & 0o777, 0o600)
                make_fault(key, public)
                # The vault's index and log come with certificates, and the job's journal
                # stays a moment after the job reports its end; only key files count.
                transient = {"vault_index.json", "vault_log.jsonl", "vault_checkpoint.json",
                             "vault_checkpoint.json.sig", "job_journal.jsonl"}
                before = sorted(set(os.listdir(app_data)) - transient)

                faulty = SignedInstallation(self, data_home=home)
                self.addCleanup(faulty.program.stop)
                try:
                    state = request("GET", "/api/signing-key").json()
                    self.assertFalse(state["available"], state)
                    self.assertIn(expected, state["problem"])
                    self.assertIn(expected, faulty.program.stderr())
                    # Jobs still run; their certificates are unsigned, and no new key appeared.
                    certificate_id = faulty.shred("a.txt", b"data")
                    self.assertEqual(request("GET", "/api/certificate/signature?id=" + certificate_id).status, 404)
                    self.assertEqual(sorted(set(os.listdir(app_data)) - transient), before)
                    with open(public, encoding="ascii") as f:
                        public_pem = f.read()
                    der = run("openssl", "pkey", "-pubin", "-outform", "DER", data=public_pem.encode()).stdout
                    self.assertEqual(hashlib.sha256(der).hexdigest(), fingerprint, "the public key was replaced")
                finally:
                    # A failed case must not keep the port from the next one.
                    faulty.program.stop()


if __name__ == "__main__":
    unittest.main()
