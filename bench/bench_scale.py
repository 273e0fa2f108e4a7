"""How the real vorn-shredder scales with the size of a job and of its vault.

Prints, on this machine: files per second and the program's peak RSS (VmHWM) for one
job over 10k, 100k and 1M small files; status reply times while the biggest job runs
(polled 20 times a second, as a busy console would); start-up time to the first reply
and idle RSS headless with a vault of 1,000 certificates of which 20 hold 50,000 items;
the time and size of the console's vault list (GET /api/certificates, and with
?summary=1); and how long Chromium takes to load the HTML certificate of 50,000 items.
A table of the goals closes the run.

Everything happens on a size-limited tmpfs mounted inside a temporary folder under /tmp,
unmounted and removed at the end: the program never shreds outside it. Needs root (for
the mount; `make bench-scale` also gives the run a network namespace of its own).

The vault is not built by running 1,000 jobs: one small real job leaves a signed record,
and bench/vault_fixture (built from the program's own certificate code) clones it under
new ids and item counts, recomputes the seal, and signs and stores each clone with the
data folder's key through the vault's own store function.

The documents of the million-item record (HTML, CSV, JSON) are timed to their first byte and
their last, each with the program's peak RSS while it was made (VmHWM reset before each):
in the full run those of the million-file job's record; with --quick or --only documents,
those of a million-item record the filler makes. The first start of the vault, without
its index, is timed to its first reply and to the moment its list is whole.

Run it with `make bench-scale` (about two minutes on 2 cores) or with --quick (2k/10k/20k files, a
vault of 100 with 2 records of 5,000 items; under a minute) while trying changes; --files N
runs one job of N files of 1 KiB alone, to set two builds side by side (VORN_BINARY).
Environment: VORN_BINARY (path of the program), VORN_VAULT_FIXTURE (path of the filler).
"""
import argparse
import http.client
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from bench_program import BINARY, HOST, PORT, Program, port_is_open

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
FIXTURE = os.environ.get("VORN_VAULT_FIXTURE") or os.path.join(ROOT, "build", "vault_fixture")
NODE_MODULES = os.path.join(ROOT, "tests", "e2e", "node_modules")
MiB = 1 << 20
RESULTS = []  # (name, figure, goal, met)

FULL = {"jobs": [(10_000, 1024), (100_000, 1024), (1_000_000, 0)], "vault": 1000, "big": 20, "big_items": 50_000,
        "doc_items": 1_000_000}
QUICK = {"jobs": [(2_000, 1024), (10_000, 1024), (20_000, 0)], "vault": 100, "big": 2, "big_items": 5_000,
         "doc_items": 1_000_000}
POLL_SECONDS = 0.05  # 20 status requests a second


def record(name, figure, goal, met):
    RESULTS.append((name, figure, goal, met))
    verdict = "" if met is None else ("met" if met else "NOT MET")
    print(f"{name:<70} {figure:<36} goal {goal:<22} {verdict}", flush=True)


def info(name, figure):
    print(f"{name:<70} {figure}", flush=True)


def proc_kib(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def percentile(samples, fraction):
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


def count_text(n):
    return f"{n:,}"


# ---------------------------------------------------------------- fixtures

class Scratch:
    """A tmpfs of its own inside a fresh folder under /tmp; removed on exit."""

    def __init__(self, size_gib, inodes):
        self.folder = tempfile.mkdtemp(prefix="vorn-scale-", dir="/tmp")
        self.mount = os.path.join(self.folder, "fs")
        os.mkdir(self.mount)
        subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size_gib}g,nr_inodes={inodes},mode=0700",
                        "vorn-scale", self.mount], check=True)

    def path(self, *parts):
        return os.path.join(self.mount, *parts)

    def close(self):
        subprocess.run(["umount", self.mount], check=False)
        shutil.rmtree(self.folder, ignore_errors=True)


def make_files(folder, count, size):
    """`count` files of `size` bytes in sub-folders of 10,000; returns the number of items
    a job over `folder` records (files, sub-folders and the folder itself)."""
    os.mkdir(folder)
    data = b"\xa5" * size
    folders = 0
    for index in range(count):
        if index % 10_000 == 0:
            sub = os.path.join(folder, f"d{index // 10_000:04d}")
            os.mkdir(sub)
            folders += 1
        fd = os.open(os.path.join(sub, f"f{index:07d}.bin"), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        if data:
            os.write(fd, data)
        os.close(fd)
    return count + folders + 1


# ---------------------------------------------------------------- the program

class StatusPoller(threading.Thread):
    """Polls /api/status on a connection of its own every POLL_SECONDS until the job
    has ended; keeps each reply's time."""

    def __init__(self):
        super().__init__(daemon=True)
        self.samples = []
        self.last = None
        self.error = None

    def run(self):
        connection = http.client.HTTPConnection(HOST, PORT, timeout=30)
        try:
            while True:
                started = time.perf_counter()
                connection.request("GET", "/api/status")
                response = connection.getresponse()
                body = response.read()
                self.samples.append(time.perf_counter() - started)
                if response.getheader("Connection", "").lower() == "close":
                    connection.close()
                    connection = http.client.HTTPConnection(HOST, PORT, timeout=30)
                self.last = json.loads(body)
                if not self.last["is_running"]:
                    return
                time.sleep(POLL_SECONDS)
        except Exception as error:  # reported by the caller
            self.error = error
        finally:
            connection.close()


def run_job(program, target, algorithm, expect_items):
    """One shred job over `target`: seconds from the start request to the status that says
    it ended, the program's peak RSS in KiB, the status reply times during it and the size
    of the record's vault file (written from the spooled results and signed by reading it back)."""
    body = {"paths": [target], "algorithm": algorithm, "wipe_slack": True, "obfuscate": True, "verify": True,
            "issue_trim": False}
    started = time.perf_counter()
    if program.post_json("/api/shred", body).get("status") != "started":
        raise RuntimeError("the shred job did not start")
    poller = StatusPoller()
    poller.start()
    poller.join()
    seconds = time.perf_counter() - started
    peak_kib = proc_kib(program.pid(), "VmHWM")  # before any reply of the certificate
    if poller.error is not None:
        raise RuntimeError(f"status polling failed: {poller.error}")
    if os.path.lexists(target):
        raise RuntimeError(f"{target} still exists after the job")
    if not poller.last["has_certificate"]:
        raise RuntimeError("the job ended without a certificate")
    head, record_bytes = newest_certificate_head(program.home)
    if head.get("sanitization_status") != "SUCCESS" or head.get("successful_items") != expect_items:
        raise RuntimeError(f"job not fully successful: {head.get('sanitization_status')}, "
                           f"{head.get('successful_items')} of {expect_items} items")
    return seconds, peak_kib, poller.samples, record_bytes


def newest_certificate_head(home):
    """The counts and status of the newest vault file, read from its head (the members
    before "items"), so checking a job never asks the program for a huge reply; and the
    file's size."""
    folder = os.path.join(home, "VornShredder", "certificates")
    newest = max((e for e in os.scandir(folder) if e.name.endswith(".json")), key=lambda e: e.stat().st_mtime_ns)
    with open(newest.path, encoding="utf-8") as f:
        head = f.read(8192)
    head = head[:head.index('"items"')].rstrip().rstrip(",") + "}"
    return json.loads(head), newest.stat().st_size


def bench_jobs(scratch, plan):
    rates = {}
    for count, size in plan["jobs"]:
        home = scratch.path(f"job-{count}")
        os.mkdir(home)
        target = scratch.path(f"files-{count}")
        made = time.perf_counter()
        items = make_files(target, count, size)
        info(f"  ({count_text(count)} files made in {time.perf_counter() - made:.1f} s)", "")
        program = Program(home)
        try:
            seconds, peak_kib, samples, record_bytes = run_job(program, target, "nist_clear", items)
            if (count, size) == plan["jobs"][-1]:
                # Documents of the job's record are made from its vault file when asked for.
                last_id = program.get_json("/api/status")["certificate_id"]
                bench_documents(program, last_id, count, with_goals=count >= 1_000_000)
        finally:
            program.stop()
        shutil.rmtree(home, ignore_errors=True)
        kind = f"{size // 1024} KiB" if size else "empty (bounds the time)"
        label = f"{count_text(count)} × {kind}, nist_clear"
        rate = count / seconds
        rates[count] = rate
        info(f"job: {label}", f"{seconds:.1f} s, {rate:,.0f} files/s, peak RSS {peak_kib / 1024:.1f} MiB, "
                             f"record file {record_bytes / MiB:.1f} MiB")
        if (count, size) == plan["jobs"][0]:
            record(f"peak RSS, {count_text(count)}-file job", f"{peak_kib / 1024:.1f} MiB", "< 48 MiB",
                   peak_kib < 48 * 1024)
        if len(plan["jobs"]) > 1 and (count, size) == plan["jobs"][1]:
            first = rates[plan["jobs"][0][0]]
            record(f"files/s, {count_text(count)} × 1 KiB, nist_clear", f"{rate:,.0f} files/s",
                   f">= {first * 0.9:,.0f} (0.9 × {count_text(plan['jobs'][0][0])})", rate >= first * 0.9)
        if len(plan["jobs"]) > 2 and (count, size) == plan["jobs"][2]:
            record(f"peak RSS, {count_text(count)}-file job ({'empty files' if not size else kind})",
                   f"{peak_kib / 1024:.1f} MiB", "< 96 MiB", peak_kib < 96 * 1024)
            p50, p99 = percentile(samples, .5), percentile(samples, .99)
            record(f"status reply p99 during the {count_text(count)}-file job",
                   f"p50 {p50 * 1e3:.2f} ms, p99 {p99 * 1e3:.2f} ms, max {max(samples) * 1e3:.0f} ms "
                   f"({len(samples)})", "< 5 ms", p99 < 0.005)


class VaultProgram(Program):
    """The program started on an existing data folder, timed to its first reply."""

    def __init__(self, home):
        self.home = home
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "XDG_DATA_HOME": home, "HOME": home,
               "USER": "bench", "TMPDIR": home}
        if port_is_open():
            raise SystemExit("port 8899 is in use: stop the other vorn-shredder (or run as root for a namespace)")
        self.log = open(os.path.join(home, "program.log"), "ab")
        started = self.started_at = time.perf_counter()
        self.process = subprocess.Popen([BINARY], env=env, stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        deadline = started + 120
        self.connection = None
        while True:
            try:
                connection = http.client.HTTPConnection(HOST, PORT, timeout=30)
                connection.request("GET", "/api/status")
                connection.getresponse().read()
                connection.close()
                break
            except OSError:
                if self.process.poll() is not None or time.perf_counter() > deadline:
                    raise SystemExit("the program did not start serving")
                time.sleep(0.002)
        self.startup_seconds = time.perf_counter() - started
        self.token = self.get_json("/api/csrf")["csrf_token"]


def reset_peak(pid):
    """Starts the process's VmHWM afresh (Linux: 5 to clear_refs), so the peak read after a
    reply is that reply's own."""
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")


def timed_document(program, target, timeout=600):
    """One document: HTTP status, seconds to its first body byte and to its last, its
    size, and the program's peak RSS in KiB while it was made and sent (read as it is
    read slowly enough for the peak to show: in 1 MiB reads)."""
    reset_peak(program.pid())
    connection = http.client.HTTPConnection(HOST, PORT, timeout=timeout)
    try:
        started = time.perf_counter()
        connection.request("GET", target)
        response = connection.getresponse()
        first = response.read(1)
        first_byte = time.perf_counter() - started
        size = len(first)
        while True:
            piece = response.read(MiB)
            if not piece:
                break
            size += len(piece)
        whole = time.perf_counter() - started
        return response.status, first_byte, whole, size, proc_kib(program.pid(), "VmHWM")
    finally:
        connection.close()


def bench_documents(program, label, items, with_goals):
    """The HTML page, CSV ledger and JSON file of a record of `items` items, each timed to
    its first byte and its last, with the peak RSS while it was made."""
    figures = {}
    for kind, route in (("HTML", "html"), ("CSV", "csv"), ("JSON", "file")):
        status, first_byte, whole, size, peak = timed_document(program, f"/api/certificate/{route}?id={label}")
        figures[kind] = (first_byte, whole, peak)
        info(f"  {kind} of the {count_text(items)}-item record, served",
             f"HTTP {status}, first byte {first_byte * 1e3:,.0f} ms, whole {whole * 1e3:,.0f} ms, "
             f"{size / MiB:.1f} MiB; peak RSS {peak / 1024:.0f} MiB")
    if with_goals:
        first = max(figures[kind][0] for kind in ("CSV", "JSON"))
        record(f"{count_text(items)}-item record: first byte of the CSV and JSON", f"{first * 1e3:,.0f} ms",
               "< 1 s", first < 1)
        record(f"{count_text(items)}-item record: whole CSV", f"{figures['CSV'][1]:.2f} s", "< 5 s",
               figures["CSV"][1] < 5)
        peak = max(figure[2] for figure in figures.values())
        record(f"{count_text(items)}-item record: peak RSS, any one document", f"{peak / 1024:.0f} MiB", "< 100 MiB",
               peak < 100 * 1024)


def timed_get(target, timeout=300):
    connection = http.client.HTTPConnection(HOST, PORT, timeout=timeout)
    try:
        started = time.perf_counter()
        connection.request("GET", target)
        response = connection.getresponse()
        body = response.read()
        return response.status, body, time.perf_counter() - started
    finally:
        connection.close()


CHROMIUM_SCRIPT = r"""
const { chromium } = require('playwright-core');
(async () => {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'] });
  const page = await browser.newPage();
  const times = [];
  for (let i = 0; i < 3; i++) {
    await page.goto(process.argv[2], { waitUntil: 'load', timeout: 120000 });
    times.push(await page.evaluate(() => {
      const n = performance.getEntriesByType('navigation')[0];
      return n.loadEventEnd - n.startTime;
    }));
    await page.goto('about:blank');
  }
  console.log(JSON.stringify(times));
  await browser.close();
})().catch((e) => { console.error(e); process.exit(1); });
"""


def chromium_load_ms(scratch, url):
    """Milliseconds from navigation start to the load event, best of three (the first
    pays for starting the renderer)."""
    script = scratch.path("load_page.js")
    with open(script, "w") as f:
        f.write(CHROMIUM_SCRIPT)
    env = dict(os.environ, NODE_PATH=NODE_MODULES, HOME=scratch.path())
    result = subprocess.run(["node", script, url], capture_output=True, text=True, timeout=600, env=env)
    if result.returncode != 0:
        raise RuntimeError(f"chromium run failed: {result.stderr[-400:]}")
    return json.loads(result.stdout.strip().splitlines()[-1])


def build_vault(scratch, plan):
    """One real job, then the filler; returns the data folder."""
    if not os.path.exists(FIXTURE):
        raise SystemExit(f"no vault filler at {FIXTURE}: cmake --build build --target vault_fixture")
    work = scratch.path("vault")
    os.mkdir(work)
    program = Program(work)  # makes work/data-home
    try:
        target = scratch.path("vault-files")
        items = make_files(target, 50, 1024)
        seconds, _, _, _ = run_job(program, target, "nist_clear", items)
    finally:
        program.stop()
    home = os.path.join(work, "data-home")
    started = time.perf_counter()
    subprocess.run([FIXTURE, home, str(plan["vault"]), str(plan["big"]), str(plan["big_items"])], check=True,
                   stdout=subprocess.DEVNULL)
    folder = os.path.join(home, "VornShredder", "certificates")
    vault_bytes = sum(entry.stat().st_size for entry in os.scandir(folder))
    # A big record must carry real items (a path and a hash each), or every figure below is of empty ones.
    big_file = next(os.path.join(folder, name) for name in os.listdir(folder)
                    if "BENCH0000001" in name and name.endswith(".json"))
    with open(big_file, encoding="utf-8") as f:
        big_items = json.load(f)["items"]
    if len(big_items) != plan["big_items"] or not all(item.get("path") and item.get("pre_shred_hash")
                                                      for item in big_items[:10]):
        raise SystemExit(f"vault filler wrote {len(big_items)} items to {big_file}, not real ones")
    info(f"  (vault of {plan['vault']} records, {plan['big']} of {count_text(plan['big_items'])} items, made in "
         f"{time.perf_counter() - started:.1f} s: {vault_bytes / MiB:.0f} MiB of files)", "")
    return home


def wait_until_indexed(program):
    """Seconds from the program's start until the vault list no longer says it is being
    indexed, and whether it ever said so."""
    seen_indexing = False
    while True:
        listing = program.get_json("/api/certificates?summary=1")
        if listing.get("indexing") is True:
            seen_indexing = True
            time.sleep(0.05)
            continue
        return time.perf_counter() - program.started_at, seen_indexing


def bench_big_record(scratch, plan):
    """A record of plan["doc_items"] items made by the filler (a job of that many files
    takes minutes), and its documents."""
    if not os.path.exists(FIXTURE):
        raise SystemExit(f"no vault filler at {FIXTURE}: cmake --build build --target vault_fixture")
    work = scratch.path("documents")
    os.mkdir(work)
    program = Program(work)
    try:
        target = scratch.path("document-files")
        items = make_files(target, 50, 1024)
        run_job(program, target, "nist_clear", items)
    finally:
        program.stop()
    home = os.path.join(work, "data-home")
    subprocess.run([FIXTURE, home, "2", "1", str(plan["doc_items"])], check=True, stdout=subprocess.DEVNULL)
    big_id = f"VS-20260101-000000-BENCH{1:07d}"
    size = os.path.getsize(os.path.join(home, "VornShredder", "certificates", f"cert_{big_id}.json"))
    info(f"  (record of {count_text(plan['doc_items'])} items made by the filler: {size / MiB:.0f} MiB)", "")
    program = VaultProgram(home)
    try:
        wait_until_indexed(program)
        bench_documents(program, big_id, plan["doc_items"], with_goals=True)
    finally:
        program.stop()


def bench_vault(scratch, plan):
    home = build_vault(scratch, plan)
    label = f"vault of {count_text(plan['vault'])} certificates ({plan['big']} × {count_text(plan['big_items'])} items)"
    # The fixture writes the files directly, so the first start reads every one of them
    # and writes the vault index; every later start reads the index.
    first = VaultProgram(home)
    first_seconds = first.startup_seconds
    indexed_seconds, seen_indexing = wait_until_indexed(first)
    first_peak = proc_kib(first.pid(), "VmHWM")
    first.stop()
    record(f"start-up to first reply, index-less first start, {label}", f"{first_seconds:.2f} s", "< 0.5 s",
           first_seconds < 0.5)
    info("  index-less first start: vault listed whole (indexed in the background, index written)",
         f"{indexed_seconds:.2f} s after the start{'' if seen_indexing else ' (never listed as indexing)'}, "
         f"peak RSS {first_peak / 1024:.0f} MiB")
    program = VaultProgram(home)
    try:
        record(f"start-up to first reply, {label}", f"{program.startup_seconds:.2f} s", "< 0.5 s",
               program.startup_seconds < 0.5)
        time.sleep(2)
        idle_kib = proc_kib(program.pid(), "VmRSS")
        record(f"idle RSS, headless, that vault", f"{idle_kib / 1024:.1f} MiB", "< 40 MiB", idle_kib < 40 * 1024)
        big_id = f"VS-20260101-000000-BENCH{1:07d}"

        status, body, seconds = timed_get("/api/certificates?summary=1")
        summary_ok = status == 200
        try:
            listed = json.loads(body)
            if isinstance(listed, dict):
                listed = listed.get("certificates", listed.get("summaries", []))
            summary_has_items = any(isinstance(entry, dict) and "items" in entry for entry in listed)
        except ValueError:
            summary_has_items = None
        note = "" if summary_ok and summary_has_items is False else \
            f" (HTTP {status}{', items included: summary=1 ignored' if summary_has_items else ''})"
        record("vault list for the console (summary), that vault",
               f"{seconds * 1e3:.0f} ms, {len(body) / MiB:.2f} MiB{note}", "< 50 ms, < 1 MB",
               summary_ok and summary_has_items is False and seconds < 0.05 and len(body) < 1_000_000)
        status, body, seconds = timed_get("/api/certificates")
        info("vault list, full (GET /api/certificates)",
             f"HTTP {status}, {seconds * 1e3:.0f} ms, {len(body) / MiB:.1f} MiB; "
             f"peak RSS then {proc_kib(program.pid(), 'VmHWM') / 1024:.0f} MiB")

        # The vault check reads every file whole (hash and signature), the big ones too.
        status, body, seconds = timed_get("/api/vault/verify")
        try:
            check = json.loads(body)
            verdict = (f"{'complete' if check['complete'] else 'INCOMPLETE'}, {check['log_entries']} entries, "
                       f"{check['certificates']} certificates")
        except (ValueError, KeyError):
            check, verdict = None, f"HTTP {status}, not a vault check"
        info("vault check (chain, checkpoint, every file and .sig; GET /api/vault/verify), that vault",
             f"{seconds * 1e3:.0f} ms, {verdict}")

        status, body, seconds = timed_get(f"/api/certificate/html?id={big_id}")
        info(f"HTML certificate of {count_text(plan['big_items'])} items, served",
             f"HTTP {status}, {seconds * 1e3:.0f} ms, {len(body) / MiB:.2f} MiB")
        try:
            times = chromium_load_ms(scratch, f"http://{HOST}:{PORT}/api/certificate/html?id={big_id}")
        except RuntimeError as error:
            # Without Playwright (tests/e2e/node_modules) this one figure is missing, not the run.
            info(f"HTML certificate of {count_text(plan['big_items'])} items, loaded in Chromium",
                 f"NOT MEASURED: {str(error).splitlines()[0][:120]}")
        else:
            best = min(times) / 1e3
            record(f"HTML certificate of {count_text(plan['big_items'])} items, loaded in Chromium",
                   f"{best:.2f} s (runs: {', '.join(f'{t / 1e3:.2f}' for t in times)})", "< 2 s", best < 2)
    finally:
        program.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="2k/10k/20k files and a vault of 100")
    parser.add_argument("--only", choices=["jobs", "vault", "documents"],
                        help="run one half, or only the documents of a million-item record made by the filler")
    parser.add_argument("--files", type=int, help="one job of this many 1 KiB files, nothing else")
    args = parser.parse_args()
    if os.geteuid() != 0:
        raise SystemExit("bench_scale needs root: it runs everything on a tmpfs it mounts")
    if not os.path.exists(BINARY):
        raise SystemExit(f"no program at {BINARY}: build it first")
    plan = QUICK if args.quick else FULL
    if args.files:
        plan, args.only = {"jobs": [(args.files, 1024)]}, "jobs"
    began = time.perf_counter()
    print(f"machine: {os.cpu_count()} cores, load average {os.getloadavg()[0]:.1f} at start "
          f"(other work on the machine slows every figure); fixtures on tmpfs; "
          f"{'quick' if args.quick else 'full'} run", flush=True)
    scratch = Scratch(size_gib=4 if not args.quick else 2, inodes=1_500_000)
    try:
        if args.only in (None, "jobs"):
            bench_jobs(scratch, plan)
        if args.only in (None, "vault"):
            bench_vault(scratch, plan)
        # The full run's million-file job already measured its record's documents.
        if args.only == "documents" or (args.only is None and args.quick):
            bench_big_record(scratch, plan)
    finally:
        scratch.close()
    print()
    print(f"{'goal':<70} {'figure':<36} {'target':<22} verdict")
    for name, figure, goal, met in RESULTS:
        print(f"{name:<70} {figure:<36} {goal:<22} {'met' if met else 'NOT MET'}")
    print(f"goals met: {sum(1 for r in RESULTS if r[3])} of {len(RESULTS)}; whole run "
          f"{time.perf_counter() - began:.0f} s; load average now {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    sys.exit(main())
