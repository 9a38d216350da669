"""What the tests under Wine share: the library's class id as it is registered,
map descriptions, pictures and archives as the game writes them, the builds of both
architectures and the library of each registered in a prefix. The standard library
and scripts/lib only."""

import functools
import json
import os
import struct
import zipfile
from pathlib import Path

import wine_desktop

CLSID = "{66040C3B-CD8F-4FA9-BA05-EBEB331AC530}"
# Each architecture's regsvr32 in a 64-bit prefix.
REGSVR32 = {"win64": "C:\\windows\\system32\\regsvr32.exe", "win32": "C:\\windows\\syswow64\\regsvr32.exe"}


def arena(map_name, long_name, game_types):
    """The text of one map description; long_name None leaves its longname out, as some
    archives' descriptions do."""
    named = "" if long_name is None else f'\tlongname\t"{long_name}"\n'
    return f'{{\n\tmap\t\t"{map_name}"\n{named}\tgametype\t"{game_types}"\n}}\n'


def quadrants(width, height, colours):
    """Rows of RGB pixels: the four colours as solid quarters, top left, top right,
    bottom left, bottom right. Scaled by any smoothing filter, each quarter stays
    its colour but for a pixel or two along the middle lines."""
    return [[colours[(2 if y >= height // 2 else 0) + (1 if x >= width // 2 else 0)]
             for x in range(width)] for y in range(height)]


def tga(rows):
    """Uncompressed 24-bit TGA, bottom row first as the format's default origin wants."""
    height, width = len(rows), len(rows[0])
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 24, 0)
    return header + b"".join(bytes((b, g, r)) for row in reversed(rows) for r, g, b in row)


def iwi(rows):
    """Call of Duty 2's texture file: 8-bit ARGB (stored B, G, R, A), one level only.
    Pixels are (r, g, b), opaque, or (r, g, b, a)."""
    height, width = len(rows), len(rows[0])
    data = b"".join(bytes((p[2], p[1], p[0], p[3] if len(p) > 3 else 255)) for row in rows for p in row)
    size = 28 + len(data)
    return b"IWi" + struct.pack("<BBBHHHIIII", 5, 0x01, 0x03, width, height, 1, size, size, size, size) + data


def archive(path, entries):
    """entries: (name, bytes or text) in this order; texts are the game's 8-bit bytes, each
    character written as the byte of its code."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data if isinstance(data, bytes) else data.encode("latin-1"))
    return path


def corrupt(path):
    """A ZIP whose end record sends the reader to a central directory that is not there."""
    archive(path, [("maps/mp/mp_gone.arena", arena("mp_gone", "Gone", "dm"))])
    data = bytearray(Path(path).read_bytes())
    struct.pack_into("<I", data, data.rindex(b"PK\x05\x06") + 16, 0x7FFF0000)
    Path(path).write_bytes(data)
    return path


def port_outside_ansi(folder, extension):
    """One map, mp_port ("Port", ctf), in an archive whose folder and name (Cyrillic) are
    outside the ANSI code page, in folder; the extension as given (its case too)."""
    named = os.path.join(folder, "\u041a\u0430\u0440\u0442\u044b")
    os.makedirs(named, exist_ok=True)
    return archive(os.path.join(named, "\u0433\u0430\u0432\u0430\u043d\u044c" + extension),
                   [("maps/mp/mp_port.arena", arena("mp_port", "Port", "ctf"))])


def escaped(path):
    """A Windows path for a test program's command line, "%uXXXX" beyond ASCII (the probe
    programs turn it back)."""
    return "".join(c if ord(c) < 0x80 else f"%u{ord(c):04x}" for c in wine_desktop.windows_path(path))


# --- The builds ---------------------------------------------------------------------

_build = None


def probe_lines(out):
    """What a probe of the shell's Properties dialog printed, one JSON object a line:
    its controls by name, and the other lines' keys together."""
    lines = [json.loads(line) for line in out.splitlines() if line.startswith("{")]
    controls = {line["control"]: line for line in lines if "control" in line}
    rest = {k: v for line in lines if "control" not in line for k, v in line.items()}
    return controls, rest


def start(build):
    """Names the build folder the program runs with (its command line's first word)."""
    global _build
    _build = Path(os.path.abspath(build))
    return _build


def this_build():
    """The build folder the program runs with."""
    return _build


def builds():
    """{"win64": folder, "win32": folder} of the builds present: this one always, the other
    architecture's beside it where it holds the library."""
    found = {}
    for name in ("win64", "win32"):
        path = _build if _build.name == name else _build.parent / name
        if path == _build or (path / "zarnMapInfo.dll").is_file():
            found[name] = path
    return found


def covered_elsewhere():
    """scripts/test makes both builds, then runs a program once with each: the build it names
    in ZMI_BOTH_ARCHITECTURES_IN runs the cases over both, the other skips them. The name of
    that other build, or None where the cases are this one's."""
    covered_by = os.environ.get("ZMI_BOTH_ARCHITECTURES_IN")
    return covered_by if covered_by and covered_by != _build.name else None


def over_both_architectures(case):
    """A case that takes every build present: skipped where covered_elsewhere says so, not
    run twice."""
    @functools.wraps(case)
    def run(self, *args, **kwargs):
        if covered_elsewhere():
            self.skipTest(f"runs over both architectures with the {covered_elsewhere()} build")
        return case(self, *args, **kwargs)
    return run


def register(desktop, arch, folder):
    """Registers the library of the build in the folder with its architecture's regsvr32."""
    dll = wine_desktop.windows_path(str(Path(folder) / "zarnMapInfo.dll"))
    code = desktop.run(["wine", REGSVR32[arch], "/s", dll], check=False).returncode
    if code != 0:
        raise AssertionError(f"regsvr32 of the {arch} library: {code}")


class RegisteredPrefix:
    """For a group of cases, named before unittest.TestCase among its bases: a Wine desktop (a
    fresh prefix on an X server of the group's own) in which the library of every build present
    is registered, a folder in it for the group's files, and the answers of the probe programs
    (tests/shell), which print one JSON line."""

    @classmethod
    def setUpClass(cls):
        cls.desktop = wine_desktop.Desktop()
        try:
            for arch, folder in builds().items():
                register(cls.desktop, arch, folder)
            cls.files = os.path.join(cls.desktop.root, "files")
            os.makedirs(cls.files)
        except BaseException:
            cls.desktop.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def file(self, name):
        return os.path.join(self.files, name)

    def answer(self, arch, program, *args):
        """The line the program of that build printed, read, once it has ended well."""
        result = self.desktop.run(["wine", str(builds()[arch] / program), *args], timeout=120, check=False)
        out = result.stdout.decode(errors="replace")
        self.assertEqual(result.returncode, 0, out[-4000:])
        lines = [line for line in out.splitlines() if line.startswith("{")]
        self.assertEqual(len(lines), 1, out[-4000:])
        return json.loads(lines[0])


def run_groups_side_by_side(script, build, groups):
    """Runs each group of cases (a TestCase class of script) in a process of its own,
    and answers 0 when every one passed. The groups have their own Wine prefixes and X
    servers and wait on Wine most of the time, so side by side they take the time of the
    longest; as many run at once as there are pairs of processors, so that a small
    machine does not starve Wine into its time limits. What each said is shown after it,
    group by group."""
    import os
    import subprocess
    import sys
    import tempfile
    at_once = max(1, len(os.sched_getaffinity(0)) // 2)
    runs, running = [], []
    for group in groups:
        while len(running) >= at_once:
            running.pop(0).wait()
        log = tempfile.TemporaryFile()
        process = subprocess.Popen([sys.executable, script, build, group], stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=subprocess.STDOUT)
        runs.append((group, process, log))
        running.append(process)
    failed = []
    for group, process, log in runs:
        if process.wait() != 0:
            failed.append(group)
        log.seek(0)
        sys.stdout.write(f"--- {group} ---\n")
        sys.stdout.write(log.read().decode(errors="replace"))
        log.close()
    sys.stdout.flush()
    if failed:
        print("failed: " + ", ".join(failed), file=sys.stderr)
    return 1 if failed else 0


class LocaleGroup:
    """The cases of one architecture, asked in locales of their own: a fresh prefix on an X
    server of the group's own with the ARCH library registered, LOCALES compiled, and the
    files make_files puts in it. Named before unittest.TestCase among a class's bases."""

    ARCH = None
    LOCALES = ()

    @classmethod
    def setUpClass(cls):
        import tempfile
        import unittest
        if covered_elsewhere() or cls.ARCH not in builds():
            raise unittest.SkipTest(f"the {cls.ARCH} library is tested with another build")
        cls.locales = tempfile.mkdtemp(prefix="zmi-locales.")
        wine_desktop.compile_locales(cls.locales, list(cls.LOCALES))
        cls.desktop = wine_desktop.Desktop()
        try:
            register(cls.desktop, cls.ARCH, builds()[cls.ARCH])
            cls.make_files()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def make_files(cls):
        pass

    @classmethod
    def tearDownClass(cls):
        import shutil
        cls.desktop.close()
        shutil.rmtree(cls.locales, ignore_errors=True)

    def answer(self, locale, program, *args):
        """The JSON lines the program of this group's build printed in the locale, once it
        has ended well."""
        env = wine_desktop.locale_env(self.desktop.env, locale, self.locales)
        result = wine_desktop.run_program(["wine", str(builds()[self.ARCH] / program), *args], env,
                                          timeout=180, check=False)
        out = result.stdout.decode(errors="replace")
        self.assertEqual(result.returncode, 0, out[-4000:])
        return [json.loads(line) for line in out.splitlines() if line.startswith("{")]


def main_of_groups(script, usage, groups):
    """A test program's main: with BUILD_DIR alone it runs each of its groups side by side,
    with BUILD_DIR and a group's name that group."""
    import sys
    import unittest
    if len(sys.argv) < 2:
        print(usage, file=sys.stderr)
        return 2
    build = start(sys.argv.pop(1))
    if len(sys.argv) == 1:
        return run_groups_side_by_side(script, str(build), groups)
    program = unittest.main(module="__main__", exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1
