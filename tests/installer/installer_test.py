#!/usr/bin/env python3
"""installer_test.py [unittest arguments]: the release as a Windows user gets it.

Takes what scripts/release put into dist/ and the builds it was made from
(build/win64, build/win32), whose shell_properties.exe opens the shell's own
Properties dialog of an archive as a right click and "Properties" do.

- Package: the portable zip's files (the README's pages and pictures beside it, where its
  links and theirs lead), the version that names and marks both packages, the
  installer's version resource and its icon, ours as the release draws it.
- Windows64: a 64-bit Windows. Silent install; both libraries registered, each in its
  architecture's view; the MapInfo page in the Properties dialog of each architecture's
  shell; an upgrade while both installed libraries are loaded; silent uninstall while
  the old ones still are; what is left after the restart that completes it.
- Windows32: a 32-bit Windows. Only the 32-bit library; its removal by a copy of the
  uninstaller that is waited for.
- ChosenFolder: an install folder given with /D=, kept by the upgrade.
- FailedRegistration: a regsvr32 that cannot be run fails the silent install.
- SystemPath: the install folder on the system PATH: added once, kept by an upgrade,
  removed alone; an entry someone else made, a PATH too long to handle, /NOPATH.
- FileTypes64, FileTypes32: the extensions' bindings and file classes the installation
  created go with it, while they are as created; an upgrade keeps what the first
  installation remembered; what was there before, or what someone changed, stays.
- UninstallerPlace64, UninstallerPlace32: a copy of the uninstaller in a user's folder,
  told with "_?=" (quoted or not, silent or not, the message read by setup_window)
  removes only the installation the uninstall entry names and only its files, and
  refuses anything else; a user's file in the install folder or its docs folder stays.
- Languages64, Languages32: the wizard in each language, as Wine chooses it from the
  Unix locale, read from its window by the 32-bit build's setup_window: its first page's
  title, caption and components, its question on Cancel, our header picture; English
  for a language it does not speak; an installation through the wizard, whose finish
  page has our texts and picture; its uninstaller in the installation's language,
  wearing our icon too.

Every group of cases has a Wine prefix and an X server of its own.
"""

import hashlib
import json
import os
import posixpath
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile
from functools import lru_cache
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
# From scripts/lib and tests/support, which the runner puts on PYTHONPATH.
import wine_desktop  # noqa: E402
from zmi_shared import CLSID, arena  # noqa: E402
import wine_registry  # noqa: E402

BUILD = {"win64": REPO / "build" / "win64", "win32": REPO / "build" / "win32"}
DIST = REPO / "dist"

INSTDIR = "C:\\Program Files\\zarnMapInfo"
UNINSTALL_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\zarnMapInfo"
SESSION_MANAGER = "System\\CurrentControlSet\\Control\\Session Manager"
ENVIRONMENT = SESSION_MANAGER + "\\Environment"
# The registry types the system PATH may have.
REG_SZ, REG_EXPAND_SZ = "REG_SZ", "REG_EXPAND_SZ"
# A fresh prefix's PATH, as Wine makes it.
WINE_PATH = (REG_EXPAND_SZ, "%SystemRoot%\\system32;%SystemRoot%;%SystemRoot%\\system32\\wbem;"
                            "%SystemRoot%\\system32\\WindowsPowershell\\v1.0")
# The language identifier of the installer's English, which a prefix of the C locale
# gets; the uninstall entry keeps it for the uninstaller.
ENGLISH = "1033"
GERMAN = "1031"
# The longest PATH the installer handles: NSIS's string length without the terminator,
# in the build Debian ships.
PATH_MAX = 1023
FILE_CLASSES = {".PK3": "CODMapFile", ".IWD": "COD2MapFile"}
# The thumbnail's, the info tip's, the property store's and the preview's classes, and
# the keys that bind them: the thumbnail handler, the info tip and the preview under each
# extension, XP's image extractor under each file class, the property store in the
# property system's list of each view.
THUMBNAIL = "{8E455583-50AE-4757-973E-F2C85904AA34}"
INFO_TIP = "{1D911377-6852-4A8B-B0C5-2AADD0895BDC}"
PROPERTIES = "{CF7BC27E-1938-499E-8C84-01A9C5813EBA}"
PREVIEW = "{08510EE1-E12D-4D8F-905A-DB795D33E262}"
EXTENSION_BINDINGS = {"{e357fccd-a995-4576-b01f-234630154e96}": THUMBNAIL,
                      "{00021500-0000-0000-C000-000000000046}": INFO_TIP,
                      "{8895b1c6-b41f-4c1c-a562-0d564250836f}": PREVIEW}
IMAGE_EXTRACTOR = "{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1}"
PROPERTY_HANDLERS = "Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers"
# The values on each file class that list what the Details pane and tab show.
DETAILS = ("PreviewDetails", "FullDetails")
# The system's preview host of a library that is the system's own architecture, and of
# the 32-bit one on a 64-bit Windows.
PREVIEW_HOST = {True: "{6d2b5079-2f0b-48dd-ab7f-97cec514d30b}", False: "{534A1E02-D58F-44f0-B58B-36CBED287C7C}"}

# The pages the README links to, with the pictures it and they show: beside README.txt
# in docs/, so that its links lead to them there.
DOCS = {f"docs/{page.name}": page for pattern in ("*.md", "*.png")
        for page in sorted((REPO / "docs").glob(pattern))}

# Each file that the release packs and what it is made from. The texts get Windows
# line ends; the pages' links to the README lead to README.txt.
SOURCES = {
    "x64/zarnMapInfo.dll": BUILD["win64"] / "zarnMapInfo.dll",
    "x64/mapinfo.exe": BUILD["win64"] / "mapinfo.exe",
    "x86/zarnMapInfo.dll": BUILD["win32"] / "zarnMapInfo.dll",
    "x86/mapinfo.exe": BUILD["win32"] / "mapinfo.exe",
    "README.txt": REPO / "README.md",
    "LICENSE.txt": REPO / "LICENSE",
    **DOCS,
}
TEXTS = {"README.txt", "LICENSE.txt", *(name for name in DOCS if name.endswith(".md"))}
# What there is to read: in both packages, in the same place, as staged.
READING = {name: name for name in ("README.txt", "LICENSE.txt", *DOCS)}

# The portable zip: each file and the source it is. Its one mapinfo.exe is the 32-bit
# one, which runs on every Windows.
PACKED = {"x64/zarnMapInfo.dll": "x64/zarnMapInfo.dll", "x86/zarnMapInfo.dll": "x86/zarnMapInfo.dll",
          "mapinfo.exe": "x86/mapinfo.exe", **READING}

# The install folder on each kind of Windows: each file and the source it is (None for
# the uninstaller, which the installer writes itself).
INSTALLED = {
    "win64": {"x64/zarnMapInfo.dll": "x64/zarnMapInfo.dll", "x86/zarnMapInfo.dll": "x86/zarnMapInfo.dll",
              "mapinfo.exe": "x64/mapinfo.exe", **READING, "uninstall.exe": None},
    "win32": {"x86/zarnMapInfo.dll": "x86/zarnMapInfo.dll", "mapinfo.exe": "x86/mapinfo.exe", **READING,
              "uninstall.exe": None},
}
# Where each library is registered: its folder, the view's classes key, the shell that loads it.
VIEWS = {
    "win64": [("x64", "Software\\Classes", "win64"), ("x86", "Software\\Classes\\Wow6432Node", "win32")],
    "win32": [("x86", "Software\\Classes", "win32")],
}
# What looking at the process list runs itself (wmic and the launcher's start.exe, with
# a console), and processes that have no image name (yet, or any more).
OBSERVERS = {"wmic.exe", "start.exe", "conhost.exe", ""}


def source_bytes(name):
    data = SOURCES[name].read_bytes()
    if name in TEXTS and name.startswith("docs/"):
        data = data.replace(b"](../README.md", b"](../README.txt")
    return data.replace(b"\n", b"\r\n") if name in TEXTS else data


def library_version():
    """The built library's file version, from its version resource."""
    import pefile
    fixed = pefile.PE(str(BUILD["win64"] / "zarnMapInfo.dll")).VS_FIXEDFILEINFO[0]
    ms, ls = fixed.FileVersionMS, fixed.FileVersionLS
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"


VERSION = library_version()
SETUP = DIST / f"zarnMapInfo-{VERSION}-setup.exe"
ZIP = DIST / f"zarnMapInfo-{VERSION}.zip"
# The name the installer calls itself by.
NAME = f"zarnMapInfo {VERSION}"
# Reads the wizard of a running installer or uninstaller (see its source).
SETUP_WINDOW = BUILD["win32"] / "setup_window.exe"

# The Unix locale a prefix's programs run in, and the language the installer speaks
# then, by its name in NSIS: each one it has, another region of one (Portugal's reads
# Brazil's, as the library's page does), and one it has not.
LANGUAGES = [("en_US", "English"), ("de_DE", "German"), ("fr_FR", "French"), ("it_IT", "Italian"),
             ("es_ES", "Spanish"), ("pl_PL", "Polish"), ("ru_RU", "Russian"), ("pt_BR", "PortugueseBR"),
             ("pt_PT", "PortugueseBR"), ("ja_JP", "English")]
# The standard texts of each language, as Debian's nsis ships them.
NSIS_LANGUAGES = Path("/usr/share/nsis/Contrib/Language files")
# How far the mean colour of a picture on the screen may be from the drawn one's, in
# each channel: the wizard stretches it to its control, whose size follows the dialog's
# font.
PICTURE_COLOUR_TOLERANCE = 8


def nsis_text(text):
    """A string of an NSIS script as the installer shows it: escapes undone, the
    installer's name in place of its references."""
    text = text.replace("$(^NameDA)", NAME).replace("$(^Name)", NAME).replace("${PRODUCT}", "zarnMapInfo")
    escapes = {"r": "\r", "n": "\n", "t": "\t"}
    return re.sub(r"\$\\(.)|\$\$", lambda m: escapes.get(m.group(1), m.group(1)) if m.group(1) else "$", text)


@lru_cache(maxsize=None)
def language_texts(language):
    """{name: text} of a language's texts: NSIS' own (its .nlf names them with a leading
    ^), the Modern UI's and ours."""
    texts = {}
    lines = (NSIS_LANGUAGES / f"{language}.nlf").read_text(encoding="utf-8-sig").splitlines()
    for name, value in zip(lines, lines[1:]):
        if name.startswith("# ^"):
            texts[name[2:]] = nsis_text(value)
    for path in (NSIS_LANGUAGES / f"{language}.nsh", REPO / "installer" / "lang" / f"{language}.nsh"):
        found = re.findall(r'^\s*(?:\$\{LangFileString\}|LangString)\s+(\w+)\s+(?:\$\{\w+\}\s+)?"(.*)"\s*$',
                           path.read_text(encoding="utf-8-sig"), re.M)
        texts.update((name, nsis_text(value)) for name, value in found)
    return texts


@lru_cache(maxsize=None)
def installer_pictures():
    """The folder of the installer's pictures, drawn as the release draws them."""
    folder = tempfile.mkdtemp(prefix="zmi-installer-pictures.")
    subprocess.run(["/usr/bin/python3", str(REPO / "src" / "page" / "pictures" / "make_pictures.py"),
                    "--installer", folder], check=True)
    return Path(folder)


def ico_images(data):
    """[(width, height, bits per pixel, digest of the image)] of an .ico file, sorted."""
    _, kind, count = struct.unpack_from("<HHH", data)
    assert kind == 1, "not an icon file"
    images = []
    for i in range(count):
        width, height, _, _, _, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        images.append((width or 256, height or 256, bits, digest(data[offset:offset + size])))
    return sorted(images)


def exe_icons(path):
    """[ico_images-like list] of each icon group of a program's resources."""
    import pefile
    pe = pefile.PE(str(path))
    resources = {entry.id: {item.id: item.directory.entries[0].data.struct for item in entry.directory.entries}
                 for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries}

    def data(entry):
        return pe.get_data(entry.OffsetToData, entry.Size)

    groups = []
    for group in resources.get(pefile.RESOURCE_TYPE["RT_GROUP_ICON"], {}).values():
        directory = data(group)
        _, _, count = struct.unpack_from("<HHH", directory)
        images = []
        for i in range(count):
            width, height, _, _, _, bits, _, number = struct.unpack_from("<BBBBHHIH", directory, 6 + 14 * i)
            icon = resources[pefile.RESOURCE_TYPE["RT_ICON"]][number]
            images.append((width or 256, height or 256, bits, digest(data(icon))))
        groups.append(sorted(images))
    return groups


def bmp_mean_colour(path):
    """The mean (r, g, b) of a 24-bit bottom-up bitmap."""
    data = Path(path).read_bytes()
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    assert bits == 24 and height > 0, (bits, height)
    stride = (width * 3 + 3) // 4 * 4
    sums = [0, 0, 0]
    for y in range(height):
        row = data[offset + y * stride:offset + y * stride + width * 3]
        for channel in range(3):
            sums[2 - channel] += sum(row[channel::3])
    return tuple(total / (width * height) for total in sums)


def image_mean_colour(image):
    return tuple(sum(image.pixels[channel::3]) / (image.width * image.height) for channel in range(3))


def mapped_files(session):
    """The files that the processes of a session have mapped. A program is started in
    a session of its own, which every process that Wine makes for it inherits (a 64-bit
    program is started by a launcher that leaves it to init)."""
    files = set()
    for stat in Path("/proc").glob("[0-9]*/stat"):
        try:
            if int(stat.read_text().rsplit(")", 1)[1].split()[3]) != session:
                continue
            with open(stat.parent / "maps") as maps:
                files.update(line.split(None, 5)[5].strip() for line in maps if len(line.split(None, 5)) == 6)
        except (OSError, IndexError, ValueError):
            continue
    return files


class Windows:
    """A Windows under Wine with the release's installer at hand."""

    def __init__(self, arch=None):
        self.desktop = wine_desktop.Desktop(arch=arch)
        self.kind = arch or "win64"
        self.archive = os.path.join(self.desktop.root, "harbor.pk3")
        with zipfile.ZipFile(self.archive, "w") as z:
            z.writestr("maps/mp/mp_harbor.arena", arena("mp_harbor", "^3Old ^7Harbor", "sd hq re"))

    def close(self):
        self.desktop.close()

    def path(self, windows_path):
        """The Unix path of a path on drive C:."""
        assert windows_path[:3].upper() == "C:\\", windows_path
        return os.path.join(self.desktop.prefix, "drive_c", *windows_path[3:].split("\\"))

    def run(self, args, timeout=120):
        return self.desktop.run(args, timeout=timeout, check=False)

    def install(self, *options):
        result = self.run(["wine", wine_desktop.windows_path(str(SETUP)), "/S", *options])
        if result.returncode != 0:
            # A silent installer keeps no log: what Wine said is all there is to
            # tell a failed step by, where a case did not expect the failure.
            said = result.stderr.decode(errors="replace").strip().splitlines()[-20:]
            print(f"\nsetup {' '.join(options)}: status {result.returncode}", *said,
                  sep="\n  ", file=sys.stderr)
        return result.returncode

    def batch(self, lines):
        """Runs a batch file: cmd's own parsing of quotes, whatever the launcher does."""
        path = os.path.join(self.desktop.root, "test.cmd")
        with open(path, "w", encoding="ascii", newline="\r\n") as f:
            f.write("@echo off\n" + "\n".join(lines) + "\n")
        return self.run(["wine", "cmd", "/c", wine_desktop.windows_path(path)])

    def short_path(self, path):
        """The short form of a file's path, as registration writes it. Wine's cmd gives
        the short form of a folder (%~s keeps a file's own long name), and its dir /x
        the short names of the files in it."""
        folder, name = path.rsplit("\\", 1)
        out = self.batch([f'for %%I in ("{folder}") do echo %%~sI', f'dir /x "{folder}"']).stdout.decode()
        lines = out.splitlines()
        for line in lines[1:]:
            fields = line.split()
            if fields and fields[-1].lower() == name.lower():
                # A name that is a short one already has no short name of its own.
                short = fields[-2] if len(fields) >= 2 and "~" in fields[-2] else name
                return lines[0].strip() + "\\" + short
        raise AssertionError(f"{name} is not in {folder}:\n{out}")

    def installed_files(self):
        """{path below the install folder, with "/": content} of every file there."""
        root = self.path(INSTDIR)
        found = {}
        for folder, _, files in os.walk(root):
            for name in files:
                full = os.path.join(folder, name)
                with open(full, "rb") as f:
                    found[os.path.relpath(full, root).replace(os.sep, "/")] = f.read()
        return found

    def drive_files(self):
        """Every file on drive C: outside the Windows folder, Unix paths."""
        drive = os.path.join(self.desktop.prefix, "drive_c")
        found = set()
        for folder, dirs, files in os.walk(drive):
            if folder == drive:
                dirs[:] = [d for d in dirs if d.lower() != "windows"]
            found.update(os.path.join(folder, f) for f in files)
        return found

    def registry(self):
        """{key: values} of HKLM and of the user's hive, keys in lower case. Wine writes
        its registry files when its server ends: this ends every program of the prefix."""
        self.desktop.restart()
        keys = {}
        for hive, name in (("", "system.reg"), ("HKCU\\", "user.reg")):
            for key, values in wine_registry.read(os.path.join(self.desktop.prefix, name)).items():
                keys[(hive + key).lower()] = values
        return keys

    def query(self, key):
        """{value name ("" for the default): text} of an HKLM key, None if there is none;
        read with reg.exe, so that the programs running go on. The launcher may start
        the 32-bit reg.exe: on a 64-bit Windows it is told to read the 64-bit view."""
        view = ["/reg:64"] if self.kind == "win64" else []
        result = self.run(["wine", "reg", "query", "HKLM\\" + key] + view)
        if result.returncode != 0:
            return None
        values = {}
        for line in result.stdout.decode(errors="replace").splitlines():
            # "    NAME    TYPE    DATA"
            fields = line[4:].split("    ", 2) if line.startswith("    ") else []
            if len(fields) >= 2:
                values["" if fields[0] == "(Default)" else fields[0]] = fields[2] if len(fields) == 3 else ""
        return values

    def shell(self, arch):
        """The observations of that architecture's shell_properties.exe on the archive."""
        program = BUILD[arch] / "shell_properties.exe"
        result = self.run(["wine", str(program), wine_desktop.windows_path(self.archive)], timeout=300)
        out = result.stdout.decode(errors="replace")
        seen = {}
        for line in out.splitlines():
            if line.startswith("{"):
                seen.update(json.loads(line))
        return result.returncode, seen, out

    def hold(self, arch, library):
        """Opens the archive's Properties dialog with that architecture's shell and keeps
        it open, and with it the library loaded; returns the process once it has the
        library (a Unix path) mapped."""
        program = BUILD[arch] / "shell_properties.exe"
        process = self.desktop.spawn(["wine", str(program), "--open", wine_desktop.windows_path(self.archive)],
                                     start_new_session=True)
        wine_desktop.wait_until(lambda: library in mapped_files(process.pid), 120, f"{library} loaded")
        return process

    def programs(self):
        """{process id: image name} of the Windows programs running."""
        out = self.run(["wine", "wmic", "process", "get", "Name,ProcessId"]).stdout
        text = out.decode("utf-16") if out.startswith(b"\xff\xfe") else out.decode(errors="replace")
        found = {}
        for line in text.splitlines()[1:]:
            fields = line.split()
            if fields and fields[-1].isdigit():
                found[int(fields[-1])] = " ".join(fields[:-1])
        return found

    def started_programs_ended(self, before):
        """Whether every program started since the process list was before has ended."""
        return not {pid for pid, name in self.programs().items() if pid not in before and name.lower() not in OBSERVERS}

    def uninstall(self):
        """Runs the uninstall entry's QuietUninstallString and waits for the real end:
        the uninstaller copies itself to the temporary folder, starts the copy and
        returns at once. Now and then the process list shows nothing of it while it
        still works, so its last step, the removal of the uninstall entry, is waited
        for too. Gives the program, its arguments and the status."""
        command = self.query(UNINSTALL_KEY)["QuietUninstallString"]
        program, _, arguments = command[1:].partition('" ')
        before = set(self.programs())
        status = self.run(["wine", program] + arguments.split()).returncode
        wine_desktop.wait_until(lambda: self.query(UNINSTALL_KEY) is None and self.started_programs_ended(before),
                                120, "the uninstaller's end", interval=0.5)
        return program, arguments, status

    def run_uninstaller(self, how, program, arguments, window=None):
        """Runs an uninstaller as the user does: through Wine's launcher ("launcher",
        which quotes an argument that has a space, as scripts do) or from a batch file
        ("batch", whose command line is the arguments as they are). Waits until every
        program it started has ended: a copy of itself that it started, too. window: a
        setup_window command to run meanwhile, whose line is given back. Gives the
        status and that line."""
        if how == "launcher":
            args = ["wine", program, *arguments]
        else:
            path = os.path.join(self.desktop.root, "uninstall.cmd")
            with open(path, "w", encoding="ascii", newline="\r\n") as f:
                f.write(f'@echo off\n"{program}" {" ".join(arguments)}\nexit /b %errorlevel%\n')
            args = ["wine", "cmd", "/c", wine_desktop.windows_path(path)]
        before = set(self.programs())
        process = self.desktop.spawn(args)
        seen = None
        try:
            if window:
                seen = self.setup_window(window)
            status = process.wait(timeout=120)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        wine_desktop.wait_until(lambda: self.started_programs_ended(before), 120, "the uninstaller's end",
                                interval=0.5)
        return status, seen

    def classes(self):
        """{key below the classes' root, in lower case: values} of the extensions and file
        classes the release binds, and of the classes that the file types in this
        prefix name, in the 64-bit view (the 32-bit one shares them)."""
        registry = self.registry()
        root = "software\\classes\\"
        names = set(FILE_CLASSES) | set(FILE_CLASSES.values())
        names |= {registry.get(root + extension.lower(), {}).get("", "") for extension in FILE_CLASSES}
        names = {name.lower() for name in names if name}
        return {key[len(root):]: {name: registry_text(value) for name, value in values.items()}
                for key, values in registry.items() if key.startswith(root) and key[len(root):].split("\\")[0] in names}

    def import_classes(self, lines):
        """Changes the classes' root with the lines of a .reg file (REGEDIT4, keys below
        HKEY_CLASSES_ROOT), as another program would."""
        self.desktop.import_registry(["REGEDIT4", ""] + [
            line.replace("[", "[HKEY_CLASSES_ROOT\\", 1) if line.startswith("[") else line for line in lines])

    def due_at_restart(self):
        """The files to be deleted at the next restart, as Windows paths. Read with
        regedit (reg.exe shows a list only up to its first empty string), so that the
        programs running go on."""
        out = os.path.join(self.desktop.root, "session.reg")
        self.desktop.run(["wine", "regedit", "/E", wine_desktop.windows_path(out),
                          "HKEY_LOCAL_MACHINE\\" + SESSION_MANAGER])
        with open(out, encoding="utf-16") as f:
            text = f.read().replace("\\\n", "")
        m = re.search(r'^"PendingFileRenameOperations"=hex\(7\):([0-9a-f, ]*)$', text, re.M)
        if not m:
            return set()
        items = bytes.fromhex(m.group(1).replace(",", "").replace(" ", "")).decode("utf-16-le").split("\0")
        # Pairs of source and target; an empty target deletes the source.
        return {source.removeprefix("\\??\\").rstrip("\\")
                for source, target in zip(items[0::2], items[1::2]) if source and not target}

    def system_path(self):
        """(registry type, text) of the system PATH, None if there is none. Read with
        regedit, whose export has the bytes of each value."""
        out = os.path.join(self.desktop.root, "environment.reg")
        self.desktop.run(["wine", "regedit", "/E", wine_desktop.windows_path(out),
                          "HKEY_LOCAL_MACHINE\\" + ENVIRONMENT])
        with open(out, encoding="utf-16") as f:
            text = f.read().replace("\\\n", "")
        m = re.search(r'^"path"=(?:"((?:[^"\\]|\\.)*)"|hex\(2\):([0-9a-f, ]*))$', text, re.M | re.I)
        if not m:
            return None
        if m.group(1) is not None:
            return REG_SZ, re.sub(r"\\(.)", r"\1", m.group(1))
        data = bytes.fromhex(m.group(2).replace(",", "").replace(" ", "")).decode("utf-16-le")
        return REG_EXPAND_SZ, data.removesuffix("\0")

    def set_system_path(self, value):
        """Sets the system PATH to (registry type, text), as another program would."""
        kind, text = value
        if kind == REG_SZ:
            data = '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'
        else:
            data = "hex(2):" + ",".join(f"{b:02x}" for b in (text + "\0").encode("utf-16-le"))
        path = os.path.join(self.desktop.root, "environment.reg")
        with open(path, "w", encoding="utf-16", newline="\r\n") as f:
            f.write(f'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\{ENVIRONMENT}]\n'
                    f'"Path"={data}\n')
        self.desktop.run(["wine", "regedit", "/S", wine_desktop.windows_path(path)])
        assert self.system_path() == value, (self.system_path(), value)

    def mapinfo_from_any_folder(self):
        """Whether a command prompt finds mapinfo by its name and it lists the archive."""
        result = self.run(["wine", "cmd", "/c", "mapinfo", wine_desktop.windows_path(self.archive)])
        return result.returncode == 0 and b"mp_harbor" in result.stdout

    def with_locale(self, locale):
        """The prefix's environment for programs that run in that Unix locale."""
        return dict(self.desktop.env, LC_ALL=f"{locale}.UTF-8")

    def setup_window(self, command):
        result = self.run(["wine", str(SETUP_WINDOW), command], timeout=180)
        out = result.stdout.decode(errors="replace")
        lines = [json.loads(line) for line in out.splitlines() if line.startswith("{")]
        said = out + result.stderr.decode(errors="replace")
        assert result.returncode == 0 and lines, f"setup_window {command}: {said}"
        return lines[-1]

    def wizard(self, program, locale):
        """Starts a wizard (the installer, or an installed uninstaller) in that locale,
        reads its first page, takes a screenshot and quits it with Cancel. Gives what
        setup_window saw, the screenshot and the question Cancel asked (None if none).
        A launch that Wine's launcher failed (see run_program) is tried again."""
        for attempt in range(3):
            log_path = os.path.join(self.desktop.root, f"wizard-{attempt}.log")
            with open(log_path, "wb") as log:
                process = subprocess.Popen(["wine", program], env=self.with_locale(locale),
                                           stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
            try:
                try:
                    seen = self.setup_window("look")
                except AssertionError:
                    with open(log_path, "rb") as log:
                        if process.poll() is not None and wine_desktop.LAUNCH_FAILED in log.read():
                            continue
                    raise
                shot = self.desktop.capture()
                asked = self.setup_window("quit")["asked"]
                process.wait(timeout=60)
                return seen, shot, asked
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
        raise AssertionError(f"Wine could not start {program}")

    def install_through_wizard(self, locale):
        """Installs with the wizard started in that locale, as a user who takes every
        default. Gives what setup_window saw on the finish page, a screenshot of it, and
        the installer's status once Finish is pressed."""
        log_path = os.path.join(self.desktop.root, "wizard-install.log")
        with open(log_path, "wb") as log:
            process = subprocess.Popen(["wine", wine_desktop.windows_path(str(SETUP))], env=self.with_locale(locale),
                                       stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        try:
            finished = self.setup_window("finish")
            shot = self.desktop.capture()
            self.setup_window("close")
            return finished, shot, process.wait(timeout=60)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()

    def restart_windows(self):
        """What a restart does with the files due to be deleted then."""
        self.desktop.restart()
        self.run(["wine", "wineboot", "-r"])
        self.desktop.restart()


def windows_paths(names):
    """The Windows paths of files below the install folder."""
    return {INSTDIR + "\\" + name.replace("/", "\\") for name in names}


def digest(data):
    return hashlib.sha256(data).hexdigest()


def software(classes):
    """The HKLM\\Software key of the view whose classes key that is."""
    return classes.replace("\\Classes", "", 1)


def registry_text(value):
    """A value as registry() gives it, a REG_EXPAND_SZ one as its text, as reg.exe and
    the installer read it."""
    if isinstance(value, str) and value.startswith('raw:str(2):"') and value.endswith('"'):
        return wine_registry.unescape(value[len('raw:str(2):"'):-1])
    return value


def created_entries(registry):
    """The values of the uninstall entry that remember the bindings and the file classes
    the installation created, in a prefix that had none: each with what registration
    wrote, as the registry holds it now."""
    entries = {}
    for extension, file_class in FILE_CLASSES.items():
        extension = extension.lower()
        entries[f"CreatedBinding {extension}"] = file_class
        key = f"software\\classes\\{file_class.lower()}"
        entries[f"CreatedClass {file_class}"] = registry_text(registry[key][""])
        entries[f"CreatedClassIcon {file_class}"] = registry_text(registry[key + "\\defaulticon"][""])
    return entries


def mentions_of_us(registry):
    """Every key, value name or value that names the library or one of its classes."""
    words = ("zarnmapinfo", CLSID.lower(), THUMBNAIL.lower(), INFO_TIP.lower(), PROPERTIES.lower(),
             PREVIEW.lower())
    found = []
    for key, values in registry.items():
        texts = [key] + [f"{name}={value}" for name, value in values.items()]
        found += [f"[{key}] {text}" for text in texts if any(w in str(text).lower() for w in words)]
    return found


class Package(unittest.TestCase):
    def test_the_zip_holds_both_libraries_the_tool_and_the_texts(self):
        with zipfile.ZipFile(ZIP) as z:
            files = {i.filename: z.read(i) for i in z.infolist() if not i.is_dir()}
        self.assertEqual(sorted(files), sorted(PACKED))
        for name, source in PACKED.items():
            self.assertEqual(digest(files[name]), digest(source_bytes(source)), name)
        self.assertIn(b"\r\nCopyright (c) 2026 Zarn\r\n", files["LICENSE.txt"])

    def test_the_links_of_the_readme_and_its_pages_lead_to_files_beside_them(self):
        with zipfile.ZipFile(ZIP) as z:
            names = set(z.namelist())
            texts = {name: z.read(name).decode() for name in names if name in TEXTS}
        for name in ["README.txt", *(page for page in DOCS if page in TEXTS)]:
            with self.subTest(text=name):
                self.assertIn(name, names)
                # Each link and picture but the web's and a page's own headings.
                for target in re.findall(r"\]\(([^)\s]+)\)", texts[name]):
                    if re.match(r"[a-z]+:|#", target):
                        continue
                    path = posixpath.normpath(posixpath.join(posixpath.dirname(name), target.split("#")[0]))
                    self.assertIn(path, names, target)

    def test_the_installer_carries_the_librarys_version(self):
        import pefile
        pe = pefile.PE(str(SETUP))
        fixed = pe.VS_FIXEDFILEINFO[0]
        parts = [int(p) for p in VERSION.split(".")]
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS),
                         (parts[0] << 16 | parts[1], parts[2] << 16 | parts[3]))
        strings = {k.decode(): v.decode() for info in pe.FileInfo[0] if info.Key == b"StringFileInfo"
                   for table in info.StringTable for k, v in table.entries.items()}
        # Worded as the library's own version resource words them.
        self.assertEqual(strings, {"ProductName": "zarnMapInfo", "CompanyName": ">Zarn<",
                                   "FileDescription": "Map Info Shell Extension Setup",
                                   "FileVersion": VERSION, "ProductVersion": VERSION,
                                   "LegalCopyright": "Copyright (C) >Zarn<"})
        self.assertEqual(pe.FILE_HEADER.Machine, 0x14C, "one 32-bit installer runs on both kinds of Windows")

    def test_the_installer_wears_our_icon(self):
        ours = ico_images((installer_pictures() / "zarnMapInfo.ico").read_bytes())
        self.assertEqual([(w, h, bits) for w, h, bits, _ in ours],
                         [(16, 16, 32), (32, 32, 32), (48, 48, 32), (256, 256, 32)])
        self.assertEqual(exe_icons(SETUP), [ours])


class Installation(unittest.TestCase):
    """What an installed release is, on the kind of Windows of the subclass."""

    kind = None

    def setUp(self):
        self.windows = Windows(None if self.kind == "win64" else self.kind)
        self.addCleanup(self.windows.close)

    @staticmethod
    def library(folder):
        return f"{INSTDIR}\\{folder}\\zarnMapInfo.dll"

    def assert_installed_files(self, files):
        self.assertEqual(sorted(files), sorted(INSTALLED[self.kind]))
        for name, packed in INSTALLED[self.kind].items():
            if packed:
                self.assertEqual(digest(files[name]), digest(source_bytes(packed)), name)

    def assert_registered(self, server_of):
        """server_of(classes key) gives the InprocServer32 values in that view."""
        for folder, classes, _ in VIEWS[self.kind]:
            with self.subTest(view=classes):
                server = server_of(f"{classes}\\CLSID\\{CLSID}\\InprocServer32") or {}
                self.assertEqual(server.get("", "").lower(), self.windows.short_path(self.library(folder)).lower())

    def assert_file_classes_have_the_handler(self, registry):
        for extension, file_class in FILE_CLASSES.items():
            self.assertEqual(registry[f"software\\classes\\{extension.lower()}"], {"": file_class})
            handler = f"Software\\Classes\\{file_class}\\shellex\\PropertySheetHandlers\\zarnMapInfo"
            self.assertEqual(registry.get(handler.lower()), {"": CLSID}, handler)
            extractor = f"Software\\Classes\\{file_class}\\shellex\\{IMAGE_EXTRACTOR}"
            self.assertEqual(registry.get(extractor.lower()), {"": THUMBNAIL}, extractor)
            for binding, clsid in EXTENSION_BINDINGS.items():
                key = f"Software\\Classes\\{extension}\\ShellEx\\{binding}"
                self.assertEqual(registry.get(key.lower()), {"": clsid}, key)
            for name in DETAILS:
                listed = registry[f"software\\classes\\systemfileassociations\\{extension.lower()}"].get(name, "")
                self.assertTrue(listed.startswith("prop:") and "System.Keywords" in listed, (extension, name))
            for _, classes, _ in VIEWS[self.kind]:
                key = f"{software(classes)}\\{PROPERTY_HANDLERS}\\{extension}"
                self.assertEqual(registry.get(key.lower()), {"": PROPERTIES}, key)
        for _, classes, arch in VIEWS[self.kind]:
            preview = registry.get(f"{classes}\\CLSID\\{PREVIEW}".lower(), {})
            self.assertEqual(preview.get("AppID"), PREVIEW_HOST[arch == self.kind], classes)

    def assert_uninstall_entry(self, registry):
        entry = dict(registry.get(UNINSTALL_KEY.lower(), {}))
        size = entry.pop("EstimatedSize", None)
        uninstaller = f"{INSTDIR}\\uninstall.exe"
        self.assertEqual(entry, {
            "DisplayName": "zarnMapInfo", "DisplayVersion": VERSION, "Publisher": ">Zarn<",
            "InstallLocation": INSTDIR, "UninstallString": f'"{uninstaller}"',
            "QuietUninstallString": f'"{uninstaller}" /S', "NoModify": 1, "NoRepair": 1,
            "PathEntry": INSTDIR, "InstallerLanguage": ENGLISH, "DisplayIcon": f"{uninstaller},0",
            **created_entries(registry)})
        # The Programs list shows our emblem, the installer's icon.
        self.assertEqual(exe_icons(self.windows.path(uninstaller)), exe_icons(SETUP))
        total = sum(len(data) for data in self.windows.installed_files().values())
        self.assertAlmostEqual(size, total / 1024, delta=1)
        # One entry, in the view of the system's own architecture.
        self.assertNotIn(UNINSTALL_KEY.lower().replace("software\\", "software\\wow6432node\\", 1), registry)

    def assert_installed(self):
        self.assert_installed_files(self.windows.installed_files())
        registry = self.windows.registry()
        self.assert_registered(lambda key: registry.get(key.lower()))
        self.assert_file_classes_have_the_handler(registry)
        self.assert_uninstall_entry(registry)

    def assert_shell_shows_the_page(self):
        for _, _, arch in VIEWS[self.kind]:
            with self.subTest(shell=arch):
                status, seen, out = self.windows.shell(arch)
                self.assertEqual(status, 0, out[-3000:])
                self.assertEqual(seen.get("tabs"), ["General", "MapInfo"])

    def assert_uninstalled(self, program, arguments, status):
        self.assertEqual((program, arguments, status), (f"{INSTDIR}\\uninstall.exe", "/S", 0))

    def assert_nothing_left(self, files_before):
        registry = self.windows.registry()
        self.assertEqual(mentions_of_us(registry), [])
        # The prefix had no file types of archives: those the installation created go.
        self.assertEqual(self.windows.classes(), {})
        self.assertFalse(os.path.exists(self.windows.path(INSTDIR)))
        self.assertEqual(sorted(self.windows.drive_files() - files_before), [])
        self.assertEqual(self.windows.due_at_restart(), set())


class Windows64(Installation):
    kind = "win64"

    def test_install_upgrade_while_loaded_and_uninstall(self):
        w = self.windows
        files_before = w.drive_files()

        self.assertEqual(w.install(), 0)
        self.assert_installed()
        self.assert_shell_shows_the_page()

        # The installed libraries get a tail of their own (a PE file loads with bytes
        # after its end), to tell them from the new ones; then each is loaded and held.
        old, holders = {}, {}
        for folder, _, arch in VIEWS["win64"]:
            library = w.path(self.library(folder))
            with open(library, "ab") as f:
                f.write(b"\0installed before the upgrade\0")
            with open(library, "rb") as f:
                old[folder] = f.read()
            holders[folder] = w.hold(arch, library)
            # What the upgrade has to get around: Wine, like Windows, refuses to
            # overwrite a loaded library.
            build = wine_desktop.windows_path(str(BUILD[arch] / "zarnMapInfo.dll"))
            refused = w.batch([f'copy /y "{build}" "{self.library(folder)}"'])
            self.assertNotEqual(refused.returncode, 0, refused.stdout + refused.stderr)

        # The upgrade puts the new libraries in place and registers them; each old one
        # stays loaded under another name in its folder.
        self.assertEqual(w.install(), 0)
        files = w.installed_files()
        moved = {name for name in files if name not in INSTALLED["win64"]}
        self.assert_installed_files({name: data for name, data in files.items() if name not in moved})
        for folder, holder in holders.items():
            with self.subTest(held=folder):
                held = [f for f in mapped_files(holder.pid) if f.startswith(w.path(f"{INSTDIR}\\{folder}\\"))]
                self.assertEqual(len(held), 1, held)
                self.assertNotEqual(held[0], w.path(self.library(folder)))
                with open(held[0], "rb") as f:
                    self.assertEqual(digest(f.read()), digest(old[folder]))
        self.assertEqual(len(moved), len(holders), moved)
        self.assertEqual(windows_paths(moved), w.due_at_restart())
        self.assert_registered(w.query)
        self.assert_shell_shows_the_page()

        # Silent uninstall while the old libraries and a new one (in a dialog opened
        # after the upgrade) are loaded: everything else goes at once, they go at the
        # next restart.
        holders["new x64"] = w.hold("win64", w.path(self.library("x64")))
        held = moved | {"x64/zarnMapInfo.dll"}
        self.assert_uninstalled(*w.uninstall())
        self.assertEqual(sorted(w.installed_files()), sorted(held))
        self.assertLessEqual(windows_paths(held), w.due_at_restart())
        for name, holder in holders.items():
            self.assertIsNone(holder.poll(), f"the dialog holding the {name} library closed")
        w.restart_windows()
        self.assert_nothing_left(files_before)


class Windows32(Installation):
    kind = "win32"

    def test_install_and_uninstall(self):
        w = self.windows
        files_before = w.drive_files()
        self.assertEqual(w.install(), 0)
        self.assert_installed()
        self.assert_shell_shows_the_page()
        # The folder on the PATH holds the 32-bit tool here.
        self.assertEqual(w.system_path(), (REG_EXPAND_SZ, f"{WINE_PATH[1]};{INSTDIR}"))
        self.assertTrue(w.mapinfo_from_any_folder())

        # How a deployment waits for the end: a copy of the uninstaller, told where the
        # installation is, does the work itself and gives its status.
        copy = os.path.join(w.desktop.root, "uninstall.exe")
        shutil.copy(w.path(f"{INSTDIR}\\uninstall.exe"), copy)
        result = w.batch([f'"{wine_desktop.windows_path(copy)}" /S _?={INSTDIR}', "exit /b %errorlevel%"])
        self.assertEqual(result.returncode, 0)
        self.assertEqual(w.installed_files(), {})
        self.assertEqual(w.system_path(), WINE_PATH)
        w.restart_windows()
        self.assert_nothing_left(files_before)


class ChosenFolder(unittest.TestCase):
    def test_a_folder_given_with_d_is_kept_by_the_upgrade_and_removed(self):
        w = Windows()
        self.addCleanup(w.close)
        folder = "C:\\Tools\\Zarn Map Info"
        setup = wine_desktop.windows_path(str(SETUP))
        # /D= comes last and unquoted: the batch file gives the command line as it is.
        self.assertEqual(w.batch([f'"{setup}" /S /D={folder}', "exit /b %errorlevel%"]).returncode, 0)
        self.assertEqual(w.install(), 0)
        self.assertFalse(os.path.exists(w.path(INSTDIR)))
        files = {os.path.relpath(os.path.join(d, f), w.path(folder)).replace(os.sep, "/")
                 for d, _, names in os.walk(w.path(folder)) for f in names}
        self.assertEqual(sorted(files), sorted(INSTALLED["win64"]))
        self.assertEqual(w.query(UNINSTALL_KEY)["InstallLocation"], folder)
        server = w.query(f"Software\\Classes\\CLSID\\{CLSID}\\InprocServer32")[""]
        self.assertEqual(server.lower(), w.short_path(f"{folder}\\x64\\zarnMapInfo.dll").lower())
        self.assertEqual(w.system_path(), (REG_EXPAND_SZ, f"{WINE_PATH[1]};{folder}"))
        self.assertEqual(w.uninstall()[2], 0)
        self.assertFalse(os.path.exists(w.path(folder)))
        self.assertIsNone(w.query(UNINSTALL_KEY))
        self.assertEqual(w.system_path(), WINE_PATH)


class FailedRegistration(unittest.TestCase):
    def test_a_regsvr32_that_cannot_run_fails_the_silent_install(self):
        w = Windows()
        self.addCleanup(w.close)
        for folder in ("system32", "syswow64"):
            with self.subTest(missing=folder):
                regsvr32 = w.path(f"C:\\windows\\{folder}\\regsvr32.exe")
                os.rename(regsvr32, regsvr32 + ".away")
                try:
                    self.assertNotEqual(w.install(), 0)
                finally:
                    os.rename(regsvr32 + ".away", regsvr32)
        # With both in place again, the same installer succeeds.
        self.assertEqual(w.install(), 0)


class Languages:
    """The wizard's language, on the kind of Windows of the subclass: one prefix, and
    each language in turn. Not a test case itself, so that it runs only as those."""

    kind = None

    def setUp(self):
        self.windows = Windows(None if self.kind == "win64" else self.kind)
        self.addCleanup(self.windows.close)

    def assert_picture(self, place, shot, name):
        """The picture at that place on the screen is our picture of that name, by its
        mean colour (NSIS' defaults are blue or white, ours dark brown and gold)."""
        left, top, width, height = place
        self.assertGreater(width * height, 0, f"{name} is not shown")
        drawn = bmp_mean_colour(installer_pictures() / name)
        shown = image_mean_colour(shot.crop(left, top, width, height))
        for got, want in zip(shown, drawn):
            self.assertAlmostEqual(got, want, delta=PICTURE_COLOUR_TOLERANCE, msg=(name, shown, drawn))

    def assert_header_picture(self, seen, shot):
        self.assertEqual(seen["header_picture"][3], 57)
        self.assert_picture(seen["header_picture"], shot, "header.bmp")

    def test_the_wizard_speaks_the_systems_language_and_wears_our_pictures(self):
        w = self.windows
        setup = wine_desktop.windows_path(str(SETUP))
        for locale, language in LANGUAGES:
            with self.subTest(locale=locale):
                texts = language_texts(language)
                seen, shot, asked = w.wizard(setup, locale)
                # The first page is the components' one; its list has our text for the PATH.
                self.assertEqual(seen["title"], texts["MUI_TEXT_COMPONENTS_TITLE"])
                self.assertEqual(seen["subtitle"], texts["MUI_TEXT_COMPONENTS_SUBTITLE"])
                # The Modern UI adds an empty subcaption: a space.
                self.assertEqual(seen["caption"].rstrip(), texts["^SetupCaption"])
                self.assertEqual(seen["components"], ["zarnMapInfo", texts["ZMI_SECTION_PATH"]])
                self.assertEqual(asked, texts["MUI_TEXT_ABORTWARNING"])
                self.assert_header_picture(seen, shot)

        # An installation through the wizard in German: its finish page has our texts and
        # picture. Its uninstaller speaks the language the installation was made in,
        # whatever the system's is now, and wears our icon as the installer does.
        german = language_texts("German")
        finished, shot, status = w.install_through_wizard("de_DE")
        self.assertEqual((finished["title"], finished["text"]), (german["ZMI_FINISH_TITLE"], german["ZMI_FINISH_TEXT"]))
        self.assert_picture(finished["picture"], shot, "welcome.bmp")
        self.assertEqual(status, 0)
        self.assertEqual(w.query(UNINSTALL_KEY)["InstallerLanguage"], GERMAN)
        uninstaller = f"{INSTDIR}\\uninstall.exe"
        self.assertEqual(exe_icons(w.path(uninstaller)), exe_icons(SETUP))
        seen, shot, asked = w.wizard(uninstaller, "en_US")
        self.assertEqual(seen["title"], german["MUI_UNTEXT_CONFIRM_TITLE"])
        self.assertEqual(seen["caption"].rstrip(), german["^UninstallCaption"])
        self.assertIsNone(asked)
        self.assert_header_picture(seen, shot)


class Languages64(Languages, unittest.TestCase):
    kind = "win64"


class Languages32(Languages, unittest.TestCase):
    kind = "win32"


# The uninstall entry's values that remember what the installation created, in a
# prefix without file types of archives.
CREATED = sorted(f"{kind} {name}" for extension, file_class in FILE_CLASSES.items()
                 for kind, name in (("CreatedBinding", extension.lower()), ("CreatedClass", file_class),
                                    ("CreatedClassIcon", file_class)))


def reg_text(text):
    return wine_desktop.reg_string(text)


class FileTypes:
    """The file types of archives: what the installation created (an extension's
    binding, a file class), the uninstaller removes while it is as registration left
    it; what was there before, or what someone changed since, stays. One prefix of the
    kind of Windows of the subclass, each case in turn, each ending with the classes'
    root as the prefix had it."""

    kind = None

    def setUp(self):
        self.windows = Windows(None if self.kind == "win64" else self.kind)
        self.addCleanup(self.windows.close)

    def created(self):
        return {name: value for name, value in self.windows.query(UNINSTALL_KEY).items()
                if name.startswith("Created")}

    def forget(self, *names):
        """Removes these keys of the classes' root, as their owner would."""
        self.windows.desktop.import_registry(["REGEDIT4", ""] + [f"[-HKEY_CLASSES_ROOT\\{name}]" for name in names])
        self.assertEqual(self.windows.classes(), {})

    def test_what_the_installation_created_goes_while_it_is_as_created(self):
        w = self.windows
        with self.subTest("an upgrade keeps what the first installation created"):
            self.assertEqual(w.install(), 0)
            created = self.created()
            self.assertEqual(sorted(created), CREATED)
            self.assertEqual(w.install(), 0)
            self.assertEqual(self.created(), created)
            self.assertEqual(w.uninstall()[2], 0)
            self.assertEqual(w.classes(), {})

        with self.subTest("bound beforehand"):
            # .pk3 bound to another product's class, a class of the name the release
            # binds .iwd to made by someone else, .iwd itself missing.
            program = "C:\\Program Files\\WinRAR\\WinRAR.exe"
            w.import_classes([
                "[.pk3]", '@="WinRAR"', "[WinRAR]", '@="WinRAR archive"',
                "[WinRAR\\DefaultIcon]", "@=" + reg_text(program + ",0"),
                "[WinRAR\\shell\\open\\command]", "@=" + reg_text(f'"{program}" "%1"'),
                "[COD2MapFile]", '@="Call of Duty 2 map"'])
            before = w.classes()
            self.assertEqual(w.install(), 0)
            self.assertNotIn("CreatedBinding .pk3", self.created())
            self.assertNotIn("CreatedClass COD2MapFile", self.created())
            self.assertEqual(w.uninstall()[2], 0)
            self.assertEqual(w.classes(), before)
            self.forget(".pk3", "WinRAR", "COD2MapFile")

        with self.subTest("changed since"):
            # Another program takes .pk3; one adds a command to our class of .iwd files,
            # which keeps it and its binding.
            self.assertEqual(w.install(), 0)
            created = self.created()
            command = 'notepad.exe "%1"'
            w.import_classes(['[.pk3]', '@="OtherArchive"', "[COD2MapFile\\shell\\open\\command]",
                              f"@={reg_text(command)}"])
            self.assertEqual(w.uninstall()[2], 0)
            left = w.classes()
            self.assertEqual(left[".pk3"], {"": "OtherArchive"})
            self.assertEqual(left[".iwd"], {"": "COD2MapFile"})
            self.assertEqual({key: values for key, values in left.items() if key.startswith("cod2mapfile")}, {
                "cod2mapfile": {"": created["CreatedClass COD2MapFile"]},
                "cod2mapfile\\defaulticon": {"": created["CreatedClassIcon COD2MapFile"]},
                "cod2mapfile\\shell\\open\\command": {"": command}})
            self.forget(".pk3", ".iwd", "CODMapFile", "COD2MapFile")

            # Someone renames the type of .pk3 files: that class and its binding stay,
            # the untouched ones of .iwd go.
            self.assertEqual(w.install(), 0)
            created = self.created()
            w.import_classes(["[CODMapFile]", '@="My maps"'])
            self.assertEqual(w.uninstall()[2], 0)
            self.assertEqual(w.classes(), {".pk3": {"": "CODMapFile"}, "codmapfile": {"": "My maps"},
                                           "codmapfile\\defaulticon": {"": created["CreatedClassIcon CODMapFile"]}})


class FileTypes64(FileTypes, unittest.TestCase):
    kind = "win64"


class FileTypes32(FileTypes, unittest.TestCase):
    kind = "win32"


class UninstallerPlace:
    """The uninstaller removes only the installation its entry names, whatever folder a
    copy of it is run from or is told with "_?=", quoted or not, and only the files it
    installed. A user's folder has a copy of the uninstaller and a README.txt of the
    user's own. One prefix of the kind of Windows of the subclass."""

    kind = None
    MINE = "C:\\My Maps"

    def setUp(self):
        self.windows = Windows(None if self.kind == "win64" else self.kind)
        self.addCleanup(self.windows.close)

    def users_folder(self):
        w = self.windows
        os.makedirs(w.path(self.MINE))
        with open(w.path(f"{self.MINE}\\README.txt"), "w") as f:
            f.write("my own notes\n")
        shutil.copy(w.path(f"{INSTDIR}\\uninstall.exe"), w.path(self.MINE))
        return self.folder_files(self.MINE)

    def folder_files(self, folder):
        root = self.windows.path(folder)
        return {name: Path(root, name).read_bytes() for name in sorted(os.listdir(root))}

    def assert_still_installed(self):
        w = self.windows
        self.assertEqual(sorted(w.installed_files()), sorted(INSTALLED[self.kind]))
        self.assertEqual(w.query(UNINSTALL_KEY)["InstallLocation"], INSTDIR)
        self.assertIn(INSTDIR, w.system_path()[1].split(";"))
        self.assertIsNotNone(w.query(f"Software\\Classes\\CLSID\\{CLSID}\\InprocServer32"))

    def assert_uninstalled(self):
        w = self.windows
        self.assertFalse(os.path.exists(w.path(INSTDIR)))
        self.assertIsNone(w.query(UNINSTALL_KEY))
        self.assertEqual(w.system_path(), WINE_PATH)
        self.assertIsNone(w.query(f"Software\\Classes\\CLSID\\{CLSID}\\InprocServer32"))

    def test_only_the_recorded_installation_and_only_its_files(self):
        w = self.windows
        self.assertEqual(w.install(), 0)
        mine = self.users_folder()
        uninstaller = f"{self.MINE}\\uninstall.exe"
        english = language_texts("English")
        refused = english["ZMI_NOT_THE_INSTALLATION"].replace("$R1", INSTDIR).replace("$INSTDIR", self.MINE)
        # A folder that is not the installation, named or (without "_?=") the copy's
        # own: the launcher quotes "_?=C:\My Maps", the batch file does not. Silent,
        # the copy refuses with a failing status where it is the program waited for
        # (a quoted one makes NSIS start another copy and return at once); else it says
        # why first.
        cases = [("launcher", [f"_?={self.MINE}"], None), ("batch", [f"_?={self.MINE}"], 2),
                 ("batch", [f'"_?={self.MINE}"'], None), ("batch", [], None)]
        for how, arguments, status in cases:
            for silent in (True, False):
                with self.subTest(how=how, arguments=arguments, silent=silent):
                    given = ["/S", *arguments] if silent else arguments
                    got, seen = w.run_uninstaller(how, uninstaller, given, window=None if silent else "box")
                    if silent:
                        if status is not None:
                            self.assertEqual(got, status)
                    else:
                        self.assertEqual(seen["text"], refused)
                        if status is not None:
                            self.assertNotEqual(got, 0)
                    self.assertEqual(self.folder_files(self.MINE), mine)
                    self.assert_still_installed()

        # The installation named, quoted: it goes, the user's folder stays as it was.
        status, _ = w.run_uninstaller("launcher", uninstaller, ["/S", f"_?={INSTDIR}"])
        self.assertEqual(status, 0)
        wine_desktop.wait_until(lambda: w.query(UNINSTALL_KEY) is None, 60, "the uninstall entry's removal")
        self.assert_uninstalled()
        self.assertEqual(self.folder_files(self.MINE), mine)

        # Named unquoted, in another case and with a trailing backslash: the same folder.
        self.assertEqual(w.install(), 0)
        status, _ = w.run_uninstaller("batch", uninstaller, ["/S", f"_?={INSTDIR.upper()}\\"])
        self.assertEqual(status, 0)
        self.assert_uninstalled()
        self.assertEqual(self.folder_files(self.MINE), mine)

        # Files of the user's in the install folder and in its docs folder stay, and with
        # them the folders, now and after the restart.
        self.assertEqual(w.install(), 0)
        theirs = {"notes.txt": b"mine too\n", "docs/my maps.md": b"# My maps\n"}
        for name, data in theirs.items():
            Path(w.path(f"{INSTDIR}\\{name}".replace("/", "\\"))).write_bytes(data)
        self.assertEqual(w.uninstall()[2], 0)
        self.assertEqual(w.installed_files(), theirs)
        # Nothing of the folder is due at the restart (the uninstaller's own copy in the
        # temporary folder is).
        self.assertEqual({path for path in w.due_at_restart() if path.lower().startswith(INSTDIR.lower())}, set())
        w.restart_windows()
        self.assertEqual(w.installed_files(), theirs)

    def test_without_an_installation_it_refuses(self):
        w = self.windows
        self.assertEqual(w.install(), 0)
        copy = os.path.join(w.desktop.root, "uninstall.exe")
        shutil.copy(w.path(f"{INSTDIR}\\uninstall.exe"), copy)
        self.assertEqual(w.uninstall()[2], 0)
        english = language_texts("English")
        for silent in (True, False):
            with self.subTest(silent=silent):
                arguments = (["/S"] if silent else []) + [f"_?={INSTDIR}\\"]
                status, seen = w.run_uninstaller("batch", wine_desktop.windows_path(copy), arguments,
                                                 window=None if silent else "box")
                self.assertNotEqual(status, 0)
                if not silent:
                    self.assertEqual(seen["text"], english["ZMI_NOT_INSTALLED"])
                self.assertTrue(os.path.isfile(copy))


class UninstallerPlace64(UninstallerPlace, unittest.TestCase):
    kind = "win64"


class UninstallerPlace32(UninstallerPlace, unittest.TestCase):
    kind = "win32"


def long_path(length):
    """A PATH of that many characters, of many entries, that does not end with ";"."""
    entries = ";".join(f"C:\\Tools\\{i:04}" for i in range(length // 10 + 1))
    return entries[:length - 1] + "z"


class SystemPath(unittest.TestCase):
    """The install folder on the system PATH of a 64-bit Windows (Windows32 has the
    32-bit one's). The entry that names the folder is the installer's only if the
    installer added it; an entry counts as naming it in any case, and with or without
    a trailing backslash, as Windows compares folder names."""

    def setUp(self):
        self.windows = Windows()
        self.addCleanup(self.windows.close)

    def assert_path_entry(self, entry):
        self.assertEqual(self.windows.query(UNINSTALL_KEY).get("PathEntry"), entry)

    def test_added_once_kept_by_the_upgrade_and_removed_alone(self):
        w = self.windows
        self.assertFalse(w.mapinfo_from_any_folder())
        # The PATH before and after the installation. Every other entry stays as it is,
        # and where it is: an empty one, one whose name begins with the folder's, a last
        # empty one (a PATH ending with ";"), nothing but empty ones. The type stays.
        cases = [
            ((REG_EXPAND_SZ, "%SystemRoot%\\system32;;C:\\Program Files\\zarnMapInfo Old"),
             f"%SystemRoot%\\system32;;C:\\Program Files\\zarnMapInfo Old;{INSTDIR}"),
            ((REG_SZ, "C:\\Tools;"), f"C:\\Tools;{INSTDIR};"),
            ((REG_EXPAND_SZ, ""), INSTDIR),
            ((REG_SZ, ";"), f";{INSTDIR};"),
        ]
        for before, installed in cases:
            with self.subTest(path=before):
                w.set_system_path(before)
                self.assertEqual(w.install(), 0)
                self.assertEqual(w.system_path(), (before[0], installed))
                self.assert_path_entry(INSTDIR)
                self.assertEqual(w.install(), 0)
                self.assertEqual(w.system_path(), (before[0], installed))
                self.assertEqual(w.uninstall()[2], 0)
                self.assertEqual(w.system_path(), before)

        # Entries another program put after ours stay after the ones before it. (Wine's
        # cmd stops searching at an empty entry, so only here does it find the tool.)
        w.set_system_path((REG_EXPAND_SZ, "C:\\Before"))
        self.assertEqual(w.install(), 0)
        self.assertTrue(w.mapinfo_from_any_folder())
        after = (REG_EXPAND_SZ, f"C:\\Before;{INSTDIR};C:\\After;;C:\\Last")
        w.set_system_path(after)
        self.assertEqual(w.install(), 0)
        self.assertEqual(w.system_path(), after)
        self.assertEqual(w.uninstall()[2], 0)
        self.assertEqual(w.system_path(), (REG_EXPAND_SZ, "C:\\Before;C:\\After;;C:\\Last"))

    def test_an_entry_naming_the_folder_already_stays_its_owners(self):
        w = self.windows
        for entry in (INSTDIR, "c:\\program files\\ZARNMAPINFO\\"):
            with self.subTest(entry=entry):
                before = (REG_EXPAND_SZ, f"C:\\Before;{entry};C:\\After")
                w.set_system_path(before)
                self.assertEqual(w.install(), 0)
                self.assertEqual(w.system_path(), before)
                self.assert_path_entry(None)
                self.assertTrue(w.mapinfo_from_any_folder())
                self.assertEqual(w.uninstall()[2], 0)
                self.assertEqual(w.system_path(), before)

    def test_nopath_leaves_the_path_and_an_upgrade_with_it_takes_our_entry_out(self):
        w = self.windows
        before = (REG_EXPAND_SZ, "C:\\Before;;C:\\After")
        w.set_system_path(before)
        self.assertEqual(w.install("/NOPATH"), 0)
        self.assertEqual(w.system_path(), before)
        self.assert_path_entry(None)
        self.assertFalse(w.mapinfo_from_any_folder())
        # An upgrade with the component adds the entry, one without it takes it out.
        self.assertEqual(w.install(), 0)
        self.assertEqual(w.system_path(), (REG_EXPAND_SZ, f"{before[1]};{INSTDIR}"))
        self.assertEqual(w.install("/NOPATH"), 0)
        self.assertEqual(w.system_path(), before)
        self.assert_path_entry(None)
        self.assertEqual(w.uninstall()[2], 0)
        self.assertEqual(w.system_path(), before)

    def test_a_path_too_long_to_handle_is_left_as_it_is(self):
        w = self.windows
        # The longest PATH the folder fits into, and one character more; one that NSIS
        # cannot even read whole.
        room = PATH_MAX - len(INSTDIR) - 1
        for length, added in ((room, True), (room + 1, False), (3 * PATH_MAX, False)):
            with self.subTest(length=length):
                before = (REG_EXPAND_SZ, long_path(length))
                w.set_system_path(before)
                self.assertEqual(w.install(), 0)
                self.assertEqual(w.system_path(), (REG_EXPAND_SZ, f"{before[1]};{INSTDIR}") if added else before)
                self.assert_path_entry(INSTDIR if added else None)
                self.assertEqual(w.uninstall()[2], 0)
                self.assertEqual(w.system_path(), before)

        # Grown too long after the installation: the uninstaller leaves our entry too.
        w.set_system_path((REG_SZ, "C:\\Before"))
        self.assertEqual(w.install(), 0)
        grown = (REG_SZ, f"C:\\Before;{INSTDIR};{long_path(PATH_MAX)}")
        w.set_system_path(grown)
        self.assertEqual(w.uninstall()[2], 0)
        self.assertEqual(w.system_path(), grown)


if __name__ == "__main__":
    missing = [str(p) for p in (SETUP, ZIP, SETUP_WINDOW) if not p.is_file()]
    if missing:
        sys.exit(f"installer_test: {', '.join(missing)} missing: scripts/release makes them")
    unittest.main(verbosity=2)
