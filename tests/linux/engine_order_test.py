#!/usr/bin/env python3
"""The game's load order as the engine itself has it: Debian's ioquake3
dedicated server prints a folder's search path, winner first, and mapinfo
--conflicts must name the same winner of every pair of its archives, and so
the same order.

Each folder of the table holds small archives that all carry one description
and, for each other archive, one description that only the two of them carry:
its conflict line names the pair's winner.

usage: engine_order_test.py MAPINFO [IOQ3DED]
"""
import itertools
import os
import re
import subprocess
import sys
import tempfile
import unittest
import zipfile

MAPINFO = os.path.abspath(sys.argv[1])
ENGINE = sys.argv[2] if len(sys.argv) > 2 else "/usr/lib/ioquake3/ioq3ded"

# Each a folder of its own; names as bytes, as the file system holds them.
FOLDERS = {
    "case_and_underscore": [b"Z_B.pk3", b"z_a.pk3", b"zzz_a.pk3", b"Zz.pk3", b"zZ_.pk3", b"mid.pk3",
                            b"MID_.pk3", b"mida.pk3"],
    "digits": [b"pak0.pk3", b"pak1.pk3", b"pak10.pk3", b"pak2.pk3", b"pak9.pk3", b"pak00.pk3",
               b"0.pk3", b"9x.pk3", b"pak.pk3"],
    "punctuation": [b"z-x.pk3", b"z.x.pk3", b"z~.pk3", b"z[.pk3", b"z{.pk3", b"z!.pk3", b"z+.pk3",
                    b"z@.pk3", b"z^.pk3", b"z`.pk3", b"z_.pk3", b"z'.pk3", b"z=.pk3", b"z#.pk3",
                    b"z,.pk3", b"z;.pk3", b"z}.pk3", b"z].pk3", b"z .pk3", b"z:y.pk3",
                    b"z0.pk3"],
    "bytes_above_7f": [b"\xe9t\xe9.pk3", "\u00e9t\u00e9".encode() + b".pk3", b"ete.pk3", b"z\xff.pk3",
                       b"z.pk3", b"\x80x.pk3", b"a\xa0.pk3", b"a.pk3", b"\xffz.pk3"],
    "only_case": [b"a.pk3", b"A.pk3", b"b.pk3", b"B.PK3", b"aB.pk3", b"Ab.pk3", b"c.pk3"],
    "extension_case": [b"x.pk3", b"y.PK3", b"w.Pk3"],
}


def engine_key(name):
    """The engine's compare as engine.md gives it, for telling ties apart."""
    key = []
    for c in name:
        if ord("a") <= c <= ord("z"):
            c -= 32
        if c in (ord("\\"), ord(":")):
            c = ord("/")
        key.append(c - 256 if c >= 0x80 else c)
    return key


def shown(name):
    """A path's bytes as mapinfo prints them: UTF-8 as it is, other bytes as \\xNN."""
    out, i = "", 0
    while i < len(name):
        for n in (4, 3, 2, 1):
            try:
                text = name[i:i + n].decode("utf-8")
            except UnicodeDecodeError:
                continue
            if len(text) == 1:
                out += text if 0x20 <= ord(text) < 0x7F or ord(text) >= 0xA0 else "".join(
                    "\\x%02X" % b for b in name[i:i + n])
                i += n
                break
        else:
            out += "\\x%02X" % name[i]
            i += 1
    return out


class EngineOrder(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.access(ENGINE, os.X_OK):
            # Where every tool is required, a missing engine must not pass for a green run.
            if os.environ.get("ZMI_REQUIRE_TOOLS") == "1":
                raise AssertionError("no engine at %s (Debian's ioquake3-server)" % ENGINE)
            raise unittest.SkipTest("no engine at %s (Debian's ioquake3-server)" % ENGINE)

    def engine_order(self, base, home, game):
        run = subprocess.run(
            [ENGINE, "+set", "dedicated", "1", "+set", "net_enabled", "0", "+set", "fs_basepath", base,
             "+set", "fs_homepath", home, "+set", "com_basegame", game, "+path", "+quit"],
            stdin=subprocess.DEVNULL, capture_output=True, timeout=60, cwd=home,
            env={"PATH": "/usr/bin:/bin", "HOME": home})
        prefix = os.fsencode(os.path.join(base, game)) + b"/"
        order = []
        # The console is standard error.
        for line in (run.stdout + run.stderr).split(b"\n"):
            found = re.fullmatch(re.escape(prefix) + rb"(.*) \(\d+ files\)", line)
            if found:
                order.append(found.group(1))
        self.assertTrue(order, (run.stdout + run.stderr).decode("latin-1")[-2000:])
        return order

    def conflicts(self, parent, game):
        # With -r, as a sub-folder's archives are a set of their own.
        run = subprocess.run([MAPINFO, "--conflicts", "-r", "--", game], cwd=parent, capture_output=True,
                             timeout=60)
        self.assertEqual(run.returncode, 3, run.stderr.decode("utf-8", "replace"))
        winners = {}
        for line in run.stdout.decode("utf-8").splitlines():
            found = re.fullmatch(r"entry scripts/(\w+)\.arena: .* \(the game uses %s/([^/]*)\)" %
                                 re.escape(game), line)
            if found:
                winners[found.group(1)] = found.group(2)
        return winners

    def test_every_winner_as_the_engine_has_it(self):
        with tempfile.TemporaryDirectory() as tmp:
            base, home = os.path.join(tmp, "base"), os.path.join(tmp, "home")
            os.makedirs(home)
            for game, names in FOLDERS.items():
                with self.subTest(folder=game):
                    folder = os.fsencode(os.path.join(base, game))
                    os.makedirs(folder)
                    for i, name in enumerate(names):
                        with open(os.path.join(folder, name), "wb") as f, \
                                zipfile.ZipFile(f, "w", zipfile.ZIP_DEFLATED) as z:
                            z.writestr("scripts/all.arena", 'map "mp_%d"\n' % i)
                            for j in range(len(names)):
                                if j != i:
                                    z.writestr("scripts/pair_%d_%d.arena" % (min(i, j), max(i, j)),
                                               'map "mp_%d"\n' % i)
                    # An archive of a sub-folder, which the engine never loads, would win.
                    os.makedirs(os.path.join(folder, b"sub"))
                    with zipfile.ZipFile(os.fsdecode(os.path.join(folder, b"sub", b"zzzz.pk3")), "w") as z:
                        z.writestr("scripts/all.arena", 'map "mp_sub"\n')
                    order = self.engine_order(base, home, game)
                    self.assertEqual(sorted(order), sorted(names))
                    winners = self.conflicts(base, game)
                    self.assertEqual(len(winners), 1 + len(names) * (len(names) - 1) // 2, winners)
                    # Names the compare holds alike the engine takes in the order
                    # its folder lists them: only their place among the others is told.
                    for name in order:
                        at = [k for k, n in enumerate(order) if engine_key(n) == engine_key(name)]
                        self.assertEqual(at, list(range(at[0], at[0] + len(at))),
                                         "names alike to the engine not side by side: %r" % order)
                    first = [n for n in order if engine_key(n) == engine_key(order[0])]
                    self.assertIn(winners["all"], [shown(n) for n in first], order)
                    for a, b in itertools.combinations(range(len(names)), 2):
                        x, y = names[a], names[b]
                        if engine_key(x) == engine_key(y):
                            continue
                        expected = x if order.index(x) < order.index(y) else y
                        self.assertEqual(winners["pair_%d_%d" % (a, b)], shown(expected),
                                         "%r against %r; the engine's order: %r" % (x, y, order))
                    # And so the whole order, winner first, as the pairs' winners rank it.
                    wins = {n: 0 for n in names}
                    for a, b in itertools.combinations(range(len(names)), 2):
                        won = winners["pair_%d_%d" % (a, b)]
                        wins[next(n for n in (names[a], names[b]) if shown(n) == won)] += 1
                    ranked = sorted(names, key=lambda n: -wins[n])
                    self.assertEqual([engine_key(n) for n in ranked], [engine_key(n) for n in order])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
