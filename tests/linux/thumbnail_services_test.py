#!/usr/bin/env python3
"""The thumbnailer as the desktops' own thumbnail services run it, on the
sample archives of both kinds at both sizes: XFCE's tumbler (which Thunar
asks over D-Bus, and which reads the picture back through the file it made
itself and keeps open) and GNOME's thumbnail factory (which runs the
thumbnailer inside bubblewrap). Each gets a session bus, a home and caches
of its own; the tool is found on PATH, as the .thumbnailer file names it.

usage: thumbnail_services_test.py MAPINFO SAMPLES_DIR DATA_DIR
"""
import hashlib
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

TUMBLERD = "/usr/lib/x86_64-linux-gnu/tumbler-1/tumblerd"
PK3, IWD = "application/x-idtech3-pk3", "application/x-callofduty-iwd"
# Each flavour of the freedesktop cache, and the size its thumbnailer is asked for.
FLAVOURS = {"normal": 128, "large": 256}
# Long enough for a loaded machine; a service that never answers fails instead of hanging.
PATIENCE_S = 60


def archives(samples, folder):
    """The samples as a download folder holds them, named as users name them."""
    os.makedirs(folder, exist_ok=True)
    found = []
    for sample, copy, mime in (("zarn_sample.pk3", "Zarn maps.pk3", PK3),
                               ("zarn_sample.iwd", "zarn_cod2.iwd", IWD)):
        path = os.path.join(folder, copy)
        shutil.copy(os.path.join(samples, sample), path)
        found.append((path, mime))
    return found


def uri_of(path):
    from gi.repository import Gio
    return Gio.File.new_for_path(path).get_uri()


def png_facts(path):
    """The PNG's size and its text chunks, read by the format's own rules."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path}: not a PNG"
    at, size, texts = 8, None, {}
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        assert zlib.crc32(kind + body) == struct.unpack(">I", data[at + 8 + length:at + 12 + length])[0]
        if kind == b"IHDR":
            size = struct.unpack(">II", body[:8])
        elif kind == b"tEXt":
            key, value = body.split(b"\0", 1)
            texts[key.decode("latin-1")] = value.decode("latin-1")
        at += 12 + length
    return size, texts


def rgba(path):
    return subprocess.run(["convert", path, "-depth", "8", "rgba:-"], check=True,
                          capture_output=True, timeout=PATIENCE_S).stdout


class Service:
    """What both services' cases share: the desktop files installed for one
    user, and the check of a cached thumbnail against the tool's own."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        root = cls.tmp.name
        cls.env = dict(os.environ, HOME=os.path.join(root, "home"),
                       XDG_DATA_HOME=os.path.join(root, "home", "data"),
                       XDG_CACHE_HOME=os.path.join(root, "home", "cache"),
                       XDG_CONFIG_HOME=os.path.join(root, "home", "config"),
                       XDG_DATA_DIRS="/usr/share")
        data = cls.env["XDG_DATA_HOME"]
        os.makedirs(os.path.join(data, "mime", "packages"))
        os.makedirs(os.path.join(data, "thumbnailers"))
        shutil.copy(os.path.join(DATA, "zarnmapinfo.xml"), os.path.join(data, "mime", "packages"))
        shutil.copy(os.path.join(DATA, "zarnmapinfo.thumbnailer"), os.path.join(data, "thumbnailers"))
        subprocess.run(["update-mime-database", os.path.join(data, "mime")], check=True,
                       stderr=subprocess.DEVNULL, timeout=PATIENCE_S)
        cls.archives = archives(SAMPLES, os.path.join(root, "Downloads"))
        # What the tool itself makes at each size, for the services' pictures to match.
        cls.expected = {}
        for size in FLAVOURS.values():
            for path, _ in cls.archives:
                out = os.path.join(root, f"expected-{size}-{os.path.basename(path)}.png")
                subprocess.run([MAPINFO, "--thumbnail", str(size), path, out], check=True,
                               timeout=PATIENCE_S)
                cls.expected[size, path] = out

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def check_cached(self, path, flavour):
        uri = uri_of(path)
        cached = os.path.join(self.env["XDG_CACHE_HOME"], "thumbnails", flavour,
                              hashlib.md5(uri.encode()).hexdigest() + ".png")
        self.assertTrue(os.path.isfile(cached), f"{flavour}: no thumbnail of {uri} in the cache")
        size, texts = png_facts(cached)
        side = FLAVOURS[flavour]
        self.assertEqual(size, (side, side * 3 // 4))
        self.assertEqual(texts.get("Thumb::URI"), uri)
        # tumbler gives the fraction of the second too, GNOME's factory whole seconds.
        self.assertEqual(int(float(texts.get("Thumb::MTime", "nan"))), int(os.stat(path).st_mtime))
        self.assertEqual(rgba(cached), rgba(self.expected[side, path]), f"{flavour}: {uri}")


class Tumbler(Service, unittest.TestCase):
    """tumblerd on this test's session bus, asked as Thunar asks it."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        from gi.repository import Gio
        bin_dir = os.path.join(cls.tmp.name, "bin")
        os.makedirs(bin_dir)
        os.symlink(MAPINFO, os.path.join(bin_dir, "mapinfo"))
        cls.env["PATH"] = bin_dir + os.pathsep + os.environ.get("PATH", "")
        cls.log = open(os.path.join(cls.tmp.name, "tumblerd.log"), "w+")
        cls.tumblerd = subprocess.Popen([TUMBLERD], env=cls.env, stdout=cls.log,
                                        stderr=subprocess.STDOUT)
        cls.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    @classmethod
    def tearDownClass(cls):
        cls.tumblerd.terminate()
        cls.tumblerd.wait(timeout=PATIENCE_S)
        cls.log.close()
        super().tearDownClass()

    def queue(self, uri, mime, flavour):
        """Asks for one thumbnail and waits for the request to finish: the URIs
        that came Ready, and the errors, as the signals sent to us tell them."""
        from gi.repository import Gio, GLib
        loop = GLib.MainLoop()
        got = {"handle": None, "ready": [], "errors": [], "finished": False}

        # Called from the loop alone, so only once the call below has returned its handle.
        def on_signal(_conn, _sender, _path, _iface, name, params):
            values = params.unpack()
            if values[0] != got["handle"]:
                return
            if name == "Ready":
                got["ready"] += values[1]
            elif name == "Error":
                got["errors"].append(f"{', '.join(values[1])}: {values[3]}")
            elif name == "Finished":
                got["finished"] = True
                loop.quit()

        subscription = self.bus.signal_subscribe(
            None, "org.freedesktop.thumbnails.Thumbnailer1", None,
            "/org/freedesktop/thumbnails/Thumbnailer1", None, Gio.DBusSignalFlags.NONE, on_signal)
        try:
            # The name appears once tumblerd has read its plugins; until then the call
            # fails. Never started by the bus: that one would have the bus's environment.
            for _ in range(PATIENCE_S * 10):
                try:
                    reply = self.bus.call_sync(
                        "org.freedesktop.thumbnails.Thumbnailer1",
                        "/org/freedesktop/thumbnails/Thumbnailer1",
                        "org.freedesktop.thumbnails.Thumbnailer1", "Queue",
                        GLib.Variant("(asasssu)", ([uri], [mime], flavour, "default", 0)),
                        GLib.VariantType("(u)"), Gio.DBusCallFlags.NO_AUTO_START, PATIENCE_S * 1000,
                        None)
                    got["handle"] = reply.unpack()[0]
                    break
                except GLib.Error as e:
                    if "ServiceUnknown" not in str(e) and "NameHasNoOwner" not in str(e):
                        raise
                    self.assertIsNone(self.tumblerd.poll(), "tumblerd ended")
                    GLib.usleep(100_000)
            self.assertIsNotNone(got["handle"], "tumblerd never took its name on the bus")
            timeout = GLib.timeout_add_seconds(PATIENCE_S, loop.quit)
            loop.run()
            GLib.source_remove(timeout)
        finally:
            self.bus.signal_unsubscribe(subscription)
        self.assertTrue(got["finished"], f"no Finished for {uri}")
        return got["ready"], got["errors"]

    def test_each_archive_at_each_size(self):
        for path, mime in self.archives:
            for flavour in FLAVOURS:
                with self.subTest(archive=os.path.basename(path), flavour=flavour):
                    uri = uri_of(path)
                    ready, errors = self.queue(uri, mime, flavour)
                    self.assertEqual(errors, [])
                    self.assertEqual(ready, [uri])
                    self.check_cached(path, flavour)


# GNOME's factory, run in a process of its own (see Gnome): generates and
# saves each thumbnail it is given, and prints what became of each.
FACTORY = r"""
import json, os, sys
import gi
gi.require_version("GnomeDesktop", "3.0")
from gi.repository import GnomeDesktop, GLib
sizes = {"normal": GnomeDesktop.DesktopThumbnailSize.NORMAL,
         "large": GnomeDesktop.DesktopThumbnailSize.LARGE}
results = []
for uri, mime, flavour, mtime in json.loads(sys.argv[1]):
    factory = GnomeDesktop.DesktopThumbnailFactory.new(sizes[flavour])
    if not factory.can_thumbnail(uri, mime, mtime):
        results.append("no thumbnailer")
        continue
    try:
        picture = factory.generate_thumbnail(uri, mime)
        factory.save_thumbnail(picture, uri, mtime)
        results.append("saved")
    except GLib.Error as e:
        results.append(e.message)
print(json.dumps(results))
"""


class Gnome(Service, unittest.TestCase):
    """GnomeDesktop.DesktopThumbnailFactory, which GNOME Files uses."""

    def test_each_archive_at_each_size(self):
        # The factory's sandbox sees /usr alone, where the package puts the
        # tool: so the factory runs where /usr/local/bin holds the built tool
        # and nothing else (and so does /usr/bin/mapinfo, where the package is
        # installed), the machine's own files untouched.
        tool = ["--tmpfs", "/usr/local/bin", "--ro-bind", MAPINFO, "/usr/local/bin/mapinfo"]
        if os.path.exists("/usr/bin/mapinfo"):
            tool += ["--ro-bind", MAPINFO, "/usr/bin/mapinfo"]
        env = dict(self.env, PATH="/usr/local/bin:/usr/bin:/bin")
        # A sanitizers' build finds its leaks by tracing itself, which the
        # sandbox forbids; its other checks still run there.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        cases = [(uri_of(path), mime, flavour, int(os.stat(path).st_mtime))
                 for path, mime in self.archives for flavour in FLAVOURS]
        run = subprocess.run(
            ["bwrap", "--dev-bind", "/", "/", *tool, "--die-with-parent",
             "/usr/bin/python3", "-c", FACTORY, json.dumps(cases)],
            env=env, capture_output=True, text=True, timeout=PATIENCE_S * len(cases))
        self.assertEqual(run.returncode, 0, run.stderr)
        results = json.loads(run.stdout)
        for (uri, _, flavour, _), result, (path, _) in zip(
                cases, results, [a for a in self.archives for _ in FLAVOURS]):
            with self.subTest(archive=os.path.basename(path), flavour=flavour):
                self.assertEqual(result, "saved")
                self.check_cached(path, flavour)


if __name__ == "__main__":
    MAPINFO, SAMPLES, DATA = (os.path.abspath(a) for a in sys.argv[1:4])
    if os.environ.get("ZMI_PRIVATE_SESSION_BUS") != "1":
        # A session bus of the test's own, which ends with it.
        os.environ["ZMI_PRIVATE_SESSION_BUS"] = "1"
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable,
                                       os.path.abspath(__file__), *sys.argv[1:]])
    import gi
    gi.require_version("Gio", "2.0")
    unittest.main(argv=sys.argv[:1], verbosity=2)
