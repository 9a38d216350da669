#!/usr/bin/env python3
"""names_test.py BUILD_DIR [unittest arguments]: what the page calls a map, in the shell's
own Properties dialog (page_fit_probe.exe of each architecture opens it and reads the page).

A map description may leave out its display name ("longname"), as some archives' do; such a
map goes by its in-game name in the page's name label and list, as in the info tip, rather
than being an empty row or an empty field when chosen.
"""

import os
import sys
import unittest

# From scripts/lib and tests/support, which the runner puts on PYTHONPATH.
import wine_desktop
import zmi_shared
from zmi_shared import RegisteredPrefix, arena, archive, builds, covered_elsewhere


class MapsWithoutDisplayName(RegisteredPrefix, unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        if covered_elsewhere():
            raise unittest.SkipTest(f"runs over both architectures with the {covered_elsewhere()} build")
        super().setUpClass()

    def page(self, arch, path):
        """The page's controls by name, as the probe read them."""
        result = self.desktop.run(["wine", str(builds()[arch] / "page_fit_probe.exe"),
                                   wine_desktop.windows_path(path)], timeout=300, check=False)
        out = result.stdout.decode(errors="replace")
        self.assertEqual(result.returncode, 0, out[-4000:])
        return zmi_shared.probe_lines(out)[0]

    def test_a_map_without_a_display_name_goes_by_its_in_game_name(self):
        one = archive(self.file("gate.pk3"), [("maps/mp/ctf_gate1.arena", arena("ctf_gate1", None, "ctf"))])
        several = archive(self.file("gates.iwd"), [
            ("maps/mp/ctf_gate1.arena", arena("ctf_gate1", None, "ctf")),
            ("maps/mp/mp_depot.arena", arena("mp_depot", "Rail Depot", "tdm")),
            ("maps/mp/mp_yard.arena", arena("mp_yard", "", "dm"))])
        for arch in builds():
            with self.subTest(arch=arch, archive="one map"):
                controls = self.page(arch, one)
                self.assertEqual((controls["lFullname"]["text"], controls["lFullname"]["visible"]),
                                 ("ctf_gate1", True))
                self.assertEqual(controls["lMapName"]["text"], "ctf_gate1")
            with self.subTest(arch=arch, archive="several maps"):
                controls = self.page(arch, several)
                combo = controls["cMapList"]
                self.assertTrue(combo["visible"])
                # An empty display name is none either.
                self.assertEqual(combo["items"], ["ctf_gate1", "Rail Depot", "mp_yard"])
                # The chosen first map's name in the list's field.
                self.assertEqual(combo["field"], "ctf_gate1")
                self.assertEqual(controls["lMapName"]["text"], "ctf_gate1")


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: names_test.py BUILD_DIR [unittest arguments]")
    zmi_shared.start(sys.argv[1])
    program = unittest.main(argv=[sys.argv[0]] + sys.argv[2:], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
