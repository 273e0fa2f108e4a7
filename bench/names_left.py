"""How many of the removed items' names a file system still holds after a shred job, and
what keeping them out costs (`make bench-names`; root: it loop-mounts small images).

For each file system (ext4, btrfs) and each contender, a fresh image gets a folder of
files and sub-folders whose names are long random markers; the contender removes the
folder; the image is unmounted and its raw bytes searched. A name counts as left when
all its bytes are found; its last 12 bytes alone count as a fragment. On ext4, hits in
the jbd2 journal (inode 8's blocks, from debugfs) are told apart from the rest.

Contenders: `rm -rf`, this build, and with --before a build without the reduction.
Then the seconds of a 10,000-file job on ext4 for each build."""

import argparse
import os
import random
import re
import shutil
import string
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_program  # noqa: E402

ALPHABET = string.ascii_lowercase + string.digits
FRAGMENT = 12


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def marker_names(count, seed):
    """Distinct names of 20 to 60 bytes: "VNAME", a six-digit index, "-", random tail."""
    rng = random.Random(seed)
    return ["VNAME%06d-%s" % (i, "".join(rng.choice(ALPHABET) for _ in range(rng.randint(8, 48))))
            for i in range(count)]


def journal_ranges(image):
    """Byte ranges of the ext4 journal (inode 8) in the image."""
    header = subprocess.run(["dumpe2fs", "-h", image], capture_output=True, text=True).stdout
    block = int(re.search(r"Block size:\s+(\d+)", header).group(1))
    stat = subprocess.run(["debugfs", "-R", "stat <8>", image], capture_output=True, text=True).stdout
    extents = stat.split("EXTENTS:", 1)[1]
    return [(int(m.group(1)) * block, (int(m.group(2) or m.group(1)) + 1) * block)
            for m in re.finditer(r"\(\d+(?:-\d+)?\):(\d+)(?:-(\d+))?", extents)]


def names_left(image, names, journal, with_fragments=True):
    """(whole names in the journal, whole names elsewhere, fragments outside the journal;
    None when not searched: one search per name takes minutes on 10,000)."""
    with open(image, "rb") as f:
        data = bytearray(f.read())
    by_index = {name[5:11].encode(): name.encode() for name in names}
    found = {True: set(), False: set()}
    at = data.find(b"VNAME")
    while at != -1:
        name = by_index.get(bytes(data[at + 5:at + 11]))
        if name is not None and data.startswith(name, at):
            found[any(a <= at < b for a, b in journal)].add(name)
        at = data.find(b"VNAME", at + 1)
    for a, b in journal:
        data[a:b] = bytes(b - a)
    outside = bytes(data)
    if not with_fragments:
        return len(found[True]), len(found[False]), None
    fragments = sum(1 for name in names if outside.find(name.encode()[-FRAGMENT:]) != -1)
    return len(found[True]), len(found[False]), fragments


def make_tree(folder, names, files_per_folder):
    """Files of 4 KiB (past btrfs's inline limit), every `files_per_folder`-th name a sub-folder holding the next ones."""
    os.makedirs(folder)
    current = folder
    for i, name in enumerate(names):
        if i % files_per_folder == files_per_folder - 1:
            current = os.path.join(folder, name)
            os.mkdir(current)
            continue
        with open(os.path.join(current, name), "wb") as f:
            f.write(b"%4095d\n" % i)
    run("sync")


class Image:
    def __init__(self, work, kind):
        self.kind = kind
        self.path = os.path.join(work, kind + ".img")
        self.mount = os.path.join(work, kind + "-mnt")
        os.makedirs(self.mount, exist_ok=True)
        with open(self.path, "wb") as f:
            f.truncate((256 if kind == "btrfs" else 128) << 20)
        run("mkfs." + kind, "-q", *(["-F", "-N", "20000"] if kind == "ext4" else ["-f"]), self.path)
        run("mount", "-o", "loop", self.path, self.mount)

    def unmount(self):
        run("umount", self.mount)


def program_job(work, binary, target):
    """The job's seconds and its certificate. Not every item need succeed (btrfs reports
    what its metadata keeps): the names are what is measured here."""
    bench_program.BINARY = binary
    program = bench_program.Program(tempfile.mkdtemp(dir=work))
    try:
        body = {"paths": [target], "algorithm": "nist_clear", "obfuscate": True, "verify": True, "issue_trim": False}
        started = time.perf_counter()
        if program.post_json("/api/shred", body).get("status") != "started":
            raise RuntimeError("the shred job did not start")
        seconds, _ = program.wait_until_idle(started)
        return seconds, program.get_json("/api/certificate/json")
    finally:
        program.stop()


def measure(work, kind, contender, binary, names, files_per_folder, with_fragments=True):
    image = Image(work, kind)
    target = os.path.join(image.mount, "job")
    make_tree(target, names, files_per_folder)
    started = time.perf_counter()
    if binary is None:
        run("rm", "-rf", target)
        seconds = time.perf_counter() - started
    else:
        seconds, certificate = program_job(work, binary, target)
        if os.path.lexists(target):
            raise RuntimeError("%s: the job left its folder (%s)" % (contender, certificate["sanitization_status"]))
    image.unmount()
    journal = journal_ranges(image.path) if kind == "ext4" else []
    in_journal, elsewhere, fragments = names_left(image.path, names, journal, with_fragments)
    os.unlink(image.path)
    journal_text = "%5d" % in_journal if kind == "ext4" else "    -"
    fragments_text = "-" if fragments is None else str(fragments)
    print("%-6s %-8s %6d %7s %9d %10s   %6.2f s" % (kind, contender, len(names), journal_text, elsewhere,
                                                   fragments_text, seconds), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--before", help="a vorn-shredder built without the reduction, for comparison")
    parser.add_argument("--names", type=int, default=2000, help="names per image (default 2000)")
    parser.add_argument("--big", type=int, default=10000, help="files of the timed ext4 job (default 10000)")
    parser.add_argument("--only-big", action="store_true", help="only the timed 10,000-file job")
    args = parser.parse_args()
    if os.geteuid() != 0:
        raise SystemExit("needs root: it loop-mounts small ext4 and btrfs images")
    ours = os.path.abspath(bench_program.BINARY)
    contenders = [("rm -rf", None)] + ([("before", os.path.abspath(args.before))] if args.before else []) + [("ours", ours)]
    work = tempfile.mkdtemp(prefix="vorn-names-")
    try:
        names = marker_names(args.names, seed=7)
        print("fs     who       names journal elsewhere  fragments   job time")
        print("                        (whole names left)  (outside the journal)")
        for kind in () if args.only_big else ("ext4", "btrfs"):
            for label, binary in contenders:
                measure(work, kind, label, binary, names, files_per_folder=100)
        print("\n%d files in one folder on ext4 (128 MiB image):" % args.big)
        big = marker_names(args.big, seed=8)
        for label, binary in contenders[1:]:
            measure(work, "ext4", label, binary, big, files_per_folder=args.big + 1, with_fragments=False)
    finally:
        subprocess.run(["umount", "-q", os.path.join(work, "ext4-mnt")], stderr=subprocess.DEVNULL)
        subprocess.run(["umount", "-q", os.path.join(work, "btrfs-mnt")], stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
