"""A private Linux desktop session for the file managers' tests and screenshots:
an X server, a session bus and the accessibility bus of its own, and a HOME in
which map archives have their MIME types.

Standard library only; the accessibility tree is read by atspi_tree.py in a
program of its own, so that this one binds to no bus. Everything started here
is stopped here, by its own process group: programs the session bus starts
for us belong to the bus's group.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

import xserver
from wine_desktop import compile_locales, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))


def uri_of(path):
    from urllib.parse import quote
    return "file://" + quote(os.path.abspath(path))


class Session:
    """Use as a context manager, or call close()."""

    def __init__(self, mime_xml=None, locale="C.UTF-8", width=1024, height=768):
        """mime_xml: the package's MIME types, installed for this session's user.
        locale: the session's LANG (and LC_ALL), from which the desktops take
        their language; compiled for the session (LOCPATH), as the machine may
        have few locales."""
        self.root = tempfile.mkdtemp(prefix="zmi-session.")
        self.processes = []
        self.xvfb = None
        self.bus = None
        try:
            self.xvfb, self.display = xserver.start_xvfb(os.path.join(self.root, "xvfb.log"),
                                                         width, height)
            home = os.path.join(self.root, "home")
            runtime = os.path.join(self.root, "runtime")
            os.makedirs(home)
            os.makedirs(runtime, mode=0o700)
            env = {k: v for k, v in os.environ.items()
                   if not k.startswith(("XDG_", "DBUS_", "WAYLAND", "GTK_", "QT_", "KDE"))}
            env.pop("XAUTHORITY", None)
            env.pop("SESSION_MANAGER", None)
            env.update(
                DISPLAY=self.display, HOME=home, XDG_RUNTIME_DIR=runtime,
                XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                XDG_CONFIG_HOME=os.path.join(home, ".config"),
                XDG_CACHE_HOME=os.path.join(home, ".cache"),
                XDG_DATA_DIRS="/usr/local/share:/usr/share",
                XDG_CONFIG_DIRS="/etc/xdg",
                LANG=locale, LC_ALL=locale, LANGUAGE="",
                # The toolkits speak to the accessibility bus only when asked to.
                GTK_MODULES="gail:atk-bridge", NO_AT_BRIDGE="0",
                QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                # GTK 4's GL renderers need a GPU that Xvfb does not have.
                GSK_RENDERER="cairo", LIBGL_ALWAYS_SOFTWARE="1",
                QT_QPA_PLATFORM="xcb")
            if not locale.startswith(("C.", "POSIX")) and locale != "C":
                locales = os.path.join(self.root, "locales")
                os.makedirs(locales)
                compile_locales(locales, [locale.split(".")[0]])
                env["LOCPATH"] = locales
            self.env = env
            self._start_bus()
            self.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], "at-spi")
            if mime_xml:
                self.install_mime(mime_xml)
        except BaseException:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _start_bus(self):
        read_end, write_end = os.pipe()
        try:
            with open(os.path.join(self.root, "bus.log"), "wb") as log:
                self.bus = subprocess.Popen(
                    ["dbus-daemon", "--session", "--nofork", f"--print-address={write_end}"],
                    pass_fds=(write_end,), env=self.env, stdin=subprocess.DEVNULL,
                    stdout=log, stderr=log, start_new_session=True)
            os.close(write_end)
            write_end = None
            address = b""
            with os.fdopen(read_end, "rb", closefd=False) as pipe:
                address = pipe.readline()
            if not address:
                raise RuntimeError("the session bus ended before it gave its address")
            self.env["DBUS_SESSION_BUS_ADDRESS"] = address.decode().strip()
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)

    def install_mime(self, xml):
        packages = os.path.join(self.env["XDG_DATA_HOME"], "mime", "packages")
        os.makedirs(packages, exist_ok=True)
        shutil.copy(xml, packages)
        self.run(["update-mime-database", os.path.dirname(packages)])

    def log_path(self, name):
        return os.path.join(self.root, name + ".log")

    def start(self, args, name, env=None):
        """Starts a program of the session in a process group of its own; its
        output goes to log_path(name)."""
        with open(self.log_path(name), "ab") as log:
            process = subprocess.Popen(args, env=dict(self.env, **(env or {})),
                                       stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                       start_new_session=True)
        self.processes.append(process)
        return process

    def start_with_plugins(self, args, name, folder, modules, env=None):
        """Starts a program that finds in the system's plugin folder its own
        files and the modules (paths) too. The folder it sees is a copy, bound
        over the system's in a mount namespace of the program's own (bwrap),
        so nothing is installed. Answers bwrap's process; program_under()
        finds the program itself."""
        copy = tempfile.mkdtemp(prefix="plugins.", dir=self.root)
        ours = {os.path.basename(module) for module in modules}
        # Copies, as links into the folder would lead back to the copy.
        for entry in os.listdir(folder):
            if entry not in ours and os.path.isfile(os.path.join(folder, entry)):
                shutil.copy(os.path.join(folder, entry), copy)
        for module in modules:
            shutil.copy(module, copy)
        return self.start(["bwrap", "--dev-bind", "/", "/", "--bind", copy, folder, *args], name,
                          env)

    def run(self, args, timeout=60, env=None, check=True):
        return subprocess.run(args, env=dict(self.env, **(env or {})), capture_output=True,
                              text=True, timeout=timeout, check=check, stdin=subprocess.DEVNULL)

    def log(self, name):
        try:
            with open(self.log_path(name), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def has_name(self, bus_name):
        """Whether a program holds the name on the session bus."""
        out = self.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                        "--object-path", "/org/freedesktop/DBus", "--method",
                        "org.freedesktop.DBus.NameHasOwner", bus_name], check=False)
        return out.returncode == 0 and "true" in out.stdout

    def wait_for_name(self, bus_name, timeout=60):
        wait_until(lambda: self.has_name(bus_name), timeout, f"{bus_name} on the session bus", 0.2)

    def accessible_tree(self, application=None):
        """The accessibility tree of the desktop's applications (or the one of
        that name), as atspi_tree.py prints it: nested dicts of role, name,
        text, states and children."""
        args = ["/usr/bin/python3", os.path.join(HERE, "atspi_tree.py")]
        if application:
            args.append(application)
        out = self.run(args, timeout=120)
        return json.loads(out.stdout)

    def screenshot(self, path, window=None):
        """The screen, or the window of that X id, as a PNG file."""
        self.run(["import", "-window", window or "root", path])

    def close(self):
        for process in reversed(self.processes):
            _stop_group(process)
        _stop_group(self.bus)
        xserver.stop(self.xvfb)
        shutil.rmtree(self.root, ignore_errors=True)


def program_under(bwrap, command):
    """The process id of the program of that command name that bwrap started
    (start_with_plugins), or None while there is none."""
    with open(f"/proc/{bwrap.pid}/task/{bwrap.pid}/children") as f:
        children = f.read().split()
    for child in children:
        try:
            with open(f"/proc/{child}/comm") as f:
                if f.read().strip() == command:
                    return int(child)
        except OSError:  # gone meanwhile
            continue
    return None


def _stop_group(process, patience=10):
    """Ends a process we started and everything in its group."""
    if process is None:
        return
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            break
        try:
            process.wait(timeout=patience)
            if sig == signal.SIGTERM:
                # What the group's leader left behind gets no second chance.
                os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            break
        except subprocess.TimeoutExpired:
            continue
        break
    if process.poll() is None:
        process.wait()


if __name__ == "__main__":
    sys.exit("a module for the desktop tests and scripts; nothing to run")
