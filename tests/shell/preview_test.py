#!/usr/bin/env python3
"""preview_test.py BUILD_DIR [unittest arguments]: the preview handler under Wine, hosted as
the preview pane's host hosts it.

Wine has no preview pane, so preview_test.exe of each architecture is the host: a top-level
window on a private X server, the registered library's handler created by its class id and
given a stream, a frame of its own as its site, SetWindow, SetRect and DoPreview; it reports
the pane's windows and saves what the screen shows (see preview_test.cpp). Every group of
cases has a Wine prefix, an X server and a Wine server of its own.

preview_test.py BUILD_DIR --picture ARCHIVE PNG saves the pane of that archive, as the
README shows it, instead of testing.
"""

import json
import os
import sys
import unittest
from pathlib import Path

# The runner puts scripts/lib and tests/support on PYTHONPATH; run by hand, they are found here.
HERE = Path(__file__).resolve().parent
sys.path[:0] = [str(HERE.parents[1] / "scripts" / "lib"), str(HERE.parent / "support")]
import wine_desktop  # noqa: E402
import zmi_shared  # noqa: E402
from zmi_shared import (arena, archive, builds, corrupt, covered_elsewhere, iwi, register,  # noqa: E402
                        RegisteredPrefix, run_groups_side_by_side, tga)

S_OK, S_FALSE, E_FAIL, E_UNEXPECTED = "00000000", "00000001", "80004005", "8000FFFF"
E_INVALIDARG = "80070057"
ALREADY_INITIALIZED = "800704DF"
CLASS_E_NOAGGREGATION = "80040110"
VK_TAB, VK_F5 = 9, 116
# The host's rectangles for the pane (preview_test.cpp): tall, then wide.
TALL, WIDE = [10, 10, 410, 550], [0, 0, 720, 300]
# Window positions are 16-bit in much of the system: the pane cuts a larger rectangle to them.
LARGEST = 32767
# Pixels within this of the colour drawn: resampling softens only the lines between cells.
TOLERANCE = 12
# Pixels this near a line between cells are left out of the comparison.
SOFT_EDGE = 3
# A level shot narrower than this is left out.
LEAST_PICTURE_WIDTH = 64
# What a header item keeps free each side of its caption: three edges' widths.
HEADER_MARGINS = 12


# --- Pictures and archives ---------------------------------------------------------

def cells(width, height, colours):
    """Rows of RGB pixels: colours (rows of cells) as a grid of equal cells."""
    rows, columns = len(colours), len(colours[0])
    return [[colours[y * rows // height][x * columns // width] for x in range(width)]
            for y in range(height)]


# Three pictures of four by three cells, each cell its own colour: a picture drawn
# mirrored, shifted or cut shows other colours at the cells' middles.
HARBOR = [[(200, 30, 30), (30, 170, 60), (40, 60, 210), (240, 220, 40)],
          [(20, 20, 20), (250, 250, 250), (150, 40, 160), (40, 200, 200)],
          [(120, 80, 20), (240, 140, 20), (100, 100, 100), (20, 90, 60)]]
DEPOT = [row[::-1] for row in reversed(HARBOR)]
RIDGE = [[(60, 20, 120), (200, 200, 40)], [(20, 120, 200), (220, 60, 120)]]


def harbor_pk3(folder):
    """Three maps: a 4:3 TGA, a square one the pane shows at 4:3, and none; the last has
    no display name."""
    return archive(os.path.join(folder, "harbor.pk3"), [
        ("maps/mp/mp_harbor.arena", arena("mp_harbor", "^3Old ^7Harbor", "sd hq re")),
        ("maps/mp/mp_depot.arena", arena("mp_depot", "Rail Depot", "tdm ctf")),
        ("maps/mp/mp_plain.arena", arena("mp_plain", None, "dm")),
        ("levelshots/mp_harbor.tga", tga(cells(96, 72, HARBOR))),
        ("levelshots/mp_depot.tga", tga(cells(60, 60, DEPOT)))])


def ridge_iwd(folder):
    return archive(os.path.join(folder, "ridge.iwd"), [
        ("maps/mp/mp_ridge.arena", arena("mp_ridge", "Frozen Ridge", "dm ctf bel")),
        ("maps/mp/mp_pass.arena", arena("mp_pass", "High Pass", "tdm")),
        ("images/loadscreen_mp_ridge.iwi", iwi(cells(64, 64, RIDGE)))])


# --- What the host saw --------------------------------------------------------------

def inside(box, outer):
    return outer[0] <= box[0] <= box[2] <= outer[2] and outer[1] <= box[1] <= box[3] <= outer[3]


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


class Pane:
    """The pane's windows in one step: the pane itself (the host's one child) and its
    parts, told by what they are, not by their place."""

    def __init__(self, step):
        windows = step["windows"]
        tops = [w for w in windows if w["parent"] == "host"]
        assert len(tops) == 1, windows
        self.window = tops[0]
        own = windows.index(self.window)
        self.parts = [w for w in windows if w["parent"] == own]
        statics = [w for w in self.parts if w["class"] == "Static"]
        self.picture = next(w for w in statics if w["ownerDraw"])
        # The texts in the order they are made: kind, count, then the message.
        self.kind, self.count, self.message = [w for w in statics if not w["ownerDraw"]]
        self.list = next(w for w in self.parts if w["class"] == "SysListView32")

    @property
    def rect(self):
        return self.window["rect"]

    def shown(self):
        return [w for w in (self.kind, self.count, self.picture, self.list, self.message) if w["visible"]]


class Screen:
    """A saved PNG of the host's client area."""

    def __init__(self, path):
        self.image = wine_desktop.Image.from_png(path)

    def pixel(self, x, y):
        return self.image.pixel(x, y)

    def mismatches(self, box, colours):
        """The pixels of box that are not the picture of colour cells scaled to it, away
        from the lines between cells: (x, y, got, wanted) for each."""
        left, top, right, bottom = box
        width, height = right - left, bottom - top
        rows, columns = len(colours), len(colours[0])
        wrong = []
        for y in range(top, bottom):
            v = (y - top + 0.5) * rows / height
            if min(v % 1, 1 - v % 1) * height / rows < SOFT_EDGE:
                continue
            for x in range(left, right):
                u = (x - left + 0.5) * columns / width
                if min(u % 1, 1 - u % 1) * width / columns < SOFT_EDGE:
                    continue
                got, wanted = self.pixel(x, y), colours[int(v)][int(u)]
                if any(abs(g - w) > TOLERANCE for g, w in zip(got, wanted)):
                    wrong.append((x, y, got, wanted))
        return wrong

    def colours_in(self, box):
        left, top, right, bottom = box
        return {self.pixel(x, y) for y in range(top, bottom) for x in range(left, right)}


class HostedCase(RegisteredPrefix, unittest.TestCase):
    """Both libraries registered in one fresh prefix on an X server of the group's own."""

    @classmethod
    def setUpClass(cls):
        if covered_elsewhere():
            raise unittest.SkipTest(f"runs over both architectures with the {covered_elsewhere()} build")
        super().setUpClass()

    @classmethod
    def host(cls, arch, first, second, *options):
        """Every step preview_test.exe reports, by name (a list where a step repeats), and
        the folder of its screenshots."""
        out = os.path.join(cls.files, f"shots-{arch}-{len(os.listdir(cls.files))}")
        os.makedirs(out)
        program = builds()[arch] / "preview_test.exe"
        result = cls.desktop.run(["wine", str(program), wine_desktop.windows_path(out),
                                  wine_desktop.windows_path(first), wine_desktop.windows_path(second),
                                  *options], timeout=300, check=False)
        said = result.stdout.decode(errors="replace")
        assert result.returncode == 0, said[-4000:] + result.stderr.decode(errors="replace")[-2000:]
        steps = {}
        for line in said.splitlines():
            if line.startswith("{"):
                step = json.loads(line)
                steps.setdefault(step["step"], []).append(step)
        return {name: found[0] if len(found) == 1 else found for name, found in steps.items()}, out

    def assert_no_other_window(self, steps):
        for name, found in steps.items():
            for step in found if isinstance(found, list) else [found]:
                self.assertEqual(step["otherWindows"], [], name)

    def assert_picture(self, shot, box, colours):
        wrong = Screen(shot).mismatches(box, colours)
        self.assertEqual(wrong[:5], [], f"{len(wrong)} pixels of {box} are not the picture's")


# --- The cases ---------------------------------------------------------------------------

class Maps(HostedCase):
    """A .pk3 of three maps, then, after Unload, an .iwd of two: the same steps for each
    architecture, asked once and checked by the cases below."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            pk3, iwd = harbor_pk3(cls.files), ridge_iwd(cls.files)
            cls.runs = {arch: cls.host(arch, pk3, iwd) for arch in builds()}
        except BaseException:
            cls.desktop.close()
            raise

    def each(self):
        """Each architecture, its steps and the folder of its screenshots."""
        return [(arch, steps, out) for arch, (steps, out) in self.runs.items()]

    def test_the_object_answers_its_interfaces_and_refuses_aggregation(self):
        for arch, steps, out in self.each():
            with self.subTest(arch=arch):
                objects = steps["objects"]
                self.assertEqual(objects["create"], S_OK)
                for name in ("IPreviewHandler", "IInitializeWithStream", "IObjectWithSite", "IOleWindow",
                             "IPreviewHandlerVisuals"):
                    self.assertIs(objects[name], True, name)
                self.assertIs(objects["IPersistFile"], False)
                self.assertIs(objects["IThumbnailProvider"], False)
                self.assertEqual(objects["aggregate"], CLASS_E_NOAGGREGATION)
                shown = steps["shown"]
                self.assertEqual(shown["doPreviewFirst"], E_UNEXPECTED)  # before Initialize
                self.assertEqual(shown["again"], ALREADY_INITIALIZED)
                self.assertEqual(shown["setWindowNull"], E_INVALIDARG)
                for call in ("initialize", "setSite", "setWindow", "setRect", "doPreview", "doPreviewAgain",
                             "getWindow"):
                    self.assertEqual(shown[call], S_OK, call)
                self.assertIs(shown["windowIsChild"], True)
                self.assert_no_other_window(steps)

    def test_the_list_holds_every_map_with_the_first_selected(self):
        for arch, steps, out in self.each():
            with self.subTest(arch=arch):
                pane = Pane(steps["shown"])
                self.assertEqual(pane.rect, TALL)
                self.assertEqual(pane.kind["text"], "Call of Duty / United Offensive Archive")
                self.assertEqual(pane.count["text"], "Contains 3 maps")
                self.assertEqual(pane.list["rows"], 3)
                self.assertEqual(pane.list["selected"], 0)
                self.assertEqual(pane.list["cells"], [
                    ["Old Harbor", "mp_harbor", "Search And Destroy, Headquarters, Retrieval"],
                    ["Rail Depot", "mp_depot", "Team Deathmatch, Capture The Flag"],
                    # Without a display name a map goes by its in-game name.
                    ["mp_plain", "mp_plain", "Deathmatch"]])
                self.assertEqual([w["class"] for w in pane.shown()], ["Static", "Static", "Static", "SysListView32"])

    def test_the_first_maps_picture_fills_the_tall_pane_at_four_by_three(self):
        for arch, steps, out in self.each():
            with self.subTest(arch=arch):
                shown = steps["shown"]
                pane = Pane(shown)
                picture, listed = pane.picture["rect"], pane.list["rect"]
                self.assertTrue(pane.picture["visible"])
                width, height = picture[2] - picture[0], picture[3] - picture[1]
                self.assertEqual(height, width * 3 // 4)
                # Across the pane within equal margins, the list under it just as wide.
                self.assertEqual(picture[0] - TALL[0], TALL[2] - picture[2])
                self.assertEqual((listed[0], listed[2]), (picture[0], picture[2]))
                self.assertGreater(listed[1], picture[3])
                for part in (pane.kind, pane.count, pane.list):
                    self.assertFalse(overlap(picture, part["rect"]), part)
                    self.assertTrue(inside(part["rect"], TALL), part)
                self.assert_picture(os.path.join(out, "shown.png"), picture, HARBOR)

    def test_a_second_set_rect_lays_the_pane_out_again(self):
        for arch, steps, out in self.each():
            with self.subTest(arch=arch):
                tall, relaid = Pane(steps["shown"]), Pane(steps["relaid"])
                self.assertEqual(steps["relaid"]["setRect"], S_OK)
                self.assertEqual(relaid.rect, WIDE)
                picture, listed = relaid.picture["rect"], relaid.list["rect"]
                self.assertNotEqual(picture, tall.picture["rect"])
                # Wide: the picture beside the list, as high as it.
                self.assertLess(picture[2], listed[0])
                self.assertEqual(picture[1], listed[1])
                self.assertLessEqual(listed[3] - picture[3], 1)
                self.assertEqual(picture[3] - picture[1], (picture[2] - picture[0]) * 3 // 4)
                for part in relaid.shown():
                    self.assertTrue(inside(part["rect"], WIDE), part)
                self.assert_picture(os.path.join(out, "relaid.png"), picture, HARBOR)

    def test_a_pane_from_nothing_to_a_sliver_keeps_every_part_inside(self):
        for arch, steps, out in self.each():
            with self.subTest(arch=arch):
                for step in steps["sliver"]:
                    with self.subTest(rect=step["rect"]):
                        self.assertEqual(step["setRect"], S_OK)
                        pane = Pane(step)
                        left, top, right, bottom = step["rect"]
                        # A rectangle turned inside out is an empty one at its corner; one
                        # beyond the system's 16-bit positions is cut to them.
                        self.assertEqual(pane.rect, [left, top, min(max(left, right), LARGEST),
                                                     min(max(top, bottom), LARGEST)])
                        for part in pane.parts:
                            self.assertTrue(inside(part["rect"], pane.rect), part)
                        if right - left < 100 or bottom - top < 100:
                            self.assertFalse(pane.picture["visible"])
                        elif right > LARGEST:
                            # As large as the picture scaler makes one.
                            picture = pane.picture["rect"]
                            self.assertTrue(pane.picture["visible"])
                            self.assertEqual((picture[2] - picture[0], picture[3] - picture[1]),
                                             (4096, 3072))

    def test_a_small_pane_shows_the_chosen_row_whole_captions_and_no_speck_of_a_picture(self):
        for arch, steps, out in self.each():
            with self.subTest(arch=arch):
                rows_shown = cut_captions = pictures_left_out = 0
                for step in steps["short"]:
                    with self.subTest(rect=step["rect"]):
                        self.assertEqual(step["setRect"], S_OK)
                        pane = Pane(step)
                        listed = pane.list
                        picture = pane.picture["rect"]
                        if pane.picture["visible"]:
                            self.assertGreaterEqual(picture[2] - picture[0], LEAST_PICTURE_WIDTH)
                        else:
                            pictures_left_out += 1
                        # The second map, which has a picture.
                        self.assertEqual(listed["selected"], 1)
                        # Where the list has room for a row under its header, the chosen one shows.
                        header, row = listed["header"], listed["rowRects"][1]
                        if listed["rect"][3] - header[3] >= row[3] - row[1] + 2:
                            self.assertGreaterEqual(row[1], header[3], listed)
                            self.assertLessEqual(row[3], listed["rect"][3], listed)
                            rows_shown += 1
                        cut_captions += self.assert_captions_whole_or_told(listed)
                # The sizes try what they are meant to.
                self.assertGreater(rows_shown, 0)
                self.assertGreater(cut_captions, 0)
                self.assertGreater(pictures_left_out, 0)

    def test_the_captions_fit_a_pane_of_room_enough(self):
        for arch, steps, out in self.each():
            with self.subTest(arch=arch):
                for name in ("shown", "relaid"):
                    listed = Pane(steps[name]).list
                    self.assertEqual(self.assert_captions_whole_or_told(listed), 0, name)
                    self.assertEqual(listed["tips"], [], name)

    def assert_captions_whole_or_told(self, listed):
        """Each caption the header shows whole (its text and a margin each side within the part
        of its column in sight), or whole in a tip over that column; the number of cut ones."""
        self.assertIs(listed["tooltip"], True)
        tips = {tip["column"]: tip["text"] for tip in listed["tips"]}
        cut = 0
        for column, (rect, width, caption) in enumerate(zip(listed["columnRects"], listed["captionWidths"],
                                                            listed["columns"])):
            seen = min(rect[2], listed["rect"][2]) - max(rect[0], listed["rect"][0])
            if seen >= width + HEADER_MARGINS:
                continue
            cut += 1
            self.assertEqual(tips.get(column), caption, f"column {column} {rect}: {listed}")
        return cut

    def test_the_keys_the_list_moves_by_select_each_map_and_show_its_picture(self):
        for arch, steps, out in self.each():
            with self.subTest(arch=arch):
                focus = steps["focus"]
                self.assertEqual(focus["setFocus"], S_OK)
                self.assertIs(focus["listFocused"], True)
                self.assertIs(focus["inPane"], True)
                self.assertEqual(focus["queryFocus"], S_OK)
                self.assertIs(focus["queriedIsFocused"], True)
                depot, plain = steps["selected"]
                for step, row in ((depot, 1), (plain, 2)):
                    # Down is the list's own: left to the host to dispatch, never the frame's.
                    self.assertEqual((step["translate"], step["toFrame"]), (S_FALSE, 0))
                    self.assertEqual(Pane(step).list["selected"], row)
                pane = Pane(depot)
                self.assertTrue(pane.picture["visible"])
                self.assert_picture(os.path.join(out, "selected-1.png"), pane.picture["rect"], DEPOT)
                # A map without a picture shows none: only the pane's background is there.
                pane = Pane(plain)
                self.assertFalse(pane.picture["visible"])
                screen = Screen(os.path.join(out, "selected-2.png"))
                background = screen.pixel(pane.rect[0] + 1, pane.rect[1] + 1)
                self.assertEqual(screen.colours_in(pane.picture["rect"]), {background})

    def test_keys_the_list_does_not_use_go_to_the_frame(self):
        for arch, steps, out in self.each():
            with self.subTest(arch=arch):
                for key, wanted in zip(steps["keys"]["keys"], (VK_F5, VK_TAB), strict=True):
                    self.assertEqual(key["key"], wanted)
                    # The frame takes each key, and the handler answers as it did.
                    self.assertEqual((key["translate"], key["toFrame"], key["frameGot"]), (S_OK, 1, wanted))

    def test_unload_frees_everything_and_another_archive_shows_after_it(self):
        for arch, steps, out in self.each():
            with self.subTest(arch=arch):
                unloaded = steps["unloaded"]
                self.assertEqual(unloaded["unload"], S_OK)
                self.assertEqual((unloaded["children"], unloaded["streamHeld"]), (0, 0))
                reloaded = steps["reloaded"]
                self.assertEqual((reloaded["initialize"], reloaded["doPreview"]), (S_OK, S_OK))
                pane = Pane(reloaded)
                self.assertEqual(pane.rect, TALL)
                self.assertEqual(pane.kind["text"], "Call of Duty 2 Archive")
                self.assertEqual(pane.count["text"], "Contains 2 maps")
                # Call of Duty 2 has no Behind Enemy Lines.
                self.assertEqual(pane.list["cells"], [["Frozen Ridge", "mp_ridge", "Deathmatch, Capture The Flag"],
                                                      ["High Pass", "mp_pass", "Team Deathmatch"]])
                self.assertEqual(pane.list["selected"], 0)
                self.assert_picture(os.path.join(out, "reloaded.png"), pane.picture["rect"], RIDGE)

    def test_a_window_the_host_destroyed_is_never_touched_again(self):
        for arch, steps, out in self.each():
            with self.subTest(arch=arch):
                self.assertIs(steps["objects"]["watching"], True)
                # The library's calls are seen: its Unload destroys the pane it made.
                self.assertEqual(steps["unloaded"]["calls"]["DestroyWindow"], 1)
                self.assertEqual(steps["unloaded"]["onGoneWindows"], [])
                for step in steps["orphaned"]:
                    with self.subTest(destroyed=step["destroyed"], unloads=step["unloads"]):
                        self.assertEqual(step["setWindowBefore"], S_OK)
                        self.assertIs(step["inParent"], True)
                        self.assertIs(step["paneGone"], True)
                        # Nothing is destroyed or changed through the handle it had: the
                        # system may have given it to another window by now.
                        self.assertEqual(step["onGoneWindows"], [])
                        self.assertEqual(step["calls"]["DestroyWindow"], 0)
                        if step["unloads"]:
                            self.assertEqual((step["setRect"], step["unload"], step["initialize"]),
                                             (S_OK, S_OK, S_OK))
                            self.assertEqual(step["streamHeld"], 0)
                        # Given a window again, it shows the archive there.
                        self.assertEqual((step["setWindow"], step["doPreview"]), (S_OK, S_OK))
                        pane = Pane(step)
                        self.assertEqual(pane.rect, TALL)
                        self.assertEqual(pane.list["rows"], 2)
                        self.assertEqual(pane.kind["text"], "Call of Duty 2 Archive")
                # The pane shown again is the library's own to destroy.
                self.assertEqual(steps["released"]["calls"]["DestroyWindow"], 1)
                self.assertEqual(steps["released"]["onGoneWindows"], [])

    def test_no_reference_is_left_once_the_host_lets_go(self):
        for arch, steps, out in self.each():
            with self.subTest(arch=arch):
                released = steps["released"]
                self.assertEqual((released["unload"], released["setSiteNull"]), (S_OK, S_OK))
                self.assertEqual(released["streamHeld"], 0)
                # While the site was set the handler held the frame; now only the frame's own is left.
                self.assertGreater(steps["shown"]["frameReferences"], 1)
                self.assertEqual(released["frameReferences"], 1)
                self.assertEqual(released["getSite"], E_FAIL)
                self.assertEqual(released["lastRelease"], 0)
                self.assertEqual(released["frameReferencesAfter"], 1)
                self.assertEqual(released["children"], 0)
                self.assertIs(released["canUnloadNow"], True)


class Unreadable(HostedCase):
    """Files that are not a sound archive, each followed by a sound one."""

    def test_a_file_that_cannot_be_read_shows_its_error_text_and_no_box(self):
        damaged = corrupt(os.path.join(self.files, "damaged.pk3"))
        not_zip = os.path.join(self.files, "notes.pk3")
        Path(not_zip).write_text("not an archive at all\n")
        sound = ridge_iwd(self.files)
        for arch in builds():
            with self.subTest(arch=arch, archive="damaged"):
                steps, out = self.host(arch, damaged, sound)
                self.assertEqual(steps["shown"]["doPreview"], S_OK)
                pane = Pane(steps["shown"])
                self.assertEqual(pane.message["text"], "Not a valid zip file!")
                self.assertEqual(pane.shown(), [pane.message])
                self.assertTrue(inside(pane.message["rect"], TALL))
                self.assertTrue(inside(Pane(steps["relaid"]).message["rect"], WIDE))
                # Nothing to move through: the focus stays within the pane all the same.
                self.assertIs(steps["focus"]["listFocused"], False)
                self.assertIs(steps["focus"]["inPane"], True)
                self.assert_no_other_window(steps)
                # Unloaded, the same object shows a sound archive.
                pane = Pane(steps["reloaded"])
                self.assertEqual(pane.list["rows"], 2)
                self.assertFalse(pane.message["visible"])
                self.assertIs(steps["released"]["canUnloadNow"], True)
            with self.subTest(arch=arch, archive="not a zip"):
                # The reader takes a file without an archive's end record for an empty archive.
                steps, out = self.host(arch, not_zip, sound)
                pane = Pane(steps["shown"])
                self.assertEqual(pane.count["text"], "Contains 0 maps")
                self.assertEqual((pane.list["rows"], pane.list["visible"]), (0, True))
                self.assertFalse(pane.picture["visible"])
                self.assertNotIn("selected", steps)
                self.assert_no_other_window(steps)


class Visuals(HostedCase):
    """The host's colours and font, as a dark theme sets them."""

    def test_the_hosts_background_text_colour_and_font_are_used(self):
        pk3 = harbor_pk3(self.files)
        background, text = (32, 48, 64), (230, 220, 120)
        for arch in builds():
            with self.subTest(arch=arch):
                steps, out = self.host(arch, pk3, pk3, "--background", "203040", "--text", "E6DC78",
                                       "--font", "-20")
                shown = steps["shown"]
                self.assertEqual((shown["background"], shown["textColour"], shown["font"]), (S_OK,) * 3)
                pane = Pane(shown)
                for part in (pane.kind, pane.count, pane.list):
                    self.assertEqual(part["fontHeight"], -20, part)
                # The texts' lines are as high as the font's.
                self.assertGreaterEqual(pane.kind["rect"][3] - pane.kind["rect"][1], 20)
                screen = Screen(os.path.join(out, "shown.png"))
                left, top, right, bottom = pane.rect
                self.assertEqual(screen.pixel(left + 1, top + 1), background)
                self.assertEqual(screen.pixel(right - 2, bottom - 2), background)
                # The list's rows end well above its bottom: there it shows its background.
                listed = pane.list["rect"]
                self.assertEqual(screen.pixel(listed[0] + 4, listed[3] - 4), background)
                # Before the list has the focus its selected row is a shade between the
                # two colours, the others on the background.
                shade = tuple(b + (t - b) // 4 for b, t in zip(background, text))
                first, second = pane.list["rowRects"][:2]
                self.assertIn(shade, screen.colours_in(first))
                self.assertNotIn(shade, screen.colours_in(second))
                self.assertIn(background, screen.colours_in(second))
                # The kind's text is drawn in the text colour on the background.
                colours = screen.colours_in(pane.kind["rect"])
                self.assertIn(background, colours)
                self.assertTrue(any(all(abs(c - t) <= TOLERANCE for c, t in zip(colour, text))
                                    for colour in colours), colours)
                self.assert_picture(os.path.join(out, "shown.png"), pane.picture["rect"], HARBOR)
                # Changed while the pane shows, as when the user switches themes.
                restyled = steps["restyled"]
                self.assertEqual((restyled["background"], restyled["textColour"], restyled["font"]),
                                 (S_OK,) * 3)
                before, pane = Pane(steps["reloaded"]), Pane(restyled)
                for part in (pane.kind, pane.count, pane.list):
                    self.assertEqual(part["fontHeight"], -26, part)
                # Laid out again for the larger lines: the count under the kind, the picture
                # under both, and smaller for it.
                line = pane.kind["rect"][3] - pane.kind["rect"][1]
                self.assertGreater(line, before.kind["rect"][3] - before.kind["rect"][1])
                self.assertEqual(pane.count["rect"][1], pane.kind["rect"][3])
                self.assertGreater(pane.picture["rect"][1], pane.count["rect"][3])
                self.assertGreater(pane.picture["rect"][1], before.picture["rect"][1])
                screen = Screen(os.path.join(out, "restyled.png"))
                self.assertEqual(screen.pixel(left + 1, top + 1), (250, 240, 200))
                self.assert_picture(os.path.join(out, "restyled.png"), pane.picture["rect"], HARBOR)


# --- The README's picture ----------------------------------------------------------------

def save_picture(archive_path, png):
    """The pane of the archive in the tall rectangle, as the 64-bit library shows it."""
    with wine_desktop.Desktop() as desktop:
        folder = builds()["win64"]
        register(desktop, "win64", folder)
        out = os.path.join(desktop.root, "shots")
        os.makedirs(out)
        desktop.run(["wine", str(folder / "preview_test.exe"), wine_desktop.windows_path(out),
                     wine_desktop.windows_path(archive_path), wine_desktop.windows_path(archive_path)],
                    timeout=300)
        image = wine_desktop.Image.from_png(os.path.join(out, "shown.png"))
        image.crop(TALL[0], TALL[1], TALL[2] - TALL[0], TALL[3] - TALL[1]).save_png(png)
    print(png)


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: preview_test.py BUILD_DIR [unittest arguments | --picture ARCHIVE PNG]")
    build = zmi_shared.start(sys.argv[1])
    if sys.argv[2:3] == ["--picture"] and len(sys.argv) == 5:
        save_picture(os.path.abspath(sys.argv[3]), os.path.abspath(sys.argv[4]))
        return
    if len(sys.argv) == 2:
        groups = [name for name, value in globals().items()
                  if isinstance(value, type) and issubclass(value, HostedCase) and value is not HostedCase]
        sys.exit(run_groups_side_by_side(__file__, str(build), groups))
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)


if __name__ == "__main__":
    main()
