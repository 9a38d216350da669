#!/usr/bin/env python3
"""The files that make Linux desktops know map archives, as the desktop reads
them: the shared-mime-info definition through update-mime-database and GIO's
own lookup, the thumbnailer file as a file manager parses and runs it.

usage: desktop_files_test.py MAPINFO SAMPLES_DIR DATA_DIR
"""
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

MAPINFO, SAMPLES, DATA = (os.path.abspath(a) for a in sys.argv[1:4])
MIME_XML = os.path.join(DATA, "zarnmapinfo.xml")
THUMBNAILER = os.path.join(DATA, "zarnmapinfo.thumbnailer")
NS = "{http://www.freedesktop.org/standards/shared-mime-info}"
PK3, IWD = "application/x-idtech3-pk3", "application/x-callofduty-iwd"


def read_thumbnailer():
    """The key file as GLib's parser takes it: one group, key=value lines, no
    key twice; comments and blank lines aside."""
    groups, group = {}, None
    with open(THUMBNAILER, encoding="utf-8") as f:
        for n, line in enumerate(f.read().splitlines(), 1):
            if not line.strip() or line.startswith("#"):
                continue
            if line.startswith("[") and line.endswith("]"):
                group = line[1:-1]
                assert group not in groups, f"line {n}: group {group} twice"
                groups[group] = {}
                continue
            assert group is not None and "=" in line, f"line {n}: not a key: {line!r}"
            key, value = line.split("=", 1)
            assert key == key.strip() and key not in groups[group], f"line {n}: key {key!r}"
            groups[group][key] = value
    return groups


class MimeDefinition(unittest.TestCase):
    def test_well_formed(self):
        # No schema of shared-mime-info is installed: well-formedness, then its structure.
        subprocess.run(["xmllint", "--noout", MIME_XML], check=True)
        root = ET.parse(MIME_XML).getroot()
        self.assertEqual(root.tag, NS + "mime-info")
        types = {t.get("type"): t for t in root.findall(NS + "mime-type")}
        self.assertEqual(set(types), {PK3, IWD})
        for name, ext in ((PK3, "pk3"), (IWD, "iwd")):
            t = types[name]
            self.assertEqual([s.get("type") for s in t.findall(NS + "sub-class-of")],
                             ["application/zip"])
            # Globs match in any case; an upper-case one beside it is listed twice.
            self.assertEqual([g.get("pattern") for g in t.findall(NS + "glob")], [f"*.{ext}"])
            self.assertTrue(t.findtext(NS + "comment"))

    def test_desktop_gives_our_types(self):
        with tempfile.TemporaryDirectory() as home:
            packages = os.path.join(home, "mime", "packages")
            os.makedirs(packages)
            shutil.copy(MIME_XML, packages)
            subprocess.run(["update-mime-database", os.path.join(home, "mime")], check=True,
                           stderr=subprocess.DEVNULL)
            with open(os.path.join(home, "mime", "subclasses")) as f:
                self.assertEqual(set(f.read().split("\n")) - {""},
                                 {f"{PK3} application/zip", f"{IWD} application/zip"})
            # Each extension once, of the default weight.
            with open(os.path.join(home, "mime", "globs2")) as f:
                self.assertEqual([line for line in f.read().splitlines() if not line.startswith("#")],
                                 [f"50:{PK3}:*.pk3", f"50:{IWD}:*.iwd"])
            pk3 = os.path.join(SAMPLES, "zarn_sample.pk3")
            iwd = os.path.join(SAMPLES, "zarn_sample.iwd")
            cases = [("a.pk3", pk3, PK3), ("B.PK3", pk3, PK3), ("c.Pk3", pk3, PK3),
                     ("d.iwd", iwd, IWD), ("E.IWD", iwd, IWD),
                     # Any other ZIP file stays one: the definition adds no magic.
                     ("f.zip", pk3, "application/zip"), ("g", pk3, "application/zip")]
            env = dict(os.environ, XDG_DATA_HOME=home, XDG_DATA_DIRS="/usr/share")
            for name, source, want in cases:
                path = os.path.join(home, name)
                shutil.copy(source, path)
                got = subprocess.run(["gio", "info", "-a", "standard::content-type", path],
                                     env=env, check=True, capture_output=True, text=True).stdout
                self.assertIn(f"standard::content-type: {want}\n", got, name)


class Thumbnailer(unittest.TestCase):
    def test_entry(self):
        # desktop-file-validate takes only .desktop and .directory files, whose
        # first group must be [Desktop Entry]; so the file is parsed here.
        groups = read_thumbnailer()
        self.assertEqual(list(groups), ["Thumbnailer Entry"])
        entry = groups["Thumbnailer Entry"]
        self.assertEqual(set(entry), {"TryExec", "Exec", "MimeType"})
        self.assertEqual(entry["TryExec"], "mapinfo")
        self.assertEqual(shlex.split(entry["Exec"]), ["mapinfo", "--thumbnail", "%s", "%i", "%o"])
        self.assertTrue(entry["MimeType"].endswith(";"))
        self.assertEqual(entry["MimeType"].split(";")[:-1], [PK3, IWD])

    def test_runs_as_a_file_manager_runs_it(self):
        exec_line = read_thumbnailer()["Thumbnailer Entry"]["Exec"]
        with tempfile.TemporaryDirectory() as tmp:
            bin_dir = os.path.join(tmp, "bin")
            os.makedirs(bin_dir)
            os.symlink(MAPINFO, os.path.join(bin_dir, "mapinfo"))
            env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
            self.assertIsNotNone(shutil.which("mapinfo", path=env["PATH"]))  # TryExec
            source = os.path.join(tmp, "map's archive.pk3")
            shutil.copy(os.path.join(SAMPLES, "zarn_sample.pk3"), source)
            out = os.path.join(tmp, "gnome thumbnail.png")
            # As GNOME's thumbnail factory does: each field quoted, the line split as a shell would.
            line = (exec_line.replace("%s", "128").replace("%i", shlex.quote(source))
                    .replace("%o", shlex.quote(out)))
            subprocess.run(shlex.split(line), env=env, check=True, timeout=60)
            got = subprocess.run(["identify", "-format", "%m %wx%h", out], check=True,
                                 capture_output=True, text=True).stdout
            self.assertEqual(got, "PNG 128x96")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
