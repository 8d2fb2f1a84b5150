#!/usr/bin/python3
"""Builds the expected cell and atom-list reports of the vorx_cell tests.

Independent of the library: the cell quantities come from the textbook
relations (metric tensor, its inverse, the Cartesian bases built from dot
products), computed in double precision from the single-precision inputs;
the lines are laid out from the column rules of the reports (Fw.d right
aligned in w columns, Tn positions, texts written whole). Every printed
number is checked to lie well away from a rounding boundary of its field, so
that single-precision arithmetic in the library prints the same digits.

Run from this folder: /usr/bin/python3 make_golden.py
"""
import math
import struct


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def F(v, w, d):
    if v == 0:
        v = 0.0  # an exact zero is written without a sign, -0.0 included
    s = '%*.*f' % (w, d, v)
    # The value must print the same under a relative change of a few float
    # roundings, else the golden digit would depend on the order of operations.
    # A value on a printed digit is safe: the boundaries lie half a digit away.
    on_digit = abs(v * 10 ** d - round(v * 10 ** d)) <= abs(v) * 4e-7 * 10 ** d
    for r in () if on_digit else (1 - 4e-7, 1 + 4e-7):
        if ('%*.*f' % (w, d, v * r)) != s and abs(v) > 10 ** (-d):
            raise SystemExit('value %r too close to a rounding boundary in F%d.%d' % (v, w, d))
    if abs(v) < 0.5 * 10 ** (-d) and v != 0:
        raise SystemExit('value %r prints as a signed zero' % v)
    if len(s) > w:
        s = '*' * w
    return s


def inv3(m):
    a, b, c = m[0]
    d, e, f = m[1]
    g, h, i = m[2]
    det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g)
    adj = [[e * i - f * h, c * h - b * i, b * f - c * e],
           [f * g - d * i, a * i - c * g, c * d - a * f],
           [d * h - e * g, b * g - a * h, a * e - b * d]]
    return [[adj[r][s] / det for s in range(3)] for r in range(3)]


def transpose(m):
    return [[m[j][i] for j in range(3)] for i in range(3)]


def cell(lengths, angles, frame):
    a, b, c = [f32(x) for x in lengths]
    al, be, ga = [math.radians(f32(x)) for x in angles]
    ca, cb, cg = math.cos(al), math.cos(be), math.cos(ga)
    sa, sb, sg = math.sin(al), math.sin(be), math.sin(ga)
    gd = [[a * a, a * b * cg, a * c * cb], [a * b * cg, b * b, b * c * ca], [a * c * cb, b * c * ca, c * c]]
    vol = math.sqrt(gd[0][0] * (gd[1][1] * gd[2][2] - gd[1][2] ** 2) - gd[0][1] * (gd[0][1] * gd[2][2] - gd[1][2] * gd[0][2])
                    + gd[0][2] * (gd[0][1] * gd[1][2] - gd[1][1] * gd[0][2]))
    gr = inv3(gd)
    rl = [math.sqrt(gr[i][i]) for i in range(3)]
    ra = [math.degrees(math.acos(gr[1][2] / (rl[1] * rl[2]))), math.degrees(math.acos(gr[0][2] / (rl[0] * rl[2]))),
          math.degrees(math.acos(gr[0][1] / (rl[0] * rl[1])))]
    if frame == 'CA':
        # c along z, b in the bc-plane: a from its dot products with b and c.
        vc = [0, 0, c]
        vb = [0, b * sa, b * ca]
        az = a * cb
        ay = (a * b * cg - az * vb[2]) / vb[1]
        va = [math.sqrt(a * a - ay * ay - az * az), ay, az]
    else:
        # AB: a along x, b in the ab-plane: c from its dot products with a and b.
        va = [a, 0, 0]
        vb = [b * cg, b * sg, 0]
        cx = c * cb
        cy = (b * c * ca - cx * vb[0]) / vb[1]
        vc = [cx, cy, math.sqrt(c * c - cx * cx - cy * cy)]
    m = [[va[i], vb[i], vc[i]] for i in range(3)]
    minv = inv3(m)
    # Busing-Levy B: x along a*, y in the a*b* plane, z along c.
    asr, bsr, csr = rl
    cas, cbs, cgs = [math.cos(math.radians(x)) for x in ra]
    sbs, sgs = math.sin(math.radians(ra[1])), math.sin(math.radians(ra[2]))
    bl = [[asr, bsr * cgs, csr * cbs], [0, bsr * sgs, -csr * sbs * ca], [0, 0, 1 / c]]
    return dict(l=(a, b, c), ang=[f32(x) for x in angles], rl=rl, ra=ra, vol=vol, gd=gd, gr=gr, m=m, minv=minv,
                bl=bl, blinv=inv3(bl), frame=frame)


def rows(p, dp, q, dq):
    return [''.join(F(p[i][j], 12, dp) for j in range(3)) + '      ' + ''.join(F(q[i][j], 12, dq) for j in range(3))
            for i in range(3)]


SENTENCE = {
    'CA': ' =>  Cartesian frame: z // c; y is in the bc-plane; x is y ^ z = a*  ',
    'AB': ' =>  Cartesian frame: x // a; y is in the ab-plane; z is x ^ y = c*   ',
}


def cell_report(k):
    l, an, rl, ra = k['l'], k['ang'], k['rl'], k['ra']
    out = ['', '        Metric information:', '        -------------------', '', ' => Direct cell parameters:', '',
           '         a = ' + F(l[0], 12, 4) + '      b = ' + F(l[1], 12, 4) + '      c = ' + F(l[2], 12, 4),
           '     alpha = ' + F(an[0], 12, 3) + '   beta = ' + F(an[1], 12, 3) + '  gamma = ' + F(an[2], 12, 3),
           '                        Direct Cell Volume = ' + F(k['vol'], 12, 4), '',
           ' => Reciprocal cell parameters:', '',
           '         a*= ' + F(rl[0], 12, 6) + '      b*= ' + F(rl[1], 12, 6) + '      c*= ' + F(rl[2], 12, 6),
           '     alpha*= ' + F(ra[0], 12, 3) + '   beta*= ' + F(ra[1], 12, 3) + '  gamma*= ' + F(ra[2], 12, 3),
           '                    Reciprocal Cell Volume = ' + F(1 / k['vol'], 12, 8), '',
           ' => Direct and Reciprocal Metric Tensors:', '',
           '                   GD                                       GR']
    out += rows(k['gd'], 4, k['gr'], 6)
    out += ['', SENTENCE[k['frame']], '',
            '     Crystal_to_Orthonormal_Matrix              Orthonormal_to_Crystal Matrix',
            '              Cr_Orth_cel                               Orth_Cr_cel  ']
    out += rows(k['m'], 4, k['minv'], 6)
    out += ['', '     Busing-Levy B-matrix: Hc=B.H            Inverse of the Busing-Levy B-matrix',
            '                BL_M                                      BL_Minv  ']
    if k['frame'] == 'CA':
        out += rows(transpose(k['minv']), 6, transpose(k['m']), 4)
    else:
        out += rows(k['bl'], 6, k['blinv'], 4)
    return out


class Line:
    """A record laid out by Tn positions: later items overwrite earlier ones."""

    def __init__(self):
        self.c = []
        self.pos = 0

    def t(self, col):
        self.pos = col - 1
        return self

    def put(self, text):
        while len(self.c) < self.pos + len(text):
            self.c.append(' ')
        self.c[self.pos:self.pos + len(text)] = list(text)
        self.pos += len(text)
        return self

    def text(self):
        return ''.join(self.c)


def pad(s, n):
    return (s + ' ' * n)[:n]


# The atoms of the atom-list fixture: label, chem, x, y, z, biso, occ, mult,
# moment, charge, (mx, my, mz), active, thermal, u_type, u, info.
ATOMS = [
    ('Fe1', 'Fe', (0.125, 0.25, 0.375), 0.52, 1.0, 4, 3.5, 2.0, (1.5, -0.75, 0.25), True, 'isotr', 'none',
     None, 'None'),
    ('O2_long_label_xyz', 'O', (-0.0625, 0.8125, 0.5), 1.25, 0.5, 8, 0.0, -2.0, (0, 0, 0), False, 'aniso', 'u_ij',
     (0.0101, 0.0117, 0.0126, 0.0015, -0.0025, 0.0035), 'site O2 from X-ray'),
    ('Cu3', 'Cu', (0.5, 0.0, 0.75), 0.0, 0.25, 2, 0.0, 0.0, (0, 0, 0), True, 'aniso', 'b_ij',
     (0.875, 1.125, 1.375, 0.0625, -0.1875, 0.3125), ''),
    ('Mn4', 'Mn', (0.3, 0.6, 0.9), 0.75, 1.0, 1, 0.0, 0.0, (0, 0, 0), True, 'aniso', 'beta',
     (0.00625, 0.0075, 0.00875, 0.0005, 0.00125, -0.0015), 'None'),
    ('Zn5', 'Zn', (0.0, 0.0, 0.0), 0.0, 0.0, 0, 0.0, 0.0, (0, 0, 0), True, 'aniso', 'none',
     (1, 2, 3, 4, 5, 6), 'None'),
    ('Na6', 'Na', (0.0, 0.5, 0.0), 1.0, 1.0, 0, 0.0, 0.0, (0, 0, 0), True, 'isotr', 'u_ij',
     (0.01, 0.02, 0.03, 0, 0, 0), 'None'),
]

EIGHT_PI2 = f32(8 * math.pi ** 2)


def atom_report(level):
    out = ['', '        Atoms information:', '        ------------------', '']
    head = {0: ('Atom      Chem        x/a       y/b       z/c       Biso     Occ       Mult', 75),
            1: ('Atom      Chem        x/a       y/b       z/c       Biso      Occ     Moment    Charge   Active   Mult',
                102),
            2: ('Atom      Chem        x/a       y/b       z/c       Biso     Occ       Mult      Mx       My       Mz'
                '    Active', 111)}
    if level in head:
        out.append('    ' + head[level][0])
        out.append('    ' + '=' * head[level][1])
    for (lab, chem, x, biso, occ, mult, mom, chg, m, act, th, ut, u, info) in ATOMS:
        tail = ('  ' + info).rstrip()
        mark = ' ' if act else '-'
        ln = Line().t(5).put(pad(lab, 20)).t(16).put(pad(chem, 2)).t(21)
        if level == 0:
            for v in (*x, biso, occ):
                ln.put(F(f32(v), 10, 4))
            ln.put('%9d' % mult).put(tail)
        elif level == 1:
            for v in (*x, biso, occ, mom, chg):
                ln.put(F(f32(v), 10, 4))
            ln.t(96).put(mark).t(97).put('%9d' % mult).put(tail)
        elif level == 2:
            for v in (*x, biso, occ):
                ln.put(F(f32(v), 10, 4))
            ln.put(mark).put('%9d' % mult)
            for v in m:
                ln.put(F(f32(v), 10, 4))
            ln.put(tail)
        else:
            continue
        out.append(ln.text())
    out += ['', '', '    Atom       Type      T_11        T_22        T_33        T_12        T_13        T_23',
            '    ' + '=' * 85]
    for (lab, chem, x, biso, occ, mult, mom, chg, m, act, th, ut, u, info) in ATOMS:
        if th != 'aniso' or ut not in ('u_ij', 'b_ij', 'beta'):
            continue
        u = [f32(v) for v in u]
        first = Line().t(5).put(pad(lab, 20)).t(16).put(pad(ut, 4))
        for v in u:
            first.put(F(v, 12, 6))
        out.append(first.text())
        if ut == 'u_ij':
            out.append(Line().t(16).put('B_ij').put(''.join(F(EIGHT_PI2 * v, 12, 6) for v in u)).text())
        elif ut == 'b_ij':
            out.append(Line().t(16).put('U_ij').put(''.join(F(v / EIGHT_PI2, 12, 6) for v in u)).text())
    return out


def main():
    with open('cell_report.txt', 'w') as f:
        for frame in ('CA', 'AB'):
            for line in cell_report(cell((3.46, 4.5, 6.87), (74.0, 94.0, 102.0), frame)):
                f.write(line + '\n')
    with open('atom_report.txt', 'w') as f:
        for level in (0, 1, 2, 5):
            for line in atom_report(level):
                f.write(line + '\n')


main()
