#!/usr/bin/python3
"""gen_setting_equivalence.py: writes the setting-equivalence table of vorx_symmetry_tables.

For each of the 230 space-group types the table holds its Schoenflies symbol
and the coordinate transformations from the standard setting of International
Tables to the reference settings of four other tabulations: Miller and Love
(ml), Kovalev (ko), Bradley and Cracknell (bc) and Zak (za).

The source is the published correspondence, held below in its compact form:
the Schoenflies symbols as one block of consecutive numbers per point group,
and for each field the transformations other than the identity with the
numbers of the groups that use them. The script expands that into 230 rows
and checks every row before it writes anything:

  - each number is named at most once per field, and the counts of texts and
    rows per field are those of the published lists;
  - every text is a coordinate triplet (terms in x, y, z with integer
    coefficients, one fraction p/q at most, q in 2, 3, 4, 6, 8), fits its
    field and has the leading blank its field asks for;
  - the determinant of each matrix part is the one the tabulation implies:
    ml 1; ko 1, 3 for the rhombohedral groups and -1 for the five whose
    setting exchanges x and y; bc the number of lattice points of the
    conventional cell; za 1, 3 for the rhombohedral groups.

Output (committed, never edited by hand):
  vorx/symmetry/tables/setting_equivalence_rows.cpp

Run with the system interpreter: /usr/bin/python3 tools/gen_setting_equivalence.py
"""

import os
import re
import sys
from fractions import Fraction as F

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "vorx", "symmetry", "tables", "setting_equivalence_rows.cpp")
SCRIPT = "tools/gen_setting_equivalence.py"

WIDTH = {"schoenflies": 6, "ml": 17, "ko": 18, "bc": 32, "za": 18}

# (first number, last number, letter, subscript): one block per point group,
# in the order of International Tables; the superscript counts from 1.
SCHOENFLIES_BLOCKS = [
    (1, 1, "C", "1"), (2, 2, "C", "i"), (3, 5, "C", "2"), (6, 9, "C", "s"),
    (10, 15, "C", "2h"), (16, 24, "D", "2"), (25, 46, "C", "2v"), (47, 74, "D", "2h"),
    (75, 80, "C", "4"), (81, 82, "S", "4"), (83, 88, "C", "4h"), (89, 98, "D", "4"),
    (99, 110, "C", "4v"), (111, 122, "D", "2d"), (123, 142, "D", "4h"), (143, 146, "C", "3"),
    (147, 148, "C", "3i"), (149, 155, "D", "3"), (156, 161, "C", "3v"), (162, 167, "D", "3d"),
    (168, 173, "C", "6"), (174, 174, "C", "3h"), (175, 176, "C", "6h"), (177, 182, "D", "6"),
    (183, 186, "C", "6v"), (187, 190, "D", "3h"), (191, 194, "D", "6h"), (195, 199, "T", ""),
    (200, 206, "T", "h"), (207, 214, "O", ""), (215, 220, "T", "d"), (221, 230, "O", "h"),
]

RHOMBOHEDRAL = [146, 148, 155, 160, 161, 166, 167]


def numbers(spec):
    """'3-15, 20, 49' -> [3, 4, ..., 15, 20, 49]."""
    out = []
    for part in spec.split(","):
        part = part.strip()
        if "-" in part:
            a, b = part.split("-")
            out.extend(range(int(a), int(b) + 1))
        else:
            out.append(int(part))
    return out


# Each field: (text as stored, numbers). Texts of ko, bc and za that begin
# with a letter are stored after one blank; so are the ko texts " -z,y,x" and
# " -z,-y-1/4,-x".
ML = [
    ("z,x,y", "3-15"),
    ("-z,y,x", "38-41"),
    ("x-1/4,y-1/4,z-1/4", "48"),
    ("x-1/4,y-1/4,z", "50, 59"),
    ("x,y-1/4,z-1/4", "68"),
    ("x-7/8,y-7/8,z-7/8", "70, 203"),
    ("x-3/4,y-1/4,z", "85, 129, 130"),
    ("x-3/4,y-3/4,z-3/4", "86, 126, 201, 222, 224"),
    ("x,y-3/4,z-7/8", "88"),
    ("x-3/4,y-3/4,z", "125"),
    ("x-3/4,y-1/4,z-3/4", "133, 134, 137, 138"),
    ("x,y-1/4,z-7/8", "141, 142"),
    ("y,-x+y,z", "146, 148, 155, 160, 161, 166, 167"),
    ("x,y,z-1/6", "151, 154"),
    ("x,y,z-5/6", "153"),
]

KO = [
    ("-z,x,-y", "3-10, 12"),
    ("-z,x,-y+1/4", "11"),
    ("-z+1/4,x,-y", "13, 15"),
    ("-z+1/4,x,-y+1/4", "14"),
    (" x,y,z+1/4", "20, 49, 66, 74, 84, 91, 95, 128, 140, 163, 165"),
    (" y,x,z", "26, 63"),
    (" x+1/4,y,z", "28, 29, 67"),
    (" y+1/4,x,z", "30"),
    (" x+1/4,y+1/4,z", "32-34"),
    (" -z,y,x", "38-41"),
    (" x-1/8,y-1/8,z", "43"),
    (" x-1/4,y-1/4,z-1/4", "48, 226"),
    (" x-1/4,y-1/4,z", "50, 59"),
    (" y,z,x", "51"),
    (" z+1/4,x+1/4,y", "52"),
    (" x-1/4,y,z", "53"),
    (" y,z+1/4,x", "54"),
    (" x+1/4,y+1/4,z+1/4", "56"),
    (" -z,-y-1/4,-x", "57"),
    (" x,y,z-1/4", "58, 72, 124, 132, 192, 193"),
    (" z+1/4,x,y+1/4", "60"),
    (" y+1/4,x+1/4,z", "62"),
    (" y,x+1/4,z", "64"),
    (" x,y-1/4,z-1/4", "68"),
    (" x-7/8,y-7/8,z-7/8", "70, 203"),
    (" x-3/4,y-1/4,z", "85"),
    (" x-3/4,y-3/4,z-3/4", "86, 126, 201, 222, 224"),
    (" x,y-3/4,z-7/8", "88"),
    (" x,y-1/2,z", "90, 102"),
    (" x,y-1/2,z+1/8", "92"),
    (" x,y+1/2,z+1/4", "94, 136"),
    (" x,y-1/2,z-1/8", "96"),
    (" x+1/2,y,z+1/4", "122"),
    (" x-3/4,y-3/4,z", "125"),
    (" x-3/4,y+1/4,z", "129"),
    (" x-3/4,y+1/4,z+1/4", "130"),
    (" x-3/4,y+1/4,z-1/2", "133, 137"),
    (" x-3/4,y+1/4,z-3/4", "134, 138"),
    (" x,y-1/4,z-7/8", "141"),
    (" x,y-1/4,z-9/8", "142"),
    ("-2x+y,-x-y,z", "146, 148, 155, 160, 161, 166, 167"),
    (" x,y,z+1/6", "151, 154, 178"),
    (" x,y,z+1/3", "152, 153, 179, 180"),
    (" x,y,z-1/3", "181"),
    (" x+1/8,y+1/8,z+1/8", "227"),
    (" x+3/8,y+3/8,z+3/8", "228"),
]

BC = [
    ("-x,z,y", "3, 4, 6, 10"),
    (" z,-x+y,-x-y", "5, 8, 9, 12"),
    (" z,-x,-y", "7"),
    ("-x,z,y+1/4", "11"),
    (" z-1/4,-x,-y", "13"),
    (" z-1/4,-x,-y+1/4", "14"),
    (" z-1/4,-x+y,-x-y", "15"),
    ("-y,x,z", "16, 18, 25-27, 47, 55"),
    ("-y,x,z+1/4", "17, 49, 58"),
    ("-x,-y,z", "19, 31, 61"),
    (" x-y,x+y,z", "20, 21, 35, 37, 63, 65"),
    (" x+y+z,-x-y+z,x-y-z", "22, 42, 69"),
    (" x+z,-y+z,x-y", "23, 44, 45, 71, 122"),
    ("-y+z,-x+z,-x-y", "24, 46"),
    ("-x-1/4,-y,z", "28, 29, 53"),
    ("-y-1/4,x,z", "30"),
    ("-y-1/4,x+1/4,z", "32, 34, 62"),
    ("-x-1/4,-y+1/4,z", "33"),
    ("-x-y,x-y,z", "36"),
    ("-y+z,-y-z,x", "38-41"),
    (" x+y+z+1/2,-x-y+z-1/2,x-y-z-1/4", "43"),
    ("-y+1/4,x-1/4,z-1/4", "48"),
    ("-y+1/4,x-1/4,z", "50, 59"),
    ("-y,z,-x", "51"),
    (" z-1/4,x+1/4,y", "52"),
    ("-y,z+1/4,-x", "54"),
    ("-y-1/4,x+1/4,z+1/4", "56"),
    ("-z,y+1/4,x", "57"),
    (" z-1/4,x,y+1/4", "60"),
    (" x-y+1/4,x+y+1/4,z", "64, 67"),
    (" x-y,x+y,z+1/4", "66"),
    (" x-y+1/4,x+y-1/4,z-1/4", "68"),
    (" x+y+z-15/8,-x-y+z+5/8,x-y-z+5/8", "70"),
    (" x+z+1/4,-y+z+1/4,x-y", "72"),
    (" x+z+1/2,-y+z,x-y", "73"),
    (" x+z+1/4,-y+z-1/4,x-y", "74"),
    (" y+z,x+z,x+y", "79, 80, 82, 87, 97, 107-110, 119-121, 139, 197, 199, 204, 206, 211, 214, 217, 220, 229, 230"),
    (" x,y,z+1/4", "84, 91, 95, 124, 132, 136, 176, 178, 179, 182, 188, 190"),
    (" x-3/4,y-1/4,z", "85"),
    (" x-3/4,y-3/4,z-3/4", "86, 201, 222, 224"),
    (" y+z-13/8,x+z-7/8,x+y-3/4", "88"),
    (" x+1/2,y,z", "90, 102, 127, 135"),
    (" x+1/2,y,z+1/8", "92"),
    (" x+1/2,y,z+1/4", "94, 128"),
    (" x+1/2,y,z+3/8", "96"),
    (" y+z+1/8,x+z+1/8,x+y", "98"),
    (" x-1/4,y-3/4,z", "125"),
    (" x-1/4,y-3/4,z-3/4", "126"),
    (" x-1/4,y-1/4,z", "129"),
    (" x-1/4,y-1/4,z+1/4", "130"),
    (" x-3/4,y-1/4,z-1/2", "133"),
    (" x-3/4,y-1/4,z-3/4", "134"),
    (" x-1/4,y-1/4,z-1/2", "137"),
    (" x-1/4,y-1/4,z-3/4", "138"),
    (" y+z+1/4,x+z+3/4,x+y+1/2", "140"),
    (" y+z-3/4,x+z-3/4,x+y", "141"),
    (" y+z,x+z-1/2,x+y+1/2", "142"),
    (" x+z,-x+y+z,-y+z", "146, 148, 155, 160, 161, 166, 167"),
    (" x,y,z+1/6", "151"),
    (" x,y,z-1/6", "153"),
    (" x,y,z+1/2", "154"),
    ("-x+y+z,x-y+z,x+y-z", "196, 202, 209, 210, 216, 219, 225"),
    ("-x+y+z-7/8,x-y+z-7/8,x+y-z-7/8", "203"),
    ("-x+y+z+1/4,x-y+z+1/4,x+y-z+1/4", "226"),
    ("-x+y+z+1/8,x-y+z+1/8,x+y-z+1/8", "227"),
    ("-x+y+z+3/8,x-y+z+3/8,x+y-z+3/8", "228"),
]

ZA = [
    (" z,x,y", "3, 4, 6, 7, 10, 11"),
    ("-x,z,y", "5, 8, 9, 12-15"),
    ("-y,-z,x", "38-41"),
    (" x-1/4,y-1/4,z-1/4", "48"),
    (" x-1/4,y-1/4,z", "50"),
    (" x-1/4,y-1/4,z+1/4", "59"),
    (" x,y-1/4,z-1/4", "68"),
    (" x-7/8,y-7/8,z-7/8", "70, 203"),
    (" x-3/4,y-1/4,z", "85, 129"),
    (" x-3/4,y-3/4,z-3/4", "86, 126, 201, 222, 224"),
    (" x,y-3/4,z-7/8", "88"),
    (" x-3/4,y-3/4,z", "125"),
    (" x-3/4,y-1/4,z-3/4", "134"),
    (" x+1/2,y,z", "136"),
    (" x,y-1/4,z-7/8", "141"),
    (" y,-x+y,3z", "146, 148, 155, 160, 161, 166, 167"),
    (" x,y,z+1/6", "151"),
    (" x,y,z-1/6", "153"),
    (" x,y,z+1/2", "154"),
    (" x+1/8,y+1/8,z+1/8", "227"),
    (" x+3/8,y+3/8,z+3/8", "228"),
]

# Published counts: texts other than the identity, and rows holding them.
COUNTS = {"ml": (15, 49), "ko": (46, 100), "bc": (66, 155), "za": (21, 47)}
IDENTITY = {"ml": "x,y,z", "ko": " x,y,z", "bc": " x,y,z", "za": " x,y,z"}

TERM = re.compile(r"([+-]?)(\d*)([xyz])")
FRACTION = re.compile(r"([+-])(\d+)/(\d+)$")


def fail(why):
    sys.exit("gen_setting_equivalence.py: " + why)


def parse_component(comp, where):
    """One component such as -x+y-1/4 -> (coefficients of x, y, z, constant)."""
    coef = {"x": 0, "y": 0, "z": 0}
    const = F(0)
    m = FRACTION.search(comp)
    if m:
        sign, p, q = m.groups()
        if int(q) not in (2, 3, 4, 6, 8) or not 1 <= int(p) <= 15:
            fail("%s: fraction %s out of the published range" % (where, m.group(0)))
        const = F(int(p), int(q)) * (-1 if sign == "-" else 1)
        comp = comp[: m.start()]
    pos = 0
    nterms = 0
    while pos < len(comp):
        t = TERM.match(comp, pos)
        if not t or (nterms == 0 and t.group(1) == "+") or (nterms > 0 and not t.group(1)):
            fail("%s: %r is no sum of terms in x, y, z" % (where, comp))
        sign, digits, letter = t.groups()
        c = int(digits) if digits else 1
        if digits and c not in (2, 3):
            fail("%s: coefficient %s" % (where, digits))
        coef[letter] += -c if sign == "-" else c
        pos = t.end()
        nterms += 1
    if not 1 <= nterms <= 3:
        fail("%s: %d terms" % (where, nterms))
    return [coef["x"], coef["y"], coef["z"]], const


def matrix_of(text, where):
    comps = text.lstrip(" ").split(",")
    if len(comps) != 3 or " " in text.lstrip(" "):
        fail("%s: %r is no triplet" % (where, text))
    return [parse_component(c, where)[0] for c in comps]


def det3(m):
    return (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
            - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
            + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))


def expand(field, listing):
    rows = {}
    for text, spec in listing:
        for n in numbers(spec):
            if n in rows:
                fail("%s: number %d named twice" % (field, n))
            rows[n] = text
    if (len(listing), len(rows)) != COUNTS[field]:
        fail("%s: %d texts in %d rows, published %s" % (field, len(listing), len(rows), COUNTS[field]))
    return [rows.get(n, IDENTITY[field]) for n in range(1, 231)]


def schoenflies():
    out = []
    for first, last, letter, sub in SCHOENFLIES_BLOCKS:
        if first != len(out) + 1:
            fail("Schoenflies blocks are not consecutive at %d" % first)
        for k in range(1, last - first + 2):
            out.append(letter + str(k) + ("_" + sub if sub else ""))
    if len(out) != 230:
        fail("Schoenflies blocks cover %d numbers" % len(out))
    return out


# The groups with a centred lattice, by the first letter of their symbols;
# every other number is primitive or rhombohedral.
CENTRED = {
    "A": "38-41",
    "C": "5, 8, 9, 12, 15, 20, 21, 35-37, 63-68",
    "I": "23, 24, 44-46, 71-74, 79, 80, 82, 87, 88, 97, 98, 107-110, 119-122, 139-142, 197, 199, 204, 206, 211, 214, 217, 220, 229, 230",
    "F": "22, 42, 43, 69, 70, 196, 202, 203, 209, 210, 216, 219, 225-228",
}
POINTS = {"A": 2, "C": 2, "I": 2, "F": 4}


def lattice_points():
    pts = [1] * 231
    for letter, spec in CENTRED.items():
        for n in numbers(spec):
            pts[n] = POINTS[letter]
    for n in RHOMBOHEDRAL:
        pts[n] = 3
    return pts


def check(rows):
    pts = lattice_points()
    for n, row in enumerate(rows, start=1):
        for field in ("schoenflies", "ml", "ko", "bc", "za"):
            if len(row[field]) > WIDTH[field]:
                fail("row %d %s: %r longer than %d" % (n, field, row[field], WIDTH[field]))
        for field in ("ml", "ko", "bc", "za"):
            text = row[field]
            where = "row %d %s" % (n, field)
            body = text.lstrip(" ")
            lead = len(text) - len(body)
            if field == "ml":
                want_lead = 0
            elif body[0].isalpha():
                want_lead = 1
            else:
                want_lead = 1 if field == "ko" and n in (38, 39, 40, 41, 57) else 0
            if lead != want_lead:
                fail("%s: %r has %d leading blanks, wants %d" % (where, text, lead, want_lead))
            d = det3(matrix_of(text, where))
            if field == "ml":
                want = 1
            elif field == "ko":
                want = 3 if n in RHOMBOHEDRAL else (-1 if n in (26, 30, 62, 63, 64) else 1)
            elif field == "bc":
                want = pts[n]
            else:
                want = 3 if n in RHOMBOHEDRAL else 1
            if d != want:
                fail("%s: %r has determinant %d, wants %d" % (where, text, d, want))


def c_text(s):
    return '"' + s + '"'


def main():
    sch = schoenflies()
    fields = {"ml": expand("ml", ML), "ko": expand("ko", KO), "bc": expand("bc", BC), "za": expand("za", ZA)}
    rows = [dict(schoenflies=sch[n], ml=fields["ml"][n], ko=fields["ko"][n], bc=fields["bc"][n], za=fields["za"][n])
            for n in range(230)]
    check(rows)
    lines = [
        "// Generated by %s: the Schoenflies symbol of each space-group type and the" % SCRIPT,
        "// transformations from the International Tables setting to the reference",
        "// settings of Miller-Love, Kovalev, Bradley-Cracknell and Zak.",
        "// Do not edit; change the script's data and run it again.",
        "",
        "// Texts are held without their trailing blanks; set_system_equiv pads them",
        "// to the widths of their fields (6, 17, 18, 32, 18).",
        '#include "vorx/symmetry/tables/symmetry_tables_data.hpp"',
        "",
        "namespace vorx::symtab_data {",
        "",
        "const setting_equivalence_row setting_equivalence_rows[setting_equivalence_count] = {",
    ]
    for n, r in enumerate(rows, start=1):
        lines.append("    {%s, %s, %s, %s, %s},  // %d" % (c_text(r["schoenflies"]), c_text(r["ml"]), c_text(r["ko"]),
                                                       c_text(r["bc"]), c_text(r["za"]), n))
    lines += ["};", "", "}  // namespace vorx::symtab_data"]
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote", OUT)


if __name__ == "__main__":
    main()
