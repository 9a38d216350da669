"""Prints the accessibility tree of the desktop's applications (or of the one
named by the argument) as JSON: each node's role, name, text and states, and
its children. Runs under the session's own environment (linux_desktop.py),
whose bus the accessibility library binds to on first use."""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# Deeper than any dialog's tree; a cycle in a broken tree ends here.
MAX_DEPTH = 40
INTERESTING_STATES = ("showing", "visible", "checked", "selected", "sensitive", "focused")


def node(accessible, depth):
    role = accessible.get_role_name() or ""
    item = {"role": role, "name": accessible.get_name() or ""}
    try:
        text = accessible.get_text_iface()
        if text is not None:
            item["text"] = text.get_text(0, text.get_character_count())
    except Exception:  # an object gone while it is read
        pass
    try:
        states = accessible.get_state_set()
        item["states"] = [s for s in INTERESTING_STATES
                          if states.contains(getattr(Atspi.StateType, s.upper()))]
    except Exception:
        item["states"] = []
    children = []
    if depth < MAX_DEPTH:
        for i in range(accessible.get_child_count()):
            try:
                child = accessible.get_child_at_index(i)
            except Exception:
                continue
            if child is not None:
                children.append(node(child, depth + 1))
    item["children"] = children
    return item


def main(argv):
    wanted = argv[1] if len(argv) > 1 else None
    desktop = Atspi.get_desktop(0)
    apps = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or (wanted and app.get_name() != wanted):
            continue
        apps.append(node(app, 0))
    json.dump(apps, sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
