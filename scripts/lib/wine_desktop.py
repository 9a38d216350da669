"""A private Windows desktop under Wine: a fresh prefix on an X server of its own.

Used by the page's end-to-end tests and by scripts/show. Standard library only.
Everything started here is stopped here, by its own handle: the X server by
its process, Wine by `wineserver -k` of this prefix.
"""

import ctypes
import ctypes.util
import fcntl
import os
import shutil
import struct
import subprocess
import tempfile
import time
import zlib

import xserver

WINE_BIN = "/usr/lib/wine"
# The browser that Wine would hand a web address to never starts: the prefix
# runs no builtin winebrowser, so a click can reach no real browser.
DLL_OVERRIDES = "mscoree,mshtml=;winebrowser.exe=d"


def windows_path(path):
    """The path as Wine's Z: drive shows it to Windows programs."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wait_until(condition, timeout, what, interval=0.1):
    """Polls condition() until it gives something true; raises after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


# A folder for this run's booted prefixes, one per architecture (scripts/test
# makes it and removes it): a fresh prefix is then a copy of one of them, in
# a second instead of wineboot's ten or more. Unset, every prefix is booted.
TEMPLATES_VARIABLE = "ZMI_WINE_TEMPLATES"


def fresh_prefix(path, env):
    """Makes a new prefix at path for env (its WINEARCH counts): a copy of this run's
    booted one of that architecture where there is a template folder, else a boot.
    A copy is as fresh as a boot: the template's server has ended, its registry files
    are written out, and no program has run in it since."""
    templates = os.environ.get(TEMPLATES_VARIABLE)
    if not templates:
        run_program(["wine", "wineboot", "-i"], env, timeout=180)
        return
    arch = env.get("WINEARCH") or "win64"
    template = os.path.join(templates, arch)
    # Groups that start side by side wait for the first of them to boot it.
    with open(os.path.join(templates, arch + ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.isfile(os.path.join(template, "system.reg")):
            shutil.rmtree(template, ignore_errors=True)
            boot = dict(env, WINEPREFIX=template)
            boot.pop("DISPLAY", None)
            try:
                run_program(["wine", "wineboot", "-i"], boot, timeout=180)
            finally:
                run_program(["wineserver", "-k"], boot, timeout=60, check=False)
                run_program(["wineserver", "-w"], boot, timeout=60, check=False)
    shutil.copytree(template, path, symlinks=True, dirs_exist_ok=True)


def compile_locales(folder, names):
    """Compiles the Unix locales (de_DE, ...) for glibc into folder, for LOCPATH: the
    machine may have none of them, and Wine gives a program the Windows user
    interface language of its locale only where glibc knows that locale."""
    for name in names:
        subprocess.run(["localedef", "-i", name, "-f", "UTF-8", os.path.join(folder, f"{name}.UTF-8")],
                       check=True, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)


def locale_env(env, name, folder):
    """The environment of a program run in the locale compiled into folder."""
    return dict(env, LANG=f"{name}.UTF-8", LC_ALL=f"{name}.UTF-8", LOCPATH=folder)


def reg_string(value):
    return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'


# What Wine's launcher says when it could not start a program: the failing
# call's name, which every language's message keeps ("ShellExecuteEx failed",
# "ShellExecuteEx fallito", ...), as a program run under a locale hears it.
LAUNCH_FAILED = b"ShellExecuteEx"


def run_program(args, env, timeout=60, check=True, scratch=None):
    """Runs a program to its end. Its output goes through files, not pipes: the
    first Wine program of a session starts the server, which would keep a pipe
    open long after the program ended. Wine's launcher now and then fails to
    start a program on a loaded machine; the program then never ran, so it is
    started again."""
    for _ in range(3):
        result = _run_once(args, env, timeout, scratch)
        said = result.stdout + result.stderr
        if result.returncode == 0 or LAUNCH_FAILED not in said:
            break
    if check and result.returncode != 0:
        raise RuntimeError(f"{args!r} failed with status {result.returncode}: "
                           f"{result.stderr.decode(errors='replace')[-2000:]}")
    return result


def _run_once(args, env, timeout, scratch):
    with tempfile.TemporaryFile(dir=scratch) as out, tempfile.TemporaryFile(dir=scratch) as err:
        process = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            raise
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(args, process.returncode, out.read(), err.read())


class Desktop:
    """Xvfb plus a Wine prefix. Use as a context manager, or call close()."""

    def __init__(self, version=None, dpi=None, width=1024, height=768, registry=None, display=None,
                 arch=None):
        """version: a Wine version name (winxp, win2003, win7, ...), None for Wine's default.
        dpi: the screen's dots per inch, None for 96. registry: further lines of a .reg
        file (REGEDIT4 syntax) to import before any program runs. display: an X display
        to use instead of a private X server of our own. arch: "win32" for a 32-bit
        Windows, None for a 64-bit one that runs 32-bit programs too."""
        self.root = tempfile.mkdtemp(prefix="zmi-desktop.")
        self.prefix = os.path.join(self.root, "prefix")
        self.xvfb = None
        self.display = display
        self.processes = []
        try:
            if not display:
                self._start_x(width, height)
            self.env = dict(os.environ)
            self.env.update(WINEPREFIX=self.prefix, WINEDEBUG="-all", WINEDLLOVERRIDES=DLL_OVERRIDES,
                            DISPLAY=self.display, PATH=WINE_BIN + ":" + os.environ.get("PATH", ""))
            if arch:
                self.env["WINEARCH"] = arch
            # Wine takes the Windows locale, and with it the ANSI code page, from the
            # Unix one: the same everywhere, whatever the caller's.
            self.env["LC_ALL"] = "C.UTF-8"
            self.env.pop("XAUTHORITY", None)
            self.env.pop("WAYLAND_DISPLAY", None)
            self._make_prefix(version, dpi, registry or [])
        except BaseException:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # --- X server -------------------------------------------------------------

    def _start_x(self, width, height):
        self.xvfb, self.display = xserver.start_xvfb(os.path.join(self.root, "xvfb.log"), width,
                                                     height)

    # --- Wine -----------------------------------------------------------------

    def _make_prefix(self, version, dpi, registry):
        fresh_prefix(self.prefix, self.env)
        lines = ["REGEDIT4", ""]
        if version:
            lines += ["[HKEY_CURRENT_USER\\Software\\Wine]", f'"Version"={reg_string(version)}', ""]
        if dpi:
            lines += ["[HKEY_CURRENT_USER\\Control Panel\\Desktop]", f'"LogPixels"=dword:{dpi:08x}', ""]
        lines += registry
        self.import_registry(lines)

    def import_registry(self, lines):
        """Imports .reg lines, then restarts Wine so that every program started afterwards,
        the desktop too, reads them from its start. The keys set here (the user's settings,
        the handlers of web addresses) are the same for 64- and 32-bit programs."""
        if lines and lines[0] != "REGEDIT4":
            lines = ["REGEDIT4", ""] + lines
        path = os.path.join(self.root, "settings.reg")
        with open(path, "w", encoding="ascii", newline="\r\n") as f:
            f.write("\n".join(lines) + "\n\n")
        self.run(["wine", "regedit", "/S", windows_path(path)], timeout=120)
        self.restart()

    def set_version(self, version):
        """The Windows version that programs started from now on are told; None for Wine's
        default. Each program reads it when it starts, so the server may keep running."""
        key = "HKCU\\Software\\Wine"
        if version:
            self.run(["wine", "reg", "add", key, "/v", "Version", "/d", version, "/f"], timeout=60)
        else:
            self.run(["wine", "reg", "delete", key, "/v", "Version", "/f"], timeout=60, check=False)

    def restart(self):
        """Ends every program of the prefix and its server, which writes the registry out."""
        self.run(["wineserver", "-k"], timeout=60, check=False)
        self.run(["wineserver", "-w"], timeout=60, check=False)

    def run(self, args, timeout=60, check=True):
        """Runs a program of this prefix to its end (see run_program)."""
        return run_program(args, self.env, timeout, check, self.root)

    def spawn(self, args, **kwargs):
        """Starts a program without waiting for it; close() ends it if it still runs."""
        path = os.path.join(self.root, f"spawn-{len(self.processes)}.log")
        log = open(path, "wb")
        process = subprocess.Popen(args, env=self.env, stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT, **kwargs)
        log.close()
        process.log_path = path
        self.processes.append(process)
        return process

    @staticmethod
    def never_started(process):
        """Whether a spawned program ended because Wine's launcher could not start it (as
        now and then on a loaded machine, see run_program): it never ran at all."""
        if process.poll() is None:
            return False
        with open(process.log_path, "rb") as log:
            return LAUNCH_FAILED in log.read()

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *map(str, args)], env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=30, check=True).stdout.decode()

    # --- The screen -------------------------------------------------------------

    def capture(self):
        """The whole screen as an Image."""
        data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60,
                              check=True).stdout
        return Image.from_ppm(data)

    def stable_capture(self, timeout=10):
        """A screenshot once two in a row agree: whatever was painting has finished."""
        previous = self.capture()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            time.sleep(0.2)
            current = self.capture()
            if current.pixels == previous.pixels:
                return current
            previous = current
        return previous

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                pass
        if os.path.isdir(self.prefix):
            try:
                self.run(["wineserver", "-k"], timeout=60, check=False)
            except (subprocess.TimeoutExpired, OSError):
                pass
        xserver.stop(self.xvfb)
        shutil.rmtree(self.root, ignore_errors=True)


class Image:
    """RGB pixels, row by row."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    @classmethod
    def from_ppm(cls, data):
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos)
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError("not an 8-bit binary PPM")
        width, height = int(fields[1]), int(fields[2])
        start = pos + 1
        return cls(width, height, data[start:start + width * height * 3])

    @classmethod
    def from_png(cls, path):
        """8-bit RGB or RGBA PNGs, not interlaced; alpha is dropped."""
        with open(path, "rb") as f:
            data = f.read()
        if data[:8] != b"\x89PNG\r\n\x1a\n":
            raise ValueError(f"{path}: not a PNG")
        pos, idat = 8, b""
        while pos < len(data):
            length, kind = struct.unpack(">I4s", data[pos:pos + 8])
            body = data[pos + 8:pos + 8 + length]
            if kind == b"IHDR":
                width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
                if depth != 8 or colour not in (2, 6) or interlace:
                    raise ValueError(f"{path}: unsupported PNG kind")
            elif kind == b"IDAT":
                idat += body
            pos += 12 + length
        channels = 3 if colour == 2 else 4
        raw = zlib.decompress(idat)
        stride = width * channels
        rows, prior = [], bytearray(stride)
        for y in range(height):
            kind = raw[y * (stride + 1)]
            line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
            for x in range(stride):
                a = line[x - channels] if x >= channels else 0
                b = prior[x]
                c = prior[x - channels] if x >= channels else 0
                if kind == 1:
                    line[x] = (line[x] + a) & 255
                elif kind == 2:
                    line[x] = (line[x] + b) & 255
                elif kind == 3:
                    line[x] = (line[x] + (a + b) // 2) & 255
                elif kind == 4:
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
            rows.append(bytes(line))
            prior = line
        pixels = bytearray()
        for line in rows:
            if channels == 3:
                pixels += line
            else:
                for x in range(width):
                    pixels += line[x * 4:x * 4 + 3]
        return cls(width, height, bytes(pixels))

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def crop(self, left, top, width, height):
        left, top = max(0, left), max(0, top)
        width, height = min(width, self.width - left), min(height, self.height - top)
        rows = [self.pixels[((top + y) * self.width + left) * 3:((top + y) * self.width + left + width) * 3]
                for y in range(height)]
        return Image(width, height, b"".join(rows))

    def save_png(self, path):
        raw = b"".join(b"\0" + self.pixels[y * self.width * 3:(y + 1) * self.width * 3]
                       for y in range(self.height))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(
                ">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n"
                    + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


class _CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


class CursorUnavailable(RuntimeError):
    pass


def pointer_cursor(display):
    """The X server's current pointer image: (width, height, hotspot, ARGB pixels, name).
    Wine shows a Windows cursor as an X cursor, so this is the cursor the user sees.
    Raises CursorUnavailable without the X libraries (libx11-6, libxfixes3)."""
    try:
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        xfixes = ctypes.CDLL(ctypes.util.find_library("Xfixes") or "libXfixes.so.3")
    except OSError as e:
        raise CursorUnavailable(f"cannot read the pointer's image: {e}") from None
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xfixes.XFixesQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                            ctypes.POINTER(ctypes.c_int)]
    xfixes.XFixesQueryVersion.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                          ctypes.POINTER(ctypes.c_int)]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(_CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError(f"cannot open display {display}")
    try:
        a, b = ctypes.c_int(), ctypes.c_int()
        if not xfixes.XFixesQueryExtension(dpy, ctypes.byref(a), ctypes.byref(b)):
            raise RuntimeError("the X server has no XFIXES")
        major, minor = ctypes.c_int(4), ctypes.c_int(0)
        xfixes.XFixesQueryVersion(dpy, ctypes.byref(major), ctypes.byref(minor))
        image = xfixes.XFixesGetCursorImage(dpy)
        if not image:
            raise RuntimeError("no cursor image")
        try:
            c = image.contents
            pixels = tuple(c.pixels[i] & 0xFFFFFFFF for i in range(c.width * c.height))
            name = c.name.decode(errors="replace") if c.name else ""
            return c.width, c.height, (c.xhot, c.yhot), pixels, name
        finally:
            x11.XFree(image)
    finally:
        x11.XCloseDisplay(dpy)


if __name__ == "__main__":
    # fresh_prefix for shell scripts, in the Wine environment they have set up:
    # wine_desktop.py fresh-prefix (makes $WINEPREFIX)
    import sys
    if sys.argv[1:] != ["fresh-prefix"] or not os.environ.get("WINEPREFIX"):
        sys.exit("usage: WINEPREFIX=PATH wine_desktop.py fresh-prefix")
    fresh_prefix(os.environ["WINEPREFIX"], os.environ)
