"""Other local users: any user can reach 127.0.0.1:8899, but only the operator's own
processes are served. A second user is created for the test (root only) and removed
afterwards; its requests, even with a valid token, get 403 and change nothing."""
import json
import os
import subprocess
import tempfile
import time
import unittest

from harness import HOST, PORT, SLOW_CLIENTS, Program, request, request_as

class OtherUserTest(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to create a second user")
        self.user = "vorntest%d" % os.getpid()
        if subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                           self.user], capture_output=True).returncode != 0:
            self.skipTest("useradd is not available or not permitted")
        self.addCleanup(subprocess.run, ["userdel", self.user], capture_output=True)
        self.work = tempfile.mkdtemp(prefix="vorn-other-user-")
        os.chmod(self.work, 0o755)
        self.addCleanup(subprocess.run, ["rm", "-rf", self.work])
        self.program = Program().__enter__()
        self.addCleanup(self.program.__exit__, None, None, None)
        self.token = self.program.token()

    def as_other_user(self, method, target, body="", token=""):
        return request_as(self.user, method, target, body, token)

    def as_other_user_run(self, *command):
        subprocess.run(command, user=self.user, group=self.user, extra_groups=[], check=True, cwd="/")

    def test_a_link_another_user_swaps_in_after_the_scan_is_never_followed(self):
        # A shared, sticky trash that the other user made, holding a folder of the
        # operator's; the operator's own documents elsewhere.
        shared = os.path.join(self.work, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        self.as_other_user_run("mkdir", "-m", "1777", os.path.join(shared, ".Trash"))
        trash = os.path.join(shared, ".Trash", "0")
        os.makedirs(os.path.join(trash, "files"))
        offered = os.path.join(trash, "files", "report.txt")
        with open(offered, "wb") as f:
            f.write(b"trashed " * 100)
        documents = os.path.join(self.work, "home", "Documents")
        os.makedirs(os.path.join(documents, "files"))
        real = os.path.join(documents, "files", "report.txt")
        with open(real, "wb") as f:
            f.write(b"the operator's real report " * 100)
        scanned = request("POST", "/api/scan", body=json.dumps({"paths": [offered]}),
                          headers={"X-CSRF-Token": self.token}).json()["items"][0]
        self.assertTrue(scanned["exists"])

        # Between the scan and the shred: the trash folder renamed away, a link in its place.
        self.as_other_user_run("mv", trash, trash + ".old")
        self.as_other_user_run("ln", "-s", documents, trash)
        reply = request("POST", "/api/shred", body=json.dumps({"paths": [offered], "algorithm": "quick_zero"}),
                        headers={"X-CSRF-Token": self.token})
        self.assertEqual(reply.text(), '{"status":"started"}')
        deadline = time.time() + 30
        while request("GET", "/api/status").json()["is_running"]:
            self.assertLess(time.time(), deadline)
            time.sleep(0.05)
        item = request("GET", "/api/certificate/json").json()["items"][0]
        self.assertEqual(item["status"], "FAILED")
        self.assertIn("a symbolic link that belongs to another user", item["error"])
        self.assertIn(trash, item["error"])
        with open(real, "rb") as f:
            self.assertEqual(f.read(), b"the operator's real report " * 100)
        with open(os.path.join(trash + ".old", "files", "report.txt"), "rb") as f:
            self.assertEqual(f.read(), b"trashed " * 100)

    def test_other_user_is_refused_before_any_handler(self):
        victim = os.path.join(self.work, "victim.txt")
        with open(victim, "w") as f:
            f.write("operator's file")
        os.chmod(victim, 0o666)
        for method, target, body, token in [
            ("GET", "/api/csrf", "", ""),
            ("GET", "/", "", ""),
            ("GET", "/api/status", "", ""),
            ("POST", "/api/shred", json.dumps({"paths": [victim]}), self.token),
            ("POST", "/api/settings", '{"operator_name": "mallory"}', self.token),
            ("GET", "/no/such/path", "", ""),
        ]:
            with self.subTest(target=target):
                reply = self.as_other_user(method, target, body, token)
                self.assertEqual(reply["status"], 403)
                answer = json.loads(reply["body"])
                self.assertIs(answer["success"], False)
                self.assertIn("another user", answer["error"])
        self.assertTrue(os.path.exists(victim))
        self.assertFalse(request("GET", "/api/status").json()["is_running"])
        self.assertNotIn("mallory", json.dumps(request("GET", "/api/settings").json()))
        # The operator's own process is still served.
        self.assertEqual(request("GET", "/api/csrf").json()["csrf_token"], self.token)

    def test_many_slow_connections_of_another_user_do_not_hold_up_the_operator(self):
        count = 300  # several times the connection threads a user may hold
        holder = subprocess.Popen(["/usr/bin/python3", "-c", SLOW_CLIENTS, str(count), "8"], user=self.user,
                                  group=self.user, extra_groups=[], stdout=subprocess.PIPE, text=True, cwd="/")
        self.addCleanup(holder.kill)
        self.assertEqual(holder.stdout.readline().strip(), "open")
        slowest = 0.0
        for _ in range(40):
            began = time.monotonic()
            self.assertEqual(request("GET", "/api/status").status, 200)
            slowest = max(slowest, time.monotonic() - began)
            time.sleep(0.1)
        result = json.loads(holder.stdout.readline())
        holder.wait(timeout=30)
        print("status while another user held %d slow connections: slowest %.1f ms" % (count, slowest * 1000))
        # Each was answered and closed, none left waiting for its next byte.
        self.assertEqual(result, {"closed": count, "refused": count})
        self.assertLess(slowest, 1.0)

    def test_a_connection_flood_never_reads_as_another_user_to_the_operator(self):
        # A desktop session's default (1,024 open files, a higher hard limit), and a hard
        # limit of 1,024 that cannot be raised: then the operator may be asked to try
        # again (503), never told that someone else is connecting (403).
        self.program.stop()
        for limit, allowed in (("1024:16384", {200}), ("1024:1024", {200, 503})):
            with self.subTest(limit=limit):
                program = Program(wrapper=["prlimit", "--nofile=" + limit, "--"]).__enter__()
                try:
                    with open("/proc/%d/limits" % program.process.pid) as f:
                        soft = [line.split() for line in f if line.startswith("Max open files")][0][3]
                    self.assertEqual(soft, limit.split(":")[1], "the soft limit is raised to the hard one")
                    # Ten seconds: under a full suite's load a poll may take a third of a second.
                    flood = subprocess.Popen(["/usr/bin/python3", "-c", FLOOD, "10"], user=self.user, group=self.user,
                                             extra_groups=[], stdout=subprocess.PIPE, text=True, cwd="/")
                    self.addCleanup(flood.kill)
                    self.assertEqual(flood.stdout.readline().strip(), "flooding")
                    statuses = []
                    while flood.poll() is None:
                        statuses.append(request("GET", "/api/status").status)
                        time.sleep(0.05)
                    print("limit %s: %d polls during another user's flood, statuses %s"
                          % (limit, len(statuses), {s: statuses.count(s) for s in set(statuses)}))
                    self.assertGreater(len(statuses), 20)
                    self.assertLessEqual(set(statuses), allowed)
                finally:
                    program.__exit__(None, None, None)


# Runs as the other user: opens and drops connections as fast as it can for the given
# seconds, holding up to 2,000 open at a time.
FLOOD = r"""
import socket, sys, time
end = time.time() + float(sys.argv[1])
held = []
print("flooding", flush=True)
while time.time() < end:
    try:
        held.append(socket.create_connection((%r, %d), timeout=1))
    except OSError:
        pass
    if len(held) >= 2000:
        for s in held:
            s.close()
        held = []
""" % (HOST, PORT)


if __name__ == "__main__":
    unittest.main()
