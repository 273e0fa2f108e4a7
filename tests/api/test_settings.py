"""The settings route and its file, against the real binary."""
import json
import os
import unittest

from harness import Program, request

DEFAULT_TEMPLATE = ('{"audit":{"mask_paths":false,"retention_policy":"unlimited"},'
                    '"defaults":{"obfuscate":true,"security_level":"quick","sound":true,"verify":true,'
                    '"wipe_slack":true},"operator_name":%s,"organization":{"company_name":""}}')


class SettingsTest(unittest.TestCase):
    def setUp(self):
        self.program = Program().__enter__()
        self.token = self.program.token()
        self.file = os.path.join(self.program.app_data, "settings.json")

    def tearDown(self):
        self.program.__exit__(None, None, None)

    def post(self, body):
        return request("POST", "/api/settings", body=body, headers={"X-CSRF-Token": self.token})

    def file_text(self):
        with open(self.file, "rb") as f:
            return f.read().decode("utf-8")

    def test_first_read_gives_the_default_document_and_writes_nothing(self):
        for method in ("GET", "DELETE", "PUT", "OPTIONS"):
            reply = request(method, "/api/settings")
            self.assertEqual(reply.status, 200)
            self.assertEqual(reply.text(), DEFAULT_TEMPLATE % '"auditor"', method)
        self.assertFalse(os.path.exists(self.file))

    def test_save_replaces_the_whole_document(self):
        reply = self.post('{"operator_name": "Ann Example", "x": [1, 2.5, {"é": null}]}')
        self.assertEqual(reply.text(),
                         '{"settings":{"operator_name":"Ann Example","x":[1,2.5,{"é":null}]},"success":true}')
        self.assertEqual(self.file_text(),
                         '{\n  "operator_name": "Ann Example",\n  "x": [\n    1,\n    2.5,\n'
                         '    {\n      "é": null\n    }\n  ]\n}')
        self.post('{"operator_name":"Bob"}')
        # Members not sent are gone, not merged from the old file.
        self.assertEqual(request("GET", "/api/settings").json(), {"operator_name": "Bob"})
        kept = {"settings.json", "certificates", "signing_key.pem", "signing_key.pub.pem"}
        leftovers = [n for n in os.listdir(self.program.app_data) if n not in kept]
        self.assertEqual(leftovers, [])

    def test_any_json_value_is_kept(self):
        for body, stored in [("null", "null"), (" [] ", "[]"), ('"text"', '"text"'), ("{}", "{}"), ("3.0", "3.0")]:
            with self.subTest(body=body):
                reply = self.post(body)
                self.assertEqual(reply.json(), {"settings": json.loads(body), "success": True})
                self.assertEqual(self.file_text(), stored)
                self.assertEqual(request("GET", "/api/settings").text(), stored)

    def test_invalid_bodies_change_nothing(self):
        self.post('{"operator_name":"Kept"}')
        before = self.file_text()
        for body in [b"", b"   ", b"{", b'{"a":1} x', b"\xef\xbb\xbf{}", b'{"a":"\xff"}', b"[" * 129 + b"]" * 129,
                     b"1e400"]:
            with self.subTest(body=body[:20]):
                reply = self.post(body)
                self.assertEqual(reply.status, 200)
                self.assertEqual(reply.text(), '{"error":"Invalid JSON","success":false}')
                self.assertEqual(self.file_text(), before)
        self.assertEqual(self.post(b"[" * 128 + b"]" * 128).json()["success"], True)

    def test_damaged_file_reads_as_default(self):
        os.makedirs(self.program.app_data, exist_ok=True)
        for content in [b'{"operator_name": "cut', b"", b"\xff\xfe", b'{"a":1}{"b":2}']:
            with self.subTest(content=content):
                with open(self.file, "wb") as f:
                    f.write(content)
                self.assertEqual(request("GET", "/api/settings").text(), DEFAULT_TEMPLATE % '"auditor"')
                with open(self.file, "rb") as f:
                    self.assertEqual(f.read(), content)  # left for the next save to replace

    def test_failed_save_reports_false_and_keeps_the_old_file(self):
        # A folder in the file's place makes the final rename fail (even as root).
        os.makedirs(os.path.join(self.file, "blocker"))
        reply = self.post('{"operator_name":"Lost"}')
        self.assertEqual(reply.json(), {"settings": {"operator_name": "Lost"}, "success": False})
        self.assertTrue(os.path.isdir(self.file))
        self.assertEqual([n for n in os.listdir(self.program.app_data) if n.startswith("settings.json.")], [])


class DefaultOperatorTest(unittest.TestCase):
    def test_operator_name_follows_the_login_name(self):
        import pwd
        account = pwd.getpwuid(os.getuid()).pw_name
        cases = [
            ({"USER": "ann", "LOGNAME": "bob"}, "ann"),
            ({"USER": None, "LOGNAME": "bob"}, "bob"),
            ({"USER": "", "LOGNAME": "bob"}, ""),  # set but empty is still used
            ({"USER": None, "LOGNAME": None}, account),
        ]
        for env, expected in cases:
            with self.subTest(env=env), Program(env=env):
                self.assertEqual(request("GET", "/api/settings").json()["operator_name"], expected)


if __name__ == "__main__":
    unittest.main()
