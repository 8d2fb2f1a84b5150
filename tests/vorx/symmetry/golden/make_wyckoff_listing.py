#!/usr/bin/env python3
# Writes wyckoff_listing_P4m.txt, the table of special positions of P 4/m,
# from the layout of the Wyckoff listing: a header of four lines, then the
# positions from the last letter to the first; each position takes
# (texts + 2) / 3 lines of 109 columns with the multiplicity right-adjusted
# in columns 5-7 and the letter in column 15 on its first line only, its
# coordinate texts (40 columns each) from columns 30, 50 and 70, each
# overwriting the tail of the one before, and a line holding one blank after
# it. The texts are the orbits of the published representatives under
# x,y,z; -y,x,z; -x,-y,z; y,-x,z (the powers of the 4-fold, in the group's
# order) and their products with -1, images reduced
# into [0,1) and centring copies left out.

positions = [  # letter a first: multiplicity, texts
    (1, ["0,0,0"]),
    (1, ["0,0,1/2"]),
    (1, ["1/2,1/2,0"]),
    (1, ["1/2,1/2,1/2"]),
    (2, ["0,1/2,0", "1/2,0,0"]),
    (2, ["0,1/2,1/2", "1/2,0,1/2"]),
    (2, ["0,0,z", "0,0,-z"]),
    (2, ["1/2,1/2,z", "1/2,1/2,-z"]),
    (4, ["0,1/2,z", "1/2,0,z", "0,1/2,-z", "1/2,0,-z"]),
    (4, ["x,y,0", "-y,x,0", "-x,-y,0", "y,-x,0"]),
    (4, ["x,y,1/2", "-y,x,1/2", "-x,-y,1/2", "y,-x,1/2"]),
]


def put(line, col, item):
    return line[: col - 1] + item + line[col - 1 + len(item):]


lines = ["", " => Special Wyckoff Positions for P 4/m", " ", "    Multp     Site        Representative Coordinates (centring translations excluded)"]
n = len(positions)
for s in range(1, n + 1):
    k = n - s  # 0-based position, letter k
    mult, texts = positions[k]
    carm = "%3d" % mult
    site = "abcdefghijklmnopqrstuvwxyz"[k] + " " * 11
    m = len(texts)
    for l in range((m + 2) // 3):
        rec = " " * 109
        rec = put(rec, 5, carm)
        rec = put(rec, 15, site)
        for c in range(3):
            t = 3 * l + c
            rec = put(rec, 30 + 20 * c, (texts[t] if t < m else "").ljust(40))
        lines.append(rec)
        carm, site = "   ", " " * 12
    lines.append(" ")
with open("wyckoff_listing_P4m.txt", "w") as f:
    f.write("\n".join(lines) + "\n")
