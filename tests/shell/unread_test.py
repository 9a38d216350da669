#!/usr/bin/env python3
"""unread_test.py BUILD_DIR [unittest arguments]: what the glances say of map descriptions
that could not be read.

An archive whose .arena entries fail their CRC-32 or are stored with a method the reader
lacks lists only the maps it could read. The info tip (glances_test), the property store's
comment (properties_test) and the preview pane (preview_test) add to the count how many
descriptions could not be read, in the user's language and its plural form; the page of the
shell's Properties dialog (shell_properties) still shows the count alone. The expected texts
are written out here, as a speaker of each language writes them. Each architecture's cases
are a group with a Wine prefix of its own; the languages share it, since the language is a
program's own (see tests/page/language_test.py).
"""

import os
import struct
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path

# From scripts/lib and tests/support, which the runner puts on PYTHONPATH.
import wine_desktop
from zmi_shared import LocaleGroup, arena, main_of_groups

SUMMARY = "{F29F85E0-4FF9-1068-AB91-08002B27B3D9}"
COMMENT = SUMMARY + ",6"

# Each archive: the maps read, and the descriptions that cannot be: "crc" fails its CRC-32,
# "encrypted" is marked so, "method" is stored with a compression method no reader has.
ARCHIVES = {
    "one": ([], ["crc"]),
    "two": ([], ["crc", "encrypted"]),
    "five": ([("mp_kept", "Kept", "dm")], ["crc", "method", "encrypted", "crc", "crc"]),
}

# Unix locale: the kind text, then the tip's count line of each archive. Polish shows its
# three forms (1 opis, 2 opisy, 5 opisów); French counts 0 maps as it counts one, and sets
# the semicolon off by a no-break space.
EXPECTED = {
    "en_US": ("Call of Duty / United Offensive Archive", {
        "one": "Contains 0 maps; 1 description could not be read",
        "two": "Contains 0 maps; 2 descriptions could not be read",
        "five": "Contains 1 map; 5 descriptions could not be read"}),
    "pl_PL": ("Archiwum Call of Duty / United Offensive", {
        "one": "Zawiera 0 map; 1 opis nieczytelny",
        "two": "Zawiera 0 map; 2 opisy nieczytelne",
        "five": "Zawiera 1 mapę; 5 opisów nieczytelnych"}),
    "fr_FR": ("Archive Call of Duty / United Offensive", {
        "one": "Contient 0 carte\u00a0; 1 description illisible",
        "two": "Contient 0 carte\u00a0; 2 descriptions illisibles",
        "five": "Contient 1 carte\u00a0; 5 descriptions illisibles"}),
}
# The page's own count, which says nothing of what was not read.
PAGE_COUNTS = {
    "en_US": {"one": "Contains 0 maps", "two": "Contains 0 maps", "five": "Contains 1 map"},
    "pl_PL": {"one": "Zawiera 0 map", "two": "Zawiera 0 map", "five": "Zawiera 1 mapę"},
    "fr_FR": {"one": "Contient 0 carte", "two": "Contient 0 carte", "five": "Contient 1 carte"},
}
# The readable map's line, its game type as each language names it.
MAP_LINES = {"en_US": "Kept (mp_kept): Deathmatch", "pl_PL": "Kept (mp_kept): Deathmatch",
             "fr_FR": "Kept (mp_kept): Match \u00e0 mort"}


def unreadable_archive(path, maps, unread):
    """Stored entries, so that their bytes are in the file as written: the readable maps'
    descriptions, then each unreadable one, its bytes changed after its CRC-32 was recorded,
    or its flags or method changed in both of its headers."""
    entries = [(f"maps/mp/{m}.arena", arena(m, long_name, types)) for m, long_name, types in maps]
    entries += [(f"maps/mp/mp_lost{i}.arena", arena(f"mp_lost{i}", f"Lost {i}", "dm"))
                for i in range(len(unread))]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for name, text in entries:
            z.writestr(name, text.encode("latin-1"))
        infos = {info.filename: info for info in z.infolist()}
    data = bytearray(Path(path).read_bytes())
    for i, fault in enumerate(unread):
        name = f"maps/mp/mp_lost{i}.arena"
        local = infos[name].header_offset
        if fault == "crc":
            start = data.index(b"Lost", local)
            data[start:start + 4] = b"Lust"
            continue
        central = central_header(data, name)
        if fault == "encrypted":
            struct.pack_into("<H", data, local + 6, 1)
            struct.pack_into("<H", data, central + 8, 1)
        else:
            struct.pack_into("<H", data, local + 8, 99)
            struct.pack_into("<H", data, central + 10, 99)
    Path(path).write_bytes(data)
    return path


def central_header(data, name):
    """The offset of the central directory header that names the entry."""
    offset = data.index(b"PK\x05\x06")
    start = struct.unpack_from("<I", data, offset + 16)[0]
    while data[start:start + 4] == b"PK\x01\x02":
        name_length, extra, comment = struct.unpack_from("<HHH", data, start + 28)
        if data[start + 46:start + 46 + name_length] == name.encode():
            return start
        start += 46 + name_length + extra + comment
    raise AssertionError(f"{name} is not in the central directory")


class UnreadGroup(LocaleGroup):
    """The cases of one architecture, named before unittest.TestCase among its bases."""

    LOCALES = list(EXPECTED)
    maxDiff = None

    @classmethod
    def make_files(cls):
        cls.archives = {name: unreadable_archive(os.path.join(cls.desktop.root, f"{name}.pk3"), *plan)
                        for name, plan in ARCHIVES.items()}

    def path(self, name):
        return wine_desktop.windows_path(self.archives[name])

    def expected_lines(self, locale, name):
        kind, counts = EXPECTED[locale]
        return [kind, counts[name]] + ([MAP_LINES[locale]] if ARCHIVES[name][0] else [])

    def test_the_info_tip_counts_what_could_not_be_read(self):
        for locale in EXPECTED:
            for name in ARCHIVES:
                with self.subTest(locale=locale, archive=name):
                    [line] = self.answer(locale, "glances_test.exe", "tip", self.path(name))
                    self.assertEqual(line["tipResult"], "00000000", line)
                    self.assertEqual(line["tip"].split("\n"), self.expected_lines(locale, name))

    def test_the_details_comment_counts_what_could_not_be_read(self):
        for locale in EXPECTED:
            for name in ARCHIVES:
                with self.subTest(locale=locale, archive=name):
                    [line] = self.answer(locale, "properties_test.exe", self.path(name))
                    self.assertEqual(line["initialize"], "00000000", line)
                    comments = [p["value"] for p in line["properties"] if p["key"] == COMMENT]
                    self.assertEqual(comments, [{"vt": 31, "value": "\r\n".join(self.expected_lines(locale, name))}])

    def test_the_preview_pane_counts_what_could_not_be_read(self):
        for locale in EXPECTED:
            for name, other in (("one", "five"), ("five", "two"), ("two", "one")):
                with self.subTest(locale=locale, archive=name):
                    out = tempfile.mkdtemp(prefix="shots-", dir=self.desktop.root)
                    steps = self.answer(locale, "preview_test.exe", wine_desktop.windows_path(out),
                                        self.path(name), self.path(other))
                    windows = next(step for step in steps if step.get("step") == "shown")["windows"]
                    statics = [w["text"] for w in windows if w["class"] == "Static" and w["text"]]
                    self.assertEqual(statics[:2], self.expected_lines(locale, name)[:2])

    def test_the_page_shows_the_count_alone(self):
        for locale in EXPECTED:
            # The page tells of an unknown method in a message box of the reader's own.
            for name in (name for name, (_, unread) in ARCHIVES.items() if "method" not in unread):
                with self.subTest(locale=locale, archive=name):
                    lines = self.answer(locale, "shell_properties.exe", self.path(name))
                    controls = {line["control"]: line for line in lines if "control" in line}
                    self.assertEqual(controls["lCount"]["wide"], PAGE_COUNTS[locale][name])


class Win64(UnreadGroup, unittest.TestCase):
    ARCH = "win64"


class Win32(UnreadGroup, unittest.TestCase):
    ARCH = "win32"


if __name__ == "__main__":
    sys.exit(main_of_groups(__file__, __doc__, ["Win64", "Win32"]))
