#!/usr/bin/python3
"""Times cctbx's direct structure-factor sum on the structure and list of
BM_StructureFactors/nuc (structure_factors_bench.cpp): 100 atoms of C, O,
N, Fe and H in general positions of P 21/c, neutron scattering lengths, the
first 40,000 indices of -17..17 without 000, Friedel mates and absences
included. It is the peer the benchmark's figures are held against; run it
with the system interpreter (python3-cctbx). Without cctbx it says so and
exits with 0.

    /usr/bin/python3 bench/vorx/structure_factors/cctbx_direct_sum.py
"""
import math
import sys
import time

try:
    from cctbx import crystal, miller, xray
    from cctbx.array_family import flex
except ImportError:
    print("cctbx is not installed: nothing to time (apt-get install python3-cctbx)")
    sys.exit(0)

NUM_ATOMS = 100
NUM_REFLECTIONS = 40000


def structure():
    symmetry = crystal.symmetry(unit_cell=(10.2, 12.7, 15.1, 90, 104.3, 90), space_group_symbol="P 1 21/c 1")
    elements = ["C", "O", "N", "Fe", "H"]
    scatterers = flex.xray_scatterer()
    for j in range(NUM_ATOMS):
        site = tuple(math.fmod(0.1 + (j + 1) * (0.618034 + 0.1 * c), 1.0) for c in range(3))
        scatterers.append(xray.scatterer(label="A%d" % (j + 1), site=site, b=0.5 + 0.01 * j, occupancy=1.0,
                                         scattering_type=elements[j % 5]))
    xs = xray.structure(crystal_symmetry=symmetry, scatterers=scatterers)
    xs.scattering_type_registry(table="neutron")
    return xs


def indices():
    out = flex.miller_index()
    n = 17
    for h in range(-n, n + 1):
        for k in range(-n, n + 1):
            for l in range(-n, n + 1):
                if h == k == l == 0:
                    continue
                out.append((h, k, l))
                if out.size() == NUM_REFLECTIONS:
                    return out
    return out


def main():
    xs = structure()
    ms = miller.set(crystal_symmetry=xs.crystal_symmetry(), indices=indices(), anomalous_flag=True)
    best = None
    f_calc = None
    for _ in range(3):
        t0 = time.perf_counter()
        f_calc = ms.structure_factors_from_scatterers(xray_structure=xs, algorithm="direct").f_calc()
        dt = time.perf_counter() - t0
        best = dt if best is None else min(best, dt)
    assert f_calc.size() == ms.size()
    print("cctbx direct sum, %d atoms x %d reflections, P 21/c, neutrons: %.1f ms (best of 3)"
          % (NUM_ATOMS, ms.size(), 1000.0 * best))


if __name__ == "__main__":
    main()
