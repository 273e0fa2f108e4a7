"""A shortened load run (the full one is `make load`): pollers on /api/status while a
job runs, every request answered; then consecutive small jobs with open descriptors
and resident memory flat and the vault matching the history."""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "load"))
from harness import Program  # noqa: E402
import load_run  # noqa: E402


class ShortLoadTest(unittest.TestCase):
    def test_polling_during_a_job_then_many_small_jobs(self):
        work = tempfile.mkdtemp(prefix="vorn-load-")
        self.addCleanup(shutil.rmtree, work, True)
        with Program() as program:
            token = program.token()
            polling = load_run.polling_under_a_job(token, work, clients=10, interval=0.05, seconds=3, job_mib=48)
            self.assertEqual(polling["errors"], [])
            self.assertGreater(polling["requests"], 10 * 3 * 5)
            jobs = load_run.consecutive_small_jobs(program, token, work, 40)
            self.assertTrue(jobs["consistent"], jobs)
            self.assertEqual(jobs["certificates"], 41)
            self.assertLessEqual(jobs["end"]["fds"], jobs["start"]["fds"], jobs)
            # The history grows by a few KiB a job; anything like a leak of buffers shows.
            # (Sanitizer builds hold freed memory back on purpose.)
            if not any(name in os.environ for name in ("ASAN_OPTIONS", "TSAN_OPTIONS")):
                    self.assertLess(jobs["end"]["rss_kib"] - jobs["start"]["rss_kib"], 16 * 1024, jobs)


if __name__ == "__main__":
    unittest.main()
