"""The Debian package, as a user meets it: `packaging/build_deb.sh` builds it from this build
folder, debootstrap makes a clean Debian root (kept under the build folder between runs), and
inside that root `apt-get install ./vorn-shredder_*.deb` installs it, a user shreds a folder
with the command line, and `apt-get purge` takes the package away again, leaving nothing.

Needs root (debootstrap, chroot, mount namespaces, a loop device) and Debian's mirror. Not run
through run_isolated.sh, since apt needs the mirror: each command that runs the program is
given a network namespace of its own here, and every mount lives in a mount namespace that
ends with its command, so nothing stays mounted on the machine whatever happens."""
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest
import urllib.request

from harness import BINARY

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.dirname(os.path.realpath(BINARY))
SUITE = "bookworm"
VARIANT = "minbase"
USER_ID = 4242
MARKER = "vorn-package-test-%s" % os.urandom(8).hex()
# Changed by apt and dpkg as they work, or by the kernel: not what the package leaves.
VOLATILE = ("/proc", "/sys", "/dev", "/tmp", "/run", "/var/cache/apt", "/var/lib/apt", "/var/lib/dpkg",
            "/var/log", "/var/cache/debconf", "/var/cache/ldconfig")


def program_version():
    text = open(os.path.join(SOURCE, "src", "app", "program_constants.hpp")).read()
    return re.search(r'kProductVersion = "([^"]+)"', text).group(1)


def debian_mirror():
    """The machine's own Debian mirror for the suite, from its apt sources."""
    sources = "/etc/apt/sources.list.d/debian.sources"
    if os.path.exists(sources):
        for stanza in open(sources).read().split("\n\n"):
            fields = dict(re.findall(r"^(\S+):\s*(.*)$", stanza, re.M))
            if SUITE in fields.get("Suites", "").split() and "main" in fields.get("Components", "").split():
                return fields["URIs"].split()[0].rstrip("/")
    if os.path.exists("/etc/apt/sources.list"):
        found = re.search(r"^deb\s+(?:\[[^]]*\]\s+)?(\S+)\s+%s\s" % SUITE, open("/etc/apt/sources.list").read(), re.M)
        if found:
            return found.group(1).rstrip("/")
    return None


def run(*command, check=True, timeout=600):
    done = subprocess.run(command, capture_output=True, text=True, timeout=timeout)
    if check and done.returncode != 0:
        raise AssertionError("%s exited %d:\n%s%s" % (shlex.join(command), done.returncode, done.stdout[-4000:],
                                                       done.stderr[-4000:]))
    return done


def mount_points_under(folder):
    with open("/proc/self/mountinfo") as mounts:
        points = [line.split()[4] for line in mounts]
    return [p for p in points if p == folder or p.startswith(folder + "/")]


def mounted_under(folder):
    return bool(mount_points_under(folder))


def unmount_below(folder):
    """debootstrap can leave the /proc it mounted in the root behind (a chrooted process
    still held it): a copy of the root would then copy the host's /proc."""
    for point in sorted(mount_points_under(folder), key=len, reverse=True):
        if point != folder and run("umount", point, check=False).returncode != 0:
            run("umount", "--lazy", point)


def tree(root):
    """Every path under root, as the root sees it, but the volatile ones."""
    paths = set()
    for folder, folders, files in os.walk(root):
        inside = "/" + os.path.relpath(folder, root) if folder != root else "/"
        folders[:] = [f for f in folders if not os.path.join(inside, f).startswith(VOLATILE)]
        for name in folders + files:
            paths.add(os.path.join(inside, name))
    return paths


class PackageRoundTrip(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("needs root: debootstrap, chroot, mount namespaces and a loop device")
        for tool in ("debootstrap", "dpkg-deb", "dpkg-shlibdeps", "lintian", "unshare", "chroot", "mkfs.ext4", "cmake"):
            if shutil.which(tool) is None:
                raise unittest.SkipTest("%s is not installed" % tool)
        cls.mirror = debian_mirror()
        if cls.mirror is None:
            raise unittest.SkipTest("no Debian %s mirror in the apt sources" % SUITE)
        try:
            with urllib.request.urlopen("%s/dists/%s/Release" % (cls.mirror, SUITE), timeout=20) as reply:
                release = reply.read(4096).decode("utf-8", "replace")
        except OSError as error:
            raise unittest.SkipTest("the Debian mirror %s cannot be reached: %s" % (cls.mirror, error))
        cls.release_date = re.search(r"^Date: (.*)$", release, re.M).group(1)

        runs = os.path.join(BUILD, "package-test")
        os.makedirs(runs, exist_ok=True)
        for left in os.listdir(runs):  # a run that was killed before it could clean up
            if left.startswith("run-") and not mounted_under(os.path.join(runs, left)):
                shutil.rmtree(os.path.join(runs, left))
        cls.work = tempfile.mkdtemp(prefix="run-", dir=runs)
        cls.figures = {}
        # The few targets the package needs besides the program; up to date, this is quick.
        run("cmake", "--build", BUILD, "--target", "vorn-shredder", "man_page", "desktop_icons")
        started = time.monotonic()
        built = run(os.path.join(SOURCE, "packaging", "build_deb.sh"), BUILD, os.path.join(cls.work, "deb"))
        cls.figures["package build (s)"] = round(time.monotonic() - started, 1)
        cls.deb = built.stdout.strip().splitlines()[-1]
        cls.figures["package size (bytes)"] = os.path.getsize(cls.deb)

    @classmethod
    def tearDownClass(cls):
        for name, value in cls.figures.items():
            print("FIGURE %s: %s" % (name, value))
        # Every mount was made in a namespace that has ended; refuse to delete through one.
        if mounted_under(cls.work):
            raise AssertionError("something is still mounted under %s: left in place" % cls.work)
        shutil.rmtree(cls.work)

    # --- the package file -------------------------------------------------------------

    def field(self, name):
        return run("dpkg-deb", "--field", self.deb, name).stdout.strip()

    def test_package_is_named_and_made_as_debian_wants(self):
        version = program_version()
        self.assertEqual(os.path.basename(self.deb), "vorn-shredder_%s_amd64.deb" % version)
        self.assertEqual(self.field("Version"), version)
        # dpkg-shlibdeps' findings: the program's libraries are needed, the window's recommended.
        depends = self.field("Depends")
        for library in ("libc6", "libssl3", "libsodium23", "libqrencode4", "libcpp-httplib0.11", "libstdc++6"):
            self.assertRegex(depends, r"(^|, )%s \(>= " % re.escape(library))
        self.assertNotRegex(depends, "gtk|webkit|glib")
        recommends = self.field("Recommends")
        for library in ("libgtk-3-0", "libwebkit2gtk-4.1-0"):
            self.assertRegex(recommends, r"(^|, )%s \(>= " % re.escape(library))
        listing = run("dpkg-deb", "--contents", self.deb).stdout
        for path in ("./usr/bin/vorn-shredder", "./usr/lib/vorn-shredder/vorn_gui.so",
                     "./usr/share/man/man1/vorn-shredder.1.gz", "./usr/share/bash-completion/completions/vorn-shredder",
                     "./usr/share/metainfo/vorn-shredder.metainfo.xml", "./usr/share/applications/vorn-shredder.desktop",
                     "./usr/share/icons/hicolor/scalable/apps/vorn-shredder.svg",
                     "./usr/share/icons/hicolor/48x48/apps/vorn-shredder.png",
                     "./usr/share/doc/vorn-shredder/copyright", "./usr/share/doc/vorn-shredder/changelog.gz"):
            self.assertRegex(listing, r" root/root .* %s\n" % re.escape(path))
        checked = run("lintian", "--fail-on", "error", self.deb, check=False)
        errors = [line for line in checked.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual((checked.returncode, errors), (0, []), checked.stdout)
        warnings = [line for line in checked.stdout.splitlines() if line.startswith("W:")]
        self.figures["lintian warnings"] = len(warnings)

    # --- the round trip in a clean root -----------------------------------------------

    def clean_root(self):
        """A minbase root kept between runs under the build folder, keyed on what made it:
        the mirror, the archive's Release date (a new point release makes a new root), the
        suite and variant, and debootstrap's version."""
        tool = run("dpkg-query", "-W", "-f=${Version}", "debootstrap").stdout
        key = hashlib.sha256("\n".join((self.mirror, self.release_date, SUITE, VARIANT, tool)).encode()).hexdigest()[:16]
        roots = os.path.join(BUILD, "package-test", "roots")
        made = os.path.join(roots, key)
        if not os.path.exists(os.path.join(made, "complete")):
            if os.path.isdir(roots):
                for old in os.listdir(roots):  # roots made from an older archive or tool
                    unmount_below(os.path.join(roots, old))
                    shutil.rmtree(os.path.join(roots, old))
            os.makedirs(made)
            started = time.monotonic()
            run("debootstrap", "--variant=" + VARIANT, SUITE, os.path.join(made, "root"), self.mirror, timeout=900)
            self.figures["debootstrap (s)"] = round(time.monotonic() - started, 1)
            unmount_below(os.path.join(made, "root"))
            open(os.path.join(made, "complete"), "w").close()
        root = os.path.join(self.work, "root")
        unmount_below(os.path.join(made, "root"))  # a root kept by a run that had left one
        run("cp", "-a", "--one-file-system", os.path.join(made, "root"), root)
        shutil.copy("/etc/resolv.conf", os.path.join(root, "etc", "resolv.conf"))
        return root

    def inside(self, root, script, network=True):
        """Runs a shell script in a mount namespace of its own, with the root's /proc, /dev and
        /sys mounted; without network, in an empty network namespace too (its own 8899). $R is
        the root, $W the work folder; `in_root` runs a command chrooted."""
        prefix = ("set -e; R=%s; W=%s; " % (shlex.quote(root), shlex.quote(self.work)) +
                  "mount --bind \"$R\" \"$R\"; mount -t proc proc \"$R/proc\"; mount --rbind /dev \"$R/dev\"; mount -t sysfs sysfs \"$R/sys\"; "
                  "in_root() { chroot \"$R\" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "
                  "DEBIAN_FRONTEND=noninteractive \"$@\"; }; "
                  "as_user() { chroot --userspec=%d:%d \"$R\" env -i PATH=/usr/bin:/bin HOME=/home/tester "
                  "LANG=C.UTF-8 \"$@\"; }; " % (USER_ID, USER_ID))
        if not network:
            prefix += "ip link set lo up; "
        command = ["unshare", "--mount"] + ([] if network else ["--net"]) + ["sh", "-c", prefix + script]
        return run(*command)

    def test_installs_shreds_and_purges_leaving_nothing(self):
        root = self.clean_root()
        valid_until = run("apt-config", "shell", "V", "Acquire::Check-Valid-Until").stdout
        apt_options = "-o Acquire::Check-Valid-Until=false" if "false" in valid_until else ""
        self.inside(root, "in_root useradd -m -u %d -s /bin/sh tester; mkdir \"$R/home/tester/scratch\"; "
                          "in_root apt-get %s update -qq" % (USER_ID, apt_options))
        before = tree(root)

        shutil.copy(self.deb, os.path.join(root, "tmp"))
        inside_deb = "/tmp/" + os.path.basename(self.deb)
        started = time.monotonic()
        # The headless install: the window's libraries are only recommended.
        self.inside(root, "in_root apt-get install -y -qq --no-install-recommends %s" % shlex.quote(inside_deb))
        self.figures["install in the clean root, without recommends (s)"] = round(time.monotonic() - started, 1)
        owned = run("chroot", root, "dpkg", "-L", "vorn-shredder").stdout.split("\n")
        owned = [path for path in owned if path.startswith("/") and path != "/."]
        self.assertIn("/usr/bin/vorn-shredder", owned)
        self.assertIn("/usr/share/man/man1/vorn-shredder.1.gz", owned)

        # A user's folder on a small ext4 image of the test's own, so nothing of the machine's
        # volumes is overwritten, trimmed or filled; the marker is looked for in the raw image.
        image = os.path.join(self.work, "scratch.img")
        with open(image, "wb") as f:
            f.truncate(32 << 20)
        run("mkfs.ext4", "-q", "-F", image)
        secret = (MARKER + "\n") * 2000
        with open(os.path.join(self.work, "secret.txt"), "w") as f:
            f.write(secret)
        self.inside(root, (
            "mount -o loop \"$W/scratch.img\" \"$R/home/tester/scratch\"; "
            "P=\"$R/home/tester/scratch/old-project\"; mkdir -p \"$P/src\"; cp \"$W/secret.txt\" \"$P/notes.txt\"; "
            "cp \"$W/secret.txt\" \"$P/src/main.c\"; head -c 300000 /dev/urandom > \"$P/src/blob.bin\"; "
            "chown -R %d:%d \"$R/home/tester\"; sync; "
            "as_user vorn-shredder --version > \"$W/version.txt\"; "
            "rc=0; as_user vorn-shredder shred --yes --json /home/tester/scratch/old-project "
            "> \"$W/shred.json\" 2> \"$W/shred.err\" || rc=$?; echo $rc > \"$W/shred.rc\"; "
            "ls -A \"$R/home/tester/scratch\" > \"$W/scratch.ls\"; "
            "rc=0; as_user sh -c 'vorn-shredder verify --json ~/.local/share/VornShredder/certificates/cert_*.json' "
            "> \"$W/verify.json\" || rc=$?; echo $rc > \"$W/verify.rc\"; "
            "umount \"$R/home/tester/scratch\"") % (USER_ID, USER_ID), network=False)

        def read(name):
            with open(os.path.join(self.work, name)) as f:
                return f.read()

        self.assertEqual(read("version.txt"), "Vorn Shredder %s\n" % program_version())
        self.assertEqual(read("shred.rc").strip(), "0", read("shred.err"))
        report = json.loads(read("shred.json"))
        self.assertEqual((report["outcome"], report["exit_code"], report["changed"]), ("success", 0, True))
        self.assertEqual(report["counts"], {"items": 5, "destroyed": 5, "failed": 0})
        self.assertTrue(all(item["status"] == "SUCCESS" for item in report["items"]), report["items"])
        certificate = report["certificate"]
        self.assertTrue(certificate["stored"] and certificate["signed"], certificate)
        with open(root + certificate["files"]["json"], "rb") as f:
            record = f.read()
        self.assertEqual(hashlib.sha256(record).hexdigest(), certificate["sha256"])
        # The job met the test's own volume, as the root sees it, and no other.
        self.assertEqual(json.loads(record)["mount_point"], "/home/tester/scratch")
        self.assertEqual(read("scratch.ls").split(), ["lost+found"])
        self.assertEqual(read("verify.rc").strip(), "0", read("verify.json"))
        self.assertEqual(json.loads(read("verify.json"))["certificate_id"], certificate["id"])
        with open(image, "rb") as f:
            found = f.read().count(MARKER.encode())
        self.assertEqual(found, 0, "the files' text is still on the volume")

        started = time.monotonic()
        self.inside(root, "in_root apt-get purge -y -qq --autoremove vorn-shredder")
        self.figures["purge (s)"] = round(time.monotonic() - started, 1)
        self.assertNotEqual(run("chroot", root, "dpkg-query", "-W", "vorn-shredder", check=False).returncode, 0)
        for path in owned:
            if os.path.lexists(root + path):
                # Only a folder that another package still owns may stay (/usr, /usr/share/...).
                self.assertTrue(os.path.isdir(root + path), path)
                self.assertEqual(run("chroot", root, "dpkg-query", "-S", path, check=False).returncode, 0,
                                 "%s left behind" % path)
        # The user's data folder is the user's: purge leaves it, and the test removes it.
        data = os.path.join(root, "home", "tester", ".local", "share", "VornShredder")
        self.assertTrue(os.path.isfile(root + certificate["files"]["json"]))
        shutil.rmtree(data)
        for made in (".local/share", ".local"):
            os.rmdir(os.path.join(root, "home", "tester", made))
        self.assertEqual(sorted(tree(root) - before), [], "left in the root after the purge")


if __name__ == "__main__":
    unittest.main()
