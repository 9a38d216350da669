"""A private X server (Xvfb) for the tests and scripts that show programs.

Standard library only. The caller stops it with stop(), by its own process.
"""

import os
import select
import subprocess
import time


def start_xvfb(log_path, width=1024, height=768):
    """Starts Xvfb on a display it picks itself; answers (process, ":N")."""
    read_end, write_end = os.pipe()
    process = None
    try:
        with open(log_path, "wb") as log:
            process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=log)
        os.close(write_end)
        write_end = None
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([read_end], [], [], remaining)[0]:
                raise TimeoutError("Xvfb did not say which display it took")
            chunk = os.read(read_end, 16)
            if not chunk:
                raise RuntimeError("Xvfb ended before it took a display")
            number += chunk
        return process, ":" + number.decode().strip()
    except BaseException:
        if process is not None:
            stop(process)
        raise
    finally:
        os.close(read_end)
        if write_end is not None:
            os.close(write_end)


def stop(process, patience=30):
    """Ends a process we started: politely, then for good."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=patience)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
