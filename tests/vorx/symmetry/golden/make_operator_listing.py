#!/usr/bin/env python3
# Writes operator_listing.txt, the lines of the one-operator listing for a
# few operators in the cubic and the hexagonal frame, from its layout: the
# number right-adjusted in 4 columns, " :: " between the element label, the
# Kovalev label, the operator text and the Seitz symbol (each without its
# trailing blanks); the magnetic line "      (", the number in 2 columns,
# "): ", the moment action (13 characters cubic, 19 hexagonal), " MPhas: "
# and the phase as F12.4. The labels are those of the published tables of
# the m-3m and 6/mmm operations.


def seitz(jones, t):
    fr = {0: " 0 ", 1 / 2: "1/2", 1 / 3: "1/3", 2 / 3: "2/3", 1 / 4: "1/4", 3 / 4: "3/4", 1 / 6: "1/6", 5 / 6: "5/6",
          1 / 8: "1/8", 3 / 8: "3/8", 5 / 8: "5/8", 7 / 8: "7/8", 1: "1  ", 2: "2  ", 3: "3  ", 4: "4  "}
    s = "{" + jones + "|"
    for v in t:
        for f, txt in fr.items():
            if abs(f - abs(v)) < 0.0002:
                s += ("-" if v < 0 else " ") + txt
                break
    return s + "}"


def i_w(v, w):
    s = "%d" % v
    return "*" * w if len(s) > w else s.rjust(w)


def line(n, label, kov, text, jones, t):
    return i_w(n, 4) + " :: " + label.rstrip() + " :: " + kov.rstrip() + " :: " + text + " :: " + seitz(jones, t).rstrip()


def magnetic(n, moment, phase):
    return "      (" + i_w(n, 2) + "): " + moment + " MPhas: " + ("%12.4f" % phase)


lines = [
    # cubic frame
    line(1, "  1", " h1", "x,y,z", " x, y, z", (0, 0, 0)),
    line(2, "  2 ( 0, 0, z)", " h4", "-x,-y,z+1/2", "-x,-y, z", (0, 0, 1 / 2)),
    magnetic(2, "(-Mx,-My, Mz)", 0.25),
    line(5, " 3+ ( x, x, x)", " h9", "z+1/2,x+1/2,y", " z, x, y", (1 / 2, 1 / 2, 0)),
    magnetic(5, "( Mz, Mx, My)", -1.5),
    line(12, " -1", "h25", "-x,-y,-z", "-x,-y,-z", (0, 0, 0)),
    magnetic(12, "(-Mx,-My,-Mz)", 0.0),
    line(100, "  1", " h1", "x+1,y,z-3/4", " x, y, z", (1, 0, -3 / 4)),
    magnetic(100, "( Mx, My, Mz)", 12.34567),
    # a hexagonal rotation has no cubic label: number and operator text only
    i_w(3, 4) + " :: " + "-y,x-y,z",
    # hexagonal frame
    line(2, " 3+ ( 0, 0, z)", " h3", "-y,x-y,z+1/3", "  -y, x-y, z", (0, 0, 1 / 3)),
    magnetic(2, "(   -My, Mx-My, Mz)", 0.5),
    line(14, "-3+ ( 0, 0, z)", "h15", "y,-x+y,-z", "   y,-x+y,-z", (0, 0, 0)),
    magnetic(14, "(    My,-Mx+My,-Mz)", 1.0),
    i_w(4, 4) + " :: " + "z,x,y",
]
with open("operator_listing.txt", "w") as f:
    f.write("\n".join(lines) + "\n")
