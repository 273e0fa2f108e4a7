#!/usr/bin/env python3
"""Load runs against the real binary (make load; not part of make test):
1. `clients` pollers ask /api/status every `interval` seconds for `seconds` while a
   shred job on a file of `job_mib` MiB runs: every request must be answered with 200;
   prints the request count and latency percentiles.
2. `small_jobs` consecutive small shred jobs: prints resident memory and open file
   descriptors of the process at the start and the end, and checks the vault and the
   history agree.
tests/api/test_load.py runs a shortened version of both."""
import argparse
import http.client
import json
import os
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "api"))
from harness import HOST, PORT, Program, request  # noqa: E402


def poll_status(stop, interval, latencies, errors):
    connection = None
    while not stop.is_set():
        began = time.monotonic()
        try:
            if connection is None:
                connection = http.client.HTTPConnection(HOST, PORT, timeout=10)
            connection.request("GET", "/api/status", headers={"Host": "127.0.0.1:8899"})
            response = connection.getresponse()
            body = response.read()
            if response.status != 200:
                errors.append("status %d" % response.status)
            else:
                json.loads(body)
            latencies.append(time.monotonic() - began)
        except (OSError, http.client.HTTPException, ValueError) as error:
            errors.append(repr(error))
            if connection is not None:
                connection.close()
            connection = None
        stop.wait(max(0.0, interval - (time.monotonic() - began)))
    if connection is not None:
        connection.close()


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))] if ordered else float("nan")


def wait_until_idle(timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if not request("GET", "/api/status").json()["is_running"]:
            return
        time.sleep(0.01)
    raise AssertionError("the job did not end in time")


def polling_under_a_job(token, work, clients, interval, seconds, job_mib):
    """Returns a dict of figures; raises when a request failed."""
    target = os.path.join(work, "big.bin")
    with open(target, "wb") as f:
        chunk = os.urandom(1 << 20)
        for _ in range(job_mib):
            f.write(chunk)
    stop = threading.Event()
    latencies, errors = [], []
    threads = [threading.Thread(target=poll_status, args=(stop, interval, latencies, errors)) for _ in range(clients)]
    for thread in threads:
        thread.start()
    began = time.monotonic()
    reply = request("POST", "/api/shred", body=json.dumps({"paths": [target], "algorithm": "dod_3pass"}),
                    headers={"X-CSRF-Token": token})
    assert reply.json() == {"status": "started"}, reply.body
    job_seconds = None
    while time.monotonic() - began < seconds:
        time.sleep(0.2)
        if job_seconds is None and not request("GET", "/api/status").json()["is_running"]:
            job_seconds = time.monotonic() - began
    stop.set()
    for thread in threads:
        thread.join()
    if job_seconds is None:
        wait_until_idle(600)
        job_seconds = time.monotonic() - began
    return {"requests": len(latencies), "errors": errors, "job_seconds": round(job_seconds, 1),
            "p50_ms": round(percentile(latencies, 0.50) * 1000, 1),
            "p99_ms": round(percentile(latencies, 0.99) * 1000, 1),
            "max_ms": round(max(latencies) * 1000, 1) if latencies else None}


def process_figures(pid):
    """Resident memory, and open descriptors once the last request's connection has
    closed (the fewest of a few looks)."""
    fds = []
    for _ in range(5):
        fds.append(len(os.listdir("/proc/%d/fd" % pid)))
        time.sleep(0.05)
    with open("/proc/%d/status" % pid) as f:
        rss = next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))
    return {"rss_kib": rss, "fds": min(fds)}


def consecutive_small_jobs(program, token, work, count):
    """Runs `count` small jobs; returns the figures at the start (after one warm-up
    job) and the end, and whether the vault and history agree."""
    def one_job(n):
        path = os.path.join(work, "small-%d.txt" % n)
        with open(path, "wb") as f:
            f.write(os.urandom(4096))
        reply = request("POST", "/api/shred", body=json.dumps({"paths": [path]}), headers={"X-CSRF-Token": token})
        assert reply.json() == {"status": "started"}, reply.body
        wait_until_idle(60)
        assert not os.path.exists(path), path

    one_job(0)
    start = process_figures(program.process.pid)
    for n in range(1, count):
        one_job(n)
    end = process_figures(program.process.pid)
    vault = os.path.join(program.app_data, "certificates")
    files = sorted(n for n in os.listdir(vault) if n.startswith("cert_") and n.endswith(".json"))
    for name in files:
        with open(os.path.join(vault, name), encoding="utf-8") as f:
            json.load(f)
    listed = request("GET", "/api/certificates").json()["certificates"]
    consistent = sorted("cert_%s.json" % c["certificate_id"] for c in listed) == files
    return {"start": start, "end": end, "certificates": len(listed), "vault_files": len(files),
            "consistent": consistent}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", default=None)
    parser.add_argument("--clients", type=int, default=50)
    parser.add_argument("--interval", type=float, default=0.05)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--job-mib", type=int, default=1024)
    parser.add_argument("--small-jobs", type=int, default=200)
    arguments = parser.parse_args()
    if arguments.binary:
        os.environ["VORN_BINARY"] = os.path.abspath(arguments.binary)
        import harness
        harness.BINARY = os.environ["VORN_BINARY"]
    # Not under /var: the safety policy refuses the system folders.
    work = tempfile.mkdtemp(prefix="vorn-load-", dir=os.environ.get("VORN_LOAD_DIR"))
    try:
        with Program() as program:
            token = program.token()
            polling = polling_under_a_job(token, work, arguments.clients, arguments.interval, arguments.seconds,
                                          arguments.job_mib)
            print("polling: %d clients every %.0f ms for %.0f s during a %d MiB dod_3pass job: %s" % (
                arguments.clients, arguments.interval * 1000, arguments.seconds, arguments.job_mib,
                json.dumps({k: v for k, v in polling.items() if k != "errors"})))
            print("polling errors: %d %s" % (len(polling["errors"]), polling["errors"][:5]))
            jobs = consecutive_small_jobs(program, token, work, arguments.small_jobs)
            print("small jobs: %d: %s" % (arguments.small_jobs, json.dumps(jobs)))
        failed = polling["errors"] or not jobs["consistent"] or jobs["end"]["fds"] > jobs["start"]["fds"]
        return 1 if failed else 0
    finally:
        import shutil
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
