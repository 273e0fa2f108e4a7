"""Images made in a test's own work folder and loop-mounted under it, for tests that
run the program on real file systems and then read the raw images. A mixin: the test
sets self.work and self.mounts in setUp and calls release_images() last in tearDown."""
import os
import shutil
import subprocess

EXT4 = ("mkfs.ext4", "-q", "-F")


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class LoopImages:
    def image(self, name, size_mib, mkfs=EXT4):
        path = os.path.join(self.work, name + ".img")
        with open(path, "wb") as f:
            f.truncate(size_mib << 20)
        run(*mkfs, path)
        return path

    def mount_source(self, source, name, *arguments):
        """Any mount (an overlay, a bind) at <work>/<name>."""
        point = os.path.join(self.work, name)
        os.makedirs(point, exist_ok=True)
        run("mount", *arguments, source, point)
        self.mounts.append(point)
        return point

    def mount(self, image, name, *options):
        """The image loop-mounted at <work>/<name>, with mount options besides "loop"."""
        return self.mount_source(image, name, "-o", ",".join(("loop",) + options))

    def unmount(self, point):
        run("umount", point)
        self.mounts.remove(point)

    def unmount_all(self):
        for point in reversed(self.mounts):
            run("umount", point)
        self.mounts = []

    def release_images(self):
        """Lazily, so a test that failed with a mount busy still leaves nothing behind."""
        for point in reversed(self.mounts):
            subprocess.run(["umount", "-l", point], stderr=subprocess.DEVNULL)
        shutil.rmtree(self.work, ignore_errors=True)
