#!/usr/bin/env python3
"""fit_test.py BUILD_DIR [unittest arguments]: the page's texts fit, in every language.

For every language that the library's string table holds, with the language chosen as
Wine chooses it (LANG and LC_ALL of the prefix's programs, from a locale made for the
run), page_fit_probe.exe of each architecture opens the shell's own Properties dialog of
an archive and measures every control of the page in the control's own font. No text may
be wider than its control or taller than it, the labels stay left of the values and in
their rows, no two texts lie over each other, and the level shot keeps 8 pixels (at 96
dots per inch) from the captions beside it, at 4:3, no smaller than 128 x 96, inside the
panel. At 96 and at 144 dots per inch, each with a prefix and an X server of its own.
"""

import os
import shutil
import sys
import tempfile
import unittest

# From scripts/lib and tests/support, which the runner puts on PYTHONPATH.
import wine_desktop
import zmi_shared
from zmi_shared import arena, archive, builds, iwi, over_both_architectures, quadrants, register, tga

RT_STRING = 6
ENGLISH = 0x0409
# The Unix locale that makes Wine choose each language; for the primary language where
# the library holds a sublanguage that no locale names.
LOCALES = {0x0409: "en_US", 0x0407: "de_DE", 0x040C: "fr_FR", 0x0410: "it_IT", 0x0C0A: "es_ES",
           0x0415: "pl_PL", 0x0419: "ru_RU", 0x0416: "pt_BR"}
PRIMARY_LOCALES = {0x09: "en_US", 0x07: "de_DE", 0x0C: "fr_FR", 0x10: "it_IT", 0x0A: "es_ES",
                   0x15: "pl_PL", 0x19: "ru_RU", 0x16: "pt_BR"}

ROW_LABELS = ["Label2", "Label3", "Label4", "Label5", "Label6", "lBel", "lRe"]
INDICATORS = ["imgDM", "imgTDM", "imgCTF", "imgSD", "imgHQ", "imgBEL", "imgRE"]


def string_table_languages(library):
    """The languages of the library's string table, English first."""
    import pefile  # Debian's python3-pefile, for /usr/bin/python3
    pe = pefile.PE(library, fast_load=True)
    pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    languages = set()
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id == RT_STRING:
            for block in kind.directory.entries:
                languages.update(entry.id for entry in block.directory.entries)
    pe.close()
    return sorted(languages, key=lambda language: (language != ENGLISH, language))


def locale_of(language):
    name = LOCALES.get(language) or PRIMARY_LOCALES.get(language & 0x3FF)
    if not name:
        raise AssertionError(f"no locale known for the language {language:#06x}")
    return name


def scale(value, dpi):
    return (value * dpi + 48) // 96


def overlap(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3] \
        and a[2] > 0 and a[3] > 0 and b[2] > 0 and b[3] > 0


COLOURS = [(200, 30, 30), (30, 170, 60), (40, 60, 210), (240, 220, 40)]
# Every game type, so that every row's indicator shows; the first map of each has a picture.
ARCHIVES = {
    "harbor.pk3": [("maps/mp/mp_harbor.arena", arena("mp_harbor", "Old Harbor", "dm tdm ctf sd hq bel re")),
                   ("levelshots/mp_harbor.tga", tga(quadrants(64, 64, COLOURS)))],
    "ridge.iwd": [("maps/mp/mp_ridge.arena", arena("mp_ridge", "Frozen Ridge", "dm tdm ctf sd hq")),
                  ("maps/mp/mp_pass.arena", arena("mp_pass", "High Pass", "tdm")),
                  ("images/loadscreen_mp_ridge.iwi", iwi(quadrants(64, 64, COLOURS)))],
}


class FitGroup:
    """The cases of one screen resolution. Mixed into each group's TestCase."""

    DPI = 96

    @classmethod
    def setUpClass(cls):
        cls.languages = string_table_languages(str(zmi_shared.this_build() / "zarnMapInfo.dll"))
        cls.locales = tempfile.mkdtemp(prefix="zmi-locales.")
        cls.addClassCleanup(shutil.rmtree, cls.locales, ignore_errors=True)
        wine_desktop.compile_locales(cls.locales, sorted({locale_of(language) for language in cls.languages}))
        cls.desktop = wine_desktop.Desktop(dpi=cls.DPI if cls.DPI != 96 else None)
        cls.addClassCleanup(cls.desktop.close)
        for arch, folder in builds().items():
            register(cls.desktop, arch, folder)
        cls.paths = {name: archive(os.path.join(cls.desktop.root, name), entries)
                     for name, entries in ARCHIVES.items()}

    def s(self, value):
        return scale(value, self.DPI)

    def probe(self, arch, language, path):
        """The page's controls by name, and the probe's other line, in that language."""
        env = wine_desktop.locale_env(self.desktop.env, locale_of(language), self.locales)
        program = str(builds()[arch] / "page_fit_probe.exe")
        result = wine_desktop.run_program(["wine", program, wine_desktop.windows_path(path)], env,
                                          timeout=300, check=False, scratch=self.desktop.root)
        out = result.stdout.decode(errors="replace")
        self.assertEqual(result.returncode, 0, out[-4000:])
        return zmi_shared.probe_lines(out)

    @over_both_architectures
    def test_every_text_fits_its_control_in_every_language(self):
        english = {}
        for language in self.languages:
            # Each language's programs start with a server of their own locale.
            self.desktop.restart()
            for arch in builds():
                for name, path in self.paths.items():
                    with self.subTest(language=f"{language:#06x}", arch=arch, archive=name):
                        controls, rest = self.probe(arch, language, path)
                        self.assertEqual(rest["dpi"], self.DPI)
                        self.assertEqual(rest["uiLanguage"] & 0x3FF, language & 0x3FF,
                                         "the language Wine was asked for")
                        self.assertTextsFit(controls, rest["form"])
                        self.assertLabelsBesideTheirValues(controls)
                        self.assertLevelShot(controls)
                        texts = {n: c["text"] for n, c in controls.items() if "text" in c}
                        if language == ENGLISH:
                            english[(arch, name)] = texts
                        elif (arch, name) in english:
                            self.assertNotEqual(texts, english[(arch, name)], "the page in its language")

    def assertTextsFit(self, controls, form):
        """Each shown text inside its control, on one line or wrapped at the control's width,
        and the control inside its parent; a button's with room for its frame. No two texts,
        pictures or lists of one parent over each other."""
        shown = {n: c for n, c in controls.items() if c["visible"]}
        for name, c in shown.items():
            if not c.get("text"):
                continue
            x, y, w, h = c["inParent"]
            parent = controls[c["parent"]]["client"] if c["parent"] else form
            if c["parent"] != "pGameTypes" or y < parent[1]:  # rows under a shorter panel are hidden by it
                self.assertLessEqual(x + w, parent[0], f"{name} {c['text']!r} inside its parent")
                self.assertLessEqual(y + h, parent[1], f"{name} {c['text']!r} inside its parent")
            width, height = c["client"]
            if c["class"] == "Button":
                self.assertLessEqual(c["line"][0] + 2 * self.s(4), width, f"{name} {c['text']!r}")
                self.assertLessEqual(c["line"][1], height, f"{name} {c['text']!r}")
                continue
            drawn = c["line"] if c["line"][0] <= width else c["wrapped"]
            self.assertLessEqual(drawn[0], width, f"{name} {c['text']!r}: {c}")
            self.assertLessEqual(drawn[1], height, f"{name} {c['text']!r}, its lines: {c}")
        solid = [n for n, c in shown.items()
                 if c.get("text") or c["class"] == "ComboBox" or n in INDICATORS + ["imgLevelShot"]]
        for i, a in enumerate(solid):
            for b in solid[i + 1:]:
                if shown[a]["parent"] == shown[b]["parent"]:
                    self.assertFalse(overlap(shown[a]["inParent"], shown[b]["inParent"]),
                                     f"{a} {shown[a]['inParent']} and {b} {shown[b]['inParent']}")

    def assertLabelsBesideTheirValues(self, controls):
        value_left = min(controls[n]["rect"][0] for n in ("lFullname", "cMapList", "lMapName"))
        self.assertEqual({controls[n]["rect"][0] for n in ("lFullname", "cMapList", "lMapName")},
                         {value_left}, "the values in one column")
        for label, bottom in (("lFnToken", controls["lMapLabel"]["rect"][1]),
                              ("lMapLabel", controls["pGameTypes"]["rect"][1])):
            x, y, w, h = controls[label]["rect"]
            self.assertLessEqual(x + w, value_left, f"{label} left of the values")
            self.assertLessEqual(y + h, bottom, f"{label} in its row")
        x, y, w, h = controls["cmdCopy"]["rect"]
        self.assertEqual(x + w, self.s(255) + self.s(75), "Copy keeps its right edge")
        self.assertGreaterEqual(x, value_left, "Copy right of the labels")

    def assertLevelShot(self, controls):
        shot = controls["imgLevelShot"]
        self.assertTrue(shot["visible"], "the level shot")
        left, top, width, height = shot["inParent"]
        panel_width, panel_height = controls["pGameTypes"]["client"]
        self.assertEqual(width * 3, height * 4, f"4:3: {shot['inParent']}")
        self.assertGreaterEqual(width, self.s(128))
        self.assertGreaterEqual(height, self.s(96))
        self.assertLessEqual(left + width, panel_width - self.s(9), "inside the panel's margin")
        self.assertLessEqual(top + height, panel_height, "inside the panel")
        title = controls["Label1"]["inParent"]
        self.assertGreaterEqual(top, title[1] + title[3], "under the panel's title")
        for name in ROW_LABELS:
            x, y, w, h = controls[name]["inParent"]
            if controls[name]["visible"] and y < panel_height and y < top + height and y + h > top:
                self.assertGreaterEqual(left - (x + w), self.s(8), f"the gap to {name} {controls[name]['text']!r}")


class Dpi96(FitGroup, unittest.TestCase):
    DPI = 96


class Dpi144(FitGroup, unittest.TestCase):
    DPI = 144


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: fit_test.py BUILD_DIR [unittest arguments]")
    build = zmi_shared.start(sys.argv[1])
    if len(sys.argv) == 2:
        return zmi_shared.run_groups_side_by_side(__file__, str(build), ["Dpi96", "Dpi144"])
    program = unittest.main(argv=[sys.argv[0]] + sys.argv[2:], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
