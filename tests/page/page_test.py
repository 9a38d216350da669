#!/usr/bin/env python3
"""page_test.py BUILD_DIR [unittest arguments]: the MapInfo page end to end.

Runs BUILD_DIR/pagehost.exe under Wine on a private X server and drives it from
outside with BUILD_DIR/page_driver.exe, the way a user meets the page: what the
windows say, where they are, what the screen shows, what the clipboard holds,
what a click on the banner opens. Each group of cases (a Windows version, a
screen resolution) has a Wine prefix and an X server of its own.

Screenshots of the page for a Call of Duty and a Call of Duty 2 archive go to
BUILD_DIR/screenshots/.
"""

import contextlib
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
from collections import Counter
from pathlib import Path

# From scripts/lib and tests/support, which the runner puts on PYTHONPATH.
import wine_desktop
from zmi_shared import archive, arena, corrupt, iwi, quadrants, run_groups_side_by_side, tga
from wine_desktop import windows_path, wait_until

BUILD = None  # set from the command line

SITE = "https://zarn.example.org/mapinfo"
KIND_COD1 = "Call of Duty / United Offensive Archive"
KIND_COD2 = "Call of Duty 2 Archive"
HINT = "Click to visit the >Zarn< Ruvu."
ROW_LABELS = ["Label2", "Label3", "Label4", "Label5", "Label6", "lBel", "lRe"]
ROW_CAPTIONS = ["Deathmatch", "Team Deathmatch", "Capture The Flag", "Search And Destroy",
                "Headquarters", "Behind Enemy Lines", "Retrieval"]
INDICATORS = ["imgDM", "imgTDM", "imgCTF", "imgSD", "imgHQ", "imgBEL", "imgRE"]
FIVE_ROWS, SEVEN_ROWS = 154, 202


# --- Archives -----------------------------------------------------------------

def make_unknown_method_archive(path, entries):
    """A ZIP whose entries all name compression method 14, which the reader does not know."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for name, text in entries:
            z.writestr(name, text.encode("latin-1"))
    data = bytearray(Path(path).read_bytes())
    for signature, method_at in ((b"PK\x03\x04", 8), (b"PK\x01\x02", 10)):
        at = data.find(signature)
        while at >= 0:
            struct.pack_into("<H", data, at + method_at, 14)
            at = data.find(signature, at + 4)
    Path(path).write_bytes(data)
    return path


def make_overlapping_archive(path, entry, copies):
    """A ZIP whose central directory names one local header `copies` times over."""
    archive(path, [entry])
    data = Path(path).read_bytes()
    end = data.rindex(b"PK\x05\x06")
    size, offset = struct.unpack_from("<II", data, end + 12)
    tail = bytearray(data[end:end + 22])
    struct.pack_into("<HHII", tail, 8, copies, copies, size * copies, offset)
    Path(path).write_bytes(data[:offset] + data[offset:offset + size] * copies + bytes(tail))
    return path


def jpeg(rows):
    """A JPEG of the pixels, by ImageMagick. Quarters of a side that is a multiple of 32
    fill whole blocks of one colour, which the format keeps as they are, near enough."""
    height, width = len(rows), len(rows[0])
    ppm = b"P6 %d %d 255\n" % (width, height) + b"".join(bytes(p) for row in rows for p in row)
    return subprocess.run(["convert", "ppm:-", "-quality", "95", "jpeg:-"], input=ppm,
                          stdout=subprocess.PIPE, check=True).stdout


def muldiv(value, dpi):
    return (value * dpi + 48) // 96


# --- What the screen shows --------------------------------------------------------

def colour_kind(r, g, b):
    if g > r + 40 and g > b + 30:
        return "green"
    if r > g + 50 and r > b + 40:
        return "red"
    if max(r, g, b) - min(r, g, b) < 30 and 60 <= (r + g + b) / 3 <= 170:
        return "grey"
    return "other"


def colours(image, rect):
    """Fractions of green, red and mid-grey pixels in a screen rectangle [x, y, w, h]."""
    x, y, w, h = rect
    counts = Counter(colour_kind(*image.pixel(i, j))
                     for j in range(max(0, y), min(image.height, y + h))
                     for i in range(max(0, x), min(image.width, x + w)))
    total = max(1, sum(counts.values()))
    return {kind: counts[kind] / total for kind in ("green", "red", "grey")}


def indicator(image, rect):
    """What an indicator shows: the green yes picture, the red no picture, or nothing."""
    c = colours(image, rect)
    if c["green"] > 0.2 and c["red"] < 0.05:
        return "yes"
    if c["red"] > 0.2 and c["green"] < 0.05:
        return "no"
    if c["green"] < 0.01 and c["red"] < 0.01:
        return "none"
    return f"unclear {c}"


def emblem(image, rect):
    """Which emblem a rectangle shows: the red-brown first one, the grey second one, or none."""
    c = colours(image, rect)
    if c["red"] > 0.15 and c["grey"] < 0.05:
        return "cod1"
    if c["grey"] > 0.15 and c["red"] < 0.05:
        return "cod2"
    if c["red"] < 0.01 and c["grey"] < 0.01:
        return "none"
    return f"unclear {c}"


def intersect(a, b):
    left, top = max(a[0], b[0]), max(a[1], b[1])
    right, bottom = min(a[0] + a[2], b[0] + b[2]), min(a[1] + a[3], b[1] + b[3])
    return [left, top, max(0, right - left), max(0, bottom - top)]


def save_sheet(image, sheet, name):
    image.crop(*sheet["screen"]).save_png(os.path.join(BUILD, "screenshots", name))


# --- The page in a running pagehost --------------------------------------------------

class DriverError(AssertionError):
    pass


class Page:
    """One pagehost showing the page for an archive, and what the driver saw of it."""

    def __init__(self, desktop, programs, path):
        self.desktop = desktop
        self.programs = programs
        self.path = path
        # The pointer rests away from the page, so that no hint of an earlier case shows.
        desktop.xdotool("mousemove", 1000, 740)
        self.start()
        self.sheet = None
        self.controls = {}
        self.driven = False

    def start(self):
        self.process = self.desktop.spawn(["wine", os.path.join(self.programs, "pagehost.exe"),
                                           windows_path(self.path)])

    def drive(self, *commands, timeout=120):
        """Runs the driver once. Commands that work on the sheet need "sheet" earlier in the
        same call: each run of the driver finds the sheet anew."""
        result = self.run_driver(commands, timeout)
        if result.returncode != 0 and not self.driven and self.desktop.never_started(self.process):
            # Nothing of the case has happened yet: it starts again from the beginning.
            self.start()
            result = self.run_driver(commands, timeout)
        self.driven = True
        lines = [json.loads(line) for line in result.stdout.decode("ascii").splitlines()
                 if line.startswith("{")]
        if result.returncode != 0 or any("error" in line for line in lines):
            raise DriverError(f"driver {commands}: status {result.returncode:#x}, output "
                              f"{result.stdout.decode(errors='replace')[-3000:]!r}, "
                              f"errors {result.stderr.decode(errors='replace')[-1000:]!r}")
        return lines

    def run_driver(self, commands, timeout):
        return self.desktop.run(["wine", os.path.join(self.programs, "page_driver.exe"), *map(str, commands)],
                                timeout=timeout, check=False)

    def open(self):
        """Waits for the filled page, reads every control and takes a screenshot."""
        lines = self.drive("sheet", 60, "tab", 0, "idle", "dump")
        self.sheet = lines[0]
        self.controls = {line["control"]: line for line in lines if "control" in line}
        self.image = self.desktop.stable_capture()
        return self

    def refresh(self):
        lines = self.drive("sheet", "idle", "dump")
        self.controls = {line["control"]: line for line in lines if "control" in line}
        self.image = self.desktop.stable_capture()

    def __getitem__(self, name):
        return self.controls[name]

    def visible(self):
        return {name for name, c in self.controls.items() if c["visible"]}

    def close(self):
        try:
            if self.process.poll() is None:
                self.drive("sheet", 10, "close", timeout=60)
                self.process.wait(timeout=30)
        except Exception:
            pass  # the case failed already; what is left is killed below
        finally:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait(timeout=30)

    def close_checked(self, test):
        self.drive("sheet", "close")
        test.assertEqual(self.process.wait(timeout=30), 0, "pagehost's exit status")


# --- Cases ---------------------------------------------------------------------

ONE_MAP = [("maps/mp/mp_harbor.arena", arena("mp_harbor", "^3Old ^7Harbor", "sd hq re"))]
ONE_MAP_ROWS = ["no", "no", "no", "yes", "yes", "no", "yes"]

# Not in alphabetical order, so that a sorted list would show.
THREE_MAPS = [
    ("zz/mp_zulu.arena", arena("mp_zulu", "Zulu Point", "dm bel re")),
    ("aa/mp_alpha.arena", arena("mp_alpha", "^5Alpha ^7Base", "ctf")),
    ("mm/mp_mike.arena", arena("mp_mike", "^1Mike ^2Ridge", "tdm hq bel re")),
]
THREE_MAP_NAMES = ["Zulu Point", "Alpha Base", "Mike Ridge"]
# In-game name and the five rows of a Call of Duty 2 archive, per map.
THREE_MAP_SHOWN = [
    ("mp_zulu", ["yes", "no", "no", "no", "no"]),
    ("mp_alpha", ["no", "no", "yes", "no", "no"]),
    ("mp_mike", ["no", "yes", "no", "no", "yes"]),
]

NO_MAPS = [("readme.txt", "no map here\n"), ("maps/mp/mp_x.bsp", "\0" * 64)]


class PageGroup:
    """Cases every group runs: the page for one, three and no maps. Mixed into each
    group's TestCase, so that it is no test of its own."""

    VERSION = None     # the Windows version Wine reports
    DPI = 96
    BANNER = False     # is the banner shown on this version?
    SCREENSHOTS = False

    @classmethod
    def setUpClass(cls):
        cls.started = time.monotonic()
        cls.addClassCleanup(lambda: print(f"\n{cls.__name__}: {time.monotonic() - cls.started:.0f} s",
                                          file=sys.stderr))
        cls.files = tempfile.mkdtemp(prefix="zmi-page-archives.")
        cls.addClassCleanup(shutil.rmtree, cls.files, ignore_errors=True)
        cls.recorded = os.path.join(cls.files, "opened.txt")
        # The group runs copies of the programs, which a build running meanwhile leaves alone.
        cls.programs = os.path.join(cls.files, "programs")
        os.mkdir(cls.programs)
        for program in ("pagehost.exe", "page_driver.exe"):
            shutil.copy2(os.path.join(BUILD, program), cls.programs)
        # A click on the banner opens the address with our recorder instead of a browser.
        recorder = f'"{windows_path(os.path.join(cls.programs, "page_driver.exe"))}" record ' \
                   f'"{windows_path(cls.recorded)}" "%1"'
        cls.desktop = wine_desktop.Desktop(
            version=cls.VERSION, dpi=cls.DPI if cls.DPI != 96 else None,
            registry=["[HKEY_CLASSES_ROOT\\https\\shell\\open\\command]",
                      "@=" + wine_desktop.reg_string(recorder), ""])
        cls.addClassCleanup(cls.desktop.close)

    def archive(self, name, entries):
        return archive(os.path.join(self.files, name), entries)

    @contextlib.contextmanager
    def page(self, path):
        page = Page(self.desktop, self.programs, path)
        try:
            yield page
        finally:
            page.close()

    def scale(self, value):
        return muldiv(value, self.DPI)

    # --- Checks ------------------------------------------------------------------

    def assertNear(self, actual, expected, what, scaled=False):
        """Equal to the 96-DPI value at 96 DPI; within a pixel of its scaled value otherwise.
        scaled: expected is already in the screen's pixels."""
        if not scaled:
            expected = self.scale(expected)
        tolerance = 0 if self.DPI == 96 else 1
        self.assertLessEqual(abs(actual - expected), tolerance,
                             f"{what}: {actual}, expected {expected} at {self.DPI} DPI")

    def assertRect(self, page, name, left, top, width=None, height=None, key="rect"):
        rect = page[name][key]
        for value, expected, what in zip(rect, (left, top, width, height), ("left", "top", "width", "height")):
            if expected is not None:
                self.assertNear(value, expected, f"{name} {what}")

    def assertGeometry(self, page, panel_height):
        """Where every control is, in the page form's client area (panel rows in the panel's)."""
        sheet = page.sheet
        width, height = sheet["formClient"][2:]
        # The form covers the property page's client area.
        self.assertEqual(sheet["formInPage"], sheet["pageClient"])
        self.assertEqual(sheet["formClient"], sheet["pageClient"])
        # Labels size themselves to their text in the system's font: their places are checked.
        for name, left, top in [("lFnToken", 10, 71), ("lFullname", 108, 71), ("lMapLabel", 10, 101),
                                ("lCount", 70, 31), ("lFiletype", 70, 16), ("lMapName", 108, 101)]:
            self.assertRect(page, name, left, top)
        self.assertRect(page, "imgFileType", 10, 10, 40, 40)
        self.assertRect(page, "Bevel1", 10, 58, 319, 1)
        self.assertRect(page, "pGameTypes", 10, 130, 319, panel_height)
        self.assertRect(page, "cmdCopy", 255, 95, 75, 25)
        # The list stretches with the page: 15 pixels stay free on its right.
        self.assertRect(page, "cMapList", 108, 68)
        self.assertNear(page["cMapList"]["rect"][2], width - self.scale(108) - self.scale(15),
                        "cMapList width", scaled=True)
        # The banner keeps 8 pixels to the bottom edge.
        self.assertRect(page, "Image1", 9, None, 320, 60)
        self.assertNear(page["Image1"]["rect"][1], height - self.scale(68), "Image1 top", scaled=True)
        self.assertRect(page, "Label1", 0, 9, key="inParent")
        for k in range(7):
            self.assertRect(page, ROW_LABELS[k], 36, 34 + 24 * k, key="inParent")
            self.assertRect(page, INDICATORS[k], 8, 33 + 24 * k, 16, 16, key="inParent")
        self.assertRect(page, "Bevel2", 0, 0, 319, 1, key="inParent")
        self.assertRect(page, "v", 0, panel_height - 1, 319, 1, key="inParent")
        self.assertLevelShotPlace(page)
        for name in ROW_LABELS + INDICATORS + ["Label1", "Bevel2", "v", "imgLevelShot"]:
            self.assertEqual(page[name]["parent"], "pGameTypes", name)

    def assertLevelShotPlace(self, page):
        """The level shot as designed, at (150, 34) 160 x 120 in the panel, where the captions
        beside it leave it 8 pixels; otherwise narrower to keep them, its right edge and top
        kept, at 4:3 and no smaller than 128 x 96."""
        left, top, width, height = page["imgLevelShot"]["inParent"]
        beside = [page[name]["inParent"] for name in ROW_LABELS
                  if page[name]["visible"] and page[name]["inParent"][1] < top + height
                  and page[name]["inParent"][1] + page[name]["inParent"][3] > top]
        widest = max(x + w for x, _, w, _ in beside)
        self.assertNear(top, 34, "imgLevelShot top")
        self.assertNear(left + width, 150 + 160, "imgLevelShot right")
        if widest + self.scale(8) <= self.scale(150):
            self.assertRect(page, "imgLevelShot", 150, 34, 160, 120, key="inParent")
            return
        self.assertGreaterEqual(left - widest, self.scale(8), "the gap to the captions beside it")
        self.assertEqual(width * 3, height * 4, "4:3")
        self.assertGreaterEqual(width, self.scale(128))

    def assertDrawingOrder(self, page):
        """Of the controls of one parent, the windowed ones lie above the plain ones (labels,
        images, bevels), and each plain one over those created before it: the later, the
        higher (a lower z). Controls are numbered in creation order."""
        for parent in ("", "pGameTypes"):
            siblings = sorted((c for c in page.controls.values() if c.get("parent", "") == parent),
                              key=lambda c: c["z"])
            kinds = ["plain" if c["class"] == "Static" else "windowed" for c in siblings]
            self.assertEqual(kinds, sorted(kinds, key=lambda k: k == "plain"),
                             f"windowed controls over plain ones in {parent or 'the page'}")
            plain = [c["id"] for c in siblings if c["class"] == "Static"]
            self.assertEqual(plain, sorted(plain, reverse=True),
                             f"later plain controls over earlier ones in {parent or 'the page'}")

    def assertFocus(self, page, expected):
        """Which control of the page has the keyboard focus (None: none of them)."""
        focused = [name for name, c in page.controls.items() if c["focused"]]
        self.assertEqual(focused, [expected] if expected else [], "the focused control")

    def assertRows(self, page, expected):
        shown = [indicator(page.image, page[name]["screen"]) for name in INDICATORS[:len(expected)]]
        self.assertEqual(shown, expected, "indicators, Deathmatch first")

    def assertRowsInPanel(self, page, rows, panel_height):
        """The first `rows` game-type rows lie inside the panel, the others below its bottom edge."""
        for k in range(7):
            label = page[ROW_LABELS[k]]
            self.assertEqual(label["text"], ROW_CAPTIONS[k])
            bottom = label["inParent"][1] + label["inParent"][3]
            if k < rows:
                self.assertLessEqual(bottom, self.scale(panel_height), ROW_LABELS[k])
            else:
                self.assertGreaterEqual(label["inParent"][1], self.scale(panel_height), ROW_LABELS[k])

    def assertBanner(self, page):
        if self.BANNER:
            self.assertTrue(page["Image1"]["visible"], "the banner is shown on this version")
        else:
            self.assertFalse(page["Image1"]["visible"], "no banner on this version")

    def banner_spot(self, page):
        """A point of the banner that no other window covers: the panel lies over its top."""
        x, y, w, h = page["Image1"]["screen"]
        panel = page["pGameTypes"]["screen"]
        top = max(y, panel[1] + panel[3])
        self.assertLess(top, y + h, "some of the banner is free to click")
        return x + w // 2, (top + y + h) // 2

    def assertBannerOpensSite(self, page):
        """A click on the banner opens the makers' site with the shell's handler of web addresses."""
        self.desktop.xdotool("mousemove", *self.banner_spot(page), "click", 1)
        wait_until(lambda: os.path.exists(self.recorded) and Path(self.recorded).read_text().endswith("\n"),
                   30, "the address to be opened")
        self.assertEqual(Path(self.recorded).read_text().splitlines(), [SITE])
        os.remove(self.recorded)

    def assertLevelShot(self, page, colours, entry):
        """The box shows the picture of four solid quarters, scaled to the box's 4:3 whatever
        the picture's own shape, and its hint names the entry it came from."""
        box = page["imgLevelShot"]
        self.assertTrue(box["visible"], "the level shot is shown")
        x, y, w, h = box["screen"]
        self.assertLevelShotPlace(page)
        expected = quadrants(w, h, colours)
        # A pixel or two along the middle lines may blend two quarters, by the filter.
        wrong = [(i, j, page.image.pixel(x + i, y + j), expected[j][i])
                 for j in range(h) for i in range(w)
                 if abs(i - w // 2) > 2 and abs(j - h // 2) > 2
                 and max(abs(a - b) for a, b in zip(page.image.pixel(x + i, y + j), expected[j][i])) > 8]
        self.assertEqual(len(wrong), 0, f"pixels unlike the scaled picture, e.g. {wrong[:5]}")
        self.assertEqual(self.hint(page, "imgLevelShot"), entry, "the box's hint")

    def hint(self, page, name):
        return page.drive("sheet", "hint", name)[1]["text"]

    def copy(self, page):
        """Copy, as a click on the button: what the clipboard holds afterwards."""
        page.drive("setclip", "something else")
        page.drive("sheet", "click", "cmdCopy")
        clip = page.drive("clip")[0]
        self.assertNotIn("ZarnMapInfoTestMarker", clip["formats"], "the clipboard was emptied first")
        self.assertIn("1", clip["formats"], "CF_TEXT")
        return clip["clipboard"]

    # --- Cases ---------------------------------------------------------------------

    def test_pk3_with_one_map(self):
        path = self.archive("harbor.pk3", ONE_MAP)
        with self.page(path) as page:
            page.open()
            self.assertTrue(page.sheet["title"].endswith(windows_path(path)), page.sheet["title"])
            self.assertEqual(page.sheet["tabs"], ["MapInfo"])
            self.assertEqual(page["lFiletype"]["text"], KIND_COD1)
            self.assertEqual(emblem(page.image, page["imgFileType"]["screen"]), "cod1")
            self.assertEqual(page["lCount"]["text"], "Contains 1 map")
            self.assertEqual(page["lFnToken"]["text"], "Map Name:")
            self.assertEqual(page["lMapLabel"]["text"], "In-Game Name:")
            self.assertEqual(page["Label1"]["text"], "Supported Game Types:")
            self.assertEqual(page["lFullname"]["text"], "Old Harbor")
            self.assertTrue(page["lFullname"]["visible"])
            self.assertFalse(page["cMapList"]["visible"], "no list for one map")
            self.assertEqual(page["lMapName"]["text"], "mp_harbor")
            self.assertEqual(page["cmdCopy"]["text"], "&Copy")
            self.assertTrue(page["cmdCopy"]["visible"])
            self.assertBanner(page)
            self.assertRowsInPanel(page, 7, SEVEN_ROWS)
            # Where the banner is shown, it lies over the last rows.
            self.assertRows(page, ONE_MAP_ROWS[:4] if self.BANNER else ONE_MAP_ROWS)
            self.assertGeometry(page, SEVEN_ROWS)
            self.assertDrawingOrder(page)
            # The list, which would take the focus, is hidden; nothing else takes it.
            self.assertFocus(page, None)
            self.assertFalse(page["imgLevelShot"]["visible"], "no level shot in the archive")
            if self.SCREENSHOTS:
                save_sheet(page.image, page.sheet, "page-cod1.png")
            self.assertEqual(self.copy(page), "mp_harbor")
            page.close_checked(self)

    def test_iwd_with_three_maps(self):
        path = self.archive("three.iwd", THREE_MAPS)
        with self.page(path) as page:
            page.open()
            self.assertEqual(page["lFiletype"]["text"], KIND_COD2)
            self.assertEqual(emblem(page.image, page["imgFileType"]["screen"]), "cod2")
            self.assertEqual(page["lCount"]["text"], "Contains 3 maps")
            combo = page["cMapList"]
            self.assertTrue(combo["visible"])
            self.assertEqual(combo["items"], THREE_MAP_NAMES, "the maps in the archive's order")
            self.assertEqual(combo["selected"], 0)
            self.assertEqual(combo["itemHeight"], self.scale(13), "the list's item height")
            self.assertFocus(page, "cMapList")
            self.assertFalse(page["lFullname"]["visible"], "the list replaces the name label")
            self.assertBanner(page)
            self.assertRowsInPanel(page, 5, FIVE_ROWS)
            self.assertGeometry(page, FIVE_ROWS)
            # The first map supports Behind Enemy Lines and Retrieval, which Call of
            # Duty 2 lacks: nothing of those rows is seen below the panel.
            panel = page["pGameTypes"]["screen"]
            below = [panel[0], panel[1] + panel[3], panel[2], self.scale(2 * 24 + 4)]
            if not self.BANNER:
                self.assertEqual(indicator(page.image, below), "none", "rows under the panel")
            for name in ("imgBEL", "imgRE"):
                inside = intersect(page[name]["screen"], panel)
                if inside[2] and inside[3]:
                    self.assertEqual(indicator(page.image, inside), "none", name)
            # The panel's bottom line (the top pixel row of v), created after the rows, is drawn
            # over the Behind Enemy Lines indicator that reaches into it: it runs unbroken.
            line = page["v"]["screen"][:3] + [1]
            self.assertEqual(colours(page.image, line)["grey"], 1.0, "the panel's bottom line, all of it")
            self.assertDrawingOrder(page)
            if self.SCREENSHOTS:
                save_sheet(page.image, page.sheet, "page-cod2.png")
            for index in (0, 2, 1):
                map_name, rows = THREE_MAP_SHOWN[index]
                with self.subTest(pick=index):
                    page.drive("sheet", "pick", index)
                    page.refresh()
                    self.assertEqual(page["cMapList"]["selected"], index)
                    self.assertEqual(page["lMapName"]["text"], map_name)
                    self.assertRows(page, rows)
                    self.assertEqual(self.copy(page), map_name)
            page.close_checked(self)

    def test_level_shots(self):
        """The box follows the map picked: a picture of any shape scaled to it, nothing where
        the map has none or where its picture is damaged, and no message either way."""
        first = [(200, 30, 30), (30, 170, 60), (40, 60, 210), (240, 220, 40)]
        third = [(0, 140, 255), (255, 140, 0), (130, 20, 140), (250, 250, 250)]
        fifth = [(250, 250, 250), (20, 20, 20), (230, 60, 160), (60, 200, 200)]
        damaged = tga(quadrants(64, 64, first))[:-100]
        path = self.archive("shots.pk3", [
            ("maps/mp/mp_quad.arena", arena("mp_quad", "Quarters", "dm")),
            ("maps/mp/mp_bare.arena", arena("mp_bare", "Bare", "dm")),
            ("maps/mp/mp_wide.arena", arena("mp_wide", "Wide", "dm")),
            ("maps/mp/mp_cut.arena", arena("mp_cut", "Cut Short", "dm")),
            ("maps/mp/mp_photo.arena", arena("mp_photo", "Photo", "dm")),
            # As stored, letter case and all: the hint names it so.
            ("LevelShots/MP_Quad.TGA", tga(quadrants(256, 256, first))),
            ("levelshots/mp_wide.tga", tga(quadrants(200, 100, third))),
            ("levelshots/mp_cut.tga", damaged),
            ("levelshots/mp_photo.jpg", jpeg(quadrants(256, 192, fifth))),
        ])
        with self.page(path) as page:
            page.open()
            self.assertLevelShot(page, first, "LevelShots/MP_Quad.TGA")
            self.assertGeometry(page, SEVEN_ROWS)
            self.assertDrawingOrder(page)
            for index, shown in [(1, None), (2, (third, "levelshots/mp_wide.tga")), (3, None),
                                 (4, (fifth, "levelshots/mp_photo.jpg")),
                                 (0, (first, "LevelShots/MP_Quad.TGA"))]:
                with self.subTest(pick=index):
                    page.drive("sheet", "pick", index)
                    page.refresh()
                    if shown:
                        self.assertLevelShot(page, *shown)
                    else:
                        self.assertFalse(page["imgLevelShot"]["visible"], "no level shot")
                        self.assertEqual(indicator(page.image, page["imgDM"]["screen"]), "yes")
            with self.assertRaises(DriverError, msg="a box for the damaged picture"):
                page.drive("msgbox", 2)
            # The hint shows where the pointer rests on the picture.
            x, y, w, h = page["imgLevelShot"]["screen"]
            self.desktop.xdotool("mousemove", x + w // 2, y + h // 2)
            hint = page.drive("sheet", "hint", "imgLevelShot", 20)[1]
            self.assertTrue(hint["shown"], "the hint appears when the pointer rests on the picture")
            self.assertEqual(hint["current"], "LevelShots/MP_Quad.TGA")
            self.desktop.xdotool("mousemove", 1000, 740)
            page.close_checked(self)

    def test_load_screens(self):
        """Call of Duty 2: the image that a map's level file names for its briefing, or the
        one named after the map."""
        named = [(220, 60, 60), (60, 60, 220), (60, 200, 60), (30, 30, 30)]
        plain = [(250, 250, 250), (250, 160, 30), (30, 160, 250), (160, 30, 250)]
        path = self.archive("screens.iwd", [
            ("mp/mp_ice.arena", arena("mp_ice", "Ice", "dm")),
            ("mp/mp_pass.arena", arena("mp_pass", "Pass", "dm")),
            ("maps/mp/mp_ice.csv", "levelBriefing,loadscreen_frozen_lake\n"),
            ("images/loadscreen_frozen_lake.iwi", iwi(quadrants(128, 128, named))),
            ("images/loadscreen_mp_pass.iwi", iwi(quadrants(96, 48, plain))),
        ])
        with self.page(path) as page:
            page.open()
            self.assertLevelShot(page, named, "images/loadscreen_frozen_lake.iwi")
            page.drive("sheet", "pick", 1)
            page.refresh()
            self.assertLevelShot(page, plain, "images/loadscreen_mp_pass.iwi")
            page.close_checked(self)

    def test_archive_without_maps(self):
        with self.page(self.archive("empty.pk3", NO_MAPS)) as page:
            page.open()
            self.assertEqual(page["lCount"]["text"], "Contains 0 maps")
            self.assertEqual(page["lFiletype"]["text"], KIND_COD1)
            self.assertEqual(emblem(page.image, page["imgFileType"]["screen"]), "cod1")
            expected = {"imgFileType", "lFiletype", "lCount", "Bevel1"} | ({"Image1"} if self.BANNER else set())
            self.assertEqual(page.visible(), expected)
            page.close_checked(self)


class Windows7(PageGroup, unittest.TestCase):
    """The default version of Wine's prefixes: no banner; also the failures."""

    VERSION = "win7"
    SCREENSHOTS = True

    def test_kind_follows_the_extension(self):
        for name, kind, picture in [("CAPS.PK3", KIND_COD1, "cod1"), ("Mixed.Pk3", KIND_COD1, "cod1"),
                                    ("plain.zip", KIND_COD2, "cod2"), ("LOUD.IWD", KIND_COD2, "cod2")]:
            with self.subTest(name=name), self.page(self.archive(name, ONE_MAP)) as page:
                page.open()
                self.assertEqual(page["lFiletype"]["text"], kind)
                self.assertEqual(emblem(page.image, page["imgFileType"]["screen"]), picture)
                self.assertEqual(page["pGameTypes"]["rect"][3],
                                 self.scale(SEVEN_ROWS if picture == "cod1" else FIVE_ROWS))

    def test_eight_bit_names(self):
        """Names are the archive's bytes, shown and copied in the ANSI code page (1252 here)."""
        path = self.archive("cafe.pk3", [("mp_cafe.arena", arena("mp_caf\xe9", "^2Caf\xe9 ^7M\xfcller", "dm"))])
        with self.page(path) as page:
            page.open()
            self.assertEqual(page["lFullname"]["text"], "Caf\xe9 M\xfcller")
            self.assertEqual(page["lMapName"]["text"], "mp_caf\xe9")
            self.assertEqual(self.copy(page), "mp_caf\xe9")
            page.close_checked(self)

    def test_dm_alone_and_tdm_alone(self):
        path = self.archive("one_type.pk3", [
            ("a/mp_dm.arena", arena("mp_dm", "Only DM", "dm")),
            ("b/mp_tdm.arena", arena("mp_tdm", "Only TDM", "tdm")),
        ])
        with self.page(path) as page:
            page.open()
            # Each code names its own type: "tdm" holds no "dm".
            for index, rows in [(0, ["yes", "no", "no", "no", "no", "no", "no"]),
                                (1, ["no", "yes", "no", "no", "no", "no", "no"])]:
                with self.subTest(map=index):
                    if index:
                        page.drive("sheet", "pick", index)
                        page.refresh()
                    self.assertRows(page, rows)
            page.close_checked(self)

    def test_picking_with_the_mouse(self):
        """The list as a user works it: a click opens it, a click on an entry picks it."""
        with self.page(self.archive("mouse.iwd", THREE_MAPS)) as page:
            page.open()
            x, y, w, h = page["cMapList"]["screen"]
            self.desktop.xdotool("mousemove", x + w - 5, y + h // 2, "click", 1)
            items = page.drive("sheet", "dropdown")[1:]
            self.assertEqual([item["text"] for item in items], THREE_MAP_NAMES)
            self.assertEqual([item["screen"][3] for item in items], [self.scale(13)] * 3, "item heights")
            x, y, w, h = items[2]["screen"]
            self.desktop.xdotool("mousemove", x + w // 2, y + h // 2, "click", 1)
            wait_until(lambda: self.text_of(page, "lMapName") == "mp_mike", 20, "the third map")
            page.refresh()
            self.assertEqual(page["cMapList"]["selected"], 2)
            self.assertRows(page, THREE_MAP_SHOWN[2][1])
            page.close_checked(self)

    @staticmethod
    def text_of(page, name):
        lines = page.drive("sheet", "dump")
        return next(line["text"] for line in lines if line.get("control") == name)

    def test_unreadable_archives(self):
        missing = os.path.join(self.files, "missing.pk3")
        damaged = corrupt(os.path.join(self.files, "corrupt.pk3"))
        for path, message in [(missing, f'Cannot open file "{windows_path(missing)}". File not found.'),
                              (damaged, "Not a valid zip file!")]:
            with self.subTest(archive=os.path.basename(path)), self.page(path) as page:
                box = page.drive("msgbox", 60)[0]
                self.assertEqual(box["caption"], "pagehost")
                self.assertEqual(box["texts"], [message])
                self.assertEqual(box["buttons"], ["OK"])
                self.assertEqual(box["owner"], 0, "the box has no owner window")
                icon = colours(self.desktop.stable_capture(), box["icon"])
                self.assertGreater(icon["red"], 0.2, f"a stop icon: {icon}")
                page.drive("msgbox", "ok")
                page.open()
                self.assertUnfilled(page)
                self.assertEqual(self.copy(page), "lMapName")
                self.assertBannerOpensSite(page)
                page.close_checked(self)

    def test_copy_while_another_program_holds_the_clipboard(self):
        """Copy reports what keeps it from the clipboard in the error box, and the clipboard
        keeps what it held."""
        with self.page(self.archive("held.pk3", ONE_MAP)) as page:
            page.open()
            page.drive("setclip", "something else")
            # The driver keeps the clipboard open until its run ends.
            lines = page.drive("sheet", "holdclip", "click", "cmdCopy", "msgbox", 30, "ok")
            box = next(line for line in lines if "msgbox" in line)
            self.assertEqual(box["caption"], "pagehost")
            self.assertEqual(box["texts"], ["Cannot open clipboard."])
            self.assertEqual(box["buttons"], ["OK"])
            clip = page.drive("clip")[0]
            self.assertEqual(clip["clipboard"], "something else")
            self.assertIn("ZarnMapInfoTestMarker", clip["formats"], "the clipboard as it was")
            # Once the clipboard is free, Copy works again.
            self.assertEqual(self.copy(page), "mp_harbor")
            page.close_checked(self)

    def test_hostile_archives(self):
        """One box for a warning however many entries give it; a directory that names one
        description thousands of times over is one map, read at once."""
        unknown = make_unknown_method_archive(
            os.path.join(self.files, "unknown.pk3"),
            [(f"maps/mp/mp_{n}.arena", arena(f"mp_{n}", n, "dm")) for n in ("a", "b", "c")])
        with self.page(unknown) as page:
            box = page.drive("msgbox", 60)[0]
            self.assertEqual((box["caption"], box["texts"]), ("Zip Error", ["Unknown Compression Method"]))
            page.drive("msgbox", "ok")
            page.open()
            with self.assertRaises(DriverError, msg="a second box"):
                page.drive("msgbox", 3)
            self.assertEqual(page["lCount"]["text"], "Contains 0 maps")
            page.close_checked(self)
        overlapping = make_overlapping_archive(
            os.path.join(self.files, "overlapping.pk3"),
            ("maps/mp/mp_one.arena", arena("mp_one", "One", "dm")), 65534)
        with self.page(overlapping) as page:
            page.open()
            self.assertEqual(page["lCount"]["text"], "Contains 1 map")
            self.assertEqual(page["lMapName"]["text"], "mp_one")
            self.assertEqual(page["lFullname"]["text"], "One")
            with self.assertRaises(DriverError, msg="a box"):
                page.drive("msgbox", 3)
            page.close_checked(self)

    def assertUnfilled(self, page):
        """The page as laid out, nothing of an archive in it."""
        self.assertEqual(page["lFiletype"]["text"], KIND_COD1)
        self.assertEqual(emblem(page.image, page["imgFileType"]["screen"]), "none")
        self.assertEqual(page["lCount"]["text"], "0")
        self.assertEqual(page["lFullname"]["text"], "lFullname")
        self.assertEqual(page["lMapName"]["text"], "lMapName")
        combo = page["cMapList"]
        self.assertEqual((combo["items"], combo["selected"]), ([], -1))
        for name in ["lFnToken", "lFullname", "lMapLabel", "lMapName", "cMapList", "cmdCopy",
                     "pGameTypes", "Image1"] + ROW_LABELS + INDICATORS:
            self.assertTrue(page[name]["visible"], f"{name} is shown")
        # The list lies over the name label.
        self.assertEqual(intersect(combo["rect"], page["lFullname"]["rect"]), page["lFullname"]["rect"])
        self.assertRowsInPanel(page, 7, SEVEN_ROWS)
        self.assertEqual(page["pGameTypes"]["rect"][3], self.scale(SEVEN_ROWS))
        # The banner covers the panel's last rows; the others show no picture.
        self.assertRows(page, ["none"] * 5)


class WindowsXP(PageGroup, unittest.TestCase):
    """Windows XP: the banner, its hint, its cursor and its click; the versions that show it."""

    VERSION = "winxp"
    BANNER = True

    def cursor(self):
        try:
            return wine_desktop.pointer_cursor(self.desktop.display)
        except wine_desktop.CursorUnavailable:
            return None

    def cursor_unlike(self, other):
        """The pointer's image once Wine has put the page's own in place of other."""
        if other is None:
            return None
        deadline = time.monotonic() + 5
        while True:
            current = self.cursor()
            if current[3] != other[3] or time.monotonic() > deadline:
                return current
            time.sleep(0.05)

    def test_banner(self):
        path = self.archive("banner.iwd", THREE_MAPS)
        with self.page(path) as page:
            page.open()
            self.assertTrue(page["Image1"]["visible"])
            # The picture as drawn, where no other control lies over it.
            x, y, w, h = page["Image1"]["screen"]
            panel = page["pGameTypes"]["screen"]
            free = max(y, panel[1] + panel[3]) - y
            if self.DPI == 96:
                banner = wine_desktop.Image.from_png(os.path.join(BUILD, "pictures", "banner.png"))
                self.assertEqual(page.image.crop(x, y + free, w, h - free).pixels,
                                 banner.crop(0, free, w, h - free).pixels, "the banner's picture")

            # Hovering shows the hint and the hand.
            outside = self.cursor()
            self.desktop.xdotool("mousemove", *[v + 10 for v in page["lFiletype"]["screen"][:2]])
            arrow = self.cursor_unlike(outside)
            self.desktop.xdotool("mousemove", *self.banner_spot(page))
            hint = page.drive("sheet", "hint", "Image1", 20)[1]
            self.assertEqual(hint["text"], HINT)
            self.assertTrue(hint["shown"], "the hint appears when the pointer rests on the banner")
            self.assertEqual(hint["current"], HINT)
            hand = self.cursor()
            with self.subTest(check="the hand cursor"):
                if not (arrow and hand):
                    self.skipTest("the pointer's image cannot be read here (libxfixes3)")
                self.assertNotEqual(hand[3], arrow[3], "the banner has a cursor of its own")
                if hand[4]:
                    self.assertIn(hand[4], ("hand1", "hand2", "pointer", "pointing_hand"))

            self.assertBannerOpensSite(page)
            page.close_checked(self)

    def test_banner_by_version(self):
        path = self.archive("versions.pk3", ONE_MAP)
        try:
            for version, shown in [("win2k", False), ("winxp", True), ("win2003", True),
                                   ("vista", False), ("win7", False), ("win10", False), (None, False)]:
                self.desktop.set_version(version)
                with self.subTest(version=version or "Wine's default"), self.page(path) as page:
                    page.open()
                    self.assertEqual(page["Image1"]["visible"], shown)
                    page.close_checked(self)
        finally:
            self.desktop.set_version(self.VERSION)


class Dpi144(WindowsXP):
    """144 dots per inch: everything scaled by one and a half."""

    DPI = 144

    test_banner_by_version = None


def main():
    global BUILD
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    BUILD = os.path.abspath(sys.argv.pop(1))
    for program in ("pagehost.exe", "page_driver.exe"):
        if not os.path.isfile(os.path.join(BUILD, program)):
            print(f"{BUILD}/{program} is missing: build it first", file=sys.stderr)
            return 2
    os.makedirs(os.path.join(BUILD, "screenshots"), exist_ok=True)
    if len(sys.argv) == 1:
        groups = [name for name, value in globals().items()
                  if isinstance(value, type) and issubclass(value, PageGroup)
                  and issubclass(value, unittest.TestCase)]
        return run_groups_side_by_side(__file__, BUILD, groups)
    program = unittest.main(module=__name__, exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
