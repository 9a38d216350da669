"""Thunar's MapInfo tab in the real Thunar 4.18: `thunar --daemon` on a private
desktop session, our module in its extensions folder, the Properties dialog
opened through Thunar's own D-Bus interface and the tab read back through the
accessibility bus, its pictures from the screen. One Thunar per group.

  thunar_tab_test.py BUILD_DIR [GROUP]        the test
  thunar_tab_test.py BUILD_DIR --screenshot OUT.png
                                             the tab of the sample .iwd, en_US
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import linux_desktop
import wine_desktop
import zmi_shared

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
ATSPI = os.path.join(HERE, "thunar_atspi.py")
# Thunar's extensions folder, where the package installs our module.
EXTENSIONS = subprocess.run(["pkg-config", "--variable=extensionsdir", "thunarx-3"],
                            capture_output=True, text=True, check=True).stdout.strip()
MODULE = "zarnmapinfo-thunar.so"
TYPES = ("dm", "tdm", "ctf", "sd", "hq", "bel", "re")
CAPTION_NAMES = ("SGameDM", "SGameTDM", "SGameCTF", "SGameSD", "SGameHQ", "SGameBEL", "SGameRE")
SHOT = (256, 192)
RED, GREEN, BLUE, WHITE = (200, 30, 30), (30, 200, 30), (30, 30, 200), (240, 240, 240)


def texts(language):
    """The library's texts of a language by their names, from its string tables."""
    if language == "en":
        with open(os.path.join(SOURCE, "src", "mapinfo", "string_table.h"), encoding="utf-8") as f:
            return dict(re.findall(r'X\(\d+, (\w+), "((?:[^"\\]|\\.)*)"\)', f.read()))
    with open(os.path.join(SOURCE, "src", "lang", f"{language}.rc"), encoding="utf-8") as f:
        return dict(re.findall(r'#define [A-Z-]+_(\w+) "((?:[^"\\]|\\.)*)"', f.read()))


def listing(build, path):
    """What the tool reads of the archive: the truth the tab is held to."""
    out = subprocess.run([os.path.join(build, "mapinfo"), "--json", path], capture_output=True,
                         text=True, check=False, stdin=subprocess.DEVNULL)
    return json.loads(out.stdout)[0]


def rgba(path, *crop):
    """A picture's pixels, or those of a box of it, as (width, height, RGBA bytes)."""
    args = ["convert", path]
    if crop:
        x, y, w, h = crop
        args += ["-crop", f"{w}x{h}+{x}+{y}", "+repage"]
    out = subprocess.run(args + ["-depth", "8", "rgba:-"], capture_output=True, check=True)
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True,
                          check=True).stdout.split()
    w, h = (crop[2], crop[3]) if crop else (int(size[0]), int(size[1]))
    return w, h, out.stdout


def difference(screen, picture, left, top):
    """The largest difference, over the picture's opaque pixels, between it and the
    screen's pixels with its top left corner at (left, top); None where it does not fit."""
    sw, sh, spx = screen
    pw, ph, ppx = picture
    if left < 0 or top < 0 or left + pw > sw or top + ph > sh:
        return None
    worst = 0
    for y in range(ph):
        for x in range(pw):
            p = (y * pw + x) * 4
            if ppx[p + 3] != 255:
                continue
            s = ((top + y) * sw + left + x) * 4
            worst = max(worst, *(abs(spx[s + c] - ppx[p + c]) for c in range(3)))
    return worst


def picture_in(screen, extents, pictures):
    """Which of the named pictures the screen shows in the box (an image drawn at its
    size, somewhere inside its box): the name, or None."""
    x, y, w, h = extents
    best = None
    for name, picture in pictures.items():
        for top in range(y, y + max(1, h - picture[1] + 1)):
            for left in range(x, x + max(1, w - picture[0] + 1)):
                d = difference(screen, picture, left, top)
                if d is not None and d <= 8 and (best is None or d < best[0]):
                    best = (d, name)
    return best[1] if best else None


def flatten(node, out=None):
    out = [] if out is None else out
    out.append(node)
    for child in node["children"]:
        flatten(child, out)
    return out


def reading_order(nodes):
    return sorted(nodes, key=lambda n: (n["extents"][1], n["extents"][0]))


class Tab:
    """The tab as the accessibility bus shows it."""

    def __init__(self, tree):
        self.tree = tree
        nodes = [n for n in flatten(tree) if n["showing"]]
        self.labels = [n["text"] for n in reading_order([n for n in nodes if n["role"] == "label"])]
        self.combos = [n for n in nodes if n["role"] == "combo box"]
        self.buttons = [n["name"] for n in nodes if n["role"] == "push button"]
        self.icons = reading_order([n for n in nodes if n["role"] == "icon"])
        # A game type's row: its indicator and its caption side by side.
        self.rows = []
        for n in flatten(tree):
            kids = n["children"]
            if (n["showing"] and len(kids) == 2 and kids[0]["role"] == "icon"
                    and kids[1]["role"] == "label"):
                self.rows.append((kids[1]["text"], kids[0]))
        self.rows.sort(key=lambda r: r[1]["extents"][1])

    def combo_items(self):
        combo = self.combos[0]
        return [n["name"] for n in flatten(combo) if n["role"] == "menu item"]


class ThunarGroup:
    """A group's Thunar: a private session, the package's MIME types, and `thunar
    --daemon` whose extensions folder (in a mount namespace of its own, so nothing is
    installed) holds our module beside Thunar's own. Named before unittest.TestCase."""

    LOCALE = None  # e.g. "pl_PL"; None for C.UTF-8
    LANGUAGE = "en"

    @classmethod
    def setUpClass(cls):
        cls.build = str(zmi_shared.this_build())
        cls.scratch = tempfile.mkdtemp(prefix="zmi-thunar.")
        cls.session = None
        try:
            cls.session = linux_desktop.Session(
                mime_xml=os.path.join(SOURCE, "data", "linux", "zarnmapinfo.xml"),
                locale=f"{cls.LOCALE}.UTF-8" if cls.LOCALE else "C.UTF-8", width=1280,
                height=1024)
            # A slow disk under one archive (hold_open.cpp), and memory that is
            # garbage once freed, so that a tab touched after its end shows.
            cls.hold = {k: os.path.join(cls.scratch, v) for k, v in (
                ("ZMI_HOLD_PATH", "slow.pk3"), ("ZMI_HOLD_HELD", "held"), ("ZMI_HOLD_GO", "go"))}
            cls.thunar = start_thunar(cls.session, cls.build, dict(
                cls.hold, MALLOC_PERTURB_="165", G_SLICE="always-malloc",
                LD_PRELOAD=os.path.join(cls.build, "tests", "desktop", "thunar", "hold_open.so")))
            cls.texts = texts(cls.LANGUAGE)
            pictures = os.path.join(cls.build, "pictures")
            cls.pictures = {name: rgba(os.path.join(pictures, name + ".png"))
                            for name in ("yes", "no", "cod1", "cod2")}
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.session:
            cls.session.close()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def file(self, name, entries):
        return zmi_shared.archive(os.path.join(self.scratch, name), entries)

    def atspi(self, *args):
        out = self.session.run(["/usr/bin/python3", ATSPI, *args], timeout=180, check=False)
        self.assertEqual(out.returncode, 0, out.stderr + self.session.log("thunar")[-3000:])
        return json.loads(out.stdout)

    def open_tab(self, path):
        open_properties(self.session, path)
        return Tab(self.atspi("tab", os.path.basename(path), self.texts["SPageTitle"]))

    def close(self, path):
        self.atspi("close", os.path.basename(path), close_caption(self.LOCALE))

    def screen(self):
        shot = os.path.join(self.scratch, "screen.png")
        self.session.screenshot(shot)
        return rgba(shot)

    def shown_pictures(self, tab, shot_colours=None):
        """The pictures of the emblem and of each row, as the screen shows them,
        and whether the level shot shows its four colours."""
        def read():
            screen = self.screen()
            emblem = picture_in(screen, tab.icons[0]["extents"],
                                {k: self.pictures[k] for k in ("cod1", "cod2")})
            rows = [picture_in(screen, icon["extents"],
                               {k: self.pictures[k] for k in ("yes", "no")})
                    for _, icon in tab.rows]
            shots = [i for i in tab.icons if tuple(i["extents"][2:]) == SHOT]
            shot = shots[0]["extents"] if shots else None
            colours = quadrant_colours(screen, shot) if shot else None
            return emblem, rows, colours
        # The tab draws once it is current: read until the screen shows its pictures.
        found = []
        wine_desktop.wait_until(lambda: found.append(read()) or (
            found[-1][0] is not None and None not in found[-1][1]
            and (shot_colours is None or found[-1][2] == shot_colours)), 60, "the tab's pictures", 0.5)
        return found[-1]

    def assert_tab_shows(self, tab, listed, index):
        """The tab shows map `index` of what the tool lists, with the kind's rows."""
        t = self.texts
        m = listed["maps"][index]
        kind = t["SKindCod2"] if listed["isCod2"] else t["SKindCod1"]
        self.assertEqual(tab.labels[:2], [kind, self.count_text(listed["count"])])
        rows = 5 if listed["isCod2"] else 7
        self.assertEqual([caption for caption, _ in tab.rows], [t[n] for n in CAPTION_NAMES[:rows]])
        self.assertIn(m["mapName"], tab.labels)
        self.assertEqual(tab.buttons, [t["SButtonCopy"].replace("&", "")])
        emblem, pictures, _ = self.shown_pictures(tab)
        self.assertEqual(emblem, "cod2" if listed["isCod2"] else "cod1")
        self.assertEqual(pictures, ["yes" if m[k] else "no" for k in TYPES[:rows]])

    def count_text(self, count):
        return self.texts["SCountOne" if count == 1 else "SCountFew"].replace("%d", str(count))


def quadrant_colours(screen, extents):
    x, y, w, h = extents
    sw, _, px = screen
    out = []
    for qy, qx in ((h // 4, w // 4), (h // 4, 3 * w // 4), (3 * h // 4, w // 4), (3 * h // 4, 3 * w // 4)):
        p = ((y + qy) * sw + x + qx) * 4
        out.append(tuple(px[p:p + 3]))
    return out


def near(colours, expected, tolerance=12):
    return colours is not None and all(
        max(abs(a - b) for a, b in zip(c, e)) <= tolerance for c, e in zip(colours, expected))


def start_thunar(session, build, env=None):
    """`thunar --daemon` with our module and Thunar's own in its extensions folder.
    Debian's Thunar reads extensions from its own folder only (it ignores
    THUNARX_DIRS), so the folder is ours in a mount namespace that Thunar alone
    sees: nothing is installed."""
    process = session.start_with_plugins(
        ["thunar", "--daemon"], "thunar", EXTENSIONS,
        [os.path.join(build, "src", "desktop", "thunar", MODULE)], env)
    session.wait_for_name("org.xfce.FileManager")
    return process


def thunar_pid(session, bwrap):
    """Thunar itself: bubblewrap's child."""
    pid = linux_desktop.program_under(bwrap, "thunar")
    if pid is None:
        raise AssertionError(f"no thunar under bubblewrap\n{session.log('thunar')[-3000:]}")
    return pid


def held_by(pid):
    """The files the process has open."""
    held = []
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            held.append(os.readlink(f"/proc/{pid}/fd/{fd}"))
        except OSError:
            pass
    return held


def open_properties(session, path):
    session.run(["gdbus", "call", "--session", "--dest", "org.xfce.FileManager",
                 "--object-path", "/org/xfce/FileManager", "--method",
                 "org.xfce.FileManager.DisplayFileProperties", linux_desktop.uri_of(path),
                 session.display, ""])


def close_caption(locale):
    """The Properties dialog's Close button as Thunar words it in the locale."""
    import gettext
    language = locale.split("_")[0] if locale else None
    if not language:
        return "Close"
    return gettext.translation("thunar", languages=[locale, language],
                               fallback=True).gettext("_Close").replace("_", "")


def shot_entries(name, colours):
    return (f"levelshots/{name}.tga", zmi_shared.tga(zmi_shared.quadrants(64, 48, colours)))


class English(ThunarGroup, unittest.TestCase):
    """The tab in C.UTF-8, whose texts are the library's English ones."""

    def test_one_map_of_a_pk3_in_capitals(self):
        # Seven rows; the extension in capitals names a .pk3 all the same.
        colours = [RED, GREEN, BLUE, WHITE]
        path = self.file("ONE.PK3", [
            ("maps/mp/mp_one.arena", zmi_shared.arena("mp_one", "Harbour One", "dm ctf re")),
            shot_entries("mp_one", colours)])
        listed = listing(self.build, path)
        tab = self.open_tab(path)
        try:
            self.assertEqual(tab.combos, [])
            self.assertEqual(tab.labels[2:6], [self.texts["SLabelMapName"], "Harbour One",
                                               self.texts["SLabelInGameName"], "mp_one"])
            self.assertEqual(tab.labels[6], self.texts["SLabelGameTypes"])
            self.assert_tab_shows(tab, listed, 0)
            _, _, shown = self.shown_pictures(tab)
            self.assertTrue(near(shown, colours), shown)
        finally:
            self.close(path)

    def test_several_maps_of_an_iwd_and_another_picked(self):
        # Five rows; picking the third map shows its in-game name, rows and picture.
        path = self.file("several.iwd", [
            ("mp/mp_first.arena", zmi_shared.arena("mp_first", "First Light", "dm tdm sd")),
            ("mp/mp_second.arena", zmi_shared.arena("mp_second", "Second Wind", "hq")),
            ("mp/mp_third.arena", zmi_shared.arena("mp_third", "Third Rail", "ctf hq bel re")),
            shot_entries("mp_third", [BLUE, BLUE, RED, RED])])
        listed = listing(self.build, path)
        tab = self.open_tab(path)
        try:
            self.assertEqual(len(tab.combos), 1)
            self.assertEqual(tab.combo_items(), [m["longName"] for m in listed["maps"]])
            self.assertEqual(tab.combos[0]["name"], "First Light")
            self.assert_tab_shows(tab, listed, 0)
            self.assertNotIn("mp_third", tab.labels)
            self.assertFalse([i for i in tab.icons if tuple(i["extents"][2:]) == SHOT])

            picked = Tab(self.atspi("pick", "several.iwd", self.texts["SPageTitle"], "2"))
            self.assertEqual(picked.combos[0]["name"], "Third Rail")
            self.assertIn("mp_third", picked.labels)
            self.assertNotIn("mp_first", picked.labels)
            self.assert_tab_shows(picked, listed, 2)
            _, _, shown = self.shown_pictures(picked, shot_colours=None)
            self.assertTrue(near(shown, [BLUE, BLUE, RED, RED]), shown)
        finally:
            self.close(path)

    def test_no_maps(self):
        # Only the emblem, the kind and the count, as on Windows.
        path = self.file("empty.pk3", [("readme.txt", "no maps here")])
        tab = self.open_tab(path)
        try:
            self.assertEqual(tab.labels, [self.texts["SKindCod1"], "Contains 0 maps"])
            self.assertEqual((tab.combos, tab.buttons, tab.rows), ([], [], []))
            self.assertEqual(len(tab.icons), 1)
            screen = self.screen()
            self.assertEqual(picture_in(screen, tab.icons[0]["extents"],
                                        {k: self.pictures[k] for k in ("cod1", "cod2")}), "cod1")
        finally:
            self.close(path)

    def test_damaged_archive(self):
        # The reader's message in the tab, and Thunar lives on.
        path = zmi_shared.corrupt(os.path.join(self.scratch, "damaged.pk3"))
        message = listing(self.build, path)["error"]
        tab = self.open_tab(path)
        try:
            self.assertEqual(tab.labels, [message])
            self.assertEqual((tab.combos, tab.buttons, tab.icons), ([], [], []))
        finally:
            self.close(path)
        self.assertIsNone(self.thunar.poll())
        other = self.file("after.pk3", [("maps/mp/mp_after.arena",
                                         zmi_shared.arena("mp_after", "After", "dm"))])
        tab = self.open_tab(other)
        try:
            self.assertIn("mp_after", tab.labels)
        finally:
            self.close(other)

    def test_copy(self):
        # Copy puts the in-game name of the map shown on the clipboard, replacing what was there.
        path = self.file("copy.iwd", [
            ("mp/mp_alpha.arena", zmi_shared.arena("mp_alpha", "Alpha", "dm")),
            ("mp/mp_beta.arena", zmi_shared.arena("mp_beta", "Beta", "tdm"))])
        copy = self.texts["SButtonCopy"].replace("&", "")
        try:
            self.open_tab(path)
            self.atspi("click", "copy.iwd", self.texts["SPageTitle"], copy)
            self.assertEqual(self.clipboard(), "mp_alpha")
            self.atspi("pick", "copy.iwd", self.texts["SPageTitle"], "1")
            self.atspi("click", "copy.iwd", self.texts["SPageTitle"], copy)
            self.assertEqual(self.clipboard(), "mp_beta")
        finally:
            self.close(path)

    def test_nothing_left_open(self):
        # Once the dialog is closed Thunar holds no descriptor of the archive.
        path = self.file("held.pk3", [("maps/mp/mp_held.arena",
                                       zmi_shared.arena("mp_held", "Held", "sd"))])
        pid = thunar_pid(self.session, self.thunar)
        tab = self.open_tab(path)
        self.assertIn("mp_held", tab.labels)
        self.close(path)
        self.assertNotIn(os.path.abspath(path), held_by(pid))

    def test_closed_while_reading(self):
        # The dialog closes while the archive is still being read: the read's end
        # finds no tab and leaves it alone, and Thunar lives on.
        path = self.file("slow.pk3", [("maps/mp/mp_slow.arena",
                                       zmi_shared.arena("mp_slow", "Slow", "dm"))])
        pid = thunar_pid(self.session, self.thunar)
        try:
            open_properties(self.session, path)
            wine_desktop.wait_until(lambda: os.path.exists(self.hold["ZMI_HOLD_HELD"]), 60,
                                    "the reading held", 0.2)
            self.atspi("waiting", "slow.pk3", self.texts["SPageTitle"])
            self.close(path)
        finally:
            open(self.hold["ZMI_HOLD_GO"], "w").close()
        wine_desktop.wait_until(lambda: os.path.abspath(path) not in held_by(pid), 60,
                                "the archive read and closed", 0.2)
        # Thunar answers, and the same archive's tab fills as ever.
        tab = self.open_tab(path)
        try:
            self.assertIn("mp_slow", tab.labels)
        finally:
            self.close(path)
        self.assertIsNone(self.thunar.poll(), self.session.log("thunar")[-3000:])

    def clipboard(self):
        out = self.session.run(["xclip", "-o", "-selection", "clipboard"], check=False)
        self.assertEqual(out.returncode, 0, out.stderr)
        return out.stdout


class Polish(ThunarGroup, unittest.TestCase):
    """The tab in pl_PL.UTF-8: Polish texts and its plural forms."""

    LOCALE = "pl_PL"
    LANGUAGE = "pl"

    def test_polish_texts_and_plurals(self):
        t = self.texts
        for count, form in ((3, "SCountFew"), (5, "SCountMany")):
            with self.subTest(count=count):
                path = self.file(f"polskie{count}.iwd", [
                    (f"mp/mp_{i}.arena", zmi_shared.arena(f"mp_{i}", f"Mapa {i}", "dm sd"))
                    for i in range(count)])
                tab = self.open_tab(path)
                try:
                    self.assertEqual(tab.labels[:2], [t["SKindCod2"],
                                                      t[form].replace("%d", str(count))])
                    self.assertEqual(tab.labels[2:4], [t["SLabelMapName"], t["SLabelInGameName"]])
                    self.assertIn(t["SLabelGameTypes"], tab.labels)
                    self.assertEqual([c for c, _ in tab.rows], [t[n] for n in CAPTION_NAMES[:5]])
                    self.assertEqual(tab.buttons, [t["SButtonCopy"].replace("&", "")])
                    self.assertEqual(tab.combo_items(), [f"Mapa {i}" for i in range(count)])
                finally:
                    self.close(path)


def screenshot(build, out):
    """The tab of the sample .iwd in en_US, the Properties window alone."""
    zmi_shared.start(build)
    scratch = tempfile.mkdtemp(prefix="zmi-thunar.")
    try:
        with linux_desktop.Session(mime_xml=os.path.join(SOURCE, "data", "linux", "zarnmapinfo.xml"),
                                   locale="en_US.UTF-8", width=1280, height=1024) as session:
            start_thunar(session, build)
            sample = os.path.join(build, "samples", "zarn_sample.iwd")
            open_properties(session, sample)
            tab = Tab(json.loads(session.run(["/usr/bin/python3", ATSPI, "tab", "zarn_sample.iwd",
                                              texts("en")["SPageTitle"]], timeout=180).stdout))
            emblem = {"cod2": rgba(os.path.join(build, "pictures", "cod2.png"))}
            shot = os.path.join(scratch, "screen.png")

            def drawn():
                session.screenshot(shot)
                return picture_in(rgba(shot), tab.icons[0]["extents"], emblem) == "cod2"
            # The tab draws once it is current.
            wine_desktop.wait_until(drawn, 60, "the tab drawn", 0.5)
            window = session.run(["xdotool", "search", "--onlyvisible", "--name",
                                  "zarn_sample.iwd"]).stdout.split()[0]
            session.screenshot(os.path.abspath(out), window=window)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    if len(sys.argv) >= 4 and sys.argv[2] == "--screenshot":
        screenshot(sys.argv[1], sys.argv[3])
        return 0
    return zmi_shared.main_of_groups(__file__, __doc__, ["English", "Polish"])


if __name__ == "__main__":
    sys.exit(main())
