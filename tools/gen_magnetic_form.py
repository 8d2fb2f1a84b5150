#!/usr/bin/python3
"""Generates vorx/tables/magnetic_form_data.cpp, the <j0>, <j2>, <j4> and <j6>
coefficient rows of magnetic ions.

Source: the analytic approximations of P. J. Brown, International Tables for
Crystallography Vol. C, section 4.4.5, as carried by periodictable
(periodictable.magnetic_ff; apt-get install python3-periodictable), run with
/usr/bin/python3. The rows of OWN hold coefficients the library keeps for
ions outside those tables (Mn5+, the second Pr3+ set, O1-, the placeholders
"MXX1", "MXX2" and the "J" dipole sets of the rare earths); they are written
as the library holds them.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tablegen  # noqa: E402

import periodictable  # noqa: E402

IONS_3D = ("SC0 SC1 SC2 TI0 TI1 TI2 TI3 V0 V1 V2 V3 V4 CR0 CR1 CR2 CR3 CR4 "
           "MN0 MN1 MN2 MN3 MN4 MN5 FE0 FE1 FE2 FE3 FE4 CO0 CO1 CO2 CO3 CO4 "
           "NI0 NI1 NI2 NI3 NI4 CU0 CU1 CU2 CU3 CU4").split()
IONS_4D = "Y0 ZR0 ZR1 NB0 NB1 MO0 MO1 TC0 TC1 RU0 RU1 RH0 RH1 PD0 PD1".split()
IONS_RE = ("CE2 ND2 ND3 SM2 SM3 EU2 EU3 GD2 GD3 TB2 TB3 DY2 DY3 HO2 HO3 "
           "ER2 ER3 TM2 TM3 YB2 YB3").split()
IONS_AC = "U3 U4 U5 NP3 NP4 NP5 NP6 PU3 PU4 PU5 PU6 AM2 AM3 AM4 AM5 AM6 AM7".split()
IONS = IONS_3D + IONS_4D + IONS_RE + IONS_AC + ["PR3"]   # rows 1-97 of <j0>, <j2>, <j4>
IONS_J6 = IONS_RE + IONS_AC + ["PR3"]

O1 = ("0.115285", "85.1973", "0.556229", "25.2522", "0.332476", "6.36207", "-0.00460676")
ZERO = ("0",) * 7
OWN = {
    ("j0", "MN5"): ("0.7405", "5.07409", "0.29237", "11.66547", "-1.78834", "0.00593", "1.75568"),
    ("j2", "MN5"): ("-0.11904", "6.59893", "-0.23941", "10.73086", "0.35048", "1.49116", "0.00776"),
    ("j4", "MN5"): ("0.19236", "0.32487", "1.67062", "6.65663", "-1.82036", "6.19424", "-0.04334"),
    ("j0", "PR3"): ("0.0504", "24.9989", "0.2572", "12.0377", "0.7142", "5.0039", "-0.0219"),
    ("j2", "PR3"): ("0.8734", "18.9876", "1.5594", "6.0872", "0.8142", "2.415", "0.0111"),
    ("j4", "PR3"): ("-0.397", "10.9919", "0.0818", "5.9897", "0.3656", "1.5021", "0.011"),
    ("j6", "PR3"): ("-0.0224", "7.9931", "-0.1202", "3.9406", "0.1299", "0.8938", "0.0051"),
}
# <j0> rows 98-119, after the ions: keys and coefficients.
J0_TAIL = [
    ("MO1", O1), ("MXX1", ZERO), ("MXX2", ZERO),
    ("JCE2", ("0.031972", "8.926222", "0.265792", "7.67851", "0.682151", "2.329783", "0.020578")),
    ("JCE3", ("0.051183", "6.115375", "0.277738", "7.952485", "0.654079", "2.287", "0.016355")),
    ("JPR3", ("0.023288", "0.582954", "0.349391", "5.601756", "0.615363", "1.932779", "0.011454")),
    ("JND2", ("0.089354", "2.282004", "0.206157", "1.708607", "0.669916", "2.297662", "0.04839")),
    ("JND3", ("0.073287", "4.412361", "0.371485", "4.019648", "0.539459", "1.557985", "0.017335")),
    ("JGD3", ("0.060537", "10.775218", "0.271475", "13.097898", "0.665241", "3.162837", "0.001566")),
    ("JTB2", ("0.049801", "18.734161", "0.277437", "10.084129", "0.661194", "2.745624", "0.010774")),
    ("JTB3", ("0.049792", "15.112189", "0.270644", "9.158312", "0.679388", "2.88026", "-0.000131")),
    ("JDY2", ("0.175586", "5.938148", "0.228867", "11.464046", "0.583298", "2.167554", "0.011186")),
    ("JDY3", ("0.146536", "12.639305", "0.375822", "5.511785", "0.515731", "2.090789", "0.093576")),
    ("JHO2", ("0.023234", "0.70324", "0.270745", "9.993475", "0.677581", "2.521403", "0.027101")),
    ("JHO2", ("0.023234", "0.70324", "0.270745", "9.993475", "0.677581", "2.521403", "0.027101")),
    ("JHO3", ("0.043204", "0.910121", "0.279392", "8.683387", "0.668537", "2.417518", "0.008207")),
    ("JER2", ("0.037734", "6.081446", "0.256447", "9.598846", "0.679204", "2.139296", "0.025543")),
    ("JER3", ("0.038871", "5.311772", "0.259781", "8.173226", "0.678414", "2.082836", "0.022169")),
    ("JTM2", ("0.03767", "4.455198", "0.254184", "9.151058", "0.677308", "2.021746", "0.029718")),
    ("JTM3", ("0.028279", "2.291633", "0.265583", "7.7767", "0.67572", "2.018924", "0.029883")),
    ("JYB3", ("0.09238", "2.046342", "0.258408", "7.471918", "0.609716", "1.913869", "0.038824")),
    ("JO1", O1),
]


def split_ion(ion):
    return ion[:-1].capitalize(), int(ion[-1])


def coefficients(integral, ion):
    if (integral, ion) in OWN:
        return OWN[(integral, ion)]
    sym, charge = split_ion(ion)
    ff = periodictable.elements.symbol(sym).magnetic_ff.get(charge)
    values = getattr(ff, integral, None) if ff is not None else None
    if values is None:
        raise SystemExit("no <%s> coefficients for %s" % (integral, ion))
    return tuple(values)


def table(name, array, rows):
    out = ["const magnetic_row %s[%s] = {" % (name, array)]
    for n, (key, coeff) in enumerate(rows, start=1):
        out.append("    {%s, %s},  // %d" % (tablegen.text(key, 4), tablegen.reals(coeff), n))
    return out + ["};", ""]


def main():
    j0 = [("M" + ion, coefficients("j0", ion)) for ion in IONS] + J0_TAIL
    j2 = [(ion, coefficients("j2", ion)) for ion in IONS]
    j4 = [(ion, coefficients("j4", ion)) for ion in IONS]
    j6 = [(ion, coefficients("j6", ion)) for ion in IONS_J6]
    assert (len(j0), len(j2), len(j4), len(j6)) == (119, 97, 97, 39)
    lines = ['#include "vorx/tables/table_rows.hpp"', "", "namespace vorx {", "",
             "// key, A, a, B, b, C, c, D"]
    lines += table("magnetic_form_rows", "num_mag_form", j0)
    lines += table("magnetic_j2_rows", "num_mag_j2", j2)
    lines += table("magnetic_j4_rows", "num_mag_j4", j4)
    lines += table("magnetic_j6_rows", "num_mag_j6", j6)
    lines += ["}  // namespace vorx"]
    tablegen.write(
        "magnetic_form_data.cpp",
        "// Generated by tools/gen_magnetic_form.py from python3-periodictable "
        "(Brown, International Tables Vol. C, 4.4.5). Do not edit.",
        lines)


if __name__ == "__main__":
    main()
