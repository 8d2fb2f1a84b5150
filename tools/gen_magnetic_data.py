#!/usr/bin/python3
"""gen_magnetic_data.py: writes magnetic_data.txt, the database of the 1651
magnetic space groups that vorx/magnetic reads (read_magnetic_data).

    gen_magnetic_data.py SQLITE OUTPUT

Source: symm_data_magnetic.sqlite of Debian's python3-pymatgen, a repacking of
the ISO-MAG tables of the ISOTROPY suite (its table "credit" names them).
scripts/setup takes the one file out of the package; the build runs this
script, so unlike the other generators here its output is not committed.
Python's own modules only (sqlite3): no numpy, no pymatgen.

What the sqlite holds and how it becomes the text layout:

  point_operators   idx (0-based), hex (0 or 1), symbol, matrix (row by row),
                    string (x,y,z form). Written as the 48 non-hexagonal then
                    the 24 hexagonal reads, numbered from 1, matrix row by row.
  space_groups      one row per group; OG3 (the OG serial number 1..1651) is
                    the key and the order of the rows, which is the order of
                    the records. The blobs are signed bytes in the number
                    order of the text file:
    OG_BNS_transform  13 numbers (matrix column by column, origin, denominator)
                      for type 4, empty otherwise;
    BNS_symops        6 per operator: point operator, translation (3),
                      denominator, time inversion;
    BNS_lattice       4 per lattice translation;
    BNS_Wyckoff       site count, then per site: its number of positions P,
                      its count of centring translations C, and 22 numbers
                      per position (constant part (3), denominator,
                      coordinate matrix and moment matrix column by column).
                      The multiplicity is P * C, and the letters are not
                      stored: the sites come general position first, so the
                      last one is "a" and the letters rise towards the first;
                      the 27th letter, after "z", is the Tables' alpha,
                      written "A";
    OG_symops, OG_lattice, OG_Wyckoff   the same for the OG block (type 4).

Nothing is changed on the way: every number of the sqlite reaches the file.
The script refuses data that is not the whole table (1651 groups, 230 of
type 1, 230 of type 2, 674 of type 3, 517 of type 4, 48 + 24 point
operators), counts beyond what a group can hold (96 operators, 6 lattice
translations, 27 sites, 96 positions per site) or texts that do not fit
their fields. The output is written beside its place and renamed over it,
so a failed run never leaves half a file for the build to take as made.
"""

import os
import sqlite3
import string
import struct
import sys
import tempfile
import urllib.parse

GROUPS = 1651
TYPE_COUNTS = {1: 230, 2: 230, 3: 674, 4: 517}
MAX_OPERATORS, MAX_LATTICE, MAX_SITES, MAX_POSITIONS = 96, 6, 27, 96
# Field widths of the reader.
POINT_LABEL, POINT_XYZ, NLABEL, GROUP_LABEL = 8, 10, 12, 14
# Site letters from the last site of a group back to the first.
LETTERS = string.ascii_lowercase + "A"


class DataError(Exception):
    pass


def numbers(blob):
    return list(struct.unpack("%db" % len(blob), blob)) if blob else []


def text(value, width, what):
    if value is None or len(value) > width or '"' in value or "\n" in value:
        raise DataError("%s %r does not fit a text of %d" % (what, value, width))
    return '"%s"' % value


def line(values):
    return " ".join(str(v) for v in values)


def chunks(values, size, what, capacity):
    if len(values) % size:
        raise DataError("%s: %d numbers are not whole entries of %d" % (what, len(values), size))
    count = len(values) // size
    if count > capacity:
        raise DataError("%s: %d entries, beyond the %d a group can hold" % (what, count, capacity))
    return count


def point_operator_lines(rows, hexagonal):
    ops = sorted((idx, symbol, matrix, xyz) for idx, hexa, symbol, matrix, xyz in rows if hexa == hexagonal)
    expected = 24 if hexagonal else 48
    if [op[0] for op in ops] != list(range(expected)):
        raise DataError("%s point operators: indices %s, not 0..%d" %
                        ("hexagonal" if hexagonal else "non-hexagonal", [op[0] for op in ops], expected - 1))
    out = []
    for idx, symbol, matrix, xyz in ops:
        m = [int(v) for v in matrix.split(",")]
        if len(m) != 9:
            raise DataError("point operator %s: matrix %r" % (symbol, matrix))
        out.append(line([idx + 1, text(symbol, POINT_LABEL, "point-operator label"),
                         text(xyz, POINT_XYZ, "point-operator x,y,z form")] + m))
    return out


def operator_lines(blob, what):
    v = numbers(blob)
    n = chunks(v, 6, what, MAX_OPERATORS)
    return n, [str(n), line(v)]


def lattice_lines(blob, what):
    v = numbers(blob)
    n = chunks(v, 4, what, MAX_LATTICE)
    return n, [str(n), line(v)]


def wyckoff_lines(blob, what):
    """The site reads; returns (sites as (P, C), lines)."""
    v = numbers(blob)
    if not v:
        raise DataError("%s: empty" % what)
    count, at = v[0], 1
    if not 1 <= count <= MAX_SITES:
        raise DataError("%s: %d sites" % (what, count))
    sites, out = [], [str(count)]
    for site in range(count):
        if at + 2 > len(v):
            raise DataError("%s: ends in site %d" % (what, site + 1))
        positions, centrings = v[at], v[at + 1]
        at += 2
        if not 1 <= positions <= MAX_POSITIONS or centrings < 1:
            raise DataError("%s: site %d has %d positions and %d centrings" % (what, site + 1, positions, centrings))
        letter = LETTERS[count - 1 - site]
        out.append(line([positions, positions * centrings, text(letter, 1, "Wyckoff letter")]))
        for _ in range(positions):
            if at + 22 > len(v):
                raise DataError("%s: ends in site %d" % (what, site + 1))
            out.append(line(v[at:at + 22]))
            at += 22
        sites.append((positions, centrings))
    if at != len(v):
        raise DataError("%s: %d numbers left after the last site" % (what, len(v) - at))
    return sites, out


def group_lines(row):
    (serial, magtype, bns1, bns2, bns_label, og1, og2, og3, og_label, transform, bns_ops, bns_lattice, bns_wyckoff,
     og_ops, og_lattice, og_wyckoff) = row
    name = "group %d (%s)" % (serial, bns_label)
    out = [line([bns1, bns2, text("%d.%d" % (bns1, bns2), NLABEL, name + " BNS number"),
                 text(bns_label, GROUP_LABEL, name + " BNS symbol"), og1, og2, og3,
                 text("%d.%d.%d" % (og1, og2, og3), NLABEL, name + " OG number"),
                 text(og_label, GROUP_LABEL, name + " OG symbol")]),
           str(magtype)]
    if magtype == 4:
        t = numbers(transform)
        if len(t) != 13 or t[12] <= 0:
            raise DataError("%s: OG-BNS transformation %s" % (name, t))
        out.append(line(t))
    elif transform or og_ops or og_lattice or og_wyckoff:
        raise DataError("%s: an OG description for a group of type %d" % (name, magtype))
    n, lines = operator_lines(bns_ops, name + " BNS operators")
    out += lines
    out += lattice_lines(bns_lattice, name + " BNS lattice")[1]
    sites, lines = wyckoff_lines(bns_wyckoff, name + " BNS Wyckoff positions")
    out += lines
    if magtype == 4:
        # The OG block rewrites the counts the two settings share: they
        # must agree, or the reader would keep the OG ones for both.
        og_n, lines = operator_lines(og_ops, name + " OG operators")
        if og_n != n:
            raise DataError("%s: %d BNS and %d OG operators" % (name, n, og_n))
        out += lines
        out += lattice_lines(og_lattice, name + " OG lattice")[1]
        og_sites, lines = wyckoff_lines(og_wyckoff, name + " OG Wyckoff positions")
        if og_sites != sites:
            raise DataError("%s: the BNS and OG Wyckoff sites differ" % name)
        out += lines
    return out


def convert(sqlite_path):
    # Read-only, so that a file the user cannot write (a package's) serves.
    db = sqlite3.connect("file:%s?mode=ro" % urllib.parse.quote(os.path.abspath(sqlite_path)), uri=True)
    try:
        points = db.execute("select idx, hex, symbol, matrix, string from point_operators").fetchall()
        groups = db.execute(
            "select OG3, magtype, BNS1, BNS2, BNS_label, OG1, OG2, OG3, OG_label, OG_BNS_transform, BNS_symops, "
            "BNS_lattice, BNS_Wyckoff, OG_symops, OG_lattice, OG_Wyckoff from space_groups order by OG3").fetchall()
    finally:
        db.close()
    if len(points) != 72:
        raise DataError("%d point operators, not 48 + 24" % len(points))
    if [g[0] for g in groups] != list(range(1, GROUPS + 1)):
        raise DataError("%d groups, not the serial numbers 1..%d" % (len(groups), GROUPS))
    counts = {t: sum(1 for g in groups if g[1] == t) for t in TYPE_COUNTS}
    if counts != TYPE_COUNTS or sum(counts.values()) != GROUPS:
        raise DataError("groups by type %s, not %s" % (counts, TYPE_COUNTS))
    out = point_operator_lines(points, 0) + point_operator_lines(points, 1)
    for g in groups:
        out += group_lines(g)
    return "\n".join(out) + "\n"


def write_whole(path, content):
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    fd, tmp = tempfile.mkstemp(prefix=".magnetic_data.", dir=folder)
    try:
        with os.fdopen(fd, "w", encoding="ascii", newline="\n") as f:
            f.write(content)
            f.flush()
            os.fsync(f.fileno())
        os.chmod(tmp, 0o644)
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: gen_magnetic_data.py SQLITE OUTPUT\n")
        return 2
    source, target = argv[1], argv[2]
    if not os.path.isfile(source):
        sys.stderr.write("gen_magnetic_data.py: %s is missing; scripts/setup takes it out of python3-pymatgen\n" % source)
        return 1
    try:
        content = convert(source)
    except (DataError, sqlite3.Error, ValueError) as e:
        sys.stderr.write("gen_magnetic_data.py: %s: %s\n" % (source, e))
        return 1
    write_whole(target, content)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
