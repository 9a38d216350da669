"""Does an accessible object's first action, as a user's click would: the first
object of the application with that role and name, among those on screen if
any is. Runs under the session's own environment (linux_desktop.py), as
atspi_tree.py does. Exits 1 where there is no such object."""

import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

MAX_DEPTH = 40


def matches(accessible, role, name, found, depth=0):
    if accessible.get_role_name() == role and accessible.get_name() == name:
        found.append(accessible)
    if depth < MAX_DEPTH:
        for i in range(accessible.get_child_count()):
            child = accessible.get_child_at_index(i)
            if child is not None:
                matches(child, role, name, found, depth + 1)


def main(application, role, name):
    desktop = Atspi.get_desktop(0)
    found = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == application:
            matches(app, role, name, found)
    showing = [a for a in found if a.get_state_set().contains(Atspi.StateType.SHOWING)]
    for accessible in showing + found:
        if "Action" in accessible.get_interfaces() and Atspi.Action.get_n_actions(accessible) > 0:
            Atspi.Action.do_action(accessible, 0)
            return 0
        if "Component" in accessible.get_interfaces():
            # Rows that take no action are clicked: where, within the window.
            box = Atspi.Component.get_extents(accessible, Atspi.CoordType.WINDOW)
            print(box.x + box.width // 2, box.y + box.height // 2)
            return 0
    return 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
