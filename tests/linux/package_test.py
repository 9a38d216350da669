#!/usr/bin/env python3
"""The Debian package as dpkg installs it, used as the system uses it, then
purged, leaving nothing. Twice over:

- On the system itself, when the test runs as root (as CI does) and the
  package is not installed already: dpkg -i and --purge run shared-mime-info's
  trigger on /usr/share/mime/packages, so the MIME types come and go with the
  package through the system's own database, as a user's system has them
  (the package has no maintainer scripts of its own). ZMI_PACKAGE_TEST_SYSTEM=0
  leaves the system alone.
- Into a root of its own (dpkg --root, with a database of its own), always.
  dpkg runs no other package's trigger there, so the test checks that the
  trigger is declared and runs what it runs, update-mime-database, itself.

usage: package_test.py DEB
"""
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

DEB = os.path.abspath(sys.argv[1])
PK3, IWD = "application/x-idtech3-pk3", "application/x-callofduty-iwd"
# The level shot's four quarters, and where each lands in a 4:3 thumbnail.
QUARTERS = {"red": (255, 0, 0), "lime": (0, 255, 0), "blue": (0, 0, 255), "white": (255, 255, 255)}


def run(*command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=120,
                          **kwargs)


def make_archive(folder):
    """A map archive with one map and a JPEG level shot of four coloured quarters."""
    shot = os.path.join(folder, "shot.jpg")
    run("convert", "-size", "320x240", "xc:red", "xc:lime", "+append",
        "(", "-size", "320x240", "xc:blue", "xc:white", "+append", ")", "-append",
        "-quality", "95", shot)
    archive = os.path.join(folder, "zarn_test.pk3")
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("scripts/mp_zarn_test.arena",
                   '{\n  map "mp_zarn_test"\n  longname "Zarn Test"\n  gametype "dm sd"\n}\n')
        z.write(shot, "levelshots/mp_zarn_test.jpg")
    return archive, shot


class PackageSteps:
    """Install, use, purge: one test, in order, as each step needs the one before.
    A flavour says where (`root`, "/" for the system), with which dpkg, and
    how the MIME database follows the package."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.version = run("dpkg-deb", "-f", DEB, "Version").stdout.strip()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, installed):
        return os.path.join(self.root, installed.lstrip("/"))

    def test_install_use_purge(self):
        run(*self.dpkg, "-i", DEB)
        self.addCleanup(subprocess.run, [*self.dpkg, "--purge", "zarnmapinfo"],
                        capture_output=True)
        status = run(*self.dpkg, "-s", "zarnmapinfo").stdout
        self.assertIn("Status: install ok installed", status)
        listed = run(*self.dpkg, "-L", "zarnmapinfo").stdout.split("\n")
        files = sorted(p for p in listed if p and os.path.isfile(self.path(p)))
        self.assertEqual(files, [
            "/usr/bin/mapinfo",
            "/usr/share/bash-completion/completions/mapinfo",
            "/usr/share/doc/zarnmapinfo/changelog.Debian.gz",
            "/usr/share/doc/zarnmapinfo/copyright",
            "/usr/share/lintian/overrides/zarnmapinfo",
            "/usr/share/man/man1/mapinfo.1.gz",
            "/usr/share/mime/packages/zarnmapinfo.xml",
            "/usr/share/thumbnailers/zarnmapinfo.thumbnailer",
        ])
        self.mime_database_follows()
        with self.subTest("the tool"):
            self.check_tool()
        with self.subTest("the MIME types"):
            self.check_mime_types({"a.pk3": PK3, "B.PK3": PK3, "c.iwd": IWD, "D.IWD": IWD,
                                   "e.zip": "application/zip"})
        with self.subTest("the thumbnailer"):
            self.check_thumbnailer()
        with self.subTest("the manual and the completion"):
            self.check_manual_and_completion()

        run(*self.dpkg, "--purge", "zarnmapinfo")
        self.assertNotEqual(subprocess.run([*self.dpkg, "-s", "zarnmapinfo"],
                                           capture_output=True).returncode, 0)
        self.assertEqual([p for p in files if os.path.lexists(self.path(p))], [])
        self.check_left_after_purge(listed)

    def check_tool(self):
        mapinfo = self.path("/usr/bin/mapinfo")
        got = run(mapinfo, "--version").stdout
        self.assertEqual(got, f"mapinfo {self.version.rsplit('-', 1)[0]}\n")
        archive, _ = make_archive(self.tmp.name)
        listing = json.loads(run(mapinfo, "--json", archive).stdout)
        self.assertEqual([(m["mapName"], m["longName"], m["dm"], m["sd"], m["tdm"])
                          for m in listing[0]["maps"]],
                         [("mp_zarn_test", "Zarn Test", True, True, False)])
        self.assertIn("Zarn Test\tmp_zarn_test", run(mapinfo, archive).stdout)

    def check_mime_types(self, expected):
        home = os.path.join(self.tmp.name, "home")
        os.makedirs(home, exist_ok=True)
        env = dict(os.environ, XDG_DATA_HOME=home,
                   XDG_DATA_DIRS=self.path("/usr/share") + ":/usr/share")
        archive, _ = make_archive(self.tmp.name)
        for name, want in expected.items():
            path = os.path.join(home, name)
            shutil.copy(archive, path)
            got = run("gio", "info", "-a", "standard::content-type", path, env=env).stdout
            self.assertIn(f"standard::content-type: {want}\n", got, name)

    def check_thumbnailer(self):
        entry = {}
        with open(self.path("/usr/share/thumbnailers/zarnmapinfo.thumbnailer")) as f:
            for line in f.read().split("\n"):
                if "=" in line:
                    key, value = line.split("=", 1)
                    entry[key] = value
        self.assertEqual(entry["MimeType"].split(";")[:-1], [PK3, IWD])
        bin_dir = self.path("/usr/bin")
        env = dict(os.environ, PATH=bin_dir + os.pathsep + "/usr/bin:/bin")
        self.assertEqual(shutil.which(entry["TryExec"], path=env["PATH"]),
                         os.path.join(bin_dir, "mapinfo"))
        archive, shot = make_archive(self.tmp.name)
        source = os.path.join(self.tmp.name, "a map's archive.pk3")
        shutil.move(archive, source)
        out = os.path.join(self.tmp.name, "thumbnail 256.png")
        # As GNOME's thumbnail factory fills it: the size, each path quoted.
        line = (entry["Exec"].replace("%s", "256").replace("%i", shlex.quote(source))
                .replace("%o", shlex.quote(out)))
        subprocess.run(shlex.split(line), env=env, check=True, timeout=60)
        self.assertEqual(run("identify", "-format", "%m %wx%h", out).stdout, "PNG 256x192")
        # Each quarter's middle has its colour, give or take the JPEG's.
        for (x, y), colour in zip(((64, 48), (192, 48), (64, 144), (192, 144)), QUARTERS):
            pixel = run("convert", out, "-format", f"%[fx:int(255*p{{{x},{y}}}.r)],"
                        f"%[fx:int(255*p{{{x},{y}}}.g)],%[fx:int(255*p{{{x},{y}}}.b)]",
                        "info:").stdout
            got = [int(v) for v in pixel.split(",")]
            for have, want in zip(got, QUARTERS[colour]):
                self.assertLessEqual(abs(have - want), 8, f"{colour} at {x},{y}: {got}")
        # And the whole against the level shot scaled by ImageMagick.
        reference = os.path.join(self.tmp.name, "reference.png")
        run("convert", shot, "-filter", "Box", "-resize", "256x192!", reference)
        rmse = subprocess.run(["compare", "-metric", "RMSE", out, reference, "null:"],
                              capture_output=True, text=True).stderr
        self.assertLess(float(rmse.split("(")[1].split(")")[0]), 0.02, rmse)

    def check_manual_and_completion(self):
        page = run("man", "--warnings", "-E", "UTF-8", "-l",
                   self.path("/usr/share/man/man1/mapinfo.1.gz"),
                   env=dict(os.environ, MANWIDTH="80", MAN_KEEP_STDERR="1"))
        self.assertEqual(page.stderr, "")
        self.assertIn("--thumbnail", page.stdout)
        script = ('source /usr/share/bash-completion/bash_completion; source "$1"; '
                  'COMP_WORDS=(mapinfo --rotation t); COMP_CWORD=2; '
                  'COMP_LINE="mapinfo --rotation t"; COMP_POINT=${#COMP_LINE}; '
                  '_mapinfo mapinfo t --rotation 2>/dev/null; echo "${COMPREPLY[*]}"')
        got = run("bash", "-c", script, "bash",
                  self.path("/usr/share/bash-completion/completions/mapinfo")).stdout
        self.assertEqual(got, "tdm\n")


class IntoItsOwnRoot(PackageSteps, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.root = os.path.join(cls.tmp.name, "root")
        admin = os.path.join(cls.root, "var", "lib", "dpkg")
        for sub in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(admin, sub))
        open(os.path.join(admin, "status"), "w").close()
        os.makedirs(os.path.join(cls.root, "var", "log"))
        cls.dpkg = ["dpkg", f"--root={cls.root}"]

    def mime_database_follows(self):
        # On a system, GNOME's shared-mime-info rebuilds the database by the
        # trigger it declares on our folder.
        with open("/var/lib/dpkg/info/shared-mime-info.triggers") as f:
            self.assertIn("interest-noawait /usr/share/mime/packages", f.read().split("\n"))
        run("update-mime-database", self.path("/usr/share/mime"))

    def check_left_after_purge(self, listed):
        # The trigger's run after the purge (shared-mime-info keeps the folder
        # of definitions, which the root has no other package to own): the
        # types are gone with the package.
        mime = self.path("/usr/share/mime")
        os.makedirs(os.path.join(mime, "packages"))
        run("update-mime-database", mime)
        with open(os.path.join(mime, "globs2")) as f:
            self.assertNotIn("pk3", f.read().lower())
        # Without the database the test made, nothing is left but dpkg's own
        # database and log.
        shutil.rmtree(mime)
        left = []
        for folder, dirs, names in os.walk(self.root):
            relative = os.path.relpath(folder, self.root)
            if relative != "var" and not relative.startswith("var/"):
                left += [os.path.normpath(os.path.join(relative, n)) for n in dirs + names]
        # /usr/share held the test's database during the purge.
        self.assertEqual(sorted(left), ["usr", "usr/share", "var"])


def installs_on_system():
    if os.environ.get("ZMI_PACKAGE_TEST_SYSTEM") == "0" or os.geteuid() != 0:
        return False
    # A package already there is the machine owner's: never purged by a test.
    return subprocess.run(["dpkg", "-s", "zarnmapinfo"], capture_output=True).returncode != 0


@unittest.skipUnless(installs_on_system(),
                     "installs on the system only as root, where the package is not installed")
class OnTheSystem(PackageSteps, unittest.TestCase):
    root = "/"
    dpkg = ["dpkg"]

    def mime_database_follows(self):
        # Nothing run by the test: dpkg ran the trigger at the end of -i.
        pass

    def check_left_after_purge(self, listed):
        # Of what the package brought, only folders other packages own stay.
        def owned_by_others(path):
            return os.path.isdir(path) and subprocess.run(
                ["dpkg", "-S", path], capture_output=True).returncode == 0
        self.assertEqual([p for p in listed if p not in ("", "/.") and os.path.lexists(p)
                          and not owned_by_others(p)], [])
        # The trigger ran again at the end of --purge: the system's database
        # no longer knows our types, and a map archive is a ZIP file again.
        with open("/usr/share/mime/globs2") as f:
            self.assertNotIn("pk3", f.read().lower())
        self.check_mime_types({"f.pk3": "application/zip", "g.iwd": "application/zip"})
        self.assertEqual([n for n in os.listdir("/var/lib/dpkg/info")
                          if n.startswith("zarnmapinfo.")], [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
