#!/usr/bin/python3
"""gen_spgr_asu.py: derives the asymmetric-unit boxes of the 612 settings rows.

Writes tools/spgr_asu_limits.txt, which tools/gen_symmetry_tables.py reads.
Needs the Debian packages python3-cctbx and python3-numpy (development time
only: the derived limits are committed, nothing at build or test time runs
this script).

Each limit is a count of 24ths of a cell edge, the box is lower x, y, z to
upper x, y, z, every value within -12..30. How a row gets its box:

1. Published: the bounding box of the asymmetric unit of International Tables
   vol. A in the row's setting, as cctbx's direct-space asu tables give it
   (the reference unit carried into the setting by its change of basis).
   Along an axis that leaves the range, the box is moved by whole cells into
   it, or, when it spans a cell or more, becomes 0..24: membership along one
   axis does not depend on the others, so either step keeps it covering.
2. Searched: where a setting's published box is looser than the tightest
   box of its space-group type (volume times group order), a coordinate
   descent over the three intervals looks for a smaller covering box; it
   replaces the published one only when its volume is smaller. This is what
   the transformed units of the rhombohedral axes, the non-standard centred
   triclinic cells and a few monoclinic cell choices need.
3. Fixed: rows whose limits are fixed by the table's definition keep them.

"Covering" means: every point of the cell, carried by some operator of the
group (centring included) and a whole-cell translation, lands in the closed
box. It is tested on the centres of a 48 x 48 x 48 grid, exactly in integers.
"""

import os
import sys
from fractions import Fraction

import numpy as np
from cctbx import sgtbx

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import gen_symmetry_tables as tables  # noqa: E402

OUT = os.path.join(HERE, "spgr_asu_limits.txt")

# Rows whose limits the table fixes by definition.
FIXED = {
    1: (0, 0, 0, 24, 24, 24),
    8: (0, 0, 0, 12, 24, 24),
    15: (0, 0, 0, 24, 24, 12),
    284: (0, -6, 0, 6, 6, 24),
    495: (0, 0, 0, 16, 16, 24),
    526: (6, 6, 6, 30, 30, 18),
    537: (0, 0, 0, 24, 24, 2),
    611: (-3, -3, 0, 3, 3, 6),
}

# Rows of which the table fixes some limits only: {row: {position: value}},
# positions 0-5 as lower x, y, z, upper x, y, z.
PARTLY_FIXED = {557: {2: -12, 5: 12}}

LOW, HIGH = -12, 30   # range of a limit
N = 48                # sample grid: centres of N^3 cells, coordinates in 96ths
D = 2 * N
NONE = 999           # no admitted image


def group_ops(hall):
    """All operators (rotation rows, translation in 24ths) of a Hall symbol."""
    g = sgtbx.space_group_info(symbol="Hall: " + hall).group()
    ops = []
    for op in g.all_ops():
        r = op.r()
        assert r.den() == 1
        t = op.t()
        tt = [Fraction(v, t.den()) * 24 for v in t.num()]
        assert all(v.denominator == 1 for v in tt)
        ops.append((np.array(r.num(), dtype=np.int64).reshape(3, 3), np.array([int(v) for v in tt])))
    return g, ops


def published_box(hall):
    asu = sgtbx.space_group_info(symbol="Hall: " + hall).direct_space_asu()
    lo = [Fraction(str(v)) * 24 for v in asu.box_min()]
    hi = [Fraction(str(v)) * 24 for v in asu.box_max()]
    assert all(v.denominator == 1 for v in lo + hi), hall
    box = []
    for l, h in zip((int(v) for v in lo), (int(v) for v in hi)):
        if LOW <= l and h <= HIGH:
            pass
        elif h - l >= 24:
            l, h = 0, 24
        else:
            while l < 0:
                l, h = l + 24, h + 24
            while l >= 24:
                l, h = l - 24, h - 24
            if h > HIGH and l - 24 >= LOW:
                l, h = l - 24, h - 24
            if h > HIGH:
                return None
        box.append((l, h))
    return box


class Images:
    """Images of the sample points under every operator, in 96ths mod 96."""

    def __init__(self, ops):
        c = np.arange(1, D, 2, dtype=np.int64)
        p = np.stack(np.meshgrid(c, c, c, indexing="ij"), axis=-1).reshape(-1, 3)
        # q[axis][g, point]
        self.q = np.empty((3, len(ops), len(p)), dtype=np.int16)
        for g, (r, t) in enumerate(ops):
            img = (p @ r.T + 4 * t) % D
            for a in range(3):
                self.q[a, g] = img[:, a]

    def inside(self, axis, lo, hi):
        q = self.q[axis]
        lo, hi = 4 * lo, 4 * hi
        # q lies in [0, 1); the box may reach one cell below or above it.
        return ((q >= lo) & (q <= hi)) | ((q + D >= lo) & (q + D <= hi)) | ((q - D >= lo) & (q - D <= hi))

    def covers(self, box):
        m = self.inside(0, *box[0]) & self.inside(1, *box[1]) & self.inside(2, *box[2])
        return bool(m.any(axis=0).all())

    def shortest(self, axis, box):
        """Shortest interval along `axis` that covers with the other two fixed.

        For a lower limit l, a point needs an image admitted by the other two
        axes whose coordinate lies at most u - l above l (mod 1); the smallest
        u is the largest such distance over the points, rounded up to 24ths.
        Ties prefer l = 0, then the smallest |l|, then the smallest l.
        """
        others = [a for a in range(3) if a != axis]
        ok = self.inside(others[0], *box[others[0]]) & self.inside(others[1], *box[others[1]])
        q = self.q[axis]
        best = None
        for l in range(LOW, 24):
            d = int(np.where(ok, (q - 4 * l) % D, NONE).min(axis=0).max())
            if d >= NONE:
                return None
            length = -(-d // 4)
            if length >= 24:
                cand = (0, 24)
            elif l + length > HIGH:
                continue
            else:
                cand = (l, l + length)
            key = (cand[1] - cand[0], cand[0] != 0, abs(cand[0]), cand[0])
            if best is None or key < best[0]:
                best = (key, cand)
        return best[1]


def volume(box):
    v = 1
    for l, h in box:
        v *= h - l
    return v


def descend(images, start, order):
    box = list(start)
    while True:
        changed = False
        for axis in order:
            cand = images.shortest(axis, box)
            if cand is not None and cand[1] - cand[0] < box[axis][1] - box[axis][0]:
                box[axis] = cand
                changed = True
        if not changed:
            return box


def search(images, start):
    orders = [(0, 1, 2), (0, 2, 1), (1, 0, 2), (1, 2, 0), (2, 0, 1), (2, 1, 0)]
    best = None
    for s in (start, [(0, 24)] * 3):
        for order in orders:
            b = descend(images, s, order)
            if best is None or volume(b) < volume(best):
                best = b
    return best


def main():
    print("gen_spgr_asu.py: asymmetric-unit boxes of the settings rows")
    rows = tables.parse_settings()
    by_hall = {}
    ratio_min = {}
    for row, n, hm, hall, code in rows:
        if hall not in by_hall:
            g, ops = group_ops(hall)
            assert g.type().number() == n, (row, hall)
            by_hall[hall] = {"ops": ops, "published": published_box(hall)}
        e = by_hall[hall]
        if e["published"] is not None:
            r = Fraction(volume(e["published"]) * len(e["ops"]), 24 ** 3)
            ratio_min[n] = min(ratio_min.get(n, r), r)

    result = {}
    source = {}
    for row, n, hm, hall, code in rows:
        e = by_hall[hall]
        if "box" not in e:
            box, how = e["published"], "published"
            loose = box is None or Fraction(volume(box) * len(e["ops"]), 24 ** 3) > ratio_min[n]
            if loose:
                images = Images(e["ops"])
                start = box if box is not None else [(0, 24)] * 3
                found = search(images, start)
                if box is None or volume(found) < volume(box):
                    box, how = found, "searched"
            e["box"], e["how"] = box, how
        box, how = e["box"], e["how"]
        if row in FIXED:
            want = FIXED[row]
            fixed = [(want[i], want[i + 3]) for i in range(3)]
            if fixed != box:
                how = "fixed"
            box = fixed
        result[row] = box
        source[row] = how

    for row, want in PARTLY_FIXED.items():
        b = result[row]
        flat = [b[0][0], b[1][0], b[2][0], b[0][1], b[1][1], b[2][1]]
        assert all(flat[i] == v for i, v in want.items()), ("fixed limits differ", row, flat)

    # Every box must cover its cell.
    checked = {}
    for row, n, hm, hall, code in rows:
        key = (hall, tuple(result[row]))
        if key not in checked:
            checked[key] = Images(by_hall[hall]["ops"]).covers(result[row])
        assert checked[key], ("box does not cover", row, hm, result[row])

    with open(OUT, "w") as f:
        f.write("# Written by tools/gen_spgr_asu.py: asymmetric-unit boxes of the 612 settings\n")
        f.write("# rows in 24ths of the cell edges. Do not edit; run the script again.\n")
        f.write("# row   low x  y  z   high x  y  z   how      symbol\n")
        for row, n, hm, hall, code in rows:
            b = result[row]
            f.write("%5d   %4d %3d %3d   %4d %3d %3d   %-9s %s\n" % (
                row, b[0][0], b[1][0], b[2][0], b[0][1], b[1][1], b[2][1], source[row], hm))
    print("wrote", os.path.relpath(OUT, os.path.dirname(HERE)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
