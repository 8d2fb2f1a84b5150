#!/usr/bin/python3
"""Generates vorx/tables/chem_info_data.cpp, the rows of the element table.

Sources, all Debian packages (apt-get install python3-periodictable
python3-pymatgen), run with /usr/bin/python3:
- symbols, names, atomic numbers, atomic weights and the neutron constants
  (real part of the bound coherent scattering length in 1e-12 cm, incoherent
  and 2200 m/s absorption cross-sections in barn, V. F. Sears, Neutron News 3
  (1992) 26-37) are the library's long-standing values, kept below as text;
  a few of them were wrong against Sears and are mended in CORRECTIONS;
- covalent radii: B. Cordero et al., Dalton Trans. (2008) 2832, as carried by
  periodictable (its covalent_radius);
- second radius: van der Waals radii, molar volumes (cm^3/mol), common
  oxidation states and Shannon effective ionic radii (Acta Cryst. A32 (1976)
  751; six-fold coordination, high spin, where listed) from pymatgen's
  periodic_table.json;
- the rows of FIXED keep the library's own values in those columns.
"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tablegen  # noqa: E402

import periodictable  # noqa: E402

PYMATGEN_JSON = "/usr/lib/python3/dist-packages/pymatgen/core/periodic_table.json"

# Z | symbol | name | atomic weight | b (1e-12 cm) | sigma_inc | sigma_abs
LISTED = """
1|H|Hydrogen|1.00797|-0.3739|80.26|0.3326
2|HE|Helium|4.0026|0.326|0|0.00747
3|LI|Lithium|6.941|-0.19|0.92|70.5
4|BE|Beryllium|9.01218|0.779|0.0018|0.0076
5|B|Boron|10.81|0.53|1.7|767
6|C|Carbon|12.011|0.6646|0.001|0.0035
7|N|Nitrogen|14.0067|0.936|0.5|1.9
8|O|Oxygen|15.9994|0.5803|0|0.00019
9|F|Fluorine|18.9984|0.5654|0.0008|0.0096
10|NE|Neon|20.179|0.4566|0.008|0.0039
11|NA|Sodium|22.98977|0.363|1.62|0.53
12|MG|Magnesium|24.305|0.5375|0.08|0.063
13|AL|Aluminum|26.98154|0.3449|0.0082|0.231
14|SI|Silicon|28.086|0.4149|0.004|0.171
15|P|Phosphorus|30.97376|0.513|0.005|0.172
16|S|Sulfur|32.06|0.2847|0.007|0.53
17|CL|Chlorine|35.453|0.9577|5.3|33.5
18|AR|Argon|39.948|0.1909|0.225|0.675
19|K|Potassium|39.098|0.367|0.27|2.1
20|CA|Calcium|40.08|0.47|0.05|0.43
21|SC|Scandium|44.9559|1.229|4.5|27.5
22|TI|Titanium|47.867|-0.3438|2.87|6.09
23|V|Vanadium|50.9414|-0.0382|5.08|5.08
24|CR|Chromium|51.996|0.3635|1.837|3.05
25|MN|Manganese|54.938|-0.373|0.4|13.3
26|FE|Iron|55.847|0.945|0.4|2.56
27|CO|Cobalt|58.9332|0.249|4.8|37.18
28|NI|Nickel|58.7|1.03|5.2|4.49
29|CU|Copper|63.546|0.7718|0.55|3.78
30|ZN|Zinc|65.38|0.568|0.077|1.11
31|GA|Gallium|69.72|0.7288|0.16|2.75
32|GE|Germanium|72.59|0.8185|0.17|2.2
33|AS|Arsenic|74.9216|0.658|0.06|4.5
34|SE|Selenium|78.96|0.797|0.32|11.7
35|BR|Bromine|79.904|0.6795|0.1|6.9
36|KR|Krypton|83.8|0.781|0.01|25
37|RB|Rubidium|85.4678|0.709|0.5|0.38
38|SR|Strontium|87.62|0.702|0.06|1.28
39|Y|Yttrium|88.9059|0.775|0.15|1.28
40|ZR|Zirconium|91.22|0.716|0.02|0.185
41|NB|Niobium|92.9064|0.7054|0.0024|1.15
42|MO|Molybdenum|95.94|0.6715|0.04|2.48
43|TC|Technetium|97|0.68|0.5|20
44|RU|Ruthenium|101.07|0.703|0.4|2.56
45|RH|Rhodium|102.9055|0.588|0.3|144.8
46|PD|Palladium|106.4|0.591|0.093|6.9
47|AG|Silver|107.868|0.5922|0.58|63.3
48|CD|Cadmium|112.4|0.487|3.46|2520
49|IN|Indium|114.82|0.4065|0.54|193.8
50|SN|Tin|118.69|0.6225|0.022|0.626
51|SB|Antimony|121.75|0.557|0|4.91
52|TE|Tellurium|127.6|0.58|0.09|4.7
53|I|Iodine|126.9045|0.528|0.31|6.15
54|XE|Xenon|131.3|0.492|0|23.9
55|CS|Cesium|132.9054|0.542|0.21|29
56|BA|Barium|137.34|0.507|0.15|1.1
57|LA|Lanthanum|138.9055|0.824|1.13|8.97
58|CE|Cerium|140.12|0.484|0|0.63
59|PR|Praseodymium|140.9077|0.458|0.015|11.5
60|ND|Neodymium|144.24|0.769|9.2|50.5
61|PM|Promethium|145|1.26|1.3|168.4
62|SM|Samarium|150.4|0.8|39|5922
63|EU|Europium|151.96|0.722|2.5|4530
64|GD|Gadolinium|157.25|0.65|0|49700
65|TB|Terbium|158.9254|0.738|0.004|23.4
66|DY|Dysprosium|162.5|1.69|54.4|994
67|HO|Holmium|164.9304|0.801|0.36|64.7
68|ER|Erbium|167.26|0.779|1.1|159
69|TM|Thulium|168.9342|0.707|0.1|100
70|YB|Ytterbium|173.04|1.243|4|34.8
71|LU|Lutetium|174.97|0.721|0.7|74
72|HF|Hafnium|178.49|0.777|2.6|74
73|TA|Tantalum|180.9479|0.691|0.01|20.6
74|W|Tungsten|183.85|0.486|1.63|18.3
75|RE|Rhenium|186.207|0.92|0.9|89.7
76|OS|Osmium|190.2|1.07|0.3|16
77|IR|Iridium|192.22|1.06|0|425
78|PT|Platinum|195.09|0.96|0.13|10.3
79|AU|Gold|196.9665|0.763|0.43|98.65
80|HG|Mercury|200.59|1.2692|6.6|372.3
81|TL|Thallium|204.37|0.8776|0.21|3.43
82|PB|Lead|207.2|0.9405|0.003|0.171
83|BI|Bismuth|208.9804|0.8532|0.0084|0.034
84|PO|Polonium|209|0|0|0
85|AT|Astatine|210|0|0|0
86|RN|Radon|222|0|0|0
87|FR|Francium|223|0|0|0
88|RA|Radium|226.0254|1|0|12.8
89|AC|Actinium|227|0|0|0
90|TH|Thorium|232.0381|1.031|0|7.37
91|PA|Protactinium|231.036|0.91|0.1|200.6
92|U|Uranium|238.029|0.8417|0.005|7.57
93|NP|Neptunium|237.0482|1.055|0.5|175.9
94|PU|Plutonium|244|1.41|0|558
95|AM|Americium|243|0.83|0.3|75.3
96|CM|Curium|247|0.95|0|16.2
97|BK|Berkelium|247|0|0|0
98|CF|Californium|251|0|0|0
99|ES|Einsteinium|254|0|0|0
100|FM|Fermium|257|0|0|0
101|MD|Mendelevium|258|0|0|0
102|NO|Nobelium|255|0|0|0
103|LR|Lawrencium|260|0|0|0
104|KU||261|0|0|0
105|HA||262|0|0|0
5|BS|Boron-11|10.81|0.665|1.7|767
1|ZE|Zero-scatter|0|0|0|0
1|D|Deuterium|2.00797|0.6671|0|0
"""

# Neutron constants wrong against Sears (1992), replaced by the published
# ones: symbol -> {field: value}. Rows built on another row keep what they
# take from it: "BS" is boron with the length of boron-11 (weight and
# cross-sections of natural boron), and the weight of "D " is hydrogen's
# plus one; neither is a neutron constant gone wrong.
CORRECTIONS = {
    "SM": {"fermi_length": "0.080"},  # 0.80 fm; the old value was ten times too large
    "NE": {"abs_xs": "0.039"},        # was 0.0039
    "HF": {"abs_xs": "104.1"},        # was 74, the value of lutetium
    "GD": {"inc_xs": "151"},          # was 0
    "D": {"inc_xs": "2.05", "abs_xs": "0.000519"},  # were 0, 0
}

# covalent radius, second radius, atomic volume, oxidation states, ionic radii
FIXED = {
    "H": ("0.32", "1.33", "14.1", (-1, 1), ("2.08", "0")),
    "HE": ("0.93", "1.5", "31.8", (), ()),
    "B": ("0.82", "1.93", "4.6", (3,), ("0.2",)),
    "N": ("0.75", "1.7", "17.3", (2, -3, 3, 4, 5), ("0", "1.71", "0", "0", "0.11")),
    "MN": ("1.17", "2.45", "7.4", (2, 3, 4, 6, 7), ("0.8", "0.72", "0.53", "0.46", "0.46")),
    "FE": ("1.17", "2.44", "7.1", (2, 3), ("0.76", "0.64")),
    "YB": ("0", "3.04", "24.8", (2, 3), ("1.13", "0.94")),
    "KU": ("0", "0", "0", (4,), ()),
}
FIXED["BS"] = FIXED["B"]
FIXED["ZE"] = FIXED["B"][:3] + ((), ())
FIXED["D"] = FIXED["H"]

NOBLE = {"HE", "NE", "AR", "KR", "XE", "RN"}
TRANSURANIC_TAIL = {"BK", "CF", "ES", "FM", "MD", "NO", "LR", "KU", "HA"}
NO_STATES = NOBLE | {"ES", "FM", "MD", "NO", "LR", "HA", "ZE"}
NO_COVALENT = {"YB", "AT", "RN", "FR", "RA", "AC", "PA", "NP", "PU", "AM", "CM"} | TRANSURANIC_TAIL
NO_SECOND = {"ES", "FM", "MD", "NO", "LR", "KU", "HA"}
NO_VOLUME = {"TC", "PM", "AT", "RN", "FR", "AC", "PU", "CM"} | TRANSURANIC_TAIL


def shannon_radius(entry, state):
    """Effective ionic radius of an ion: six-fold coordination (high spin
    where the spin matters), else the listed coordination nearest to six."""
    table = (entry.get("Shannon radii") or {}).get(str(state))
    if not table:
        return 0.0
    roman = {"I": 1, "II": 2, "III": 3, "IV": 4, "IVSQ": 4, "V": 5, "VI": 6, "VII": 7,
             "VIII": 8, "IX": 9, "X": 10, "XI": 11, "XII": 12, "XIV": 14}
    best = None
    for coord, spins in table.items():
        n = roman.get(coord)
        if n is None:
            continue
        spin = spins.get("High Spin") or spins.get("") or next(iter(spins.values()))
        r = spin["ionic_radius"]
        if r <= 0:
            continue
        key = (abs(n - 6), n)
        if best is None or key < best[0]:
            best = (key, r)
    return best[1] if best else 0.0


def derived_columns(sym, z, pmg):
    """Covalent radius, second radius, volume, states and radii of a row
    outside FIXED, with the zeros the table keeps where it gives nothing."""
    elem = periodictable.elements[z]
    entry = pmg.get(elem.symbol, {})
    cov = elem.covalent_radius or 0.0
    vdw = entry.get("Van der waals radius")
    vdw = vdw if isinstance(vdw, (int, float)) else 0.0
    vol = entry.get("Molar volume")
    try:
        vol = round(float(str(vol).split()[0]), 1)
    except (TypeError, ValueError):
        vol = 0.0
    states = [s for s in (entry.get("Common oxidation states") or []) if s != 0]
    if not states:
        states = [s for s in (entry.get("Oxidation states") or []) if s != 0]
    states = sorted(states)[:5]
    radii = [round(shannon_radius(entry, s), 3) for s in states]
    if sym in NO_COVALENT:
        cov = 0.0
    if sym in NO_SECOND:
        vdw = 0.0
    if sym in NO_VOLUME:
        vol = 0.0
    if sym in NO_STATES:
        states, radii = [], []
    return (cov, vdw, "%.1f" % vol, tuple(states), tuple(radii))


def main():
    with open(PYMATGEN_JSON) as f:
        pmg = json.load(f)
    lines = [
        '#include "vorx/tables/table_rows.hpp"',
        "",
        "namespace vorx {",
        "",
        "// symbol, name, z, atomic weight, covalent radius, second radius, atomic",
        "// volume, oxidation states, ionic radii, b, sigma_inc, sigma_abs",
        "const element_row chem_info_rows[num_chem_info] = {",
    ]
    listed = [l.split("|") for l in LISTED.strip().splitlines()]
    assert len(listed) == 108
    seen = set()
    for n, (z, sym, name, mass, b, inc, ab) in enumerate(listed, start=1):
        assert sym not in seen
        seen.add(sym)
        z = int(z)
        vals = {"atomic_mass": mass, "fermi_length": b, "inc_xs": inc, "abs_xs": ab}
        vals.update(CORRECTIONS.get(sym, {}))
        cols = FIXED.get(sym) or derived_columns(sym, z, pmg)
        cov, second, vol, states, radii = cols
        states = list(states) + [0] * (5 - len(states))
        radii = list(radii) + ["0"] * (5 - len(radii))
        radii = [r if st != 0 else "0" for st, r in zip(states, radii)]
        lines.append("    {%s, %s, %d, %s, %s, %s, %s, %s, %s, %s, %s, %s},  // %d" % (
            tablegen.text(sym, 2), tablegen.text(name, 12), z, tablegen.real(vals["atomic_mass"]),
            tablegen.real(cov), tablegen.real(second), tablegen.real(vol), tablegen.ints(states),
            tablegen.reals(radii), tablegen.real(vals["fermi_length"]), tablegen.real(vals["inc_xs"]),
            tablegen.real(vals["abs_xs"]), n))
    lines += ["};", "", "}  // namespace vorx"]
    tablegen.write(
        "chem_info_data.cpp",
        "// Generated by tools/gen_chem_info.py from the library's element constants "
        "(neutron data: Sears, Neutron News 1992) with python3-periodictable and "
        "python3-pymatgen radii and volumes. Do not edit.",
        lines)


if __name__ == "__main__":
    main()
