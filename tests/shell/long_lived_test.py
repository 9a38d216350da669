#!/usr/bin/env python3
"""long_lived_test.py BUILD_DIR [unittest arguments]: the library in a host that keeps it loaded,
as Explorer and its thumbnail host do for hours, under Wine for both architectures.

long_lived_test.exe of each architecture asks about one archive 2,000 times in one process
(thumbnail, info tip, property store, each as the shell asks), then from 8 threads at once,
each in an apartment of its own, in waves (see long_lived_test.cpp). At each point it stops at,
this driver reads the resident memory of the Linux process it runs as from /proc: Wine reports
no private bytes, handles or GDI objects of a process (they read 0), and its own /proc copy is
stale. The same run with --leak, which keeps every thumbnail bitmap, must be seen to grow.
"""

import json
import os
import select
import subprocess
import sys
import unittest
from pathlib import Path

# The runner puts scripts/lib and tests/support on PYTHONPATH; run by hand, they are found here.
HERE = Path(__file__).resolve().parent
sys.path[:0] = [str(HERE.parents[1] / "scripts" / "lib"), str(HERE.parent / "support")]
import wine_desktop  # noqa: E402
import zmi_shared  # noqa: E402
from zmi_shared import arena, archive, builds, covered_elsewhere, quadrants, RegisteredPrefix, tga  # noqa: E402

PROGRAM = "long_lived_test.exe"
ROUNDS, EVERY, WAVES = 2000, 250, 8
# Rounds and waves before these are the warm-up: the library's and the system's caches fill,
# the heap reaches the size it keeps, the threads' first apartments are set up.
WARM_ROUNDS, WARM_WAVES = 500, 1
THREADS, THUMBNAILS_PER_THREAD = 8, 25
# The most the resident memory may grow after the warm-up, in KiB. Measured here it grows by
# nothing over the rounds and by at most some 60 KiB over the waves, while the kept 96 x 72
# thumbnail bitmaps of --leak add some 28 KiB an ask: some 40 MiB over 1,500 rounds or
# 1,400 threads' asks. 2 MiB is far from both, yet catches a leak of 1.5 KiB an ask; a few
# pages more or less of the heap or the stacks, which the kernel may map or drop at any time,
# cannot reach it.
GROWTH_LIMIT_KIB = 2048
# No answer within this is a hung program, not a slow one.
LINE_TIMEOUT = 300


def linux_process(prefix, program):
    """The pid of the Linux process that runs the program in the prefix: Wine names it after
    the program (as far as the kernel keeps a name, 15 characters), and the launcher's own
    processes (start.exe) carry its name only among their arguments."""
    name = program[:15]
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            comm = Path(f"/proc/{pid}/comm").read_text().strip()
            environ = Path(f"/proc/{pid}/environ").read_bytes().split(b"\0")
        except OSError:
            continue
        if comm == name and f"WINEPREFIX={prefix}".encode() in environ:
            found.append(int(pid))
    if len(found) != 1:
        raise AssertionError(f"{len(found)} processes named {name} in {prefix}")
    return found[0]


def resident_kib(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    raise AssertionError(f"no VmRSS for {pid}")


class Host:
    """One run of the program: its lines, each checkpoint with the process's resident memory
    then ("rss", KiB)."""

    def __init__(self, desktop, arch, path, *options):
        self.lines = []
        command = ["wine", str(builds()[arch] / PROGRAM), wine_desktop.windows_path(path),
                   str(ROUNDS), str(EVERY), str(WAVES), *options]
        with open(os.path.join(desktop.root, f"long-lived-{arch}.err"), "wb") as err:
            # Unbuffered, so that no line waits in a buffer of ours while select waits for more.
            with subprocess.Popen(command, env=desktop.env, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=err, bufsize=0) as process:
                try:
                    self._converse(desktop, process)
                    # Not the end of the output: a Wine server this run started may hold it open.
                    process.wait(timeout=LINE_TIMEOUT)
                finally:
                    if process.poll() is None:
                        process.kill()
        self.code = process.returncode

    def _converse(self, desktop, process):
        pid = None
        while True:
            if not select.select([process.stdout], [], [], LINE_TIMEOUT)[0]:
                raise AssertionError(f"no answer from {PROGRAM} within {LINE_TIMEOUT} s: {self.lines}")
            line = process.stdout.readline()
            if not line:
                raise AssertionError(f"{PROGRAM} ended early: {self.lines}")
            if not line.startswith(b"{"):
                continue
            said = json.loads(line)
            self.lines.append(said)
            if said.get("checkpoint"):
                pid = pid or linux_process(desktop.prefix, PROGRAM)
                said["rss"] = resident_kib(pid)
                process.stdin.write(b"go\n")
                process.stdin.flush()
            elif "done" in said:
                return

    @property
    def first(self):
        return next(line for line in self.lines if "first" in line or "done" in line)

    @property
    def rounds(self):
        return {line["round"]: line for line in self.lines if "round" in line}

    @property
    def waves(self):
        return {line["wave"]: line for line in self.lines if "wave" in line}

    @property
    def done(self):
        return self.lines[-1]

    def growth(self):
        """KiB the process grew by after the warm-up: over the rounds, over the threads' waves."""
        rounds, waves = self.rounds, self.waves
        return rounds[ROUNDS]["rss"] - rounds[WARM_ROUNDS]["rss"], waves[WAVES]["rss"] - waves[WARM_WAVES]["rss"]


class LongLived(RegisteredPrefix, unittest.TestCase):
    """Both libraries registered in one fresh prefix; each build's program asks about one
    archive, as it is and with the deliberate leak."""

    @classmethod
    def setUpClass(cls):
        if covered_elsewhere():
            raise unittest.SkipTest(f"runs over both architectures with the {covered_elsewhere()} build")
        super().setUpClass()
        try:
            # A picture for the thumbnail and two maps for the tip and the properties.
            path = archive(os.path.join(cls.files, "harbor.pk3"), [
                ("maps/mp/mp_harbor.arena", arena("mp_harbor", "^3Old ^7Harbor", "sd hq")),
                ("maps/mp/mp_depot.arena", arena("mp_depot", "Rail Depot", "tdm ctf")),
                ("levelshots/mp_harbor.tga",
                 tga(quadrants(128, 96, [(200, 30, 30), (30, 170, 60), (40, 60, 210), (240, 220, 40)])))])
            cls.runs = {arch: Host(cls.desktop, arch, path) for arch in builds()}
            cls.leaking = {arch: Host(cls.desktop, arch, path, "--leak") for arch in builds()}
        except BaseException:
            cls.desktop.close()
            raise

    def test_every_round_answers_as_the_first(self):
        for arch, run in self.runs.items():
            with self.subTest(arch=arch):
                self.assertEqual(run.code, 0, run.lines[-3:])
                first = run.first
                self.assertEqual(first["thumbnail"], [96, 72])
                self.assertIn("Old Harbor (mp_harbor)", first["tip"])
                self.assertIn("Rail Depot", first["properties"])
                self.assertEqual(sorted(run.rounds), list(range(EVERY, ROUNDS + 1, EVERY)))
                self.assertEqual({(line["otherThumbnails"], line["otherTips"], line["otherStores"])
                                  for line in run.rounds.values()}, {(0, 0, 0)})
                # Nothing it handed out over the 2,000 rounds and the threads is still held.
                self.assertEqual(run.done, {"done": True, "canUnloadNow": True})

    def test_threads_each_in_an_apartment_of_its_own_get_the_first_thumbnail(self):
        for arch, run in self.runs.items():
            with self.subTest(arch=arch):
                self.assertEqual(sorted(run.waves), list(range(1, WAVES + 1)))
                for wave in run.waves.values():
                    self.assertEqual((wave["threads"], wave["apartments"]), (THREADS, THREADS), wave)
                    self.assertEqual((wave["same"], wave["different"], wave["failed"]),
                                     (THREADS * THUMBNAILS_PER_THREAD, 0, 0), wave)

    def test_the_memory_does_not_grow_after_the_warm_up(self):
        for arch, run in self.runs.items():
            with self.subTest(arch=arch):
                over_rounds, over_waves = run.growth()
                samples = [line["rss"] for line in run.lines if "rss" in line]
                self.assertLessEqual(over_rounds, GROWTH_LIMIT_KIB, samples)
                self.assertLessEqual(over_waves, GROWTH_LIMIT_KIB, samples)

    def test_a_leak_of_the_host_is_seen_to_grow(self):
        for arch, run in self.leaking.items():
            with self.subTest(arch=arch):
                self.assertEqual(run.code, 0, run.lines[-3:])
                over_rounds, over_waves = run.growth()
                samples = [line["rss"] for line in run.lines if "rss" in line]
                self.assertGreater(over_rounds, GROWTH_LIMIT_KIB, samples)
                self.assertGreater(over_waves, GROWTH_LIMIT_KIB, samples)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: long_lived_test.py BUILD_DIR [unittest arguments]")
    zmi_shared.start(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
