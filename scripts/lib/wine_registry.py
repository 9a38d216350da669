"""The registry files of a Wine prefix (system.reg, user.reg), read as they are on disk.

Wine writes them when its server ends (`wineserver -k`), so read them after that.
Standard library only.
"""

import re

_ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "0": "\0"}


def unescape(text):
    """Wine's escapes: \\\\, \\", \\n, \\r, \\t, \\0 and \\xHHHH."""
    out, i = [], 0
    while i < len(text):
        ch = text[i]
        if ch == "\\" and i + 1 < len(text):
            nxt = text[i + 1]
            if nxt == "x":
                m = re.match(r"[0-9a-fA-F]{1,4}", text[i + 2:])
                out.append(chr(int(m.group(0), 16)))
                i += 2 + len(m.group(0))
                continue
            out.append(_ESCAPES.get(nxt, nxt))
            i += 2
            continue
        out.append(ch)
        i += 1
    return "".join(out)


def _value(text):
    """REG_SZ as str, REG_DWORD as int; any other kind as its text after "raw:" (the
    first line of a value that goes on over several)."""
    if text.startswith('"') and text.endswith('"'):
        return unescape(text[1:-1])
    if text.startswith("dword:"):
        return int(text[6:], 16)
    return "raw:" + text


def read(path):
    """{key: {value name ("" for the default): data}} of a Wine registry file. Key names
    are as the file has them, relative to its root (HKLM for system.reg)."""
    keys, current = {}, None
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                current = keys.setdefault(unescape(line[1:line.rindex("]")]), {})
            elif current is not None and (line.startswith('"') or line.startswith("@")):
                if line.startswith("@"):
                    name, rest = "", line[2:]
                else:
                    m = re.match(r'"((?:[^"\\]|\\.)*)"=(.*)', line)
                    name, rest = unescape(m.group(1)), m.group(2)
                current[name] = _value(rest)
    return keys
