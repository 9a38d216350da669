#!/usr/bin/env python3
"""properties_test.py BUILD_DIR [unittest arguments]: the property store under Wine.

Wine's shell never asks a property handler, so properties_test.exe of each architecture
asks it as Explorer's Details view and the search indexer do, in a prefix where both
libraries are registered with their architecture's regsvr32: the class id from the
system's list of property handlers by extension, CoCreateInstance, Initialize with a
stream on the file, then every property's key and value. Each answer ends with the
library's own DllCanUnloadNow, which no reference left behind may keep from S_OK.
"""

import os
import sys
import unittest
from pathlib import Path

# From tests/support, which the runner puts on PYTHONPATH with scripts/lib.
import zmi_shared
from zmi_shared import (arena, archive, builds, corrupt, escaped, over_both_architectures, port_outside_ansi,
                        RegisteredPrefix)

PROPERTIES_CLSID = "{CF7BC27E-1938-499E-8C84-01A9C5813EBA}"
HANDLERS = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers"
SUMMARY = "{F29F85E0-4FF9-1068-AB91-08002B27B3D9}"
TITLE, KEYWORDS, COMMENT = SUMMARY + ",2", SUMMARY + ",5", SUMMARY + ",6"
VT_LPWSTR, VT_VECTOR_LPWSTR = 31, 0x1000 | 31

S_OK, S_FALSE = "00000000", "00000001"
E_INVALIDARG = "80070057"
STG_E_ACCESSDENIED = "80030005"
CLASS_E_NOAGGREGATION = "80040110"
ALREADY_INITIALIZED = "800704DF"

COD1 = "Call of Duty / United Offensive Archive"
COD2 = "Call of Duty 2 Archive"


class PropertyStore(RegisteredPrefix, unittest.TestCase):
    """Both libraries registered in one prefix; every archive is asked of each."""

    maxDiff = None

    def ask(self, arch, path):
        """What the store of the archive holds, {key: value}, once every answer that holds
        for any archive is checked: the handler found by the extension, a second Initialize
        refused, nothing writable, no reference left on the stream or in the library."""
        answer = self.answer(arch, "properties_test.exe", escaped(path))
        self.assertEqual(answer["handler"].upper(), PROPERTIES_CLSID, answer)
        for name, want in (("create", S_OK), ("aggregate", CLASS_E_NOAGGREGATION), ("initialize", S_OK),
                           ("again", ALREADY_INITIALIZED), ("getCount", S_OK), ("capabilities", S_OK),
                           ("beyond", E_INVALIDARG), ("commit", STG_E_ACCESSDENIED)):
            self.assertEqual(answer[name], want, name)
        self.assertEqual(len(answer["properties"]), answer["count"])
        values = {}
        for p in answer["properties"]:
            self.assertEqual((p["getAt"], p["getValue"]), (S_OK, S_OK), p)
            self.assertEqual((p["writable"], p["setValue"]), (S_FALSE, STG_E_ACCESSDENIED), p)
            values[p["key"]] = p["value"]
        self.assertEqual(len(values), answer["count"], "each key once")
        # A key the store has not: no value, and still not writable.
        self.assertEqual(answer["missing"], {"getValue": S_OK, "value": {"vt": 0}, "writable": S_FALSE,
                                             "setValue": STG_E_ACCESSDENIED})
        self.assertEqual(answer["streamHeld"], 0)
        self.assertIs(answer["canUnloadNow"], True)
        return values

    @staticmethod
    def expected(title, keywords, comment_lines):
        values = {}
        if title is not None:
            values[TITLE] = {"vt": VT_LPWSTR, "value": title}
        if keywords:
            values[KEYWORDS] = {"vt": VT_VECTOR_LPWSTR, "value": keywords}
        values[COMMENT] = {"vt": VT_LPWSTR, "value": "\r\n".join(comment_lines)}
        return values

    @over_both_architectures
    def test_the_properties_of_one_and_several_maps_of_both_kinds(self):
        # The archive's 8-bit texts come in the ANSI code page (Windows-1252 here).
        cases = [
            ("harbor.pk3", [("mp_harbor", "^3Old ^7Harbor", "sd hq re")],
             "Old Harbor", ["mp_harbor", "Old Harbor"],
             [COD1, "Contains 1 map", "Old Harbor (mp_harbor): Search And Destroy, Headquarters, Retrieval"]),
            # A name twice, or a display name that is another map's in-game name, is
            # tagged once; a map without a display name gives no empty tag.
            ("several.pk3", [("mp_dawn", "Dawn", "dm tdm"), ("mp_cafe", "Caf\xe9 Ruins", "ctf"),
                             ("mp_dusk", "Dawn", "bel"), ("mp_quiet", "", ""), ("mp_echo", "mp_dawn", "sd")],
             "Dawn", ["mp_dawn", "Dawn", "mp_cafe", "Caf\xe9 Ruins", "mp_dusk", "mp_quiet", "mp_echo"],
             [COD1, "Contains 5 maps", "Dawn (mp_dawn): Deathmatch, Team Deathmatch",
              "Caf\xe9 Ruins (mp_cafe): Capture The Flag", "Dawn (mp_dusk): Behind Enemy Lines", "mp_quiet",
              "mp_dawn (mp_echo): Search And Destroy"]),
            # The page shows an empty label for a first map without a display name: no title.
            ("bare.iwd", [("mp_bare", "", "dm")], None, ["mp_bare"],
             [COD2, "Contains 1 map", "mp_bare: Deathmatch"]),
            # Call of Duty 2 has neither Behind Enemy Lines nor Retrieval.
            ("pass.iwd", [("mp_pass", "High Pass", "ctf bel re hq"), ("mp_ridge", "Frozen Ridge", "dm")],
             "High Pass", ["mp_pass", "High Pass", "mp_ridge", "Frozen Ridge"],
             [COD2, "Contains 2 maps", "High Pass (mp_pass): Capture The Flag, Headquarters",
              "Frozen Ridge (mp_ridge): Deathmatch"]),
            # An archive without maps has only its comment.
            ("nomaps.pk3", [], None, [], [COD1, "Contains 0 maps"]),
        ]
        for name, maps, title, keywords, comment in cases:
            entries = [(f"maps/mp/{m}.arena", arena(m, long_name, types)) for m, long_name, types in maps]
            path = archive(self.file(name), entries or [("readme.txt", "no maps here")])
            for arch in builds():
                with self.subTest(arch=arch, archive=name):
                    self.assertEqual(self.ask(arch, path), self.expected(title, keywords, comment))

    @over_both_architectures
    def test_sixty_five_maps_are_all_tagged_and_the_comment_lists_ten(self):
        numbers = range(1, 66)
        path = archive(self.file("many.pk3"),
                       [(f"maps/mp/mp_m{i:02}.arena", arena(f"mp_m{i:02}", f"Field {i}", "dm")) for i in numbers])
        keywords = [name for i in numbers for name in (f"mp_m{i:02}", f"Field {i}")]
        comment = ([COD1, "Contains 65 maps"] + [f"Field {i} (mp_m{i:02}): Deathmatch" for i in range(1, 11)] +
                   ["and 55 more"])
        for arch in builds():
            with self.subTest(arch=arch):
                self.assertEqual(self.ask(arch, path), self.expected("Field 1", keywords, comment))

    @over_both_architectures
    def test_an_archive_named_outside_the_ansi_code_page(self):
        # Its kind comes from the stream's own name.
        path = port_outside_ansi(self.files, ".PK3")
        for arch in builds():
            with self.subTest(arch=arch):
                self.assertEqual(self.ask(arch, path), self.expected(
                    "Port", ["mp_port", "Port"], [COD1, "Contains 1 map", "Port (mp_port): Capture The Flag"]))

    @over_both_architectures
    def test_a_damaged_archive_gives_an_empty_store_and_a_file_of_no_zip_no_maps(self):
        damaged = corrupt(self.file("damaged.pk3"))
        not_a_zip = self.file("notazip.iwd")
        Path(not_a_zip).write_bytes(b"This is no archive, only text that ends with a line.\r\n" * 40)
        empty = self.file("empty.pk3")
        Path(empty).write_bytes(b"")
        for arch in builds():
            with self.subTest(arch=arch, archive="damaged"):
                # Initialize still answers S_OK (ask checks it), or Explorer would try again.
                self.assertEqual(self.ask(arch, damaged), {})
            # The reader takes a file without an end record for an archive without
            # entries, as the page and the tip do: it has its kind and no maps.
            for path, kind in ((not_a_zip, COD2), (empty, COD1)):
                with self.subTest(arch=arch, archive=os.path.basename(path)):
                    self.assertEqual(self.ask(arch, path), self.expected(None, [], [kind, "Contains 0 maps"]))

def main():
    if len(sys.argv) < 2:
        sys.exit("usage: properties_test.py BUILD_DIR [unittest arguments]")
    zmi_shared.start(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)


if __name__ == "__main__":
    main()
