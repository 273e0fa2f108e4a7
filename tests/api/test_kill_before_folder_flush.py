"""A file reads as SUCCESS only once the removal of its name is durable: the program
holds a folder's results until it has flushed that folder. Here strace (a tool nobody
here wrote) kills the real program with SIGKILL at the moment it asks for that flush,
when every file of the folder is already overwritten and removed; the record rebuilt
at the next start must not call any of them SUCCESS, while the folder flushed before
the kill keeps its SUCCESS items."""
import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import Program, request

FILES = 6


def traced_threads(pid):
    """Whether every thread of `pid` has a tracer attached."""
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/status" % (pid, task)) as f:
            if "TracerPid:\t0\n" in f.read():
                return False
    return True


@unittest.skipUnless(shutil.which("strace"), "needs strace to kill the program at a chosen system call")
class KillBeforeFolderFlushTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vorn-flush-kill-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)

    def make_folder(self, name):
        folder = os.path.join(self.work, "t", name)
        os.makedirs(folder)
        for index in range(FILES):
            with open(os.path.join(folder, "%s%02d.dat" % (name, index)), "wb") as f:
                f.write(os.urandom(8192))
        return folder

    def test_files_removed_before_the_kill_but_not_flushed_never_read_success(self):
        first, second = self.make_folder("first"), self.make_folder("second")
        data_home = os.path.join(self.work, "data")
        with Program(env={"XDG_DATA_HOME": data_home}) as program:
            token = program.token()
            pid = program.process.pid
            # The first flush of the second folder is refused by a SIGKILL before it
            # runs (-P matches a descriptor by the path it stands for). On a loaded
            # machine the batch may flush before the folder's last file is removed; then
            # fewer files were removed, and still none of them was flushed.
            tracer = subprocess.Popen(["strace", "-f", "-qq", "-o", os.devnull, "-p", str(pid), "-P", second,
                                       "-e", "trace=fsync", "-e", "inject=fsync:signal=KILL:when=1"])
            self.addCleanup(tracer.wait)
            deadline = time.time() + 10
            while not traced_threads(pid):
                self.assertLess(time.time(), deadline, "strace never attached")
                time.sleep(0.05)
            body = {"paths": [first, second], "algorithm": "nist_clear", "verify": True, "obfuscate": True}
            reply = request("POST", "/api/shred", body=json.dumps(body), headers={"X-CSRF-Token": token})
            self.assertEqual(reply.text(), '{"status":"started"}')
            self.assertEqual(program.process.wait(timeout=60), -9, "the program was not killed at the flush")
            # Killed after files of the second folder were removed, before its flush.
            self.assertFalse(os.path.exists(first))
            left = os.listdir(second)
            self.assertLess(len(left), FILES, "no file of the second folder was removed before its flush")
            self.assertTrue(os.path.exists(os.path.join(data_home, "VornShredder", "job_journal.jsonl")))

        with Program(env={"XDG_DATA_HOME": data_home}):
            record = request("GET", "/api/certificate/json").json()
        by_name = {os.path.basename(item["path"]): item for item in record["items"]}
        self.assertEqual(len(by_name), 2 * FILES + 2, record["items"])
        for index in range(FILES):
            with self.subTest(folder="first", item=index):
                self.assertEqual(by_name["first%02d.dat" % index]["status"], "SUCCESS")
            with self.subTest(folder="second", item=index):
                item = by_name["second%02d.dat" % index]
                self.assertEqual(item["status"], "FAILED")
                self.assertTrue(item["error"])
        self.assertEqual(by_name["first"]["status"], "SUCCESS")
        self.assertEqual(by_name["second"]["status"], "FAILED")
        self.assertEqual(record["successful_items"], FILES + 1)
        self.assertNotEqual(record["sanitization_status"], "SUCCESS")


if __name__ == "__main__":
    unittest.main()
