"""Runs one test module with unittest for ctest, so that what ctest shows is true:
- a test after which a system folder changed mode or owner fails (a test may change
  only what it created; a chmod through a link it made once turned /etc to 0700);
- skipped tests make the run exit 77, which ctest shows as skipped, never passed;
- under VORN_CI (root, every package installed) a skip is a failure.

Usage: run_unittests.py MODULE (imported from the current folder)."""
import os
import sys
import unittest

SKIPPED = 77
WATCHED = ("/", "/etc", "/home", "/tmp", "/usr")


def skips_are_failures():
    return os.environ.get("VORN_CI", "") not in ("", "0")


def system_folders():
    """Mode, owner and group of each watched folder (missing ones as None)."""
    state = {}
    for folder in WATCHED:
        try:
            st = os.lstat(folder)
            state[folder] = (oct(st.st_mode), st.st_uid, st.st_gid)
        except OSError:
            state[folder] = None
    return state


class GuardedResult(unittest.TextTestResult):
    """Fails a test that changed a system folder; the folder is put back so the next
    test (and the machine) is not hurt by it."""

    def startTest(self, test):
        self._folders_before = system_folders()
        super().startTest(test)

    def stopTest(self, test):
        after = system_folders()
        changed = {f: (self._folders_before[f], after[f]) for f in WATCHED if after[f] != self._folders_before[f]}
        if changed:
            for folder, (before, _) in changed.items():
                if before is not None:
                    os.chmod(folder, int(before[0], 8) & 0o7777, follow_symlinks=False)
                    os.chown(folder, before[1], before[2], follow_symlinks=False)
            try:
                raise AssertionError("the test changed system folders (mode, owner, group before -> after): %r" % changed)
            except AssertionError:
                self.addFailure(test, sys.exc_info())
        super().stopTest(test)


def run(module):
    program = unittest.main(module=module, argv=[sys.argv[0]], exit=False, verbosity=2,
                            testRunner=unittest.TextTestRunner(resultclass=GuardedResult, verbosity=2))
    result = program.result
    if not result.wasSuccessful():
        return 1
    if result.skipped:
        reasons = sorted({reason for _, reason in result.skipped})
        if skips_are_failures():
            print("FAILED: %d test(s) skipped under VORN_CI, where every test must run: %s"
                  % (len(result.skipped), "; ".join(reasons)))
            return 1
        print("SKIPPED: %d test(s) could not run here: %s" % (len(result.skipped), "; ".join(reasons)))
        return SKIPPED
    if result.testsRun == 0:
        print("FAILED: no test ran")
        return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.path.insert(0, os.getcwd())
    sys.exit(run(__import__(sys.argv[1])))
