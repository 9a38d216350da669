"""An archive cut short while the Windows file source reads it, as a share or
a removable disk that fails under the reader: the build must end with the
reader's error, not with a fault that takes the process down. Under Wine a
page of a view past the file's new end faults as it does on Windows.

usage: cut_archive_test.py WINE_RUN PROBE_EXE"""

import os
import subprocess
import sys
import tempfile
import zipfile


def main():
    wine_run, probe = sys.argv[1:3]
    with tempfile.TemporaryDirectory() as folder:
        archive = os.path.join(folder, "cut.pk3")
        # Enough entries that the directory spans several pages.
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("scripts/mp_cut.arena", 'map "mp_cut"\n')
            for k in range(2000):
                z.writestr(f"textures/some/folder/texture_{k:05}.jpg.txt", "x" * (k % 50))
        process = subprocess.Popen([wine_run, probe, "Z:" + archive.replace("/", "\\")],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT)
        said = []
        for line in process.stdout:
            line = line.decode(errors="replace").rstrip("\r\n")
            said.append(line)
            if line == "cut?":
                os.truncate(archive, 0)
                process.stdin.write(b"go\n")
                process.stdin.flush()
        rc = process.wait(timeout=120)
    print("\n".join(said))
    ended = [line for line in said if line.startswith(("error: ", "maps: "))]
    if rc != 0 or "cut?" not in said or ended != ["error: Not a valid zip file!"]:
        print(f"cut_archive_test: FAILED (exit {rc}); the build should end with the "
              "reader's error", file=sys.stderr)
        return 1
    print("cut_archive_test: 1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
