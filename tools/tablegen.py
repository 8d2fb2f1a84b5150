"""Shared helpers of the table generators (tools/gen_*.py).

The generators turn published coefficient tables, as held by Debian-packaged
scientific Python, into C++ sources of constant arrays. They run with the
system interpreter (/usr/bin/python3) at development time only; the generated
sources are committed and the build never runs a generator.
"""

import os
import struct

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLES = os.path.join(REPO, "vorx", "tables")


def f32(v):
    """Nearest single-precision value of v, as a Python float."""
    return struct.unpack("f", struct.pack("f", float(v)))[0]


def real(v):
    """C++ float literal for v.

    A text is taken as the published decimal and written unchanged. A number
    is written as the shortest decimal that gives the same float: the sources
    keep some coefficients in single precision, and this recovers the printed
    values of the published tables (90.0296, not 90.029602).
    """
    if isinstance(v, str):
        s = v.strip()
    else:
        for p in range(1, 10):
            s = "%.*g" % (p, v)
            if f32(float(s)) == f32(v):
                break
    if s in ("-0", "-0.0", "-0.000"):
        s = "0"
    if "." not in s and "e" not in s and "E" not in s:
        s += ".0"
    return s + "f"


def text(s, width):
    """C++ string literal of s blank-padded to width characters."""
    if len(s) > width:
        raise ValueError("text %r is longer than %d" % (s, width))
    return '"' + s.ljust(width) + '"'


def reals(values):
    return "{" + ", ".join(real(v) for v in values) + "}"


def ints(values):
    return "{" + ", ".join(str(int(v)) for v in values) + "}"


def write(name, first_line, body_lines):
    """Writes vorx/tables/<name>: the generator's line first, then the body."""
    path = os.path.join(TABLES, name)
    with open(path, "w") as f:
        f.write(first_line.rstrip() + "\n")
        for line in body_lines:
            f.write(line.rstrip() + "\n")
    print("wrote", path)
