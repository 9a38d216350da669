#!/usr/bin/env python3
"""show_page.py BUILD_DIR ARCHIVE SCREENSHOT [--shell] [--version NAME] [--dpi N] [--language LOCALE] [--keep]

Opens the MapInfo page for ARCHIVE under Wine, in a fresh prefix on a private X
server: with --shell through the shell's own Properties dialog, with
BUILD_DIR/zarnMapInfo.dll registered by regsvr32; otherwise in
BUILD_DIR/pagehost.exe. Waits until the page is filled, saves a screenshot of
the property sheet to SCREENSHOT and closes everything again. With --keep it
uses $DISPLAY instead and leaves the page open for a person. With --language
the page's program runs under that Unix locale (de_DE, ru_RU, ...), from which
Wine takes the user's language; the locale is compiled for the run, so the
machine needs none installed.
"""

import argparse
import json
import os
import shutil
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_desktop  # noqa: E402


def regsvr32(library):
    """The system's regsvr32 of the library's own architecture, from its PE header."""
    with open(library, "rb") as f:
        header = f.read(4096)
    pe = struct.unpack_from("<I", header, 0x3C)[0]
    machine = struct.unpack_from("<H", header, pe + 4)[0]
    folder = "syswow64" if machine == 0x14C else "system32"
    return f"C:\\windows\\{folder}\\regsvr32.exe"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[2])
    parser.add_argument("build")
    parser.add_argument("archive")
    parser.add_argument("screenshot")
    parser.add_argument("--shell", action="store_true",
                        help="register the DLL and open the shell's own Properties dialog")
    parser.add_argument("--version", help="the Windows version Wine reports, e.g. winxp (shows the banner)")
    parser.add_argument("--dpi", type=int, help="the screen's dots per inch (default 96)")
    parser.add_argument("--language", metavar="LOCALE",
                        help="the Unix locale the page's program runs under, e.g. de_DE or ru_RU")
    parser.add_argument("--keep", action="store_true", help="show on $DISPLAY and leave the page open")
    args = parser.parse_args()
    if args.keep and not os.environ.get("DISPLAY"):
        parser.error("--keep needs DISPLAY")
    pagehost = os.path.join(args.build, "pagehost.exe")
    driver = os.path.join(args.build, "page_driver.exe")

    desktop = wine_desktop.Desktop(version=args.version, dpi=args.dpi,
                                   display=os.environ["DISPLAY"] if args.keep else None)
    locales = tempfile.mkdtemp(prefix="zmi-locales.")
    try:
        if args.language:
            wine_desktop.compile_locales(locales, [args.language])
            # Only the programs started from here on: the prefix was made in English.
            desktop.env.update(wine_desktop.locale_env({}, args.language, locales))
        archive = wine_desktop.windows_path(args.archive)
        if args.shell:
            library = os.path.join(args.build, "zarnMapInfo.dll")
            dll = wine_desktop.windows_path(library)
            desktop.run(["wine", regsvr32(library), "/s", dll], timeout=120)
            opener = os.path.join(args.build, "shell_properties.exe")
            process = desktop.spawn(["wine", opener, "--open", archive])
        else:
            process = desktop.spawn(["wine", pagehost, archive])
        # The driver brings the MapInfo tab forward where it is not the first.
        result = desktop.run(["wine", driver, "sheet", "60", "idle"], timeout=120, check=False)
        lines = [line for line in result.stdout.decode().splitlines() if line.startswith("{")]
        if result.returncode != 0 or not lines:
            raise RuntimeError(f"the page did not appear: {result.stdout.decode()[-2000:]}")
        sheet = json.loads(lines[0])
        desktop.stable_capture().crop(*sheet["screen"]).save_png(args.screenshot)
        print(os.path.abspath(args.screenshot))
        if args.keep:
            desktop.processes.remove(process)
            print(f"The page stays open on {desktop.display}; to end it: "
                  f"WINEPREFIX={desktop.prefix} {wine_desktop.WINE_BIN}/wineserver -k", file=sys.stderr)
            return 0
        desktop.run(["wine", driver, "sheet", "close"], timeout=60, check=False)
        process.wait(timeout=30)
    finally:
        if not args.keep:
            desktop.close()
            shutil.rmtree(locales, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
