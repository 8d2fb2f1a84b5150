#!/usr/bin/env python3
# Writes the golden short listings of P -1 and C 2/c from the layout of the
# space-group listing: fixed prefixes, integers right-adjusted in 3 columns,
# limits as F6.3, the reduced operators two to a line in 50-column halves.
# The field values are those the settings table and crystallography give.


def f63(v):
    return "%6.3f" % v


def i3(v):
    return "%3d" % v


def listing(num, hm, hall, setting, stext, system, laue, pg, lat, latsym, nred, mult, centre, ngen, asu, ops):
    lines = ["", "", "        Information on Space Group: ", "        --------------------------- ", ""]
    lines.append(" =>   Number of Space group: " + i3(num))
    lines.append(" =>  Hermann-Mauguin Symbol: " + hm)
    lines.append(" =>             Hall Symbol: " + hall)
    if len(setting) > 1:
        lines.append(" =>    Table Setting Choice: " + setting)
    lines.append(" =>            Setting Type: " + stext)
    lines.append(" =>          Crystal System: " + system)
    lines.append(" =>              Laue Class: " + laue)
    lines.append(" =>             Point Group: " + pg)
    lines.append(" =>         Bravais Lattice: " + lat)
    lines.append(" =>          Lattice Symbol: " + latsym)
    lines.append(" =>  Reduced Number of S.O.: " + i3(nred))
    lines.append(" =>    General multiplicity: " + i3(mult))
    lines.append(" =>          Centrosymmetry: " + centre)
    lines.append(" =>  Generators (exc. -1&L): " + i3(ngen))
    for k, name in enumerate("xyz"):
        head = " =>         Asymmetric unit: " if k == 0 else " " * 29
        lines.append(head + f63(asu[k][0]) + " <= %s <= " % name + f63(asu[k][1]))
    lines.append("")
    lines.append(" => List of S.O. without inversion and lattice centring translations")
    line = ""
    for k, op in enumerate(ops, 1):
        entry = " => SYMM(" + i3(k) + "): " + op
        if k % 2:
            line = entry
        else:
            lines.append((line.ljust(50) + entry).rstrip())
            line = ""
    lines.append(line.rstrip())
    return "\n".join(lines) + "\n"


generated = "IT (Generated from Hermann-Mauguin symbol)"
centric = "Centric (-1 at origin)"
with open("short_listing_P-1.txt", "w") as f:
    f.write(listing(2, "P -1", "-P 1", "", generated, "Triclinic", "-1", "-1", "P", "aP", 1, 2, centric, 0,
                    [(0, 0.5), (0, 1), (0, 1)], ["x,y,z"]))
with open("short_listing_C2c.txt", "w") as f:
    f.write(listing(15, "C 2/c", "-C 2yc", "b1", generated, "Monoclinic", "2/m", "2/m", "C", "mC", 2, 8, centric, 1,
                    [(0, 0.5), (0, 0.5), (0, 0.5)], ["x,y,z", "-x,y,-z+1/2"]))
