"""What the tests under Wine share: the library's class id as it is registered,
map descriptions as the game writes them, and map pictures of our own. Standard
library only."""

import struct

CLSID = "{66040C3B-CD8F-4FA9-BA05-EBEB331AC530}"


def arena(map_name, long_name, game_types):
    """The text of one map description."""
    return f'{{\n\tmap\t\t"{map_name}"\n\tlongname\t"{long_name}"\n\tgametype\t"{game_types}"\n}}\n'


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
