"""Reads one tab of a Qt program's Properties dialog through AT-SPI, as a
screen reader reaches it, and works it: run as a program of its own under the
desktop session's environment (see linux_desktop.accessible_tree).

KDE's dialog keeps its pages in a view whose accessible object lists no
children, so the pages cannot be walked down to from the application: the
walk starts from what has the keyboard focus instead, which is moved with the
Tab key until it is inside the dialog's tab widget.

usage: atspi_tab.py WINDOW TITLE EXPECT [PICK_KEYS GOT COPY]
  WINDOW  the dialog's X window id; TITLE the tab's title
  EXPECT  a text the tab shows once it is filled
  PICK_KEYS, GOT, COPY  presses Down that many times in the tab's list of
          maps, waits for the text GOT, then presses the button named COPY
Prints JSON: {"tabs": [...], "shown": [[role, name], ...], "picked": [...]}
"""

import json
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

PATIENCE = 30


def pump(seconds):
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.iteration(False):
            pass
        time.sleep(0.02)


def showing(accessible):
    try:
        return accessible.get_state_set().contains(Atspi.StateType.SHOWING)
    except GLib.Error:
        return False


def children(accessible):
    out = []
    for i in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(i)
        if child is not None:
            out.append(child)
    return out


def walk(accessible):
    yield accessible
    for child in children(accessible):
        yield from walk(child)


def top(accessible):
    """The highest ancestor that its parent still lists among its children."""
    while True:
        parent = accessible.get_parent()
        if parent is None or accessible not in children(parent):
            return accessible
        accessible = parent


def shown(root):
    return [[a.get_role_name(), a.get_name() or ""] for a in walk(root) if showing(a)]


def find(root, role, name=None):
    for a in walk(root):
        if a.get_role_name() == role and (name is None or a.get_name() == name) and showing(a):
            return a
    return None


def wait_for(condition, what):
    end = time.monotonic() + PATIENCE
    while time.monotonic() < end:
        found = condition()
        if found:
            return found
        pump(0.2)
    raise SystemExit(f"atspi_tab: gave up waiting for {what}")


def press(accessible):
    names = [Atspi.Action.get_action_name(accessible, i)
             for i in range(Atspi.Action.get_n_actions(accessible))]
    Atspi.Action.do_action(accessible, names.index("Press") if "Press" in names else 0)


def main(argv):
    window, title, expect = argv[1:4]
    focused = []
    listener = Atspi.EventListener.new(
        lambda event: focused.append(event.source) if event.detail1 == 1 else None)
    listener.register("object:state-changed:focused")
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)

    def tab_widget():
        # Tab by Tab until the focus is inside the tab widget, whose page
        # tab list is then among what the walk from it reaches.
        for accessible in reversed(focused):
            root = top(accessible)
            if find(root, "page tab", title):
                return root
        subprocess.run(["xdotool", "key", "Tab"], check=True)
        return None

    root = wait_for(tab_widget, "the focus inside the dialog's tabs")
    tabs = [a.get_name() for a in walk(root) if a.get_role_name() == "page tab"]
    press(find(root, "page tab", title))
    wait_for(lambda: find(root, "label", expect), f"the text {expect!r}")
    result = {"tabs": tabs, "shown": shown(root)}
    if len(argv) > 4:
        keys, got, copy = int(argv[4]), argv[5], argv[6]
        # Qt's combo box takes no focus through AT-SPI: Tab to it, as a user would.
        def on_list():
            if focused and focused[-1].get_role_name() == "combo box" and showing(focused[-1]):
                return True
            subprocess.run(["xdotool", "key", "Tab"], check=True)
            return False

        wait_for(on_list, "the focus on the list of maps")
        for _ in range(keys):
            subprocess.run(["xdotool", "key", "Down"], check=True)
        wait_for(lambda: find(root, "label", got), f"the text {got!r}")
        press(find(root, "push button", copy))
        pump(0.5)
        result["picked"] = shown(root)
    json.dump(result, sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
