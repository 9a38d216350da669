#!/usr/bin/env python3
"""GNOME Files' MapInfo section in the real nautilus: its Properties opened as
other programs open them (org.freedesktop.FileManager1.ShowItemProperties),
the section's page opened with a click, and its rows read back through the
accessibility bus. One nautilus per language, on a private desktop session;
the module is seen in nautilus's extensions folder by its mount namespace
alone (bubblewrap), for nautilus reads no other folder.

usage: properties_test.py BUILD_DIR [unittest arguments]
       properties_test.py BUILD_DIR --screenshot OUT.png
"""
import gettext
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import linux_desktop
import zmi_shared
from wine_desktop import wait_until

EXTENSIONS = "/usr/lib/x86_64-linux-gnu/nautilus/extensions-4"
MODULE = "src/desktop/nautilus/extensions-4/libzarnmapinfo-nautilus.so"
APPLICATION = "org.gnome.Nautilus"
HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
# Long enough for a loaded machine; a dialog that never comes fails instead of hanging.
PATIENCE_S = 90

BUILD = None


class Files:
    """nautilus --gapplication-service on a session of its own, with our module
    beside the extensions the system has."""

    def __init__(self, locale, mime=True):
        # The window's close button, as GTK names it in the session's language.
        self.close_name = gettext.translation("gtk40", "/usr/share/locale", [locale.split(".")[0]],
                                              fallback=True).gettext("Close")
        xml = os.path.join(PROJECT, "data", "linux", "zarnmapinfo.xml") if mime else None
        self.session = linux_desktop.Session(mime_xml=xml, locale=locale)
        try:
            self.bwrap = self.session.start_with_plugins(
                ["nautilus", "--gapplication-service"], "nautilus", EXTENSIONS,
                [os.path.join(BUILD, MODULE)])
            self.session.wait_for_name("org.freedesktop.FileManager1", PATIENCE_S)
            self.pid = wait_until(lambda: linux_desktop.program_under(self.bwrap, "nautilus"),
                                  PATIENCE_S, "nautilus under bwrap")
        except BaseException:
            self.close()
            raise

    def close(self):
        self.session.close()

    def call(self, destination, path, method, *args, check=True):
        return self.session.run(["gdbus", "call", "--session", "--dest", destination,
                                 "--object-path", path, "--method", method, *args],
                                check=check)

    def alive(self):
        """nautilus runs and answers on the bus."""
        answer = self.call(APPLICATION, "/org/gnome/Nautilus", "org.freedesktop.DBus.Peer.Ping",
                           check=False)
        return self.bwrap.poll() is None and answer.returncode == 0

    def act(self, role, name):
        """Does the object's action; for one that has none, clicks it."""
        out = self.session.run(["/usr/bin/python3", os.path.join(HERE, "atspi_act.py"),
                                APPLICATION, role, name]).stdout.split()
        if out:
            self.session.run(["xdotool", "mousemove", "--window", self.window(), *out, "click", "1"])

    def window(self):
        ids = self.session.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid)],
                               check=False).stdout.split()
        return ids[-1] if ids else None

    def dialog(self):
        """The Properties window's tree, or None while there is none."""
        try:
            apps = self.session.accessible_tree(APPLICATION)
        except subprocess.CalledProcessError:
            # The tree changed under the reader (a window came or went): read again.
            return self.dialog()
        frames = [f for app in apps for f in app["children"] if f["role"] == "frame"]
        return frames[0] if frames else None

    def open(self, path):
        """Opens the file's Properties; answers its window's tree once it shows."""
        self.call("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                  "org.freedesktop.FileManager1.ShowItemProperties",
                  f"['{linux_desktop.uri_of(path)}']", "")
        return self.opened()

    def opened(self):
        return wait_until(lambda: (d := self.dialog()) and "showing" in d["states"] and d,
                          PATIENCE_S, "the Properties window")

    def rows(self, path, title="MapInfo"):
        """Opens the file's Properties and the section's page, as a user clicks
        its row; answers the page's rows as (name, value) once it has them."""
        self.open(path)
        self.act("list item", title)
        return wait_until(lambda: section_rows(self.dialog(), title), PATIENCE_S,
                          f"the rows of {title}")

    def close_dialog(self):
        self.act("push button", self.close_name)
        wait_until(lambda: self.dialog() is None, PATIENCE_S, "the Properties window to close")

    def descriptors(self):
        """What nautilus holds open: the targets of its descriptors."""
        folder = f"/proc/{self.pid}/fd"
        found = []
        for fd in os.listdir(folder):
            try:
                found.append(os.readlink(os.path.join(folder, fd)))
            except OSError:  # closed while it is read
                pass
        return found


def walk(node):
    yield node
    for child in node["children"]:
        yield from walk(child)


def section_rows(dialog, title):
    """The rows of the page whose header is the section's title, once it has
    any: each list item's texts, name and value. (GTK tells no object but the
    window that it shows.)"""
    if dialog is None:
        return None
    for page in walk(dialog):
        if page["name"] != "GtkStackPage":
            continue
        headers = [n for n in walk(page) if n["role"] == "filler" and n["name"] == "AdwWindowTitle"]
        if not any(label.get("text") == title for h in headers for label in walk(h)):
            continue
        rows = [tuple(label["text"] for label in walk(item) if label["role"] == "label")
                for item in walk(page) if item["role"] == "list item"]
        return rows or None
    return None


def section_titles(dialog):
    """The names of the main page's sections that lead to a page of their own."""
    return [n["name"] for n in walk(dialog) if n["role"] == "list item" and n["name"]]


def reader_message(path):
    """What the reader says of an archive it cannot read, as the tool reports it."""
    out = subprocess.run([os.path.join(BUILD, "mapinfo"), path], capture_output=True, text=True,
                         timeout=60)
    assert out.returncode != 0, out
    return out.stderr.strip().split(f"{path}: ", 1)[1]


def pk3(folder, name, maps):
    """maps: (in-game name, display name or None, game types)."""
    return zmi_shared.archive(os.path.join(folder, name), [
        (f"scripts/{m}.arena", zmi_shared.arena(m, long, types)) for m, long, types in maps])


def iwd(folder, name, maps):
    return zmi_shared.archive(os.path.join(folder, name), [
        (f"mp/{m}.arena", zmi_shared.arena(m, long, types)) for m, long, types in maps])


class FilesCase(unittest.TestCase):
    LOCALE = None
    MIME = True

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="zmi-nautilus-files.")
        cls.files = Files(cls.LOCALE, cls.MIME)

    @classmethod
    def tearDownClass(cls):
        cls.files.close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def assertRowsOf(self, path, expected):
        try:
            self.assertEqual(self.files.rows(path), expected)
            self.files.close_dialog()
        finally:
            if not self.files.alive():
                self.fail(f"nautilus ended: {self.files.session.log('nautilus')[-2000:]}")
        self.assertNotIn(os.path.abspath(path), self.files.descriptors())


class English(FilesCase):
    # No MIME types of ours: the section goes by the name's extension.
    LOCALE, MIME = "en_US.UTF-8", False

    def test_archives(self):
        """Each archive's rows, the extension in any case; the descriptors
        nautilus holds once its dialog closed are none of the archive's."""
        cases = [
            (pk3(self.folder, "One Map.Pk3", [("mp_zarn_one", "Zarn One", "dm tdm bel")]),
             [("Call of Duty / United Offensive Archive", "Contains 1 map"),
              ("Map Name", "Zarn One"), ("In-Game Name", "mp_zarn_one"),
              ("Game Types", "Deathmatch, Team Deathmatch, Behind Enemy Lines")]),
            (iwd(self.folder, "three.IWD", [("mp_zarn_pass", "Zarn Pass", "dm tdm ctf sd hq"),
                                            ("mp_zarn_yard", "Zarn Yard", "sd"),
                                            ("mp_zarn_bare", None, "tdm")]),
             [("Call of Duty 2 Archive", "Contains 3 maps"),
              ("Zarn Pass", "In-Game Name: mp_zarn_pass"),
              ("Zarn Pass", "Supported Game Types: Deathmatch, Team Deathmatch, Capture The Flag, "
                            "Search And Destroy, Headquarters"),
              ("Zarn Yard", "In-Game Name: mp_zarn_yard"),
              ("Zarn Yard", "Supported Game Types: Search And Destroy"),
              ("mp_zarn_bare", "In-Game Name: mp_zarn_bare"),
              ("mp_zarn_bare", "Supported Game Types: Team Deathmatch")]),
        ]
        for path, expected in cases:
            with self.subTest(os.path.basename(path)):
                self.assertRowsOf(path, expected)
        self.assertTrue(self.files.descriptors(), "nautilus's descriptors could not be read")

    def test_damaged_archive(self):
        """One row with the reader's message; nautilus lives on and shows the
        next archive."""
        damaged = zmi_shared.corrupt(os.path.join(self.folder, "damaged.pk3"))
        self.assertRowsOf(damaged, [("MapInfo", reader_message(damaged))])
        after = pk3(self.folder, "after.pk3", [("mp_after", "After", "dm")])
        self.assertEqual(self.files.rows(after)[0], ("Call of Duty / United Offensive Archive",
                                                      "Contains 1 map"))
        self.files.close_dialog()

    def test_no_section(self):
        """Other files, and map archives that are not local files, get none."""
        zip_file = pk3(self.folder, "maps.zip", [("mp_zip", "Zip", "dm")])
        trashed = pk3(self.folder, "trashed.pk3", [("mp_trash", "Trash", "dm")])
        self.files.session.run(["gio", "trash", trashed])
        for uri in (linux_desktop.uri_of(zip_file), "trash:///trashed.pk3"):
            with self.subTest(uri):
                self.files.call("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                "org.freedesktop.FileManager1.ShowItemProperties", f"['{uri}']", "")
                dialog = self.files.opened()
                self.assertIn("Permissions", section_titles(dialog))
                self.assertNotIn("MapInfo", section_titles(dialog))
                self.files.close_dialog()


class German(FilesCase):
    LOCALE = "de_DE.UTF-8"

    def test_archives(self):
        """The rows in German, the count in its singular and its plural."""
        cases = [
            (pk3(self.folder, "eins.pk3", [("mp_zarn_eins", "Zarn Eins", "dm sd")]),
             [("Archiv für Call of Duty / United Offensive", "Enthält 1 Karte"),
              ("Kartenname", "Zarn Eins"), ("Name im Spiel", "mp_zarn_eins"),
              ("Spielmodi", "Deathmatch, Suchen & Zerstören")]),
            (iwd(self.folder, "zwei.iwd", [("mp_zarn_pass", "Zarn Pass", "tdm hq"),
                                           ("mp_zarn_hof", "Zarn Hof", "ctf")]),
             [("Archiv für Call of Duty 2", "Enthält 2 Karten"),
              ("Zarn Pass", "Name im Spiel: mp_zarn_pass"),
              ("Zarn Pass", "Unterstützte Spielmodi: Team-Deathmatch, Hauptquartier"),
              ("Zarn Hof", "Name im Spiel: mp_zarn_hof"),
              ("Zarn Hof", "Unterstützte Spielmodi: Capture the Flag")]),
        ]
        for path, expected in cases:
            with self.subTest(os.path.basename(path)):
                self.assertRowsOf(path, expected)


def screenshot(out):
    """The section's page of the sample with several maps, the Properties
    window alone."""
    files = Files("en_US.UTF-8")
    try:
        files.rows(os.path.join(BUILD, "samples", "zarn_sample.iwd"))
        # The page slides in; GTK says nothing of when it is done.
        time.sleep(1)
        files.session.screenshot(os.path.abspath(out), files.window())
    finally:
        files.close()


def main(argv):
    global BUILD
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    BUILD = os.path.abspath(argv.pop(1))
    if len(argv) == 3 and argv[1] == "--screenshot":
        screenshot(argv[2])
        return 0
    program = unittest.main(module="__main__", argv=argv, exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
