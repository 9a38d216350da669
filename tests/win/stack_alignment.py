"""Finds 32-bit x86 code that takes a 16-byte-aligned stack for granted: a
function that reaches its stack frame (through %esp or %ebp) with an SSE
instruction that needs its memory operand aligned, and never aligns %esp
itself ("and $0xfffffff0,%esp", or stricter). 32-bit Windows promises a
thread's stack 4 bytes only, so such code faults on some threads.

usage: stack_alignment.py OBJDUMP [--objects-in DIR] FILE...
  FILE: an object or a static archive; DIR: a build folder, each of whose
  .obj files (those of every target it compiles) is checked too.
Prints each such function with its first offending instruction; the status is
1 when there is any, 0 otherwise. A stack address carried in another register
is not followed: the check sees the frame as the compiler addresses it."""

import os
import re
import subprocess
import sys

# Legacy SSE instructions whose memory operand may be anywhere: the unaligned
# moves, and every form that reads or writes 8 bytes or fewer.
UNALIGNED = {
    "movups", "movupd", "movdqu", "lddqu", "movss", "movsd", "movd", "movq", "movlps",
    "movhps", "movlpd", "movhpd", "movddup", "movntss", "movntsd", "movnti", "maskmovdqu",
    "cvtss2sd", "cvtsd2ss", "cvtsi2ss", "cvtsi2sd", "cvtsi2ssl", "cvtsi2sdl", "cvttss2si",
    "cvttsd2si", "cvtss2si", "cvtsd2si", "cvtps2pd", "cvtdq2pd", "cvtpi2ps", "cvtpi2pd",
    "comiss", "comisd", "ucomiss", "ucomisd", "addss", "addsd", "subss", "subsd", "mulss",
    "mulsd", "divss", "divsd", "minss", "minsd", "maxss", "maxsd", "sqrtss", "sqrtsd",
    "rcpss", "rsqrtss", "roundss", "roundsd", "insertps", "extractps", "pinsrb", "pinsrw",
    "pinsrd", "pextrb", "pextrw", "pextrd",
}
NARROW = re.compile(r"^(cmp\w*s[sd]|pmov[sz]x\w+)$")  # scalar compares; widening loads of 8 bytes or fewer
ALWAYS_ALIGNED = {"fxsave", "fxrstor", "movntdqa"}  # VEX forms need alignment only for these
VEX_ALIGNED = re.compile(r"^vmov(aps|apd|dqa\w*|ntps|ntpd|ntdq|ntdqa)$")

FUNCTION = re.compile(r"^[0-9a-f]+ <(.+)>:$")
INSTRUCTION = re.compile(r"^\s*[0-9a-f]+:\s+(\S+)\s*(.*)$")
FRAME = re.compile(r"\(%(esp|ebp)[,)]")
REALIGN = re.compile(r"^and[l]?$")
REALIGN_OPERANDS = re.compile(r"^\$0xf+[0-9a-f]0,%esp$")


def needs_alignment(mnemonic, operands):
    """Whether the instruction needs its memory operand 16-byte aligned."""
    if mnemonic in ALWAYS_ALIGNED:
        return True
    if mnemonic.startswith("v"):
        return bool(VEX_ALIGNED.match(mnemonic))
    if "%xmm" not in operands:
        return False  # x87, MMX and general registers have no such need
    return mnemonic not in UNALIGNED and not NARROW.match(mnemonic)


def owner(name):
    """A function's cold part runs on the frame its hot part made."""
    return re.sub(r"\.(cold|part)(\.\d+)?$", "", name)


def check(objdump, path):
    """Functions of one file whose frame an aligned SSE access reaches unaligned."""
    text = subprocess.run([objdump, "-d", "--no-show-raw-insn", path], check=True,
                          capture_output=True, text=True).stdout
    realigned, offending = set(), {}
    function = None
    for line in text.splitlines():
        m = FUNCTION.match(line)
        if m:
            function = m.group(1)
            continue
        m = INSTRUCTION.match(line)
        if not m or function is None:
            continue
        mnemonic, operands = m.group(1), m.group(2).split("#")[0].strip()
        if REALIGN.match(mnemonic) and REALIGN_OPERANDS.match(operands):
            realigned.add(function)
        elif FRAME.search(operands) and needs_alignment(mnemonic, operands):
            offending.setdefault(function, f"{mnemonic} {operands}")
    return {f: i for f, i in offending.items()
            if f not in realigned and owner(f) not in realigned}


def main(argv):
    objdump, paths = argv[1], argv[2:]
    if paths[:1] == ["--objects-in"]:
        objects = sorted(os.path.join(folder, name) for folder, _, names in os.walk(paths[1])
                         for name in names if name.endswith(".obj"))
        if not objects:
            print(f"no objects in {paths[1]}")
            return 1
        paths = objects + paths[2:]
    found = 0
    for path in paths:
        for function, instruction in sorted(check(objdump, path).items()):
            print(f"{path}: {function}: {instruction}")
            found += 1
    print(f"{found} function(s) assume an aligned stack, in {len(paths)} file(s)")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
