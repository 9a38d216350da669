#!/usr/bin/env python3
"""The game engine's checksum of an archive, worked out from the rule alone:
MD4 (RFC 1320, written out here) over the CRC-32 of each entry of the central
directory whose uncompressed size is above 0, in the directory's stored order,
as little-endian words; the digest's four little-endian words XORed, as a
signed 32-bit number. Python's zipfile reads the directory (Zip64 included).

usage: engine_checksum.py ARCHIVE...   prints one checksum a line"""
import struct
import sys
import zipfile


def md4(data: bytes) -> bytes:
    def rotl(x, s):
        x &= 0xFFFFFFFF
        return ((x << s) | (x >> (32 - s))) & 0xFFFFFFFF

    message = data + b"\x80" + b"\0" * ((55 - len(data)) % 64) + struct.pack("<Q", 8 * len(data))
    h = [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476]
    for at in range(0, len(message), 64):
        x = struct.unpack("<16I", message[at:at + 64])
        a, b, c, d = h
        for i in range(16):
            a, b, c, d = d, rotl(a + ((b & c) | (~b & d)) + x[i], (3, 7, 11, 19)[i % 4]), b, c
        for i in range(16):
            k = (i % 4) * 4 + i // 4
            a, b, c, d = d, rotl(a + ((b & c) | (b & d) | (c & d)) + x[k] + 0x5A827999,
                                 (3, 5, 9, 13)[i % 4]), b, c
        for i in range(16):
            k = (0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15)[i]
            a, b, c, d = d, rotl(a + (b ^ c ^ d) + x[k] + 0x6ED9EBA1, (3, 9, 11, 15)[i % 4]), b, c
        h = [(v + w) & 0xFFFFFFFF for v, w in zip(h, (a, b, c, d))]
    return struct.pack("<4I", *h)


def checksum_of_crcs(crcs) -> int:
    words = struct.unpack("<4I", md4(b"".join(struct.pack("<I", c) for c in crcs)))
    folded = words[0] ^ words[1] ^ words[2] ^ words[3]
    return folded - (1 << 32) if folded >= 1 << 31 else folded


def checksum(path) -> int:
    with zipfile.ZipFile(path) as z:
        return checksum_of_crcs(i.CRC for i in z.infolist() if i.file_size > 0)


assert md4(b"abc").hex() == "a448017aaf21d8525fc10ae87aa6729d"
assert checksum_of_crcs([0x12345678, 0x9ABCDEF0, 0x0BADF00D]) == -1876588227
assert checksum_of_crcs([]) == -956940105

if __name__ == "__main__":
    for archive in sys.argv[1:]:
        print(checksum(archive))
