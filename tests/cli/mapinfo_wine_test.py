"""mapinfo.exe under Wine: folders named as Windows names them, with drive
letters, backslashes and names outside the ANSI code page, listed in order.
usage: mapinfo_wine_test.py BUILD_DIR"""

import json
import os
import shutil
import sys
import tempfile
import unittest
import zipfile

import wine_desktop
from engine_checksum import checksum
from zmi_shared import quadrants, tga

BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else "build/win64"


def archive(path, maps):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("scripts/%s.arena" % maps[0], "".join('{\nmap "%s"\ngametype "dm"\n}\n' % m for m in maps))


def big_archive(path, map_name, megabytes):
    """An archive whose one description is some MiB of comment lines after its
    map: every chunk of it long enough for the CRC's vector path."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    line = "// " + "0123456789" * 7 + "\n"
    text = '{\nmap "%s"\nlongname "%s"\ngametype "dm tdm"\n}\n' % (map_name, map_name.upper())
    text += line * (megabytes * 1024 * 1024 // len(line))
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("scripts/%s.arena" % map_name, text)


class MapinfoUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="zmi-mapinfo-wine.")
        cls.prefix = os.path.join(cls.root, "prefix")
        cls.env = dict(os.environ, WINEPREFIX=cls.prefix, WINEDEBUG="-all",
                       WINEDLLOVERRIDES=wine_desktop.DLL_OVERRIDES, WINEARCH="win64",
                       PATH=wine_desktop.WINE_BIN + os.pathsep + os.environ.get("PATH", ""))
        cls.env.pop("DISPLAY", None)
        wine_desktop.fresh_prefix(cls.prefix, cls.env)
        maps = os.path.join(cls.prefix, "drive_c", "zmi", "Maps")
        archive(os.path.join(maps, "Карта.pk3"), ["mp_karta"])
        archive(os.path.join(maps, "é.pk3"), ["mp_e"])
        archive(os.path.join(maps, "a.PK3"), ["mp_a"])
        archive(os.path.join(maps, "sub", "b.Iwd"), ["mp_b", "mp_a"])
        for name in ("zz_a.pk3", "Z_B.pk3"):
            archive(os.path.join(cls.prefix, "drive_c", "zmi", "Pair", name), ["mp_p"])
        for i in range(50):
            archive(os.path.join(cls.prefix, "drive_c", "zmi", "Many", "m%02d.pk3" % (49 - i)),
                    ["mp_m%d" % i])
        # Eight archives of 3 MiB descriptions, two folders deep, for eight workers at once.
        for i in range(8):
            big_archive(os.path.join(cls.prefix, "drive_c", "zmi", "Big", "d%d" % (i % 2),
                                     "big%d.pk3" % i), "mp_big%d" % i, 3)
        shots = os.path.join(cls.prefix, "drive_c", "zmi", "Shots", "shots.pk3")
        os.makedirs(os.path.dirname(shots))
        with zipfile.ZipFile(shots, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("scripts/mp_shot.arena", '{\nmap "mp_shot"\ngametype "dm"\n}\n')
            z.writestr("levelshots/mp_shot.tga",
                       tga(quadrants(8, 8, [(255, 0, 0), (0, 255, 0), (0, 0, 255), (9, 9, 9)])))
        cls.exe = os.path.abspath(os.path.join(BUILD, "mapinfo.exe"))

    @classmethod
    def tearDownClass(cls):
        wine_desktop.run_program(["wineserver", "-k"], cls.env, check=False)
        wine_desktop.run_program(["wineserver", "-w"], cls.env, check=False)
        shutil.rmtree(cls.root, ignore_errors=True)

    def run_tool(self, *args, status=0):
        result = wine_desktop.run_program(["wine", self.exe, *args], self.env, timeout=120,
                                          check=False)
        self.assertEqual(result.returncode, status, result.stderr.decode(errors="replace"))
        return result

    def test_recursive_json_of_a_drive_letter_path(self):
        out = self.run_tool("-r", "--json", "-j", "4", "C:\\zmi\\Maps").stdout
        # UTF-8 into a file: every name as it is, one outside the ANSI code page too.
        listing = json.loads(out.decode("utf-8"))
        paths = [a["path"] for a in listing]
        self.assertEqual(paths[0], "C:\\zmi\\Maps\\a.PK3")
        self.assertEqual(paths[1], "C:\\zmi\\Maps\\sub\\b.Iwd")
        # In byte order of the names' UTF-8: é (C3 A9) before К (D0 9A).
        self.assertEqual(paths[2], "C:\\zmi\\Maps\\é.pk3")
        self.assertEqual(paths[3], "C:\\zmi\\Maps\\Карта.pk3")
        maps = [[m["mapName"] for m in a["maps"]] for a in listing]
        self.assertEqual(maps, [["mp_a"], ["mp_b", "mp_a"], ["mp_e"], ["mp_karta"]])

    def test_only_the_folders_own_without_r_and_a_trailing_backslash(self):
        out = self.run_tool("--csv", "C:\\zmi\\Maps\\").stdout.decode("latin-1")
        rows = out.splitlines()
        self.assertEqual(rows[0], "archive,kind,mapName,longName,dm,tdm,ctf,sd,hq,bel,re,checksum")
        self.assertEqual([r.split(",")[2] for r in rows[1:]], ["mp_a", "mp_e", "mp_karta"])
        self.assertEqual(rows[1], "C:\\zmi\\Maps\\a.PK3,cod1,mp_a,,1,0,0,0,0,0,0,%d"
                         % checksum(self.host("Maps", "a.PK3")))

    def host(self, *names):
        return os.path.join(self.prefix, "drive_c", "zmi", *names)

    def test_checksums_folder_by_folder_with_backslashes(self):
        out = self.run_tool("--checksums", "-r", "C:\\zmi\\Maps").stdout.decode("utf-8")
        lines = out.replace("\r\n", "\n").splitlines()
        # The folder's own first, each folder in the game's search order: "a" (0x61, an
        # ASCII byte) sorts after the bytes from 0x80 up, so it is searched first; then
        # the sub-folder, a folder of its own.
        self.assertEqual(lines[0], "%d C:\\zmi\\Maps\\a.PK3" % checksum(self.host("Maps", "a.PK3")))
        self.assertEqual(sorted(lines[1:3]), sorted(
            "%d C:\\zmi\\Maps\\%s" % (checksum(self.host("Maps", n)), n)
            for n in ("é.pk3", "Карта.pk3")))
        self.assertEqual(lines[3:], ["%d C:\\zmi\\Maps\\sub\\b.Iwd"
                                     % checksum(self.host("Maps", "sub", "b.Iwd"))])

    def test_conflicts_and_rotation(self):
        # A folder and its sub-folder are never loaded together: no conflict.
        out = self.run_tool("-r", "--conflicts", "--rotation", "dm", "C:/zmi/Maps",
                            status=0).stdout.decode("latin-1")
        self.assertEqual(out.replace("\r\n", "\n"),
                         'set sv_mapRotation "gametype dm map mp_a map mp_b map mp_e map mp_karta"\n')
        # One folder however it is spelt; "_" sorts after the letters, so Z_B wins.
        out = self.run_tool("--conflicts", "C:/zmi/Pair\\zz_a.pk3", "c:\\ZMI\\pair\\Z_B.pk3",
                            status=3).stdout.decode("latin-1")
        self.assertEqual(out.replace("\r\n", "\n"),
                         "map mp_p: C:/zmi/Pair\\zz_a.pk3, c:\\ZMI\\pair\\Z_B.pk3"
                         " (the game uses c:\\ZMI\\pair\\Z_B.pk3)\n"
                         "entry scripts/mp_p.arena: C:/zmi/Pair\\zz_a.pk3, c:\\ZMI\\pair\\Z_B.pk3"
                         " (the game uses c:\\ZMI\\pair\\Z_B.pk3)\n")

    def test_conflicts_one_file_however_named_is_one_archive(self):
        # Letter case, slashes and the folder's own listing: one file, no conflict with itself.
        out = self.run_tool("--conflicts", "C:\\zmi\\Maps\\a.PK3", "c:/zmi/maps/A.pk3",
                            "C:\\zmi\\Maps").stdout
        self.assertEqual(out, b"")

    def test_the_same_bytes_however_many_threads(self):
        serial = self.run_tool("-j", "1", "C:\\zmi\\Many").stdout
        for jobs in ("3", "16"):
            self.assertEqual(self.run_tool("-j", jobs, "C:\\zmi\\Many").stdout, serial)
        self.assertEqual(serial.count(b"Contains 1 map"), 50)

    def test_eight_workers_over_large_descriptions(self):
        # Each worker thread runs the CRC's vector code on a stack that Windows
        # aligns to 4 bytes only, as it may; the 32-bit build must cope.
        out = self.run_tool("-j", "8", "-r", "--csv", "C:\\zmi\\Big").stdout.decode("latin-1")
        rows = out.splitlines()[1:]
        self.assertEqual([r.split(",")[2:5] for r in rows],
                         [["mp_big%d" % i, "MP_BIG%d" % i, "1"] for i in (0, 2, 4, 6, 1, 3, 5, 7)])

    def test_level_shots_into_a_folder_outside_the_ansi_code_page(self):
        # Made by the tool, as its argument names it: not the UTF-8 bytes read as ANSI.
        drive_c = os.path.join(self.prefix, "drive_c")
        for name in ("Bilder-é", "Bilder-Ã©"):
            shutil.rmtree(os.path.join(drive_c, name), ignore_errors=True)
        out = self.run_tool("--levelshots", "C:\\Bilder-é\\Karte", "C:\\zmi\\Shots").stdout
        self.assertEqual(out.replace(b"\r\n", b"\n"),
                         "C:\\zmi\\Shots\\shots.pk3: levelshots/mp_shot.tga -> "
                         "C:\\Bilder-é\\Karte\\mp_shot.png\n".encode("utf-8"))
        self.assertEqual(os.listdir(os.path.join(drive_c, "Bilder-é", "Karte")), ["mp_shot.png"])
        self.assertFalse(os.path.exists(os.path.join(drive_c, "Bilder-Ã©")))
        # Already there with the same bytes: fine; with others: refused, and replaced with --force.
        self.run_tool("--levelshots", "C:\\Bilder-é\\Karte", "C:\\zmi\\Shots")
        with open(os.path.join(drive_c, "Bilder-é", "Karte", "mp_shot.png"), "ab") as f:
            f.write(b"x")
        self.run_tool("--levelshots", "C:\\Bilder-é\\Karte", "C:\\zmi\\Shots", status=1)
        self.run_tool("--levelshots", "C:\\Bilder-é\\Karte", "--force", "C:\\zmi\\Shots")
        self.assertEqual(os.listdir(os.path.join(drive_c, "Bilder-é", "Karte")), ["mp_shot.png"])

    def test_level_shots_listed_with_backslashes_however_the_folder_is_spelt(self):
        # The folder as given; the path listed; where the file is on the host.
        for folder, shown, host in [
            ("C:/Shots-a/Karte", "C:\\Shots-a\\Karte\\mp_shot.png", ("Shots-a", "Karte")),
            ("C:\\Shots-b\\", "C:\\Shots-b\\mp_shot.png", ("Shots-b",)),
            ("C:/Shots-c/", "C:\\Shots-c\\mp_shot.png", ("Shots-c",)),
        ]:
            with self.subTest(folder=folder):
                out = self.run_tool("--levelshots", folder, "C:\\zmi\\Shots").stdout
                self.assertEqual(out.replace(b"\r\n", b"\n").decode("utf-8"),
                                 "C:\\zmi\\Shots\\shots.pk3: levelshots/mp_shot.tga -> %s\n" % shown)
                self.assertEqual(os.listdir(os.path.join(self.prefix, "drive_c", *host)),
                                 ["mp_shot.png"])

    def test_thumbnail_into_the_file_named_never_a_device_or_folder(self):
        zmi = os.path.join(self.prefix, "drive_c", "zmi")
        out = os.path.join(zmi, "thumb.png")
        with open(out, "wb") as f:
            f.write(b"an older thumbnail, longer than the new one " * 200)
        before = os.stat(out).st_ino
        self.run_tool("--thumbnail", "64", "C:\\zmi\\Shots\\shots.pk3", "C:\\zmi\\thumb.png")
        with open(out, "rb") as f:
            png = f.read()
        self.assertTrue(png.startswith(b"\x89PNG\r\n\x1a\n") and png.endswith(b"IEND\xaeB`\x82"))
        # The same file, as a caller that made it and holds it open reads it.
        self.assertEqual(os.stat(out).st_ino, before)
        os.makedirs(os.path.join(zmi, "folder.png"), exist_ok=True)
        for target in ("NUL", "C:\\zmi\\NUL.png", "CON", "C:\\zmi\\folder.png"):
            with self.subTest(target=target):
                self.run_tool("--thumbnail", "64", "C:\\zmi\\Shots\\shots.pk3", target, status=1)
        self.assertEqual(os.listdir(os.path.join(zmi, "folder.png")), [])
        self.assertFalse([n for n in os.listdir(zmi) if n.endswith(".tmp") or n.lower() == "nul.png"])

    def test_options_as_gnu_tools_take_them(self):
        # Each form the same run as its spelled-out one, with the system's getopt_long.
        forms = [
            (["--rotation=dm", "-r", "C:\\zmi\\Maps"], ["--rotation", "dm", "-r", "C:\\zmi\\Maps"]),
            (["-rj", "2", "--csv", "C:\\zmi\\Maps"], ["-r", "-j", "2", "--csv", "C:\\zmi\\Maps"]),
            (["-j2", "C:\\zmi\\Maps\\Карта.pk3", "--csv"],
             ["--csv", "-j", "2", "C:\\zmi\\Maps\\Карта.pk3"]),
            (["--", "C:\\zmi\\Maps\\é.pk3"], ["C:\\zmi\\Maps\\é.pk3"]),
        ]
        for new, old in forms:
            with self.subTest(form=new):
                self.assertEqual(self.run_tool(*new).stdout, self.run_tool(*old).stdout)
        # The messages Linux prints, not the system getopt's own.
        for args, reason in [
            (["--co", "C:\\zmi\\Maps"], "ambiguous option --co: --conflicts or --codepage"),
            (["--json=1", "C:\\zmi\\Maps"], "--json takes no value"),
            (["-rx", "C:\\zmi\\Maps"], "unknown option -x"),
            (["--frobnicate", "C:\\zmi\\Maps"], "unknown option --frobnicate"),
            (["C:\\zmi\\Maps", "-rj"], "-j needs a number"),
            (["C:\\zmi\\Maps", "--rotation"], "--rotation needs a game type"),
        ]:
            with self.subTest(args=args):
                err = self.run_tool(*args, status=2).stderr.decode("utf-8").replace("\r\n", "\n")
                self.assertEqual(err, "mapinfo: %s\nTry 'mapinfo --help'.\n" % reason)

    def test_a_plain_archive_argument_as_before(self):
        out = self.run_tool("C:\\zmi\\Maps\\a.PK3").stdout.decode("latin-1")
        self.assertEqual(out.replace("\r\n", "\n"),
                         "C:\\zmi\\Maps\\a.PK3: Call of Duty / United Offensive Archive\n"
                         "Contains 1 map\n  \tmp_a\tDeathmatch\n")

    def test_messages_name_the_path_once_with_the_systems_reason(self):
        result = self.run_tool("C:\\zmi\\nope.pk3", "C:\\zmi\\Maps\\a.PK3", status=1)
        err = result.stderr.decode("latin-1").replace("\r\n", "\n")
        self.assertRegex(err, r"(?m)^mapinfo: C:\\zmi\\nope\.pk3: \w[^\n:]*$")
        self.assertNotIn("Cannot open file", err)
        # No blank line before the first archive that is listed.
        self.assertTrue(result.stdout.startswith(b"C:\\zmi\\Maps\\a.PK3: "), result.stdout)

    def test_standard_input_read_when_it_is_a_file(self):
        exe = "Z:" + self.exe.replace("/", "\\")
        result = wine_desktop.run_program(
            ["wine", "cmd", "/c", exe + " - < C:\\zmi\\Maps\\a.PK3"], self.env, timeout=120,
            check=False)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        self.assertEqual(result.stdout.decode("latin-1").replace("\r\n", "\n"),
                         "-: Call of Duty / United Offensive Archive\n"
                         "Contains 1 map\n  \tmp_a\tDeathmatch\n")
        # The tests' standard input is no file.
        err = self.run_tool("-", status=1).stderr.decode("latin-1")
        self.assertIn("mapinfo: -: not a file that can be read at any position", err)

    def test_archive_texts_from_the_ansi_code_page_or_the_one_asked_for(self):
        path = os.path.join(self.prefix, "drive_c", "zmi", "Texts", "t.pk3")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with zipfile.ZipFile(path, "w") as z:
            z.writestr("scripts/t.arena", b'map "mp_t"\nlongname "B\xe9ta \xca\xe0"\n')
        rows = {}
        for page in ("1252", "1251"):
            out = self.run_tool("--csv", "--codepage", page, "C:\\zmi\\Texts").stdout
            rows[page] = out.decode("utf-8").splitlines()[1].split(",")[3]
        self.assertEqual(rows, {"1252": "Béta Êà", "1251": "Bйta Ка"})
        # Without --codepage, the system's ANSI code page, as the page reads them: 1252 in
        # the English locale that these prefixes run in.
        out = self.run_tool("--csv", "C:\\zmi\\Texts").stdout.decode("utf-8")
        self.assertEqual(out.splitlines()[1].split(",")[3], rows["1252"])


if __name__ == "__main__":
    unittest.main()
