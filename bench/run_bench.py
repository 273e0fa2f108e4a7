"""Benchmark of the real vorn-shredder against the tools users would pick instead.

Starts the binary headless with a temporary data folder, drives jobs through the HTTP
API as the console does (token, start, poll status, read the certificate), and times
each job from the start request to the status that says it ended. The peers run in the
same process on identically prepared files in the same folder, interleaved with ours.
Everything happens inside one temporary folder under /tmp (and a loop-mounted image in
it when root), which is removed at the end.

Run it with `make bench` (inside its own network namespace when root).
Environment: VORN_BINARY (path of the program), BENCH_PAIRS (default 3),
BENCH_ONLY (comma-separated case names: big, small, medium, free, latency).
"""
import ctypes
import os
import platform
import shutil
import statistics
import subprocess
import tempfile
import time

from bench_program import BINARY, Program

PAIRS = max(3, int(os.environ.get("BENCH_PAIRS", "3")))
ONLY = {name for name in os.environ.get("BENCH_ONLY", "").split(",") if name}
MiB = 1 << 20
GiB = 1 << 30

LIBC = ctypes.CDLL(None, use_errno=True)


def wanted(case):
    return not ONLY or case in ONLY


# ---------------------------------------------------------------- preparing files

PATTERN = os.urandom(MiB)


def settle(paths, folder):
    """Makes the prepared files durable and drops them from the page cache, so every
    contender starts from the same cold, clean state."""
    fd = os.open(folder, os.O_RDONLY)
    try:
        if LIBC.syncfs(fd) != 0:
            os.sync()
    finally:
        os.close(fd)
    for path in paths:
        fd = os.open(path, os.O_RDONLY)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        os.close(fd)


def make_big_file(folder, name, size):
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        for _ in range(size // MiB):
            f.write(PATTERN)
    settle([path], folder)
    return path


def make_file_folder(folder, name, count, size):
    target = os.path.join(folder, name)
    os.mkdir(target)
    block = PATTERN[:size]
    paths = [os.path.join(target, f"f{i:05d}.dat") for i in range(count)]
    for path in paths:
        with open(path, "wb") as f:
            f.write(block)
    settle(paths, folder)
    return target, paths


def run_peer(command):
    started = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - started


# ---------------------------------------------------------------- fitting the run into its budget

# Seconds each case may take; together about ten minutes. A machine whose disk cannot
# do a case at full size in its share runs it smaller and says so on the line.
BUDGET = {"latency": 30, "big": 240, "small": 170, "medium": 70, "free": 40}


def probe_disk(folder):
    """Sequential write speed with fsync (bytes/s) and the cost of one small fsync."""
    path = os.path.join(folder, "probe.bin")
    size = 128 * MiB
    started = time.perf_counter()
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    for _ in range(size // MiB):
        os.write(fd, PATTERN)
    os.fsync(fd)
    speed = size / (time.perf_counter() - started)
    started = time.perf_counter()
    for _ in range(20):
        os.pwrite(fd, PATTERN[:4096], 0)
        os.fsync(fd)
    sync_seconds = (time.perf_counter() - started) / 20
    os.close(fd)
    os.remove(path)
    return speed, sync_seconds


def big_file_size(speed):
    # About 72 file-sizes of device traffic: 3 groups x 4 rounds of preparing and
    # running two or three contenders of one to three passes each.
    for size in (GiB, 512 * MiB, 256 * MiB):
        if 72 * size / speed <= BUDGET["big"]:
            return size
    return 128 * MiB


def size_text(size):
    return f"{size // GiB}GiB" if size >= GiB else f"{size // MiB}MiB"


# ---------------------------------------------------------------- reporting

RESULTS = []


def median_ratio(ours, peer, higher_is_better=False):
    ratios = [(p / o) if higher_is_better else (o / p) for o, p in zip(ours, peer)]
    return statistics.median(ratios), min(ratios), max(ratios)


def report(name, ours, peer, goal, unit="s", count=None):
    """One line: name, our median, the peer's median, median of pairwise ratios (min..max).
    With `count` the figures are items per second and the ratio is ours over the peer's."""
    if count:
        ours_figures = [count / s for s in ours]
        peer_figures = [count / s for s in peer]
        ratio, low, high = median_ratio(ours, peer, higher_is_better=True)
        met = ratio >= goal
        goal_text = f">= {goal}x"
        ours_text = f"{statistics.median(ours_figures):.0f}/s"
        peer_text = f"{statistics.median(peer_figures):.0f}/s"
    else:
        ratio, low, high = median_ratio(ours, peer)
        met = ratio <= goal
        goal_text = f"<= {goal}x"
        ours_text = f"{statistics.median(ours):.3f}"
        peer_text = f"{statistics.median(peer):.3f}"
    line = f"{name:<40} {ours_text:>10} {peer_text:>10} {ratio:.2f}({low:.2f}..{high:.2f})"
    RESULTS.append((line, goal_text, met))
    print(f"{line}   goal {goal_text} {'met' if met else 'NOT MET'}", flush=True)


def report_value(name, text, goal_text, met):
    line = f"{name:<40} {text}"
    RESULTS.append((line, goal_text, met))
    print(f"{line}   goal {goal_text} {'met' if met else 'NOT MET'}", flush=True)


def percentile(samples, fraction):
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


# ---------------------------------------------------------------- cases

def bench_big_files(program, folder, size):
    """One big file (1 GiB when the disk allows): nist_clear against the floor and
    shred -n 0 -z; quick_random against shred -n 1; dod_3pass against shred -n 2 -z."""
    count = size // MiB

    def ours(algorithm):
        def run():
            path = make_big_file(folder, "big.bin", size)
            return program.shred([path], algorithm, 1)
        return run

    def shell(command):
        def run():
            path = make_big_file(folder, "big.bin", size)
            seconds = run_peer(["sh", "-c", command.format(f=path, n=count)])
            if os.path.exists(path):
                raise RuntimeError("peer left the file")
            return seconds
        return run

    floor = "sha256sum {f} >/dev/null && dd if=/dev/zero of={f} bs=1M conv=notrunc,fsync count={n} status=none && rm {f}"
    name = size_text(size)
    groups = [
        (f"{name} nist_clear", ours("nist_clear"), [
            ("vs sha256sum+dd+rm floor", shell(floor), 1.15),
            ("vs shred -n 0 -z -u", shell("shred -n 0 -z -u {f}"), 0.8)]),
        (f"{name} quick_random", ours("quick_random"), [("vs shred -n 1 -u", shell("shred -n 1 -u {f}"), 0.6)]),
        (f"{name} dod_3pass", ours("dod_3pass"), [("vs shred -n 2 -z -u", shell("shred -n 2 -z -u {f}"), 0.6)]),
    ]
    for title, our_run, peers in groups:
        # Warm-up: one of each, not counted.
        our_run()
        for _, peer_run, _ in peers:
            peer_run()
        ours_times = []
        peer_times = [[] for _ in peers]
        for _ in range(PAIRS):
            ours_times.append(our_run())
            for index, (_, peer_run, _) in enumerate(peers):
                peer_times[index].append(peer_run())
        for index, (label, _, goal) in enumerate(peers):
            report(f"{title} {label}", ours_times, peer_times[index], goal)


def vm_hwm_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def reset_hwm(pid):
    try:
        with open(f"/proc/{pid}/clear_refs", "w") as f:
            f.write("5")  # resets the peak resident set size to the current one
        return True
    except OSError:
        return False


def bench_many_files(program, folder, count, size, goal, label, budget, measure_rss=False):
    """`count` files of `size` bytes in one folder. The warm-up runs a sample of the
    files through both contenders; when the pairs at full count would not fit in the
    budget, the count shrinks (files per second do not depend on it) and the line
    says so."""
    peak_kib = []

    def ours(n):
        target, _ = make_file_folder(folder, "many", n, size)
        reset_hwm(program.pid())
        seconds = program.shred([target], "nist_clear", n + 1)
        peak_kib.append((n, vm_hwm_kib(program.pid())))
        return seconds

    def peer(n):
        target, paths = make_file_folder(folder, "many", n, size)
        seconds = run_peer(["shred", "-n", "0", "-z", "-u", *paths]) if paths else 0.0
        started = time.perf_counter()
        os.rmdir(target)  # ours removes the folder too
        return seconds + time.perf_counter() - started

    sample = max(50, count // 50)
    started = time.perf_counter()
    ours_each = ours(sample) / sample
    peer(sample)
    per_pair = (time.perf_counter() - started) / sample  # both contenders and their preparation
    fitted = int(budget / (PAIRS * per_pair)) // 100 * 100
    n = max(100, min(count, fitted))
    ours_times, peer_times = [], []
    for _ in range(PAIRS):
        ours_times.append(ours(n))
        peer_times.append(peer(n))
    name = f"{count}x{size // 1024}KiB" if n == count else f"{count}x{size // 1024}KiB(ran {n})"
    report(f"{name} nist_clear vs shred -n 0 -z -u (files/s)", ours_times, peer_times, goal, count=n)
    if measure_rss:
        if n < count and ours_each * count < 150:
            ours(count)  # the memory peak depends on the number of items: measure it at full count
        at_count, kib = max(peak_kib)
        peak_mib = kib / 1024
        report_value(f"peak RSS during the {at_count}-file job", f"{peak_mib:.1f} MiB", "< 64 MiB", peak_mib < 64)


def bench_free_space(program, folder):
    if os.geteuid() != 0 or not shutil.which("losetup") or not shutil.which("mkfs.ext4"):
        print("free-space fill                          skipped: needs root, losetup and mkfs.ext4", flush=True)
        return
    image = os.path.join(folder, "free.img")
    mount = os.path.join(folder, "free-mnt")
    os.mkdir(mount)
    with open(image, "wb") as f:
        f.truncate(512 * MiB)
    subprocess.run(["mkfs.ext4", "-q", "-F", "-E", "lazy_itable_init=0,lazy_journal_init=0", image], check=True)
    subprocess.run(["mount", "-o", "loop", image, mount], check=True)
    try:
        def ours():
            return program.wipe_free_space(mount)

        def peer(command):
            def run():
                return run_peer(["sh", "-c", command])
            return run

        fill = os.path.join(mount, "fill")
        dd_plain = peer(f"dd if=/dev/zero of={fill} bs=4M status=none 2>/dev/null; rm {fill}")
        dd_fsync = peer(f"dd if=/dev/zero of={fill} bs=4M conv=fsync status=none 2>/dev/null; rm {fill}")
        ours()
        dd_plain()
        ours_times, plain_times, fsync_times = [], [], []
        for _ in range(PAIRS):
            ours_times.append(ours())
            plain_times.append(dd_plain())
            fsync_times.append(dd_fsync())
        report("free-space fill 512MiB ext4 vs dd bs=4M", ours_times, plain_times, 1.2)
        # Context only: dd without fsync leaves its data in memory for rm to discard.
        line = "free-space fill vs dd bs=4M conv=fsync (context)"
        ratio, low, high = median_ratio(ours_times, fsync_times)
        print(f"{line:<40} {statistics.median(ours_times):>10.3f} {statistics.median(fsync_times):>10.3f} "
              f"{ratio:.2f}({low:.2f}..{high:.2f})", flush=True)
    finally:
        subprocess.run(["umount", mount], check=False)
        os.remove(image)


def bench_latency(program, folder, size):
    idle = program.status_latencies(1000)
    report_value("status reply idle", f"p50 {percentile(idle, .5) * 1e3:.2f} ms  p99 {percentile(idle, .99) * 1e3:.2f} ms",
                 "(no goal)", True)

    def start_job():
        path = make_big_file(folder, "busy.bin", size)
        body = {"paths": [path], "algorithm": "dod_3pass", "wipe_slack": True, "obfuscate": True, "verify": True,
                "issue_trim": False}
        program.post_json("/api/shred", body)

    start_job()
    busy = program.status_latencies(1000, while_running=start_job)
    program.wait_until_idle(time.perf_counter())
    p99 = percentile(busy, .99)
    report_value(f"status reply while a {size_text(size)} job writes",
                 f"p50 {percentile(busy, .5) * 1e3:.2f} ms  p99 {p99 * 1e3:.2f} ms", "p99 < 5 ms", p99 < 0.005)


# ---------------------------------------------------------------- main

def describe_machine(folder):
    cpu = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    memory = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / GiB
    source = subprocess.run(["df", "--output=source,fstype", folder], capture_output=True, text=True).stdout.split()
    shred_version = subprocess.run(["shred", "--version"], capture_output=True, text=True).stdout.splitlines()[0]
    return (f"{cpu}, {os.cpu_count()} cores, {memory:.0f} GiB RAM, kernel {platform.release()}, "
            f"work folder on {' '.join(source[-2:])}, {shred_version}")


def main():
    if not os.path.exists(BINARY):
        raise SystemExit(f"no program at {BINARY}: build it first")
    began = time.perf_counter()
    work = tempfile.mkdtemp(prefix="vorn-bench-", dir="/tmp")
    program = None
    try:
        folder = os.path.join(work, "files")
        os.mkdir(folder)
        print(f"machine: {describe_machine(folder)}")
        print(f"pairs per figure: {PAIRS}; times in seconds from start request to the status that says it ended")
        print(f"{'name':<40} {'ours':>10} {'peer':>10} ratio(min..max)", flush=True)
        speed, sync_seconds = probe_disk(folder)
        size = big_file_size(speed)
        print(f"disk: {speed / MiB:.0f} MiB/s sequential with fsync, {sync_seconds * 1e3:.2f} ms per small fsync; "
              f"big-file cases at {size_text(size)}", flush=True)
        program = Program(work)
        if wanted("latency"):
            bench_latency(program, folder, size)
        if wanted("big"):
            bench_big_files(program, folder, size)
        if wanted("small"):
            bench_many_files(program, folder, 10000, 4096, 4.0, "10000x4KiB", BUDGET["small"], measure_rss=True)
        if wanted("medium"):
            bench_many_files(program, folder, 1000, 100 * 1024, 3.0, "1000x100KiB", BUDGET["medium"])
        if wanted("free"):
            bench_free_space(program, folder)
    finally:
        if program is not None:
            program.stop()
        shutil.rmtree(work, ignore_errors=True)
    goals = [ok for _, goal, ok in RESULTS if goal != "(no goal)"]
    print(f"goals met: {sum(goals)} of {len(goals)}; whole run {time.perf_counter() - began:.0f} s")


if __name__ == "__main__":
    main()
