#!/usr/bin/env python3
"""make_thumbnail_folder.py N DIR LIST: a folder of N map archives for the
thumbnail row of bench/run, each with one map whose level shot is of a size
the games use (512x512 to 1024x768), half JPEG (stored, as the picture's own
bytes) and half TGA (deflated), among a few small entries of a map's archive.
The pictures are ImageMagick's plasma, which compresses and decodes like a
photograph rather than like a flat test card; 50 of them, drawn from a fixed
seed, are shared among the archives.

LIST gets one line per archive: "NAME FORMAT ENTRY" (the archive's file name
in DIR, "jpeg" or "tga", the level shot's entry), and beside each
archive ARCHIVE.ranges the bytes the floor reads (the format of
make_bench_archive's ranges, which read_ranges takes): for a JPEG its stored
bytes alone, which read_ranges --copy hands to djpeg; for a TGA the central
directory and end records, then the entry's local header and deflated data.
"""
import os
import random
import struct
import subprocess
import sys
import tempfile
import zipfile
from concurrent.futures import ThreadPoolExecutor

SIZES = [(512, 512), (640, 480), (800, 600), (1024, 768)]
PICTURES = 50


def make_pictures(scratch):
    def one(i):
        width, height = SIZES[i // 2 % len(SIZES)]
        fmt = "jpg" if i % 2 == 0 else "tga"
        path = os.path.join(scratch, f"shot{i}.{fmt}")
        extra = ["-quality", "90"] if fmt == "jpg" else ["-type", "TrueColor"]
        subprocess.run(["convert", "-size", f"{width}x{height}", "-seed", str(1000 + i),
                        "plasma:fractal", "-blur", "0x1", *extra, path], check=True)
        return path
    with ThreadPoolExecutor(os.cpu_count() or 4) as pool:
        return list(pool.map(one, range(PICTURES)))


def data_range(archive, info):
    """The entry's local header and data: offset, length, and where the data starts."""
    with open(archive, "rb") as f:
        f.seek(info.header_offset)
        header = f.read(30)
    name_len, extra_len = struct.unpack("<HH", header[26:30])
    start = 30 + name_len + extra_len
    return info.header_offset, start + info.compress_size, start


def main():
    count, folder, listing = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    os.makedirs(folder, exist_ok=True)
    draw = random.Random(22)
    lines = []
    with tempfile.TemporaryDirectory() as scratch:
        pictures = make_pictures(scratch)
        for n in range(count):
            picture = pictures[n % PICTURES]
            fmt = "jpeg" if picture.endswith(".jpg") else "tga"
            name = f"mp_t{n}"
            entry = f"levelshots/{name}.{'jpg' if fmt == 'jpeg' else 'tga'}"
            archive = os.path.join(folder, f"t{n:03d}.pk3")
            with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
                z.writestr(f"maps/mp/{name}.bsp", draw.randbytes(draw.randint(2000, 20000)))
                z.writestr(f"scripts/{name}.arena",
                           f'{{\n  map "{name}"\n  longname "Thumbs {n}"\n  gametype "dm tdm sd"\n}}\n')
                with open(picture, "rb") as f:
                    z.writestr(zipfile.ZipInfo(entry, (1980, 1, 1, 0, 0, 0)), f.read(),
                               zipfile.ZIP_STORED if fmt == "jpeg" else zipfile.ZIP_DEFLATED)
                z.writestr(f"sound/{name}/ambient.txt", "ambient\n" * draw.randint(1, 50))
            with zipfile.ZipFile(archive) as z:
                info = z.getinfo(entry)
                directory = z.start_dir
            size = os.path.getsize(archive)
            offset, length, start = data_range(archive, info)
            with open(archive + ".ranges", "w") as f:
                f.write("# offset length what [deflated DATA]\n")
                if fmt == "jpeg":
                    f.write(f"{offset + start} {length - start} {entry}\n")
                else:
                    f.write(f"{directory} {size - directory} directory\n")
                    f.write(f"{offset} {length} {entry} deflated {start}\n")
            lines.append(f"{os.path.basename(archive)} {fmt} {entry}\n")
    with open(listing, "w") as f:
        f.writelines(lines)


if __name__ == "__main__":
    main()
