"""Start-up: data folders and the headless mode."""
import os
import tempfile
import unittest

from harness import Program, request


class DataFolderTest(unittest.TestCase):
    def test_folders_are_made_under_the_first_usable_base(self):
        with tempfile.TemporaryDirectory() as scratch:
            xdg, home, tmp = (os.path.join(scratch, n) for n in ("xdg", "home", "tmp"))
            for n in (home, tmp):
                os.makedirs(n)
            cases = [
                ({"XDG_DATA_HOME": xdg, "HOME": home, "TMPDIR": tmp}, xdg),
                ({"XDG_DATA_HOME": None, "HOME": home, "TMPDIR": tmp}, os.path.join(home, ".local", "share")),
                ({"XDG_DATA_HOME": "relative", "HOME": None, "TMPDIR": tmp}, tmp),
            ]
            for env, base in cases:
                with self.subTest(env=env), Program(env=env) as program:
                    app_data = os.path.join(base, "VornShredder")
                    self.assertTrue(os.path.isdir(os.path.join(app_data, "certificates")))
                    token = program.token()
                    request("POST", "/api/settings", body="{}", headers={"X-CSRF-Token": token})
                    self.assertTrue(os.path.isfile(os.path.join(app_data, "settings.json")))

    def test_unusable_data_folder_does_not_stop_start_up(self):
        with tempfile.TemporaryDirectory() as scratch:
            blocker = os.path.join(scratch, "file")
            open(blocker, "w").close()
            with Program(env={"XDG_DATA_HOME": blocker}) as program:
                self.assertEqual(request("GET", "/api/status").status, 200)
                self.assertEqual(request("GET", "/api/settings").json()["operator_name"], "auditor")
                reply = request("POST", "/api/settings", body="{}", headers={"X-CSRF-Token": program.token()})
                self.assertEqual(reply.json()["success"], False)


if __name__ == "__main__":
    unittest.main()
