#!/usr/bin/env python3
"""Runs vorn_unit_tests.exe under Wine one test suite at a time, so a suite that
crashes or hangs fails alone instead of ending the run. Tests named in the skip list
(a shell-style pattern and its reason per line, tab-separated) are not run: each is
printed with its reason and counted as skipped. Exit 1 when any test failed."""
import fnmatch
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SUITE_SECONDS = 240


def read_skips(path):
    skips = []
    with open(path, encoding="utf-8") as listing:
        for line in listing:
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            pattern, _, reason = line.partition("\t")
            skips.append((pattern.strip(), reason.strip()))
    return skips


def list_tests(exe):
    out = subprocess.run(["wine", exe, "--gtest_list_tests"], capture_output=True, text=True,
                         errors="replace", check=True).stdout
    tests, suite = [], None
    for line in out.replace("\r", "").splitlines():
        if not line.strip() or line.startswith("Running main"):
            continue
        if not line.startswith(" "):
            suite = line.split("#")[0].strip()
        else:
            tests.append(suite + line.split("#")[0].strip())
    return tests


def run_batch(exe, names, label, scratch, log, seconds):
    """The outcome of each test of `names` run in one Wine process; None when the
    process wrote no results (it crashed or hung)."""
    xml = label + ".xml"
    command = ["wine", exe, "--gtest_filter=" + ":".join(names), "--gtest_output=xml:" + xml]
    try:
        run = subprocess.run(command, capture_output=True, text=True, errors="replace", timeout=seconds,
                             cwd=scratch)
        log.write(run.stdout + run.stderr)
    except subprocess.TimeoutExpired:
        log.write(f"{label}: timed out after {seconds} s\n")
    path = os.path.join(scratch, xml)
    if not os.path.exists(path):
        return None
    results = {}
    for case in ET.parse(path).getroot().iter("testcase"):
        name = case.get("classname") + "." + case.get("name")
        if case.find("failure") is not None:
            results[name] = "failed"
        elif case.get("result") == "skipped" or case.find("skipped") is not None:
            results[name] = "skipped"
        else:
            results[name] = "passed"
    return results


def main():
    exe, skip_file, log_path = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    skips = read_skips(skip_file)
    tests = list_tests(exe)
    skipped_by_list, to_run = [], {}
    for test in tests:
        reason = next((r for p, r in skips if fnmatch.fnmatchcase(test, p)), None)
        if reason is not None:
            skipped_by_list.append((test, reason))
        else:
            to_run.setdefault(test.split(".")[0], []).append(test)
    for pattern, reason in skips:
        if not any(fnmatch.fnmatchcase(test, pattern) for test in tests):
            print(f"note: skip pattern {pattern} matches no test")
    passed = skipped = 0
    failed = []
    with open(log_path, "w", encoding="utf-8") as log, tempfile.TemporaryDirectory() as scratch:
        # All at once first; only when that run dies before writing its results, suite by
        # suite, so the crash is pinned to its suite and the others still count.
        every = [name for names in to_run.values() for name in names]
        results = run_batch(exe, every, "all", scratch, log, SUITE_SECONDS * 2)
        if results is None:
            results = {}
            for suite, names in to_run.items():
                results.update(run_batch(exe, names, suite, scratch, log, SUITE_SECONDS) or {})
        for name in every:
            outcome = results.get(name, "failed (its suite crashed or hung before it ended)")
            if outcome == "passed":
                passed += 1
            elif outcome == "skipped":
                skipped += 1
            else:
                failed.append((name, outcome))
    for test, reason in skipped_by_list:
        print(f"SKIP {test}: {reason}")
    for test, outcome in failed:
        print(f"FAIL {test}: {outcome}")
    print(f"unit tests under Wine: {passed} passed, {skipped + len(skipped_by_list)} skipped "
          f"({len(skipped_by_list)} listed for Windows, {skipped} by the tests themselves), "
          f"{len(failed)} failed; output in {log_path}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
