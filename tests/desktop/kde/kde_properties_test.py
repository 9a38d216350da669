#!/usr/bin/env python3
"""The MapInfo tab in KDE's Properties dialog.

In the real Dolphin (`dolphin --daemon` on a private desktop session, one per
group of cases), whose Properties dialog org.freedesktop.FileManager1's
ShowItemProperties opens, the tab is read and worked through AT-SPI
(atspi_tab.py): one map, several maps with another one picked and copied, no
maps, a damaged archive (its message, and Dolphin lives on), and German. Once
each dialog is closed, Dolphin holds no descriptor of the archive.

Through KIO's own Properties dialog in a program of ours (kde_probe
properties), the same plugin's widgets are read as well: the pictures (emblem,
yes and no indicators, level shot), which AT-SPI only names as images, and
the clipboard after Copy.

usage: kde_properties_test.py BUILD_DIR [--screenshot OUT.png]
"""
import json
import os
import re
import shutil
import subprocess
import sys
import time
import unittest
from pathlib import Path

import linux_desktop
import wine_desktop
import zmi_shared

BUILD = os.path.abspath(sys.argv[1])
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
PROBE = os.path.join(BUILD, "tests", "desktop", "kde", "kde_probe")
MAPINFO = os.path.join(BUILD, "mapinfo")
PLUGINS = os.path.join(BUILD, "kde", "plugins")
SAMPLES = os.path.join(BUILD, "samples")
MIME_XML = os.path.join(SOURCE, "data", "linux", "zarnmapinfo.xml")
ATSPI_TAB = os.path.join(HERE, "atspi_tab.py")

COD1 = "Call of Duty / United Offensive Archive"
COD2 = "Call of Duty 2 Archive"
SEVEN = ["Deathmatch", "Team Deathmatch", "Capture The Flag", "Search And Destroy",
         "Headquarters", "Behind Enemy Lines", "Retrieval"]
FIVE = SEVEN[:5]


def german(name):
    """A text of the German table, as the library compiles it in."""
    with open(os.path.join(SOURCE, "src", "lang", "de.rc"), encoding="utf-8") as f:
        return re.search(rf'#define DE_{name} "(.*)"', f.read()).group(1)


def shot(rgb):
    return zmi_shared.tga([[rgb] * 8 for _ in range(6)])


def make_archives(folder):
    """name: path of each archive the cases open."""
    os.makedirs(folder)
    made = {
        "one": zmi_shared.archive(os.path.join(folder, "one_map.pk3"), [
            ("maps/mp/mp_one.arena", zmi_shared.arena("mp_one", "Lone Hill", "dm ctf")),
            ("levelshots/mp_one.tga", shot((200, 40, 40)))]),
        "none": zmi_shared.archive(os.path.join(folder, "no_maps.iwd"), [
            ("readme.txt", "no map here")]),
        "damaged": zmi_shared.corrupt(os.path.join(folder, "damaged.pk3")),
    }
    made["several"] = shutil.copy(os.path.join(SAMPLES, "zarn_sample.iwd"), folder)
    made["three"] = shutil.copy(os.path.join(SAMPLES, "zarn_sample.pk3"), folder)
    made["upper"] = shutil.copy(made["one"], os.path.join(folder, "LOUD.PK3"))
    return made


def reader_message(path):
    """What the reader says of an archive it cannot read, as the tool shows it."""
    out = subprocess.run([MAPINFO, path], capture_output=True, text=True)
    assert out.returncode != 0, out.stdout
    return out.stderr.strip().split(": ", 2)[-1]


class Dolphin:
    """dolphin --daemon on a session of its own, and its Properties dialogs."""

    def __init__(self, locale="C.UTF-8"):
        self.session = linux_desktop.Session(mime_xml=MIME_XML, locale=locale)
        try:
            self.session.env["QT_PLUGIN_PATH"] = PLUGINS
            self.archives = make_archives(os.path.join(self.session.root, "archives"))
            self.process = self.session.start(["dolphin", "--daemon"], "dolphin")
            self.session.wait_for_name("org.freedesktop.FileManager1", 120)
            # A window of its own, as a user's Dolphin has: with none, the
            # daemon quits as the last dialog closes. The daemon hands the
            # window, and the bus name, to an instance it starts in its own
            # process group.
            folder = os.path.dirname(self.archives["one"])
            self.session.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1",
                              "--object-path", "/org/freedesktop/FileManager1", "--method",
                              "org.freedesktop.FileManager1.ShowFolders",
                              f"['{linux_desktop.uri_of(folder)}']", ""])
            wine_desktop.wait_until(lambda: self.window(os.path.basename(folder)), 60,
                                    "Dolphin's window", 0.3)
            self.session.wait_for_name("org.freedesktop.FileManager1", 60)
            self.pid = self.name_owner()
        except BaseException:
            self.session.close()
            raise

    def close(self):
        self.session.close()

    def name_owner(self):
        out = self.session.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                "--object-path", "/org/freedesktop/DBus", "--method",
                                "org.freedesktop.DBus.GetConnectionUnixProcessID",
                                "org.freedesktop.FileManager1"])
        return int(re.search(r"(\d+)", out.stdout).group(1))

    def alive(self):
        """The Dolphin that showed the dialog still runs and serves the bus name."""
        try:
            with open(f"/proc/{self.pid}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            return False
        return state not in ("Z", "X") and self.name_owner() == self.pid

    def open_on(self, path):
        """Dolphin's descriptors open on the file."""
        target = os.path.realpath(path)
        fds = os.path.join("/proc", str(self.pid), "fd")
        count = 0
        for fd in os.listdir(fds):
            try:
                count += os.readlink(os.path.join(fds, fd)) == target
            except OSError:
                pass
        return count

    def show_properties(self, path):
        """Opens the dialog; answers (the call, which returns when it closes, and its window)."""
        call = self.session.start(
            ["gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1",
             "--object-path", "/org/freedesktop/FileManager1", "--method",
             "org.freedesktop.FileManager1.ShowItemProperties",
             f"['{linux_desktop.uri_of(path)}']", ""], "call")
        # Named after the file, in whatever words Dolphin's language has.
        name = os.path.basename(path)
        window = wine_desktop.wait_until(lambda: self.window(name), 60, f"the window of {name}", 0.3)
        return call, window

    def window(self, name):
        out = self.session.run(["xdotool", "search", "--name", re.escape(name)], check=False)
        return out.stdout.split()[0] if out.stdout.split() else None

    def read_tab(self, window, title, expect, pick=None):
        args = ["/usr/bin/python3", ATSPI_TAB, window, title, expect]
        if pick:
            args += [str(pick[0]), pick[1], pick[2]]
        out = self.session.run(args, timeout=120, check=False)
        if out.returncode != 0:
            raise AssertionError(f"atspi_tab.py failed: {out.stderr}")
        return json.loads(out.stdout)

    def close_dialog(self, call, window):
        self.session.run(["xdotool", "windowfocus", "--sync", window])
        self.session.run(["xdotool", "key", "Escape"])
        call.wait(timeout=60)


def visible_texts(shown, role="label"):
    return [name for r, name in shown if r == role and name]


class InDolphin(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dolphin = Dolphin()

    @classmethod
    def tearDownClass(cls):
        cls.dolphin.close()

    def open(self, name, expect, pick=None):
        path = self.dolphin.archives[name]
        before = (os.stat(path).st_mtime_ns, Path(path).read_bytes())
        call, window = self.dolphin.show_properties(path)
        try:
            tab = self.dolphin.read_tab(window, "MapInfo", expect, pick)
        finally:
            self.dolphin.close_dialog(call, window)
        self.assertTrue(self.dolphin.alive())
        self.assertEqual((os.stat(path).st_mtime_ns, Path(path).read_bytes()), before)
        self.assertEqual(self.dolphin.open_on(path), 0, "a descriptor of the archive stays open")
        return tab

    def test_maps(self):
        # name, first text awaited, labels shown in their order, list of maps, pick
        cases = [
            ("one", COD1, [COD1, "Contains 1 map", "Map Name:", "Lone Hill", "In-Game Name:",
                           "mp_one", "Supported Game Types:"] + SEVEN, None, None),
            ("several", COD2, [COD2, "Contains 2 maps", "Map Name:", "In-Game Name:",
                               "mp_zarn_ridge", "Supported Game Types:"] + FIVE,
             ["Frozen Ridge", "Canal Locks"], (1, "mp_zarn_canal")),
            ("none", COD2, [COD2, "Contains 0 maps"], None, None),
        ]
        for name, expect, labels, maps, pick in cases:
            with self.subTest(name):
                tab = self.open(name, expect, pick and (pick[0], pick[1], "Copy"))
                self.assertIn("MapInfo", tab["tabs"])
                self.assertIn("General", tab["tabs"])
                self.assertEqual(visible_texts(tab["shown"]), labels)
                buttons = visible_texts(tab["shown"], "push button")
                self.assertEqual("Copy" in buttons, name != "none", buttons)
                if maps:
                    items = [n for r, n in tab["shown"] if r == "combo box"]
                    self.assertEqual(items, [maps[0]])
                if pick:
                    picked = visible_texts(tab["picked"])
                    self.assertIn(pick[1], picked)
                    self.assertNotIn("mp_zarn_ridge", picked)
                    self.assertEqual([n for r, n in tab["picked"] if r == "combo box"],
                                     [maps[pick[0]]])
                    clip = self.dolphin.session.run([PROBE, "clipboard"], timeout=60)
                    self.assertEqual(clip.stdout.strip(), pick[1])

    def test_damaged_archive(self):
        path = self.dolphin.archives["damaged"]
        message = reader_message(path)
        self.assertTrue(message)
        tab = self.open("damaged", message)
        self.assertEqual(visible_texts(tab["shown"]), [message])
        self.assertNotIn("Copy", visible_texts(tab["shown"], "push button"))


class InDolphinGerman(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dolphin = Dolphin("de_DE.UTF-8")

    @classmethod
    def tearDownClass(cls):
        cls.dolphin.close()

    def test_german(self):
        kind, copy = german("SKindCod1"), german("SButtonCopy").replace("&", "")
        path = self.dolphin.archives["three"]
        call, window = self.dolphin.show_properties(path)
        try:
            tab = self.dolphin.read_tab(window, german("SPageTitle"), kind)
        finally:
            self.dolphin.close_dialog(call, window)
        labels = visible_texts(tab["shown"])
        self.assertEqual(labels[0], kind)
        self.assertIn(german("SLabelGameTypes"), labels)
        self.assertIn(german("SLabelMapName"), labels)
        self.assertIn(copy, visible_texts(tab["shown"], "push button"))
        self.assertTrue(self.dolphin.alive())


class InKioDialog(unittest.TestCase):
    """KIO's KPropertiesDialog in kde_probe, with the plugin's widgets read directly."""

    @classmethod
    def setUpClass(cls):
        cls.session = linux_desktop.Session(mime_xml=MIME_XML)
        cls.session.env["QT_PLUGIN_PATH"] = PLUGINS
        cls.archives = make_archives(os.path.join(cls.session.root, "archives"))

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def probe(self, name, pick=None, env=None):
        args = [PROBE, "properties", self.archives[name]] + ([str(pick)] if pick is not None else [])
        return json.loads(self.session.run(args, timeout=120, env=env).stdout)

    def test_tab(self):
        # name, pick, emblem, kind, count, map name, list, in-game names (first, picked),
        # indicators (first, picked), level shot
        no, yes = "no", "yes"
        cases = [
            ("one", None, "cod1", COD1, "Contains 1 map", "Lone Hill", None, ["mp_one"],
             [[yes, no, yes, no, no, no, no]], "256x192"),
            ("upper", None, "cod1", COD1, "Contains 1 map", "Lone Hill", None, ["mp_one"],
             [[yes, no, yes, no, no, no, no]], "256x192"),
            ("several", 1, "cod2", COD2, "Contains 2 maps", None, ["Frozen Ridge", "Canal Locks"],
             ["mp_zarn_ridge", "mp_zarn_canal"], None, "256x192"),
            ("three", 2, "cod1", COD1, "Contains 3 maps", None,
             ["Zarn Harbor", "Rail Depot", "Orchard at Dawn"], ["mp_zarn_harbor", "mp_zarn_orchard"],
             None, "256x192"),
        ]
        for name, pick, emblem, kind, count, map_name, maps, names, indicators, level in cases:
            with self.subTest(name):
                o = self.probe(name, pick)
                self.assertEqual(o["tabs"][-1], "MapInfo")
                tab = o["tab"]
                self.assertEqual((tab["emblem"], tab["lFiletype"], tab["lCount"]), (emblem, kind, count))
                self.assertIsNone(tab["lMessage"])
                self.assertEqual(tab["lFullname"], map_name)
                self.assertEqual(tab.get("cMapList"), maps)
                self.assertEqual(tab["lMapName"], names[0])
                self.assertEqual(tab["cmdCopy"], "&Copy")
                rows = SEVEN if emblem == "cod1" else FIVE
                self.assertEqual(tab["captions"], rows)
                self.assertEqual(len(tab["indicators"]), len(rows))
                self.assertTrue(set(tab["indicators"]) <= {yes, no}, tab["indicators"])
                if indicators:
                    self.assertEqual(tab["indicators"], indicators[0])
                self.assertEqual(tab["levelShot"], level)
                shown = o.get("picked", tab)
                self.assertEqual(shown["lMapName"], names[-1])
                self.assertEqual(o["clipboard"], names[-1])
                self.assertEqual(o["openAfterClose"], 0)
                self.assertIs(o["filledAtOnce"], False)

    def test_closed_before_the_read_ends(self):
        for name in ("three", "damaged"):
            with self.subTest(name):
                o = json.loads(self.session.run([PROBE, "closed-at-once", self.archives[name]],
                                                timeout=120).stdout)
                self.assertEqual(o, {"tab": True, "openAfterClose": 0})

    def test_no_maps_and_damaged(self):
        o = self.probe("none")["tab"]
        self.assertEqual((o["emblem"], o["lFiletype"], o["lCount"]), ("cod2", COD2, "Contains 0 maps"))
        for hidden in ("lFnToken", "lFullname", "lMapName", "cmdCopy", "Label1", "lMessage"):
            self.assertIsNone(o[hidden], hidden)
        self.assertEqual(o["captions"], [])
        damaged = self.probe("damaged")
        o = damaged["tab"]
        self.assertEqual(o["lMessage"], reader_message(self.archives["damaged"]))
        for hidden in ("lFiletype", "lCount", "lMapName", "cmdCopy"):
            self.assertIsNone(o[hidden], hidden)
        self.assertEqual(o["emblem"], "")
        self.assertEqual(damaged["clipboard"], "before")
        self.assertEqual(damaged["openAfterClose"], 0)

    def test_german(self):
        o = self.probe("three", env={"LANG": "de_DE.UTF-8", "LC_ALL": "de_DE.UTF-8"})
        self.assertEqual(o["tabs"][-1], german("SPageTitle"))
        self.assertEqual(o["tab"]["lFiletype"], german("SKindCod1"))
        self.assertEqual(o["tab"]["cmdCopy"], german("SButtonCopy"))
        self.assertEqual(o["tab"]["Label1"], german("SLabelGameTypes"))


def screenshot(out):
    """The tab of the sample .iwd (several maps) in Dolphin's Properties, en_US."""
    dolphin = Dolphin("en_US.UTF-8")
    try:
        path = os.path.join(SAMPLES, "zarn_sample.iwd")
        call, window = dolphin.show_properties(path)
        dolphin.read_tab(window, "MapInfo", COD2)
        time.sleep(1)  # the last paint after the tab switched
        dolphin.session.screenshot(os.path.abspath(out), window)
        dolphin.close_dialog(call, window)
    finally:
        dolphin.close()


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[2] == "--screenshot":
        screenshot(sys.argv[3])
        sys.exit(0)
    unittest.main(argv=sys.argv[:1], verbosity=2)
