#!/usr/bin/env python3
"""language_test.py BUILD_DIR [unittest arguments]: the library in each of its languages.

Wine gives a program the Windows user interface language of its Unix locale (LC_ALL), and
Windows' resource lookup then picks the string table of that language. For each language
the library speaks, the shell's own Properties dialog of archives with 0, 1, 2, 5 and 21
maps is opened in a program started under that locale (shell_properties), and what the page
shows is read back from its controls; the info tip is asked as Explorer asks it
(glances_test). The expected captions are read from the language's file in src/lang, the
count texts are written out here, form by form, as a speaker of the language writes them.

The locales are compiled once per run into a folder of their own (localedef, LOCPATH), so the
machine needs none of them installed. Each architecture's cases are a group with a Wine
prefix of its own; the languages share it, since the language is a program's own.
"""

import os
import re
import sys
import tempfile
import unittest
from pathlib import Path

# From scripts/lib and tests/support, which the runner puts on PYTHONPATH.
import wine_desktop
from zmi_shared import LocaleGroup, archive, arena, main_of_groups

SOURCE = Path(__file__).resolve().parents[2]

# Unix locale: the language file whose table Windows should pick ("en": the English one).
LANGUAGES = {"en_US": "en", "de_DE": "de", "fr_FR": "fr", "it_IT": "it", "es_ES": "es",
             "pl_PL": "pl", "ru_RU": "ru", "pt_BR": "pt-BR"}
# Another region of a language takes the language's table; a language the library does
# not speak, the English one.
REGIONS = {"de_AT": "de", "fr_CA": "fr", "es_MX": "es", "ru_UA": "ru", "pt_PT": "pt-BR", "ja_JP": "en"}

COUNTS = [0, 1, 2, 5, 21]
COUNT_TEXTS = {
    "en": ["Contains 0 maps", "Contains 1 map", "Contains 2 maps", "Contains 5 maps", "Contains 21 maps"],
    "de": ["Enthält 0 Karten", "Enthält 1 Karte", "Enthält 2 Karten", "Enthält 5 Karten",
           "Enthält 21 Karten"],
    "fr": ["Contient 0 carte", "Contient 1 carte", "Contient 2 cartes", "Contient 5 cartes",
           "Contient 21 cartes"],
    "it": ["Contiene 0 mappe", "Contiene 1 mappa", "Contiene 2 mappe", "Contiene 5 mappe",
           "Contiene 21 mappe"],
    "es": ["Contiene 0 mapas", "Contiene 1 mapa", "Contiene 2 mapas", "Contiene 5 mapas",
           "Contiene 21 mapas"],
    "pl": ["Zawiera 0 map", "Zawiera 1 mapę", "Zawiera 2 mapy", "Zawiera 5 map", "Zawiera 21 map"],
    "ru": ["Содержит 0 карт", "Содержит 1 карту", "Содержит 2 карты", "Содержит 5 карт",
           "Содержит 21 карту"],
    "pt-BR": ["Contém 0 mapa", "Contém 1 mapa", "Contém 2 mapas", "Contém 5 mapas", "Contém 21 mapas"],
}

# The page's controls and the texts of the table they show.
CAPTIONS = {"lFnToken": "SLabelMapName", "lMapLabel": "SLabelInGameName",
            "Label1": "SLabelGameTypes", "cmdCopy": "SButtonCopy", "Label2": "SGameDM",
            "Label3": "SGameTDM", "Label4": "SGameCTF", "Label5": "SGameSD", "Label6": "SGameHQ",
            "lBel": "SGameBEL", "lRe": "SGameRE"}
GAME_TYPES = ["SGameDM", "SGameTDM", "SGameCTF", "SGameSD", "SGameHQ", "SGameBEL", "SGameRE"]


# --- The texts as the sources give them -------------------------------------------------

def rc_text(literal):
    return literal.replace('""', '"')


def english_texts():
    texts = {}
    for header in ("src/mapinfo/string_table.h", "src/win/com/com_strings.h"):
        for name, text in re.findall(r'X\(\d+, (\w+), "((?:[^"]|"")*)"\)', (SOURCE / header).read_text()):
            texts[name] = rc_text(text)
    return texts


def language_texts(language):
    """The texts of the language's file in src/lang, by name; the English ones for "en"."""
    if language == "en":
        return english_texts()
    source = (SOURCE / "src" / "lang" / f"{language}.rc").read_text(encoding="utf-8")
    return {name: rc_text(text)
            for name, text in re.findall(r'^#define [A-Z]+_(S\w+) "((?:[^"]|"")*)"$', source, re.M)}


# --- The cases ------------------------------------------------------------------------------

class LanguageGroup(LocaleGroup):
    """The cases of one architecture, named before unittest.TestCase among its bases."""

    LOCALES = [*LANGUAGES, *REGIONS]

    @classmethod
    def make_files(cls):
        cls.archives = {count: cls.make_archive(count) for count in COUNTS}

    @classmethod
    def make_archive(cls, count):
        """An archive of count maps, each supporting Deathmatch and Search And Destroy: a
        Call of Duty 2 one for 2 maps, so that both kind texts are seen."""
        extension = "iwd" if count == 2 else "pk3"
        return archive(os.path.join(cls.desktop.root, f"maps{count}.{extension}"),
                       [(f"maps/mp/mp_m{i}.arena", arena(f"mp_m{i}", f"Map {i}", "dm sd"))
                        for i in range(count)])

    def page(self, locale, count):
        """The controls of the page for the archive of count maps, by name, and the tabs."""
        lines = self.answer(locale, "shell_properties.exe",
                            wine_desktop.windows_path(self.archives[count]))
        controls = {line["control"]: line for line in lines if "control" in line}
        tabs = next(line["wideTabs"] for line in lines if "wideTabs" in line)
        return controls, tabs

    def tip(self, locale, count):
        [line] = self.answer(locale, "glances_test.exe", "tip", wine_desktop.windows_path(self.archives[count]))
        self.assertEqual(line["tipResult"], "00000000", line)
        return line["tip"]

    def preview(self, locale, first, second):
        """The preview pane's windows once it shows the first archive."""
        out = tempfile.mkdtemp(prefix="shots-", dir=self.desktop.root)
        steps = self.answer(locale, "preview_test.exe", wine_desktop.windows_path(out),
                            wine_desktop.windows_path(self.archives[first]),
                            wine_desktop.windows_path(self.archives[second]))
        return next(step for step in steps if step.get("step") == "shown")["windows"]

    def assert_language(self, locale, language):
        texts = language_texts(language)
        english = english_texts()
        if language != "en":
            # The language's own table is shown, not the English one.
            self.assertNotEqual(texts["SButtonCopy"], english["SButtonCopy"])
        for count, expected in zip(COUNTS, COUNT_TEXTS[language], strict=True):
            with self.subTest(locale=locale, maps=count):
                controls, tabs = self.page(locale, count)
                self.assertEqual(controls["lCount"]["wide"], expected)
                # Names from the archive stay as they are.
                if count == 1:
                    self.assertEqual(controls["lFullname"]["wide"], "Map 0")
                self.assertEqual(tabs[-1], texts["SPageTitle"])
                kind = "SKindCod2" if count == 2 else "SKindCod1"
                self.assertEqual(controls["lFiletype"]["wide"], texts[kind])
                if count == 0:
                    continue
                for control, name in CAPTIONS.items():
                    self.assertEqual(controls[control]["wide"], texts[name], control)
        with self.subTest(locale=locale, tip=21):
            types = ", ".join(texts[name] for name in ("SGameDM", "SGameSD"))
            lines = [texts["SKindCod1"], COUNT_TEXTS[language][COUNTS.index(21)]]
            lines += [f"Map {i} (mp_m{i}): {types}" for i in range(10)]
            lines.append(texts["SMoreMaps"].replace("%d", "11"))
            self.assertEqual(self.tip(locale, 21), "\n".join(lines))

    def test_the_preview_pane_speaks_each_language(self):
        for locale, language in LANGUAGES.items():
            with self.subTest(locale=locale):
                texts = language_texts(language)
                windows = self.preview(locale, 5, 2)
                statics = [w["text"] for w in windows if w["class"] == "Static" and w["text"]]
                self.assertEqual(statics[:2], [texts["SKindCod1"], COUNT_TEXTS[language][COUNTS.index(5)]])
                [pane_list] = [w for w in windows if w["class"] == "SysListView32"]
                self.assertEqual(pane_list["columns"], [texts["SColumnMapName"], texts["SColumnInGameName"],
                                                        texts["SColumnGameTypes"]])
                self.assertEqual(pane_list["cells"][0],
                                 ["Map 0", "mp_m0", f"{texts['SGameDM']}, {texts['SGameSD']}"])

    def test_each_language_shows_its_own_texts(self):
        for locale, language in LANGUAGES.items():
            self.assert_language(locale, language)

    def test_another_region_takes_its_language_and_another_language_english(self):
        for locale, language in REGIONS.items():
            with self.subTest(locale=locale):
                controls, _ = self.page(locale, 1)
                self.assertEqual(controls["lCount"]["wide"], COUNT_TEXTS[language][1])
                self.assertEqual(controls["cmdCopy"]["wide"], language_texts(language)["SButtonCopy"])


class Win64(LanguageGroup, unittest.TestCase):
    ARCH = "win64"


class Win32(LanguageGroup, unittest.TestCase):
    ARCH = "win32"


if __name__ == "__main__":
    sys.exit(main_of_groups(__file__, __doc__, ["Win64", "Win32"]))
