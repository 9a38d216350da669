"""Reads and works Thunar's Properties dialogs through the accessibility bus, in
a program of its own under the session's environment (linux_desktop.py), so
that each session binds its own bus. Prints JSON.

  tab DIALOG TITLE          the tab of that title, made current once filled
  pick DIALOG TITLE INDEX   picks item INDEX of the tab's drop-down list
  click DIALOG TITLE NAME   clicks the tab's button of that name
  waiting DIALOG TITLE      the tab of that title, made current while it still waits
  close DIALOG NAME         clicks the dialog's button of that name, waits until it is gone
  dialogs                   the titles of Thunar's windows

DIALOG is a text that the dialog's title holds (the file's name)."""

import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

PATIENCE = 60
MAX_DEPTH = 40


def poll(find, what):
    end = time.monotonic() + PATIENCE
    while True:
        try:
            found = find()
        except Exception:  # an object gone while it is read
            found = None
        if found:
            return found
        if time.monotonic() > end:
            raise SystemExit(f"no {what} within {PATIENCE} s")
        time.sleep(0.2)


def children(accessible):
    for i in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(i)
        if child is not None:
            yield child


def walk(accessible, depth=0):
    yield accessible
    if depth < MAX_DEPTH:
        for child in children(accessible):
            yield from walk(child, depth + 1)


def thunar():
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        if (app.get_name() or "").lower() == "thunar":
            return app
    return None


def windows():
    app = thunar()
    return list(children(app)) if app else []


def dialog(title):
    return next((w for w in windows() if title in (w.get_name() or "")), None)


def tab_of(window, title):
    return next((a for a in walk(window)
                 if a.get_role_name() == "page tab" and a.get_name() == title), None)


def node(accessible, depth=0):
    item = {"role": accessible.get_role_name() or "", "name": accessible.get_name() or "",
            "description": accessible.get_description() or ""}
    text = accessible.get_text_iface()
    if text is not None:
        item["text"] = text.get_text(0, text.get_character_count())
    states = accessible.get_state_set()
    item["showing"] = states.contains(Atspi.StateType.SHOWING)
    component = accessible.get_component_iface()
    if component is not None:
        r = component.get_extents(Atspi.CoordType.SCREEN)
        item["extents"] = [r.x, r.y, r.width, r.height]
    item["children"] = [node(c, depth + 1) for c in children(accessible)] if depth < MAX_DEPTH else []
    return item


def filled(tab):
    """The tab once its archive is read: something besides the waiting spinner."""
    roles = [a.get_role_name() for a in walk(tab)]
    return "animation" not in roles and ("label" in roles or "text" in roles)


def waiting(tab):
    """The tab while its archive is being read: its spinner."""
    return "animation" in [a.get_role_name() for a in walk(tab)]


def current_tab(dialog_title, title, until=filled):
    window = poll(lambda: dialog(dialog_title), f"dialog of {dialog_title}")
    tab = poll(lambda: tab_of(window, title), f"tab {title}")
    tabs = tab.get_parent()
    tabs.get_selection_iface().select_child(tab.get_index_in_parent())
    poll(lambda: until(tab), f"{until.__name__} tab {title}")
    return window, tab


def button(root, name):
    return next((a for a in walk(root)
                 if a.get_role_name() == "push button" and a.get_name() == name), None)


def main(argv):
    command = argv[1]
    if command == "dialogs":
        print(json.dumps([w.get_name() for w in windows()]))
        return 0
    if command == "close":
        window = poll(lambda: dialog(argv[2]), f"dialog of {argv[2]}")
        target = poll(lambda: button(window, argv[3]), f"button {argv[3]}")
        target.get_action_iface().do_action(0)
        poll(lambda: dialog(argv[2]) is None, f"closing of {argv[2]}")
        print("{}")
        return 0
    window, tab = current_tab(argv[2], argv[3], waiting if command == "waiting" else filled)
    if command == "pick":
        combo = next(a for a in walk(tab) if a.get_role_name() == "combo box")
        combo.get_selection_iface().select_child(int(argv[4]))
    elif command == "click":
        target = poll(lambda: button(tab, argv[4]), f"button {argv[4]}")
        target.get_action_iface().do_action(0)
    print(json.dumps(node(tab), ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
