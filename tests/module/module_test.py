#!/usr/bin/env python3
"""module_test.py BUILD_DIR [unittest arguments]: the extension module under Wine.

- Registration: the built zarnMapInfo.dll (64-bit with Wine's 64-bit regsvr32, 32-bit
  with its 32-bit one, in the same prefix), then the registry as Wine stores it
  (system.reg, read after the prefix's server has ended and written it out).
- The programs: module_tests.exe (the module linked in) and dll_exports_test.exe (the
  library's exports), on a private X server, for the build's architecture.
- Explorer's glances: glances_test.exe of each architecture asks the registered
  library for an archive's thumbnail and info tip.
- The resources and exports of the built library, read with pefile.

Every group of cases has a Wine prefix of its own.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

# From scripts/lib and tests/support, which the runner puts on PYTHONPATH.
import wine_desktop
import zmi_shared
from zmi_shared import (CLSID, REGSVR32, arena, archive, builds, corrupt, escaped, iwi,
                        over_both_architectures, port_outside_ansi, quadrants, register, RegisteredPrefix,
                        run_groups_side_by_side, tga, this_build)
import wine_registry

WINE_BIN = "/usr/lib/wine"

DESCRIPTION = ">Zarn< MapInfo Property Sheet"
# The classes through which Explorer shows an archive at a glance: ProgID suffix,
# class id, description.
GLANCES = {"Thumbnail": ("{8E455583-50AE-4757-973E-F2C85904AA34}", ">Zarn< MapInfo Thumbnail"),
           "InfoTip": ("{1D911377-6852-4A8B-B0C5-2AADD0895BDC}", ">Zarn< MapInfo Info Tip"),
           "Properties": ("{CF7BC27E-1938-499E-8C84-01A9C5813EBA}", ">Zarn< MapInfo Properties"),
           "Preview": ("{08510EE1-E12D-4D8F-905A-DB795D33E262}", ">Zarn< MapInfo Preview")}
# Those of Vista's property system and preview pane, which Windows XP has not.
SINCE_VISTA = ("Properties", "Preview")
THUMBNAIL_HANDLER = "{e357fccd-a995-4576-b01f-234630154e96}"
IMAGE_EXTRACTOR = "{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1}"
INFO_TIP_HANDLER = "{00021500-0000-0000-C000-000000000046}"
PREVIEW_HANDLER = "{8895b1c6-b41f-4c1c-a562-0d564250836f}"
FOREIGN = "{00000000-0000-0000-0000-000000000001}"
APPROVED = "Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved"
PROPERTY_HANDLERS = "Software\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers"
PREVIEW_HANDLERS = "Software\\Microsoft\\Windows\\CurrentVersion\\PreviewHandlers"
# The system's preview host for each library in a 64-bit Windows: the 32-bit one's
# runs under WOW64.
PREVIEW_HOST = {"win64": "{6d2b5079-2f0b-48dd-ab7f-97cec514d30b}", "win32": "{534A1E02-D58F-44f0-B58B-36CBED287C7C}"}
# What the Details pane and the Details tab show of an archive.
DETAILS = {
    "PreviewDetails": "prop:System.Size;System.DateModified;System.Title;System.Keywords;System.Comment",
    "FullDetails": "prop:System.PropGroup.Description;System.Title;System.Keywords;System.Comment;"
                   "System.PropGroup.FileSystem;System.ItemNameDisplay;System.ItemType;"
                   "System.ItemFolderPathDisplay;System.Size;System.DateCreated;System.DateModified;"
                   "System.FileAttributes;System.OfflineAvailability;System.OfflineStatus;System.SharedWith;"
                   "System.FileOwner;System.ComputerName"}
VIEW = {"win64": "/reg:64", "win32": "/reg:32"}
# Where Windows keeps what an extension's files show whatever class they have.
SYSTEM_ASSOCIATIONS = "Software\\Classes\\SystemFileAssociations"
ASSOCIATED = [f"{SYSTEM_ASSOCIATIONS}\\{ext}" for ext in (".IWD", ".PK3")]
# What a file class the library creates is called and shows: the archive's kind, as the
# page names it, and the library's emblem (its icon resource 101).
KIND = {".IWD": "Call of Duty 2 Archive", ".PK3": "Call of Duty / United Offensive Archive"}
EMBLEM = ",-101"


# --- A Wine prefix without a display -------------------------------------------

class Prefix:
    """A fresh Wine prefix of its own, ended and removed by close()."""

    def __init__(self, registry=None, version=None):
        self.root = tempfile.mkdtemp(prefix="zmi-module.")
        self.path = os.path.join(self.root, "prefix")
        self.env = dict(os.environ, WINEPREFIX=self.path, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=", PATH=WINE_BIN + ":" + os.environ.get("PATH", ""))
        self.env.pop("DISPLAY", None)
        try:
            wine_desktop.fresh_prefix(self.path, self.env)
            lines = ["REGEDIT4", ""]
            if version:
                lines += ["[HKEY_CURRENT_USER\\Software\\Wine]", f'"Version"="{version}"', ""]
            lines += registry or []
            reg = os.path.join(self.root, "setup.reg")
            with open(reg, "w", encoding="ascii", newline="\r\n") as f:
                f.write("\n".join(lines) + "\n\n")
            self.run(["wine", "regedit", "/S", wine_desktop.windows_path(reg)], timeout=120)
            self.settle()
        except BaseException:
            self.close()
            raise

    def run(self, args, timeout=120, check=True):
        return wine_desktop.run_program(args, self.env, timeout, check)

    def settle(self):
        """Ends the prefix's programs and server, which writes the registry files out."""
        self.run(["wineserver", "-k"], check=False)
        self.run(["wineserver", "-w"], check=False)

    def c_drive(self, *parts):
        return os.path.join(self.path, "drive_c", *parts)

    def install(self, arch, folder, name="zarnMapInfo.dll"):
        """Copies the built library of that architecture to C:\\folder\\name."""
        target = self.c_drive(*folder.split("\\"))
        os.makedirs(target, exist_ok=True)
        shutil.copy(builds()[arch] / "zarnMapInfo.dll", os.path.join(target, name))
        return "C:\\" + folder + "\\" + name

    def regsvr32(self, arch, dll, unregister=False):
        args = ["wine", REGSVR32[arch], "/s"] + (["/u"] if unregister else []) + [dll]
        return self.run(args, check=False).returncode

    def registry(self):
        self.settle()
        return wine_registry.read(os.path.join(self.path, "system.reg"))

    def close(self):
        if os.path.isdir(self.path):
            try:
                self.settle()
            except (subprocess.TimeoutExpired, OSError):
                pass
        shutil.rmtree(self.root, ignore_errors=True)


# --- What registration writes ------------------------------------------------------

def classes(view):
    return "Software\\Classes\\Wow6432Node" if view == "win32" else "Software\\Classes"


def machine(view, key):
    """A key below HKLM\\Software as the library of that architecture writes it."""
    return "Software\\Wow6432Node" + key[len("Software"):] if view == "win32" else key


def approved(view):
    return machine(view, APPROVED)


def glance_names(since_vista=True):
    return [name for name in GLANCES if since_vista or name not in SINCE_VISTA]


def com_rows(view, path, server="zarnMapInfo"):
    """The COM class entries of one architecture's view; ProgIDs are shared by both views."""
    c = classes(view) + "\\CLSID\\" + CLSID
    return {
        c: {"": DESCRIPTION},
        c + "\\InprocServer32": {"": path, "ThreadingModel": "Apartment"},
        c + "\\ProgID": {"": server + ".IWDSheet"},
    }


def progid_rows(server="zarnMapInfo"):
    rows = {}
    for handler in ("PK3Sheet", "IWDSheet"):
        rows[f"Software\\Classes\\{server}.{handler}"] = {"": DESCRIPTION}
        rows[f"Software\\Classes\\{server}.{handler}\\Clsid"] = {"": CLSID}
    return rows


def glance_com_rows(view, path, server="zarnMapInfo", since_vista=True):
    rows = {}
    for name in glance_names(since_vista):
        clsid, description = GLANCES[name]
        c = classes(view) + "\\CLSID\\" + clsid
        rows[c] = {"": description}
        rows[c + "\\InprocServer32"] = {"": path, "ThreadingModel": "Apartment"}
        rows[c + "\\ProgID"] = {"": f"{server}.{name}"}
    if since_vista:
        preview = classes(view) + "\\CLSID\\" + GLANCES["Preview"][0]
        rows[preview].update(AppID=PREVIEW_HOST[view], DisplayName=GLANCES["Preview"][1])
    return rows


def glance_progid_rows(server="zarnMapInfo", since_vista=True):
    rows = {}
    for name in glance_names(since_vista):
        clsid, description = GLANCES[name]
        rows[f"Software\\Classes\\{server}.{name}"] = {"": description}
        rows[f"Software\\Classes\\{server}.{name}\\Clsid"] = {"": clsid}
    return rows


def glance_binding_rows(iwd="COD2MapFile", pk3="CODMapFile", leave=(), since_vista=True):
    """Where the thumbnail, the info tip and the preview are bound, less the keys in `leave`."""
    thumbnail, info_tip = GLANCES["Thumbnail"][0], GLANCES["InfoTip"][0]
    rows = {}
    for ext, cls in ((".IWD", iwd), (".PK3", pk3)):
        rows[f"Software\\Classes\\{ext}\\ShellEx\\{THUMBNAIL_HANDLER}"] = {"": thumbnail}
        rows[f"Software\\Classes\\{ext}\\ShellEx\\{INFO_TIP_HANDLER}"] = {"": info_tip}
        rows[f"Software\\Classes\\{cls}\\shellex\\{IMAGE_EXTRACTOR}"] = {"": thumbnail}
        if since_vista:
            rows[f"Software\\Classes\\{ext}\\ShellEx\\{PREVIEW_HANDLER}"] = {"": GLANCES["Preview"][0]}
    for key in leave:
        del rows[key]
    return rows


def property_handler_rows(view, leave=()):
    """The property store of each extension, in the view of the library's architecture."""
    keys = [machine(view, PROPERTY_HANDLERS) + "\\" + ext for ext in (".IWD", ".PK3")]
    return {key: {"": GLANCES["Properties"][0]} for key in keys if key not in leave}


def file_class_rows(library, iwd="COD2MapFile", pk3="CODMapFile"):
    """The file classes the module makes, when the library at that path made them."""
    rows = {}
    for ext, cls in ((".IWD", iwd), (".PK3", pk3)):
        rows["Software\\Classes\\" + ext] = {"": cls}
        rows["Software\\Classes\\" + cls] = {"": KIND[ext]}
        rows["Software\\Classes\\" + cls + "\\DefaultIcon"] = {"": library + EMBLEM}
    return rows


def details_rows():
    """The lists of properties the Details pane and tab show, for both extensions."""
    return {f"{SYSTEM_ASSOCIATIONS}\\{ext}": DETAILS for ext in (".IWD", ".PK3")}


def handler_rows(*class_names):
    return {f"Software\\Classes\\{c}\\shellex\\PropertySheetHandlers\\zarnMapInfo": {"": CLSID}
            for c in class_names}


def ours(registry, names):
    """The keys of the registry at or below any of the given keys, with their values,
    compared without regard to letter case as the registry does."""
    wanted = [n.lower() for n in names]
    found = {}
    for key, values in registry.items():
        k = key.lower()
        if any(k == n or k.startswith(n + "\\") for n in wanted):
            found[k] = values
    return found


def lowered(rows):
    return {k.lower(): v for k, v in rows.items()}


class Registration(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.prefixes = []

    def tearDown(self):
        for p in self.prefixes:
            p.close()

    def prefix(self, **kwargs):
        p = Prefix(**kwargs)
        self.prefixes.append(p)
        return p

    WATCHED = ["Software\\Classes\\CLSID\\" + CLSID, "Software\\Classes\\Wow6432Node\\CLSID\\" + CLSID,
               "Software\\Classes\\zarnMapInfo.PK3Sheet", "Software\\Classes\\zarnMapInfo.IWDSheet",
               "Software\\Classes\\.IWD", "Software\\Classes\\.PK3", "Software\\Classes\\COD2MapFile",
               "Software\\Classes\\CODMapFile"] + [
        key for name, (clsid, _) in GLANCES.items()
        for key in ("Software\\Classes\\CLSID\\" + clsid, "Software\\Classes\\Wow6432Node\\CLSID\\" + clsid,
                    "Software\\Classes\\zarnMapInfo." + name)] + [
        machine(view, PROPERTY_HANDLERS) + "\\" + ext for view in VIEW for ext in (".IWD", ".PK3")] + ASSOCIATED

    def approval(self, registry, view, clsid=CLSID):
        return registry.get(approved(view), {}).get(clsid)

    @staticmethod
    def listed_preview(registry):
        """Our entry in the system's list of preview handlers, whose other entries are not
        ours. Both views share the list: Wine links the 32-bit view's key to the 64-bit one."""
        return registry.get(PREVIEW_HANDLERS, {}).get(GLANCES["Preview"][0])

    @staticmethod
    def registered(paths, since_vista=True):
        """Every key of ours and its values once the libraries at `paths` ({arch: path})
        are registered, the first of them first."""
        expected = {**progid_rows(), **file_class_rows(next(iter(paths.values()))),
                    **(details_rows() if since_vista else {}),
                    **handler_rows("COD2MapFile", "CODMapFile"), **glance_progid_rows(since_vista=since_vista),
                    **glance_binding_rows(since_vista=since_vista)}
        for arch, path in paths.items():
            expected.update(com_rows(arch, path))
            expected.update(glance_com_rows(arch, path, since_vista=since_vista))
            if since_vista:
                expected.update(property_handler_rows(arch))
        return lowered(expected)

    def assert_approvals_and_listing(self, registry, archs, since_vista=True):
        for arch in archs:
            self.assertEqual(self.approval(registry, arch), "zarnMapInfo", arch)
            for name, (clsid, description) in GLANCES.items():
                shown = since_vista or name not in SINCE_VISTA
                self.assertEqual(self.approval(registry, arch, clsid), description if shown else None, arch)
        self.assertEqual(self.listed_preview(registry), GLANCES["Preview"][1] if since_vista else None)

    def assert_none_of_ours_left(self, registry, archs):
        for arch in archs:
            self.assertIsNone(self.approval(registry, arch), arch)
            for clsid, _ in GLANCES.values():
                self.assertIsNone(self.approval(registry, arch, clsid), arch)
        self.assertIsNone(self.listed_preview(registry))

    @over_both_architectures
    def test_both_architectures_register_every_entry_exactly_twice_over_and_unregister(self):
        p = self.prefix()
        archs = builds()
        paths = {arch: p.install(arch, "zmi\\" + arch) for arch in archs}
        for arch in archs:
            self.assertEqual(p.regsvr32(arch, paths[arch]), 0, arch)
        registry = p.registry()
        expected = self.registered(paths)
        self.assertEqual(ours(registry, self.WATCHED), expected)
        self.assert_approvals_and_listing(registry, archs)
        # New keys take the capitals the module gives them.
        self.assertIn("Software\\Classes\\.IWD", registry)
        self.assertIn("Software\\Classes\\.PK3", registry)

        # Twice gives the same.
        for arch in archs:
            self.assertEqual(p.regsvr32(arch, paths[arch]), 0, arch)
        again = p.registry()
        self.assertEqual(ours(again, self.WATCHED), expected)
        self.assert_approvals_and_listing(again, archs)

        # Another handler under one class keeps its shellex keys there.
        p.run(["wine", "reg", "add", "HKCR\\CODMapFile\\shellex\\PropertySheetHandlers\\Other",
               "/ve", "/d", "{00000000-0000-0000-0000-000000000001}", "/f"])
        for arch in archs:
            self.assertEqual(p.regsvr32(arch, paths[arch], unregister=True), 0, arch)
        after = p.registry()
        left = {**file_class_rows(paths[next(iter(archs))]),
                # Its shellex keys stay above it (Wine's file lists only keys with values).
                "Software\\Classes\\CODMapFile\\shellex\\PropertySheetHandlers\\Other":
                    {"": "{00000000-0000-0000-0000-000000000001}"}}
        self.assertEqual(ours(after, self.WATCHED), lowered(left))
        self.assert_none_of_ours_left(after, archs)

    @over_both_architectures
    def test_windows_xp_gets_neither_the_property_store_nor_the_preview(self):
        p = self.prefix(version="winxp")
        archs = builds()
        paths = {arch: p.install(arch, "zmi\\" + arch) for arch in archs}
        for arch in archs:
            self.assertEqual(p.regsvr32(arch, paths[arch]), 0, arch)
        registry = p.registry()
        self.assertEqual(ours(registry, self.WATCHED), self.registered(paths, since_vista=False))
        self.assert_approvals_and_listing(registry, archs, since_vista=False)
        for arch in archs:
            self.assertEqual(p.regsvr32(arch, paths[arch], unregister=True), 0, arch)
        self.assertEqual(ours(p.registry(), self.WATCHED), lowered(file_class_rows(paths[next(iter(archs))])))

        # Registered under a later Windows, unregistered under XP: nothing of ours stays.
        p.run(["wine", "reg", "delete", "HKCU\\Software\\Wine", "/v", "Version", "/f"])
        for arch in archs:
            self.assertEqual(p.regsvr32(arch, paths[arch]), 0, arch)
        self.assertEqual(ours(p.registry(), self.WATCHED), self.registered(paths))
        p.run(["wine", "reg", "add", "HKCU\\Software\\Wine", "/v", "Version", "/d", "winxp", "/f"])
        for arch in archs:
            self.assertEqual(p.regsvr32(arch, paths[arch], unregister=True), 0, arch)
        after = p.registry()
        self.assertEqual(ours(after, self.WATCHED), lowered(file_class_rows(paths[next(iter(archs))])))
        self.assert_none_of_ours_left(after, archs)

    @over_both_architectures
    def test_another_products_glance_handlers_survive_registration_and_unregistration(self):
        p = self.prefix()
        archs = builds()
        foreign = {f"Software\\Classes\\.PK3\\ShellEx\\{THUMBNAIL_HANDLER}": {"": FOREIGN},
                   f"Software\\Classes\\.IWD\\ShellEx\\{INFO_TIP_HANDLER}": {"": FOREIGN},
                   f"Software\\Classes\\.IWD\\ShellEx\\{PREVIEW_HANDLER}": {"": FOREIGN},
                   f"Software\\Classes\\CODMapFile\\shellex\\{IMAGE_EXTRACTOR}": {"": FOREIGN}}
        for key in foreign:
            p.run(["wine", "reg", "add", "HKCR" + key[len("Software\\Classes"):], "/ve", "/d", FOREIGN,
                   "/f"])
        # Another product's property store for one extension in each view.
        foreign_stores = {machine("win64", PROPERTY_HANDLERS) + "\\.PK3": {"": FOREIGN},
                          machine("win32", PROPERTY_HANDLERS) + "\\.IWD": {"": FOREIGN}}
        for view, ext in (("win64", ".PK3"), ("win32", ".IWD")):
            p.run(["wine", "reg", "add", "HKLM\\" + PROPERTY_HANDLERS + "\\" + ext, "/ve", "/d", FOREIGN, "/f",
                   VIEW[view]])
        # And its own list for the Details pane of one class.
        theirs = "prop:System.Size;System.Author"
        p.run(["wine", "reg", "add", "HKCR\\COD2MapFile", "/v", "PreviewDetails", "/d", theirs, "/f"])
        paths = {arch: p.install(arch, "zmi\\" + arch) for arch in archs}
        for arch in archs:
            self.assertEqual(p.regsvr32(arch, paths[arch]), 0, arch)
        registry = p.registry()
        # Ours stands wherever no other class was bound; theirs stays where it was.
        bound = {**glance_binding_rows(leave=foreign), **foreign, **foreign_stores}
        for arch in archs:
            bound.update(property_handler_rows(arch, leave=foreign_stores))
        watched = ["Software\\Classes\\.IWD\\ShellEx", "Software\\Classes\\.PK3\\ShellEx",
                   "Software\\Classes\\COD2MapFile\\shellex\\" + IMAGE_EXTRACTOR,
                   "Software\\Classes\\CODMapFile\\shellex\\" + IMAGE_EXTRACTOR] + [
            machine(view, PROPERTY_HANDLERS) for view in VIEW]
        self.assertEqual(ours(registry, watched), lowered(bound))
        # The classes were there before (the keys above theirs): ours go with the extensions.
        self.assertEqual(registry["Software\\Classes\\COD2MapFile"], {"PreviewDetails": theirs})
        self.assertEqual(registry.get("Software\\Classes\\CODMapFile", {}), {})
        self.assertEqual(ours(registry, ASSOCIATED), lowered(details_rows()))
        for arch in archs:
            self.assertEqual(p.regsvr32(arch, paths[arch], unregister=True), 0, arch)
        after = p.registry()
        self.assertEqual(ours(after, watched), lowered({**foreign, **foreign_stores}))
        self.assertEqual(after["Software\\Classes\\COD2MapFile"], {"PreviewDetails": theirs})
        self.assertEqual(after.get("Software\\Classes\\CODMapFile", {}), {})
        self.assertEqual(ours(after, ASSOCIATED), {})

    @over_both_architectures
    def test_unregistering_a_library_never_registered(self):
        p = self.prefix()
        for arch in builds():
            dll = p.install(arch, "fresh\\" + arch)
            self.assertEqual(p.regsvr32(arch, dll, unregister=True), 0, arch)
        # Its start, at that first call, writes nothing: only registration binds file classes.
        self.assertEqual(ours(p.registry(), self.WATCHED), {})

    def test_a_renamed_library_names_its_progids_after_its_file(self):
        p = self.prefix()
        arch = this_build().name
        dll = p.install(arch, "renamed", "mapinfo2.dll")
        self.assertEqual(p.regsvr32(arch, dll), 0)
        registry = p.registry()
        c = classes(arch) + "\\CLSID\\" + CLSID
        self.assertEqual(registry[c + "\\ProgID"], {"": "mapinfo2.IWDSheet"})
        for handler in ("PK3Sheet", "IWDSheet"):
            self.assertEqual(registry["Software\\Classes\\mapinfo2." + handler], {"": DESCRIPTION})
            self.assertEqual(registry["Software\\Classes\\mapinfo2." + handler + "\\Clsid"], {"": CLSID})
        self.assertNotIn("Software\\Classes\\zarnMapInfo.PK3Sheet", registry)

    def test_a_path_with_a_space_is_registered_in_its_short_form(self):
        p = self.prefix()
        arch = this_build().name
        dll = p.install(arch, "Program Files\\Zarn Map Info")
        self.assertEqual(p.regsvr32(arch, dll), 0)
        registry = p.registry()
        server = registry[classes(arch) + "\\CLSID\\" + CLSID + "\\InprocServer32"][""]
        self.assertNotIn(" ", server)
        self.assertIn("~", server)
        # The short path names the library's file.
        found = p.run(["wine", "cmd", "/c", "if", "exist", server, "echo", "found"], check=False)
        self.assertIn(b"found", found.stdout, server)

    def test_pk3_bound_to_another_class_keeps_its_binding(self):
        p = self.prefix(registry=["[HKEY_CLASSES_ROOT\\.pk3]", '@="Other.Archive"', "",
                                  "[HKEY_CLASSES_ROOT\\Other.Archive]", '@="Another program\'s archive"', ""])
        arch = this_build().name
        self.assertEqual(p.regsvr32(arch, p.install(arch, "zmi")), 0)
        registry = p.registry()
        self.assertEqual(registry["Software\\Classes\\.pk3"], {"": "Other.Archive"})
        # The class the extension names is another program's: none of our values go onto it.
        self.assertEqual(registry["Software\\Classes\\Other.Archive"], {"": "Another program's archive"})
        self.assertEqual(
            registry["Software\\Classes\\Other.Archive\\shellex\\PropertySheetHandlers\\zarnMapInfo"], {"": CLSID})
        self.assertNotIn("software\\classes\\codmapfile", {k.lower() for k in registry})
        self.assertNotIn("Software\\Classes\\Other.Archive\\DefaultIcon", registry)
        # Unregistration takes our keys out of it and leaves the class, bare as it is.
        self.assertEqual(p.regsvr32(arch, p.install(arch, "zmi"), unregister=True), 0)
        after = p.registry()
        self.assertEqual(after["Software\\Classes\\.pk3"], {"": "Other.Archive"})
        self.assertEqual(after["Software\\Classes\\Other.Archive"], {"": "Another program's archive"})

    @over_both_architectures
    def test_an_archivers_class_shared_with_zip_carries_none_of_our_values(self):
        # The archiver's class serves .zip and .pk3 alike. An earlier registration left our
        # Details pane's list on it; the Details tab's list there is the archiver's own.
        theirs = "prop:System.Size;System.Author"
        p = self.prefix(registry=[
            "[HKEY_CLASSES_ROOT\\.zip]", '@="Archiver.Zip"', "",
            "[HKEY_CLASSES_ROOT\\.pk3]", '@="Archiver.Zip"', "",
            "[HKEY_CLASSES_ROOT\\Archiver.Zip]", '@="Archiver\'s archive"',
            f'"PreviewDetails"="{DETAILS["PreviewDetails"]}"', f'"FullDetails"="{theirs}"', "",
            "[HKEY_CLASSES_ROOT\\Archiver.Zip\\DefaultIcon]", '@="C:\\\\archiver.exe,0"', ""])
        cls = "Software\\Classes\\Archiver.Zip"
        as_theirs = {"": "Archiver's archive", "FullDetails": theirs}
        archs = builds()
        paths = {arch: p.install(arch, "zmi\\" + arch) for arch in archs}
        for arch in archs:
            self.assertEqual(p.regsvr32(arch, paths[arch]), 0, arch)
        registry = p.registry()
        self.assertEqual(registry[cls], as_theirs)
        self.assertEqual(registry[cls + "\\DefaultIcon"], {"": "C:\\archiver.exe,0"})
        # The lists go with the extensions, whatever class each names.
        self.assertEqual(ours(registry, ASSOCIATED), lowered(details_rows()))
        self.assertEqual(registry[cls + "\\shellex\\PropertySheetHandlers\\zarnMapInfo"], {"": CLSID})
        for arch in archs:
            self.assertEqual(p.regsvr32(arch, paths[arch], unregister=True), 0, arch)
        after = p.registry()
        self.assertEqual(after[cls], as_theirs)
        self.assertEqual(after[cls + "\\DefaultIcon"], {"": "C:\\archiver.exe,0"})
        self.assertEqual((after["Software\\Classes\\.zip"], after["Software\\Classes\\.pk3"]),
                         ({"": "Archiver.Zip"},) * 2)
        self.assertEqual(ours(after, ASSOCIATED), {})

    def probe(self, p, arch, *args):
        """What file_type_probe of that build printed, run in the prefix."""
        program = str(builds()[arch] / "file_type_probe.exe")
        result = p.run(["wine", program, *args], check=False)
        out = result.stdout.decode(errors="replace")
        self.assertEqual(result.returncode, 0, out[-4000:])
        lines = [line for line in out.splitlines() if line.startswith("{")]
        self.assertEqual(len(lines), 1, out[-4000:])
        return json.loads(lines[0])

    @over_both_architectures
    def test_the_classes_it_creates_name_the_archives_kind_and_show_the_emblem(self):
        for arch in builds():
            with self.subTest(arch=arch):
                p = self.prefix()
                # A folder with a space: the icon names the library as the COM class does.
                dll = p.install(arch, "Program Files\\Zarn Map Info")
                self.assertEqual(p.regsvr32(arch, dll), 0)
                registry = p.registry()
                server = registry[classes(arch) + "\\CLSID\\" + CLSID + "\\InprocServer32"][""]
                self.assertEqual(ours(registry, [f"Software\\Classes\\{k}" for k in
                                                 (".IWD", ".PK3", "COD2MapFile", "CODMapFile")]),
                                 lowered({**file_class_rows(server), **glance_binding_rows(),
                                          **handler_rows("COD2MapFile", "CODMapFile")}))
                for ext in (".pk3", ".iwd"):
                    path = archive(os.path.join(p.root, "maps" + ext),
                                   [("maps/mp/mp_a.arena", arena("mp_a", "Alpha", "dm"))])
                    answer = self.probe(p, arch, "type", escaped(path))
                    self.assertEqual(answer["typeName"], KIND[ext.upper()], ext)
                    self.assertEqual((answer["iconFile"].lower(), answer["iconIndex"], answer["iconLoads"]),
                                     (server.lower(), -101, True), ext)

        # A class there already keeps what it says and shows.
        p = self.prefix(registry=["[HKEY_CLASSES_ROOT\\.pk3]", '@="CODMapFile"', "",
                                  "[HKEY_CLASSES_ROOT\\CODMapFile]", '@="Their maps"', "",
                                  "[HKEY_CLASSES_ROOT\\CODMapFile\\DefaultIcon]", '@="C:\\\\theirs.exe,2"', ""])
        for arch in builds():
            self.assertEqual(p.regsvr32(arch, p.install(arch, "zmi\\" + arch)), 0, arch)
        registry = p.registry()
        self.assertEqual(registry["Software\\Classes\\CODMapFile"], {"": "Their maps"})
        self.assertEqual(registry["Software\\Classes\\CODMapFile\\DefaultIcon"], {"": "C:\\theirs.exe,2"})
        path = archive(os.path.join(p.root, "maps.pk3"), [("maps/mp/mp_a.arena", arena("mp_a", "Alpha", "dm"))])
        answer = self.probe(p, this_build().name, "type", escaped(path))
        self.assertEqual((answer["typeName"], answer["iconFile"], answer["iconIndex"]),
                         ("Their maps", "C:\\theirs.exe", 2))

    @over_both_architectures
    def test_unregistering_one_architecture_leaves_the_others_bindings(self):
        archs = builds()
        if len(archs) < 2:
            self.skipTest("needs the libraries of both architectures")
        shared = lowered({**glance_binding_rows(), **handler_rows("COD2MapFile", "CODMapFile"), **details_rows()})
        watched = ["Software\\Classes\\.IWD\\ShellEx", "Software\\Classes\\.PK3\\ShellEx",
                   "Software\\Classes\\COD2MapFile\\shellex", "Software\\Classes\\CODMapFile\\shellex"] + ASSOCIATED
        for first, second in (("win32", "win64"), ("win64", "win32")):
            with self.subTest(first=first):
                p = self.prefix()
                paths = {arch: p.install(arch, "zmi\\" + arch) for arch in archs}
                for arch in archs:
                    self.assertEqual(p.regsvr32(arch, paths[arch]), 0, arch)
                pk3 = archive(os.path.join(p.root, "harbor.pk3"), [
                    ("maps/mp/mp_harbor.arena", arena("mp_harbor", "Old Harbor", "sd")),
                    ("levelshots/mp_harbor.tga", tga(quadrants(64, 64, QUARTERS)))])

                self.assertEqual(p.regsvr32(first, paths[first], unregister=True), 0)
                registry = p.registry()
                self.assertEqual(ours(registry, watched), shared)
                self.assertEqual(self.listed_preview(registry), GLANCES["Preview"][1])
                self.assertEqual(ours(registry, [classes(first) + "\\CLSID\\" + GLANCES["Thumbnail"][0]]), {})
                # The other library still serves them, found as Explorer finds them.
                answer = self.probe(p, second, "bound", escaped(pk3))
                self.assertEqual((answer["thumbnailClass"], answer["infoTipClass"]),
                                 (GLANCES["Thumbnail"][0], GLANCES["InfoTip"][0]))
                self.assertEqual((answer["thumbnail"], answer["bitmap"]), ("00000000", True))
                self.assertEqual(answer["tipResult"], "00000000")
                self.assertEqual(answer["tip"].split("\n")[:2],
                                 ["Call of Duty / United Offensive Archive", "Contains 1 map"])

                self.assertEqual(p.regsvr32(second, paths[second], unregister=True), 0)
                after = p.registry()
                self.assertEqual(ours(after, watched), {})
                self.assertIsNone(self.listed_preview(after))
                self.assertEqual(ours(after, self.WATCHED), lowered(file_class_rows(paths[next(iter(archs))])))
                p.close()

    def test_iwd_naming_a_missing_class_gets_that_class(self):
        p = self.prefix(registry=["[HKEY_CLASSES_ROOT\\.IWD]", '@="Missing.Class"', ""])
        arch = this_build().name
        dll = p.install(arch, "zmi")
        self.assertEqual(p.regsvr32(arch, dll), 0)
        registry = p.registry()
        self.assertEqual(registry["Software\\Classes\\.IWD"], {"": "Missing.Class"})
        self.assertEqual(registry["Software\\Classes\\Missing.Class"], {"": KIND[".IWD"]})
        self.assertEqual(registry["Software\\Classes\\Missing.Class\\DefaultIcon"], {"": dll + EMBLEM})
        self.assertEqual(
            registry["Software\\Classes\\Missing.Class\\shellex\\PropertySheetHandlers\\zarnMapInfo"], {"": CLSID})
        self.assertNotIn("software\\classes\\cod2mapfile", {k.lower() for k in registry})

    def test_without_the_approval_key_registration_still_succeeds(self):
        arch = this_build().name
        p = self.prefix()
        # reg.exe is told which view to work in: the library's.
        key = "HKLM\\" + APPROVED
        dll = p.install(arch, "zmi")
        self.assertEqual(p.run(["wine", "reg", "delete", key, "/f", VIEW[arch]], check=False).returncode, 0)
        self.assertEqual(p.run(["wine", "reg", "query", key, VIEW[arch]], check=False).returncode, 1)
        self.assertEqual(p.regsvr32(arch, dll), 0)
        self.assertEqual(p.run(["wine", "reg", "query", key, VIEW[arch]], check=False).returncode, 1,
                         "the approval key is never created")
        registry = p.registry()
        self.assertIsNone(self.approval(registry, arch))
        self.assertTrue(classes(arch) + "\\CLSID\\" + CLSID in registry)


# --- The test programs --------------------------------------------------------------

class Programs(unittest.TestCase):
    def test_module_and_exports(self):
        with wine_desktop.Desktop() as desktop:
            result = desktop.run(["wine", str(this_build() / "module_tests.exe")], timeout=600, check=False)
            out = result.stdout.decode(errors="replace")
            self.assertEqual(result.returncode, 0, out[-6000:])
            dll = wine_desktop.windows_path(str(this_build() / "zarnMapInfo.dll"))
            result = desktop.run(["wine", str(this_build() / "dll_exports_test.exe"), dll], timeout=600,
                                 check=False)
            out = result.stdout.decode(errors="replace")
            self.assertEqual(result.returncode, 0, out[-6000:])


# --- The page in the shell's own Properties dialog ------------------------------------

class Shell(unittest.TestCase):
    """Both libraries registered in one prefix; each architecture's shell opens the
    Properties of a .pk3 and of an .iwd archive, as a right click and "Properties" do."""

    def run_shell(self, desktop, arch, path):
        program = builds()[arch] / "shell_properties.exe"
        result = desktop.run(["wine", str(program), wine_desktop.windows_path(path)], timeout=300, check=False)
        out = result.stdout.decode(errors="replace")
        self.assertEqual(result.returncode, 0, out[-4000:])
        return zmi_shared.probe_lines(out)

    def assert_nothing_left(self, rest):
        # Once the dialog has closed, every reference the library took on its
        # objects (one per page) is gone and it may be unloaded. Wine 8's shell
        # keeps one reference of its own on the object it initialised
        # (heldByShell); that one is dropped on its behalf before the check.
        self.assertTrue(rest["watching"])
        self.assertGreaterEqual(rest["objects"], 1)
        self.assertEqual(rest["heldByLibrary"], 0)
        self.assertIs(rest["canUnloadNow"], True)

    @over_both_architectures
    def test_the_properties_dialog_shows_the_filled_page(self):
        with wine_desktop.Desktop() as desktop:
            for arch, folder in builds().items():
                register(desktop, arch, folder)
            colours = [(200, 30, 30), (30, 170, 60), (40, 60, 210), (240, 220, 40)]
            pk3 = archive(os.path.join(desktop.root, "harbor.pk3"), [
                ("maps/mp/mp_harbor.arena", arena("mp_harbor", "^3Old ^7Harbor", "sd hq re")),
                ("levelshots/mp_harbor.tga", tga(quadrants(64, 64, colours)))])
            iwd = archive(os.path.join(desktop.root, "ridge.iwd"), [
                ("maps/mp/mp_ridge.arena", arena("mp_ridge", "Frozen Ridge", "dm ctf")),
                ("maps/mp/mp_pass.arena", arena("mp_pass", "High Pass", "tdm")),
                ("images/loadscreen_mp_ridge.iwi", iwi(quadrants(64, 64, colours)))])
            for arch in builds():
                with self.subTest(arch=arch, archive="pk3"):
                    controls, rest = self.run_shell(desktop, arch, pk3)
                    self.assertEqual(rest["tabs"], ["General", "MapInfo"])
                    self.assertFalse(rest["icon"])
                    self.assertEqual(controls["lFiletype"]["text"], "Call of Duty / United Offensive Archive")
                    self.assertEqual(controls["lCount"]["text"], "Contains 1 map")
                    self.assertEqual(controls["lFullname"]["text"], "Old Harbor")
                    self.assertEqual(controls["lMapName"]["text"], "mp_harbor")
                    self.assertTrue(controls["imgLevelShot"]["visible"], "the level shot")
                    # The list that would take the focus is hidden for one map.
                    self.assertEqual([n for n, c in controls.items() if c["focused"]], [])
                    self.assertEqual(rest["clip"], "mp_harbor")
                    self.assertEqual(rest["invoke"], "00000000")
                    self.assert_nothing_left(rest)
                with self.subTest(arch=arch, archive="iwd"):
                    controls, rest = self.run_shell(desktop, arch, iwd)
                    self.assertEqual(rest["tabs"], ["General", "MapInfo"])
                    self.assertEqual(controls["lFiletype"]["text"], "Call of Duty 2 Archive")
                    self.assertEqual(controls["lCount"]["text"], "Contains 2 maps")
                    self.assertTrue(controls["cMapList"]["visible"])
                    # Chosen after the General tab, the page still opens with the list focused.
                    self.assertEqual([n for n, c in controls.items() if c["focused"]], ["cMapList"])
                    self.assertEqual(controls["lMapName"]["text"], "mp_ridge")
                    self.assertTrue(controls["imgLevelShot"]["visible"], "the load screen")
                    self.assertEqual(rest["clip"], "mp_ridge")
                    self.assertEqual(rest["invoke"], "00000000")
                    self.assert_nothing_left(rest)


# --- The thumbnail and the info tip, asked for as Explorer asks ---------------------------

QUARTERS = [(200, 30, 30), (30, 170, 60), (40, 60, 210), (240, 220, 40)]
# Pixels within this of the colour drawn: resampling softens only the middle lines.
TOLERANCE = 12
ALREADY_INITIALIZED = "800704DF"
E_FAIL = "80004005"


class Glances(RegisteredPrefix, unittest.TestCase):
    """Both libraries registered in one prefix; each architecture's test program creates
    the thumbnail and the info tip by their class ids and asks them as Explorer does: the
    thumbnail through a stream (Vista and later) and through the path (XP's thumbnail
    view), the tip through the path. Each case ends with the library's own DllCanUnloadNow,
    which no reference left behind may keep from S_OK."""

    def ask(self, arch, *args):
        answer = self.answer(arch, "glances_test.exe", *args)
        self.assertIs(answer["canUnloadNow"], True, answer)
        return answer

    def assert_pixels(self, answer, expected):
        for got, want in zip(answer["pixels"], expected, strict=True):
            self.assertTrue(all(abs(g - w) <= TOLERANCE for g, w in zip(got, want, strict=True)),
                            f"{got} is not {want}")
        # Top-down rows: the top left quarter's colour comes first in memory.
        self.assertEqual(answer["firstInMemory"][:3], list(expected[0][:3]))

    def assert_bitmap(self, answer, width, height):
        self.assertTrue(answer["bitmap"])
        self.assertTrue(answer["dibSection"])
        self.assertEqual((answer["width"], answer["height"], answer["bits"]), (width, height, 32))

    def harbor(self):
        return archive(self.file("harbor.pk3"), [
            ("maps/mp/mp_harbor.arena", arena("mp_harbor", "^3Old ^7Harbor", "sd hq re")),
            ("levelshots/mp_harbor.tga", tga(quadrants(64, 64, QUARTERS)))])

    @over_both_architectures
    def test_the_objects_answer_their_interfaces_and_refuse_aggregation(self):
        for arch in builds():
            with self.subTest(arch=arch):
                answer = self.ask(arch, "objects")
                for name in ("IThumbnailProvider", "IInitializeWithStream", "IExtractImage",
                             "IPersistFile", "IPersist"):
                    self.assertIs(answer["thumbnail"][name], True, name)
                self.assertIs(answer["thumbnail"]["IQueryInfo"], False)
                for name in ("IQueryInfo", "IPersistFile", "IPersist"):
                    self.assertIs(answer["infoTip"][name], True, name)
                self.assertIs(answer["infoTip"]["IThumbnailProvider"], False)
                for which in ("thumbnail", "infoTip"):
                    self.assertEqual(answer[which]["create"], "00000000")
                    self.assertIs(answer[which]["classId"], True)
                    self.assertEqual(answer[which]["isDirty"], "00000001")  # S_FALSE
                    self.assertEqual(answer[which]["save"], "80004001")  # E_NOTIMPL
                    self.assertEqual(answer[which]["curFile"], "80004001")
                    self.assertEqual(answer[which]["aggregate"], "80040110")  # CLASS_E_NOAGGREGATION

    @over_both_architectures
    def test_the_thumbnail_through_a_stream(self):
        pk3 = self.harbor()
        for arch, folder in builds().items():
            with self.subTest(arch=arch):
                shots = folder / "glances"
                shots.mkdir(exist_ok=True)
                png = shots / "thumbnail.png"
                png.unlink(missing_ok=True)
                answer = self.ask(arch, "thumbnail", escaped(pk3), "256",
                                  wine_desktop.windows_path(str(png)))
                self.assertEqual(answer["initialize"], "00000000")
                self.assertEqual(answer["again"], ALREADY_INITIALIZED)
                self.assertEqual(answer["thumbnail"], "00000000")
                self.assertEqual(answer["alpha"], 1)  # WTSAT_RGB: the TGA is opaque
                self.assert_bitmap(answer, 256, 192)
                self.assert_pixels(answer, [c + (255,) for c in QUARTERS])
                self.assertEqual(answer["streamHeld"], 0)
                self.assertTrue(png.is_file())
                # A stream without a name (memory) reads the same.
                answer = self.ask(arch, "memory", escaped(pk3), "96")
                self.assert_bitmap(answer, 96, 72)
                self.assert_pixels(answer, [c + (255,) for c in QUARTERS])
                self.assertEqual(answer["streamHeld"], 0)

    @over_both_architectures
    def test_a_transparent_load_screen_keeps_its_alpha_straight(self):
        see_through = [QUARTERS[0] + (128,)] + [c + (255,) for c in QUARTERS[1:]]
        iwd = archive(self.file("ridge.iwd"), [
            ("maps/mp/mp_plain.arena", arena("mp_plain", "Plain", "dm")),
            ("maps/mp/mp_ridge.arena", arena("mp_ridge", "Frozen Ridge", "dm ctf")),
            ("images/loadscreen_mp_ridge.iwi", iwi(quadrants(64, 64, see_through)))])
        for arch in builds():
            with self.subTest(arch=arch):
                # The first map has no picture: the second's is the archive's.
                answer = self.ask(arch, "thumbnail", escaped(iwd), "128", "")
                self.assertEqual(answer["thumbnail"], "00000000")
                self.assertEqual(answer["alpha"], 2)  # WTSAT_ARGB
                self.assert_bitmap(answer, 128, 96)
                self.assert_pixels(answer, see_through)
                # XP draws the bitmap as it is: laid on the window's colour (white), opaque.
                answer = self.ask(arch, "extract", escaped(iwd), "120", "90", "")
                self.assert_bitmap(answer, 120, 90)
                over_white = tuple(round(c * 128 / 255 + 255 * 127 / 255) for c in QUARTERS[0]) + (255,)
                self.assert_pixels(answer, [over_white] + [c + (255,) for c in QUARTERS[1:]])

    @over_both_architectures
    def test_xps_thumbnail_view_through_the_path(self):
        pk3 = self.harbor()
        for arch in builds():
            with self.subTest(arch=arch):
                answer = self.ask(arch, "extract", escaped(pk3), "120", "90", "")
                self.assertEqual((answer["load"], answer["location"], answer["extract"]),
                                 ("00000000",) * 3)
                self.assertEqual(answer["path"], wine_desktop.windows_path(pk3))
                self.assert_bitmap(answer, 120, 90)
                self.assert_pixels(answer, [c + (255,) for c in QUARTERS])
                # A square box gets the picture at 4:3 within it.
                answer = self.ask(arch, "extract", escaped(pk3), "96", "96", "")
                self.assert_bitmap(answer, 96, 72)

    @over_both_architectures
    def test_a_size_beyond_explorers_largest_is_made_at_its_largest(self):
        # Any caller may ask for any size: a product of such sides wraps round in the
        # 32-bit library, and a 64-bit one would work for minutes on a picture no view shows.
        pk3 = self.harbor()
        for arch in builds():
            for cx, cy in ((131072, 131072), (65537, 65537), (100000, 3000)):
                with self.subTest(arch=arch, size=(cx, cy)):
                    answer = self.ask(arch, "extract", escaped(pk3), str(cx), str(cy), "")
                    self.assertEqual((answer["location"], answer["extract"]), ("00000000",) * 2)
                    self.assert_bitmap(answer, 2560, 1920)
                    self.assert_pixels(answer, [c + (255,) for c in QUARTERS])
            with self.subTest(arch=arch, cx=100000):
                answer = self.ask(arch, "thumbnail", escaped(pk3), "100000", "")
                self.assertEqual(answer["thumbnail"], "00000000")
                self.assert_bitmap(answer, 2560, 1920)
                self.assert_pixels(answer, [c + (255,) for c in QUARTERS])

    @over_both_architectures
    def test_archives_without_a_picture_keep_their_icon(self):
        plain = archive(self.file("plain.pk3"), [("maps/mp/mp_plain.arena", arena("mp_plain", "Plain", "dm"))])
        broken_shot = archive(self.file("broken.pk3"), [
            ("maps/mp/mp_broken.arena", arena("mp_broken", "Broken", "dm")),
            ("levelshots/mp_broken.tga", tga(quadrants(8, 8, QUARTERS))[:30])])
        damaged = corrupt(self.file("damaged.pk3"))
        for arch in builds():
            for path in (plain, broken_shot, damaged):
                with self.subTest(arch=arch, archive=os.path.basename(path)):
                    answer = self.ask(arch, "thumbnail", escaped(path), "256", "")
                    self.assertEqual(answer["initialize"], "00000000")
                    self.assertEqual(answer["thumbnail"], E_FAIL)
                    self.assertFalse(answer["bitmap"])
                    self.assertEqual(answer["streamHeld"], 0)
                    answer = self.ask(arch, "extract", escaped(path), "120", "90", "")
                    self.assertEqual(answer["extract"], E_FAIL)
                    self.assertFalse(answer["bitmap"])

    def tip(self, arch, path):
        answer = self.ask(arch, "tip", escaped(path))
        self.assertEqual(answer["load"], "00000000")
        self.assertEqual(answer["tipResult"], "00000000")
        self.assertEqual((answer["infoFlags"], answer["flags"]), ("80004001", 0))
        return answer["tip"].split("\n")

    @over_both_architectures
    def test_the_info_tip_of_one_map_and_of_two_kinds(self):
        pk3 = self.harbor()
        iwd = archive(self.file("pass.iwd"), [
            ("maps/mp/mp_pass.arena", arena("mp_pass", "High Pass", "ctf bel re hq")),
            ("maps/mp/mp_cafe.arena", arena("mp_cafe", "Caf\xe9 Ruins", ""))])
        for arch in builds():
            with self.subTest(arch=arch):
                self.assertEqual(self.tip(arch, pk3), [
                    "Call of Duty / United Offensive Archive", "Contains 1 map",
                    "Old Harbor (mp_harbor): Search And Destroy, Headquarters, Retrieval"])
                # Call of Duty 2 has neither Behind Enemy Lines nor Retrieval; the
                # archive's 8-bit texts come in the ANSI code page (Windows-1252 here).
                self.assertEqual(self.tip(arch, iwd), [
                    "Call of Duty 2 Archive", "Contains 2 maps",
                    "High Pass (mp_pass): Capture The Flag, Headquarters",
                    "Caf\xe9 Ruins (mp_cafe)"])

    @over_both_architectures
    def test_the_info_tip_lists_ten_maps_and_counts_the_rest(self):
        entries = [(f"maps/mp/mp_m{i:02}.arena", arena(f"mp_m{i:02}", f"Field {i}", "dm"))
                   for i in range(1, 13)]
        many = archive(self.file("many.pk3"), entries)
        for arch in builds():
            with self.subTest(arch=arch):
                self.assertEqual(self.tip(arch, many),
                                 ["Call of Duty / United Offensive Archive", "Contains 12 maps"] +
                                 [f"Field {i} (mp_m{i:02}): Deathmatch" for i in range(1, 11)] +
                                 ["and 2 more"])

    @over_both_architectures
    def test_the_info_tip_of_a_name_outside_the_ansi_code_page(self):
        path = port_outside_ansi(self.files, ".pk3")
        for arch in builds():
            with self.subTest(arch=arch):
                self.assertEqual(self.tip(arch, path), [
                    "Call of Duty / United Offensive Archive", "Contains 1 map",
                    "Port (mp_port): Capture The Flag"])
                answer = self.ask(arch, "extract", escaped(path), "120", "90", "")
                self.assertEqual(answer["path"], wine_desktop.windows_path(path))

    @over_both_architectures
    def test_the_info_tip_of_a_damaged_archive_is_its_error(self):
        damaged = corrupt(self.file("damaged.pk3"))
        for arch in builds():
            with self.subTest(arch=arch):
                self.assertEqual(self.tip(arch, damaged), ["Not a valid zip file!"])
                missing = self.tip(arch, self.file("missing.pk3"))
                self.assertEqual(len(missing), 1)
                self.assertTrue(missing[0].startswith('Cannot open file "'), missing)


# --- Resources and exports of the built file -------------------------------------------

# Functions that a library for Windows XP must not import: each came with a later Windows.
NEWER_THAN_XP = {
    "GetTickCount64", "InitializeSRWLock", "AcquireSRWLockExclusive", "AcquireSRWLockShared",
    "ReleaseSRWLockExclusive", "ReleaseSRWLockShared", "TryAcquireSRWLockExclusive",
    "InitializeConditionVariable", "SleepConditionVariableCS", "SleepConditionVariableSRW",
    "WakeConditionVariable", "WakeAllConditionVariable", "InitOnceExecuteOnce", "InitOnceBeginInitialize",
    "InitializeCriticalSectionEx", "CreateEventExW", "CreateEventExA", "CreateMutexExW",
    "CreateSemaphoreExW", "FlsAlloc", "FlsFree", "FlsGetValue", "FlsSetValue",
    "GetSystemTimePreciseAsFileTime", "GetCurrentProcessorNumber", "GetFinalPathNameByHandleW",
    "GetFileInformationByHandleEx", "SetFileInformationByHandle", "CreateSymbolicLinkW",
    "CompareStringEx", "LCMapStringEx", "LocaleNameToLCID", "GetLocaleInfoEx", "GetUserDefaultLocaleName",
    "QueryFullProcessImageNameW", "GetErrorMode", "RegDeleteTreeW", "RegGetValueW", "RegDeleteKeyExW",
    "RegSetKeyValueW", "SHGetKnownFolderPath", "SHGetPathFromIDListEx", "SHCreateItemFromParsingName",
    "TaskDialog", "TaskDialogIndirect", "IsThreadAFiber", "GetTickCount64",
}
WINDOWS_DLLS = {"advapi32.dll", "comctl32.dll", "gdi32.dll", "kernel32.dll", "msimg32.dll", "msvcrt.dll",
                "ole32.dll", "oleaut32.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "uxtheme.dll"}


class Resources(unittest.TestCase):
    @over_both_architectures
    def setUp(self):
        import pefile
        self.pefile = pefile

    def each(self):
        for arch, folder in builds().items():
            with self.subTest(arch=arch):
                pe = self.pefile.PE(str(folder / "zarnMapInfo.dll"))
                yield arch, pe

    def resource(self, pe, kind, name, lang=None):
        for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
            if entry.id == kind or (entry.name and str(entry.name) == kind):
                for item in entry.directory.entries:
                    if item.id == name or (item.name and str(item.name) == name):
                        leaf = item.directory.entries[0]
                        if lang is not None:
                            self.assertEqual(leaf.id, lang)
                        d = leaf.data.struct
                        return pe.get_data(d.OffsetToData, d.Size)
        self.fail(f"no resource {kind}/{name}")

    def test_exactly_the_four_exports_under_the_librarys_name(self):
        for _, pe in self.each():
            exports = pe.DIRECTORY_ENTRY_EXPORT
            self.assertEqual(exports.name, b"zarnMapInfo.dll")
            self.assertEqual(sorted(s.name for s in exports.symbols),
                             [b"DllCanUnloadNow", b"DllGetClassObject", b"DllRegisterServer", b"DllUnregisterServer"])

    def test_imports_only_windows_own_libraries(self):
        for arch, pe in self.each():
            names = {d.dll.decode().lower() for d in pe.DIRECTORY_ENTRY_IMPORT}
            self.assertLessEqual(names, WINDOWS_DLLS)
            if arch == "win32":
                imported = {i.name.decode() for d in pe.DIRECTORY_ENTRY_IMPORT for i in d.imports if i.name}
                self.assertEqual(imported & NEWER_THAN_XP, set())
                self.assertEqual(pe.FILE_HEADER.Machine, 0x14C)

    def test_version_information(self):
        for _, pe in self.each():
            fixed = pe.VS_FIXEDFILEINFO[0]
            self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x00010000, 0x00030017))
            self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (0x00010000, 0x00030017))
            self.assertEqual((fixed.FileFlagsMask, fixed.FileFlags, fixed.FileOS, fixed.FileType, fixed.FileSubtype),
                             (0x3F, 0, 4, 1, 0))
            tables = [t for info in pe.FileInfo[0] if info.Key == b"StringFileInfo" for t in info.StringTable]
            self.assertEqual([t.LangID for t in tables], [b"080904E4"])
            strings = {k.decode(): v.decode() for k, v in tables[0].entries.items()}
            for key, value in {"FileDescription": "Map Info Shell Extension", "FileVersion": "1.0.3.23",
                               "InternalName": "zarnMapInfo", "OriginalFilename": "zarnMapInfo.dll",
                               "ProductVersion": "1.0.0.0", "LegalTrademarks": "", "ProductName": "",
                               "Comments": ""}.items():
                self.assertEqual(strings.get(key), value, key)
            self.assertTrue(strings.get("CompanyName"))
            self.assertTrue(strings.get("LegalCopyright"))
            var = [v for info in pe.FileInfo[0] if info.Key == b"VarFileInfo" for v in info.Var]
            self.assertEqual(var[0].entry, {b"Translation": "0x0809 0x04e4"})

    def test_description_resource(self):
        for _, pe in self.each():
            data = self.resource(pe, 10, "DESCRIPTION")
            self.assertEqual(data, ">Zarn< Map Info Shell Extension\0".encode("utf-16-le"))

    def test_manifest(self):
        import xml.etree.ElementTree as ET
        ns = {"a": "urn:schemas-microsoft-com:asm.v1"}
        for _, pe in self.each():
            root = ET.fromstring(self.resource(pe, 24, 2))
            own = root.find("a:assemblyIdentity", ns).attrib
            self.assertEqual((own["type"], own["version"], own["processorArchitecture"]), ("win32", "1.0.0.0", "*"))
            dep = root.find("a:dependency/a:dependentAssembly/a:assemblyIdentity", ns).attrib
            self.assertEqual(dep, {"type": "win32", "name": "Microsoft.Windows.Common-Controls",
                                   "version": "6.0.0.0", "processorArchitecture": "*",
                                   "publicKeyToken": "6595b64144ccf1df", "language": "*"})

    ENGLISH = 0x409

    def string_tables(self, pe):
        """{language id: {string id: text}} of the library's string tables."""
        tables = {}
        for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
            if entry.id != 6:
                continue
            for block in entry.directory.entries:
                for language in block.directory.entries:
                    d = language.data.struct
                    data = pe.get_data(d.OffsetToData, d.Size)
                    at = 0
                    for i in range(16):
                        n = int.from_bytes(data[at:at + 2], "little")
                        text = data[at + 2:at + 2 + 2 * n].decode("utf-16-le")
                        at += 2 + 2 * n
                        if n:
                            tables.setdefault(language.id, {})[(block.id - 1) * 16 + i] = text
        return tables

    def strings(self, pe):
        """The English table, which Windows falls back to."""
        return self.string_tables(pe)[self.ENGLISH]

    def test_every_language_holds_every_string(self):
        # Windows takes a block of 16 strings from the user's language as a whole:
        # a string a language lacks would show empty, not in English. The key words
        # and file classes are the same in every language.
        languages = {0x07, 0x0C, 0x10, 0x0A, 0x15, 0x19, 0x16, self.ENGLISH}
        for arch, pe in self.each():
            tables = self.string_tables(pe)
            self.assertEqual(set(tables), languages, arch)
            english = tables[self.ENGLISH]
            for language, table in tables.items():
                self.assertEqual(set(table), set(english), f"{arch} {language:#x}")
                for ident in (65140, 65141, 65144, 65151, 65163, 65164, 65236, 65237, 65238, 65239):
                    self.assertEqual(table[ident], english[ident], f"{arch} {language:#x} {ident}")

    def test_string_table(self):
        expected = {65161: "Call of Duty / United Offensive Archive", 65162: "Call of Duty 2 Archive",
                    65163: "Contains %d map%s", 65233: "File class is not specified for component ",
                    65234: "Registration failed", 65236: "COD2MapFile", 65237: "IWD", 65238: "CODMapFile",
                    65239: "PK3", 65427: "DAX Error", 65454: "Error creating system registry entry"}
        for _, pe in self.each():
            table = self.strings(pe)
            for ident, text in expected.items():
                self.assertEqual(table.get(ident), text, ident)
            self.assertTrue(table.get(65164, "").startswith("https://"))

    def test_page_dialog(self):
        import struct
        for _, pe in self.each():
            data = self.resource(pe, 5, 106)
            # DLGTEMPLATEEX: dlgVer 1, signature 0xFFFF, helpID, exStyle, style, cDlgItems, x, y, cx, cy
            ver, sig, _, _, style, items, x, y, cx, cy = struct.unpack_from("<HHIIIHhhhh", data)
            self.assertEqual((ver, sig), (1, 0xFFFF))
            self.assertEqual((items, x, y, cx, cy), (0, 0, 0, 229, 214))
            self.assertTrue(style & 0x40000000)  # WS_CHILD
            self.assertFalse(style & 0x10000000)  # not WS_VISIBLE


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: module_test.py BUILD_DIR [unittest arguments]")
    build = zmi_shared.start(sys.argv[1])
    if len(sys.argv) == 2:
        groups = [name for name, value in globals().items()
                  if isinstance(value, type) and issubclass(value, unittest.TestCase)]
        sys.exit(run_groups_side_by_side(__file__, str(build), groups))
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)


if __name__ == "__main__":
    main()
