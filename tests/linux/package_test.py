#!/usr/bin/env python3
"""The release's Debian packages: the tool's and the file managers' plugins'.

Each package is made twice from the same build (scripts/release --debian), to
the same bytes, and read as it is, without installing it: its fields, its
files, its objects (stripped, linked to the system's libraries, no build path
in them) and lintian's verdict; the tool's unpacked mapinfo runs.

Then the tool's package as dpkg installs it, used as the system uses it, then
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

usage: package_test.py BUILD [DIST]
  BUILD  the native build the packages are made from (build/native)
  DIST   the folder where the release put them (dist/); without it the test
         makes them into a folder of its own first
"""
import filecmp
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.path.abspath(sys.argv[1])
DIST = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
TOOL, NAUTILUS, THUNAR, KDE = ("zarnmapinfo", "zarnmapinfo-nautilus", "zarnmapinfo-thunar",
                               "zarnmapinfo-kde")
PACKAGES = (TOOL, NAUTILUS, THUNAR, KDE)
DEB = None  # the tool's package, once made
PK3, IWD = "application/x-idtech3-pk3", "application/x-callofduty-iwd"
# The level shot's four quarters, and where each lands in a 4:3 thumbnail.
QUARTERS = {"red": (255, 0, 0), "lime": (0, 255, 0), "blue": (0, 0, 255), "white": (255, 255, 255)}
MADE = tempfile.TemporaryDirectory()


def run(*command, timeout=120, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=timeout,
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


def make_packages(out):
    """The Debian packages of BUILD, made by the release, into OUT: name -> path."""
    made = run(os.path.join(REPO, "scripts", "release"), "--debian", out, BUILD,
               timeout=600).stdout.split()
    return {os.path.basename(path).split("_")[0]: path for path in made}


def packages_in(folder):
    found = {}
    for name in os.listdir(folder):
        match = re.fullmatch(r"(zarnmapinfo(?:-[a-z]+)?)_[^_]+_amd64\.deb", name)
        if match:
            found[match.group(1)] = os.path.join(folder, name)
    return found


def setUpModule():
    global FIRST, SECOND, DEB
    FIRST = packages_in(DIST) if DIST else make_packages(os.path.join(MADE.name, "first"))
    SECOND = make_packages(os.path.join(MADE.name, "second"))
    DEB = FIRST.get(TOOL)


def tearDownModule():
    MADE.cleanup()


def field(deb, name):
    return run("dpkg-deb", "-f", deb, name).stdout.strip()


def relations(deb, name):
    """A relation field's package names, alternatives too, each with its
    version condition."""
    text = field(deb, name)
    return dict(re.fullmatch(r"([a-z0-9.+-]+)(?: \((.*)\))?", part.strip()).groups()
                for part in re.split(r"[,|]", text)) if text else {}


def needed(path):
    return re.findall(r"\(NEEDED\)\s+Shared library: \[(.*)\]", run("readelf", "-d", path).stdout)


def owner(soname):
    """The package of this machine's that holds a shared library, by its name."""
    listed = run("dpkg", "-S", f"*/x86_64-linux-gnu/{soname}").stdout
    return {line.split(":")[0] for line in listed.split("\n") if line}


def shlibs_names(package):
    """The package names that Debian's data of a library package's objects
    make dependencies of (its shlibs and symbols files)."""
    names = set()
    for kind in ("shlibs", "symbols"):
        got = subprocess.run(["dpkg-query", "--control-show", f"{package}:amd64", kind],
                             capture_output=True, text=True)
        for line in got.stdout.split("\n"):
            if not line or line.startswith("udeb:"):
                continue
            if kind == "shlibs":
                names |= {p.split()[0] for p in re.split(r"[,|]", line.split(None, 2)[2])}
            elif line[0] == "|":  # a template some of its symbols ask for instead
                names |= {p.split()[0] for p in re.split(r"[,|]", line[1:])}
            elif line[0] not in " *#":
                names |= {p.split()[0] for p in re.split(r"[,|]", line.split(None, 1)[1])}
    return names


# What each plugin package is for: the library of its file manager's that it
# links to, its other relations, its Debian section, and the folders its
# plugins go into (each of them holds exactly one).
PLUGINS = {
    NAUTILUS: {"library": "libnautilus-extension4", "Recommends": {TOOL}, "depends": set(),
               "Enhances": "nautilus", "Section": "gnome",
               "folders": ["usr/lib/x86_64-linux-gnu/nautilus/extensions-4"]},
    THUNAR: {"library": "libthunarx-3-0", "Recommends": {TOOL}, "depends": set(),
             "Enhances": "thunar", "Section": "xfce",
             "folders": ["usr/lib/x86_64-linux-gnu/thunarx-3"]},
    # KDE loads a plugin for a file by its MIME type, which the tool's
    # package defines: without it neither plugin ever runs.
    KDE: {"library": "libkf5kio", "Recommends": {"kio-extras"}, "depends": {TOOL},
          "Enhances": "dolphin", "Section": "kde",
          "folders": ["usr/lib/x86_64-linux-gnu/qt5/plugins/kf5/propertiesdialog",
                      "usr/lib/x86_64-linux-gnu/qt5/plugins/kf5/thumbcreator"]},
}
PLUGIN_FILES = {NAUTILUS: ["libzarnmapinfo-nautilus.so"], THUNAR: ["zarnmapinfo-thunar.so"]}
TOOL_FILES = [
    "usr/bin/mapinfo",
    "usr/share/bash-completion/completions/mapinfo",
    "usr/share/doc/zarnmapinfo/changelog.Debian.gz",
    "usr/share/doc/zarnmapinfo/copyright",
    "usr/share/lintian/overrides/zarnmapinfo",
    "usr/share/man/man1/mapinfo.1.gz",
    "usr/share/mime/packages/zarnmapinfo.xml",
    "usr/share/thumbnailers/zarnmapinfo.thumbnailer",
]
# What the tool links to: the C library, zlib and libjpeg-turbo (its C++
# runtime is linked in).
TOOL_LIBRARIES = {"libc6", "zlib1g", "libjpeg62-turbo"}


class Packages(unittest.TestCase):
    """Each package as it is, unpacked into a folder of the test's own."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.trees = {}
        for name, deb in FIRST.items():
            cls.trees[name] = os.path.join(cls.tmp.name, name)
            run("dpkg-deb", "-x", deb, cls.trees[name])

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def files(self, name):
        tree = self.trees[name]
        return sorted(os.path.relpath(os.path.join(folder, f), tree)
                      for folder, _, names in os.walk(tree) for f in names)

    def objects(self, name):
        return [f for f in self.files(name) if f.endswith(".so") or f.startswith("usr/bin/")]

    def test_each_made_twice_the_same_bytes(self):
        self.assertEqual(sorted(FIRST), sorted(PACKAGES))
        self.assertEqual(sorted(SECOND), sorted(PACKAGES))
        for name in PACKAGES:
            with self.subTest(name):
                self.assertTrue(filecmp.cmp(FIRST[name], SECOND[name], shallow=False))

    def test_lintian_clean_and_each_override_used(self):
        debs = [FIRST[name] for name in PACKAGES]
        got = subprocess.run(["lintian", "--fail-on", "error,warning", "--display-info", *debs],
                             capture_output=True, text=True, timeout=300)
        self.assertEqual(got.returncode, 0, got.stdout + got.stderr)
        # An override that no longer matches what lintian finds is one that
        # is no longer true.
        self.assertNotRegex(got.stdout, r"(unused|mismatched)-override")

    def test_tool_links_the_system_libraries_and_no_desktop(self):
        depends = relations(FIRST[TOOL], "Depends")
        self.assertEqual(set(depends), TOOL_LIBRARIES)
        for name in ("Recommends", "Suggests", "Enhances", "Pre-Depends"):
            self.assertEqual(field(FIRST[TOOL], name), "", name)
        mapinfo = os.path.join(self.trees[TOOL], "usr/bin/mapinfo")
        self.assertTrue({"libz.so.1", "libjpeg.so.62", "libc.so.6"} <= set(needed(mapinfo)))
        # Each is the system's own, as the loader finds it.
        listing = run("ldd", mapinfo).stdout
        loaded = dict(re.findall(r"^\s*(\S+) => (\S+)", listing, re.M))
        for soname in needed(mapinfo):
            with self.subTest(soname):
                if soname.startswith("ld-linux"):
                    # The dynamic loader, at the path the ABI fixes.
                    self.assertIn(f"/lib64/{soname}", listing)
                    continue
                self.assertRegex(loaded[soname], r"^(/usr)?/lib/x86_64-linux-gnu/")
                self.assertTrue(owner(soname) & TOOL_LIBRARIES, soname)
        got = run(mapinfo, "--version").stdout
        self.assertEqual(got, f"mapinfo {field(FIRST[TOOL], 'Version').rsplit('-', 1)[0]}\n")

    def test_plugins_depend_on_their_libraries(self):
        version = field(FIRST[TOOL], "Version")
        for name, plugin in PLUGINS.items():
            with self.subTest(name):
                depends = relations(FIRST[name], "Depends")
                self.assertTrue([d for d in depends if d.startswith(plugin["library"])], depends)
                # Every library its objects link to is depended on, and every
                # other name is what Debian's data of those libraries adds, but
                # for what the package needs beyond libraries.
                owners = set()
                for path in self.objects(name):
                    for soname in needed(os.path.join(self.trees[name], path)):
                        owners |= owner(soname)
                self.assertLessEqual(owners, set(depends))
                added = set().union(*(shlibs_names(o) for o in owners))
                self.assertEqual(set(depends) - owners - added, plugin["depends"])
                for other in plugin["depends"]:
                    self.assertEqual(depends[other], f"= {version}")
                self.assertEqual(set(relations(FIRST[name], "Recommends")), plugin["Recommends"])
                self.assertEqual(field(FIRST[name], "Enhances"), plugin["Enhances"])
                self.assertEqual(field(FIRST[name], "Section"), plugin["Section"])
                self.assertEqual(field(FIRST[name], "Source"), TOOL)
                self.assertEqual(field(FIRST[name], "Version"), version)
                # No desktop's library in the tool's package, and the plugin's
                # own is in no other plugin's.
                for other in PACKAGES:
                    if other != name:
                        self.assertFalse([d for d in relations(FIRST[other], "Depends")
                                          if d.startswith(plugin["library"])], other)

    def test_files(self):
        self.assertEqual(self.files(TOOL), TOOL_FILES)
        for name, plugin in PLUGINS.items():
            with self.subTest(name):
                doc = [f"usr/share/doc/{name}/changelog.Debian.gz", f"usr/share/doc/{name}/copyright",
                       f"usr/share/lintian/overrides/{name}"]
                plugins = [f for f in self.files(name) if f not in doc]
                self.assertEqual(sorted(os.path.dirname(f) for f in plugins),
                                 sorted(plugin["folders"]))
                self.assertTrue(all(f.endswith(".so") for f in plugins), plugins)
                if name in PLUGIN_FILES:
                    self.assertEqual([os.path.basename(f) for f in plugins], PLUGIN_FILES[name])
                self.assertEqual(sorted(plugins + doc), self.files(name))

    def test_documents_and_entries(self):
        epoch = int(run("git", "-C", REPO, "log", "-1", "--format=%ct").stdout)
        with open(os.path.join(REPO, "LICENSE")) as f:
            licence_line = next(line for line in f if line.strip() and not
                                line.startswith(("MIT", "Copyright")))
        for name in PACKAGES:
            with self.subTest(name):
                doc = os.path.join(self.trees[name], "usr/share/doc", name)
                with open(os.path.join(doc, "copyright")) as f:
                    copyright_text = f.read()
                self.assertIn("License: Expat", copyright_text)
                self.assertIn(" " + licence_line.strip(), copyright_text)
                changelog = run("zcat", os.path.join(doc, "changelog.Debian.gz")).stdout
                self.assertTrue(changelog.startswith(
                    f"zarnmapinfo ({field(FIRST[name], 'Version')}) unstable; urgency=medium\n"))
                # Every entry root's, its mode Debian's, its time the commit's.
                for line in run("dpkg-deb", "-c", FIRST[name]).stdout.split("\n")[:-1]:
                    mode, owners, _, day, clock, path = line.split(None, 5)
                    self.assertEqual(owners, "root/root", path)
                    want = ("drwxr-xr-x" if mode[0] == "d" else
                            "-rwxr-xr-x" if path.startswith("./usr/bin/") else "-rw-r--r--")
                    self.assertEqual(mode, want, path)
                    self.assertEqual(os.path.getmtime(os.path.join(self.trees[name], path)),
                                     epoch, path)
                description = field(FIRST[name], "Description").split("\n")
                self.assertGreater(len(description), 2)
                self.assertLessEqual(max(len(line) for line in description), 80)

    def test_objects_stripped_with_no_build_path(self):
        paths = [os.fsencode(p) for p in {REPO, BUILD, os.path.realpath(REPO)}]
        for name in PACKAGES:
            objects = self.objects(name)
            self.assertTrue(objects, name)
            for path in objects:
                with self.subTest(path):
                    full = os.path.join(self.trees[name], path)
                    sections = run("readelf", "-S", "-W", full).stdout
                    for section in (".symtab", ".debug_info", ".comment"):
                        self.assertNotIn(f" {section} ", sections)
                    self.assertNotRegex(run("readelf", "-d", full).stdout, r"R(UN)?PATH")
                    self.assertTrue(needed(full))
            for path in self.files(name):
                with open(os.path.join(self.trees[name], path), "rb") as f:
                    data = f.read()
                for build_path in paths:
                    self.assertFalse(build_path in data, f"{name}: {path} holds {build_path}")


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
        # The root holds no libraries for the package's Depends: its mapinfo
        # runs on the system's, as the loader finds them.
        cls.dpkg = ["dpkg", f"--root={cls.root}", "--force-depends"]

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
