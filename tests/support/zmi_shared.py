"""What the tests under Wine share: the library's class id as it is registered,
and map descriptions as the game writes them. Standard library only."""

CLSID = "{66040C3B-CD8F-4FA9-BA05-EBEB331AC530}"


def arena(map_name, long_name, game_types):
    """The text of one map description."""
    return f'{{\n\tmap\t\t"{map_name}"\n\tlongname\t"{long_name}"\n\tgametype\t"{game_types}"\n}}\n'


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
