#!/usr/bin/env python3
"""Load runs against the real binary (make load; not part of make test):
1. `clients` pollers ask /api/status every `interval` seconds for `seconds` while a
   shred job on a file of `job_mib` MiB runs: every request must be answered with 200;
   prints the request count and latency percentiles.
2. Another local user (made for the run; root only) holds `slow_connections` connections
   that trickle a byte a second while the operator polls /api/status: prints status
   latency percentiles.
3. 200 pollers (in processes of their own), each asking /api/status on a new connection
   every `interval` seconds, beside one client polling like the console: prints the
   latency percentiles of both and the kernel's count of dropped connection attempts.
4. `small_jobs` consecutive small shred jobs: prints resident memory and open file
   descriptors of the process at the start and the end, and checks the vault and the
   history agree.
tests/api/test_load.py runs a shortened version of both."""
import argparse
import http.client
import json
import os
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "api"))
from harness import HOST, PORT, SLOW_CLIENTS, Program, request  # noqa: E402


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


# Runs in a process of its own (so the pollers' threads do not hold up the probe that
# stands for the operator): `clients` threads ask /api/status on a new connection every
# `interval` seconds for `seconds`; prints latencies (ms) and errors as JSON.
POLLERS = r"""
import http.client, json, sys, threading, time
clients, interval, seconds = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
latencies, errors = [], []
def poll(end):
    while time.monotonic() < end:
        began = time.monotonic()
        try:
            c = http.client.HTTPConnection(%r, %d, timeout=30)
            c.request("GET", "/api/status", headers={"Host": "127.0.0.1:8899"})
            r = c.getresponse()
            r.read()
            c.close()
            if r.status != 200:
                errors.append("status %%d" %% r.status)
            latencies.append((time.monotonic() - began) * 1000)
        except Exception as error:
            errors.append(repr(error))
        time.sleep(max(0.0, interval - (time.monotonic() - began)))
end = time.monotonic() + seconds
threads = [threading.Thread(target=poll, args=(end,)) for _ in range(clients)]
for t in threads:
    t.start()
for t in threads:
    t.join()
print(json.dumps({"latencies": latencies, "errors": errors}))
""" % (HOST, PORT)


def listen_overflows():
    """The kernel's count of connection attempts dropped by a full listen queue."""
    with open("/proc/net/netstat") as f:
        lines = [line.split() for line in f if line.startswith("TcpExt:")]
    return int(lines[1][lines[0].index("ListenOverflows")])


def latency_figures(latencies, errors):
    return {"requests": len(latencies), "errors": len(errors),
            "p50_ms": round(percentile(latencies, 0.50) * 1000, 1),
            "p99_ms": round(percentile(latencies, 0.99) * 1000, 1),
            "max_ms": round(max(latencies) * 1000, 1) if latencies else None}


def operator_probe(seconds, interval):
    """Status latencies of one client polling on one keep-alive connection as the
    console's web view does, and its errors."""
    latencies, errors = [], []
    stop = threading.Event()
    timer = threading.Timer(seconds, stop.set)
    timer.start()
    poll_status(stop, interval, latencies, errors)
    return latencies, errors


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def pollers_on_new_connections(pid, clients, interval, seconds, processes=4):
    """`clients` pollers in `processes` processes, and the operator's probe beside them.
    Also the server's processor time per request, which does not depend on how busy the
    machine is with other work."""
    overflows = listen_overflows()
    cpu = cpu_seconds(pid)
    workers = [subprocess.Popen([sys.executable, "-c", POLLERS, str(clients // processes), str(interval),
                                 str(seconds)], stdout=subprocess.PIPE, text=True) for _ in range(processes)]
    latencies, errors = operator_probe(seconds, interval)
    poller_latencies, poller_errors = [], []
    for worker in workers:
        result = json.loads(worker.communicate(timeout=seconds + 120)[0])
        poller_latencies += [ms / 1000 for ms in result["latencies"]]
        poller_errors += result["errors"]
    answered = len(latencies) + len(poller_latencies)
    figures = {"operator": latency_figures(latencies, errors), "pollers": latency_figures(poller_latencies, poller_errors),
               "listen_overflows": listen_overflows() - overflows,
               "server_cpu_us_per_request": round((cpu_seconds(pid) - cpu) * 1e6 / max(1, answered)),
               "load_average": os.getloadavg()[0]}
    return figures, errors + poller_errors


def slow_connections_of_another_user(count, seconds, interval):
    """None when no second user can be made (not root)."""
    if os.geteuid() != 0:
        return None, []
    user = "vornload%d" % os.getpid()
    if subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", user],
                      capture_output=True).returncode != 0:
        return None, []
    try:
        holder = subprocess.Popen([sys.executable, "-c", SLOW_CLIENTS, str(count), str(seconds)], user=user,
                                  group=user, extra_groups=[], stdout=subprocess.PIPE, text=True, cwd="/")
        assert holder.stdout.readline().strip() == "open"
        latencies, errors = operator_probe(seconds, interval)
        held = json.loads(holder.stdout.readline())
        holder.wait(timeout=60)
        return {**latency_figures(latencies, errors), "other_user": held}, errors
    finally:
        subprocess.run(["userdel", user], capture_output=True)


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
    parser.add_argument("--slow-connections", type=int, default=500)
    parser.add_argument("--burst-clients", type=int, default=200)
    parser.add_argument("--burst-seconds", type=float, default=20)
    parser.add_argument("--connections-only", action="store_true", help="only runs 2 and 3")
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
            failed = False
            if not arguments.connections_only:
                polling = polling_under_a_job(token, work, arguments.clients, arguments.interval,
                                              arguments.seconds, arguments.job_mib)
                print("polling: %d clients every %.0f ms for %.0f s during a %d MiB dod_3pass job: %s" % (
                    arguments.clients, arguments.interval * 1000, arguments.seconds, arguments.job_mib,
                    json.dumps({k: v for k, v in polling.items() if k != "errors"})))
                print("polling errors: %d %s" % (len(polling["errors"]), polling["errors"][:5]))
                failed = failed or bool(polling["errors"])
            slow, slow_errors = slow_connections_of_another_user(arguments.slow_connections, arguments.burst_seconds,
                                                                 arguments.interval)
            if slow is None:
                print("another user's slow connections: skipped (needs root to make a second user)")
            else:
                print("status while another user holds %d slow connections for %.0f s: %s" % (
                    arguments.slow_connections, arguments.burst_seconds, json.dumps(slow)))
            burst, burst_errors = pollers_on_new_connections(program.process.pid, arguments.burst_clients, arguments.interval,
                                                             arguments.burst_seconds)
            print("%d pollers on new connections every %.0f ms for %.0f s: %s" % (
                arguments.burst_clients, arguments.interval * 1000, arguments.burst_seconds, json.dumps(burst)))
            print("burst errors: %d %s" % (len(burst_errors), burst_errors[:5]))
            failed = failed or bool(slow_errors or burst_errors)
            if not arguments.connections_only:
                jobs = consecutive_small_jobs(program, token, work, arguments.small_jobs)
                print("small jobs: %d: %s" % (arguments.small_jobs, json.dumps(jobs)))
                failed = failed or not jobs["consistent"] or jobs["end"]["fds"] > jobs["start"]["fds"]
        return 1 if failed else 0
    finally:
        import shutil
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
