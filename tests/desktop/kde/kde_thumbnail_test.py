#!/usr/bin/env python3
"""Dolphin's thumbnails of map archives, as KIO makes them: KIO's own preview
job (kde_probe preview) runs our thumbnailer in KIO's thumbnail worker from
kio-extras, on a private desktop session whose MIME types know the archives.
Each thumbnail holds the very pixels that `mapinfo --thumbnail SIZE` makes of
the same archive; an archive without a picture, or a damaged one, has none.

usage: kde_thumbnail_test.py BUILD_DIR
"""
import os
import shutil
import subprocess
import sys
import unittest

import linux_desktop
import zmi_shared

BUILD = os.path.abspath(sys.argv[1])
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))))
PROBE = os.path.join(BUILD, "tests", "desktop", "kde", "kde_probe")
MAPINFO = os.path.join(BUILD, "mapinfo")
PLUGINS = os.path.join(BUILD, "kde", "plugins")
SAMPLES = os.path.join(BUILD, "samples")
MIME_XML = os.path.join(SOURCE, "data", "linux", "zarnmapinfo.xml")
# The sizes of KIO's thumbnail caches (normal, large): the worker is asked
# for these and nothing scales its picture afterwards.
SIZES = (128, 256)


class Thumbnails(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = linux_desktop.Session(mime_xml=MIME_XML)
        # Our built thumbnailer, found by KIO as an installed one would be.
        cls.session.env["QT_PLUGIN_PATH"] = PLUGINS
        cls.folder = os.path.join(cls.session.root, "archives")
        os.makedirs(cls.folder)
        cls.with_shots = [shutil.copy(os.path.join(SAMPLES, name), cls.folder)
                          for name in ("zarn_sample.pk3", "zarn_sample.iwd")]
        # The extension in capitals is still a map archive's.
        cls.with_shots.append(shutil.copy(os.path.join(SAMPLES, "zarn_sample.pk3"),
                                          os.path.join(cls.folder, "UPPER.PK3")))
        cls.without = [
            zmi_shared.archive(os.path.join(cls.folder, "no_shot.pk3"),
                               [("maps/mp/mp_bare.arena", zmi_shared.arena("mp_bare", "Bare", "dm"))]),
            zmi_shared.corrupt(os.path.join(cls.folder, "damaged.iwd")),
        ]

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def preview(self, size):
        out = os.path.join(self.session.root, f"previews-{size}")
        os.makedirs(out, exist_ok=True)
        result = self.session.run([PROBE, "preview", str(size), out] + self.with_shots + self.without,
                                  timeout=180)
        answers = dict(line.split("\t", 1) for line in result.stdout.splitlines())
        return answers, result.stderr

    def test_same_pixels_as_the_tool(self):
        for size in SIZES:
            answers, log = self.preview(size)
            for archive in self.with_shots:
                with self.subTest(size=size, archive=os.path.basename(archive)):
                    answer = answers.get(archive, "")
                    self.assertTrue(answer.startswith("ok "), f"{answer!r}\n{log}")
                    expected = os.path.join(self.session.root,
                                            f"tool-{size}-{os.path.basename(archive)}.png")
                    subprocess.run([MAPINFO, "--thumbnail", str(size), archive, expected],
                                   check=True)
                    same = self.session.run([PROBE, "same", expected, answer[3:]], check=False)
                    self.assertEqual(same.returncode, 0, same.stdout)
            for archive in self.without:
                with self.subTest(size=size, archive=os.path.basename(archive)):
                    self.assertEqual(answers.get(archive), "failed", log)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
