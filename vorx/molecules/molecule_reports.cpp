// vorx/molecules/molecule_reports.cpp: the text reports of free atoms, of a
// molecule and of a molecular crystal.
#include <cmath>
#include <numbers>

#include "vorx/molecules/molecule_detail.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

// Prints crystal and molecule data as fixed-column text, line by line, through put_line to the
// given unit. write_molecular_crystal drives the rest: cell, space group, free atoms when there
// are some, then write_molecule for the molecules in order. The helpers in the unnamed namespace
// build texts or test flags and print nothing, so the order of lines is decided in the write_
// functions. Titles and rows agree by column position alone, so a change to a row format needs the
// matching title changed too.
void write_free_atoms(std::span<const atom_type> atoms, int32_t count, std::optional<int32_t> unit) {
  put_line(unit, " ");
  put_line(unit, fmt("(a,i4)", {" => Number of Free Atoms: ", count}));
  put_line(unit, " ");
  put_line(unit, "     Atom      Chem        x/a        y/b        z/c       Occ     Biso");
  put_line(unit, "    " + std::string(68, '='));
  // The count may exceed the atoms passed in: the second test ends the loop at the end of the
  // span, while the title line still shows the count.
  for (int32_t i = 0; i < count && static_cast<std::size_t>(i) < atoms.size(); ++i) {
    const atom_type& a = atoms[static_cast<std::size_t>(i)];
    // The tabs place fields by column: the symbol at 16 and the numbers from 21 are written over
    // the blanks that pad the label out from column 5.
    put_line(unit, fmt("(t5,a,t16,a,t21,5f11.4)",
                       {fixed(a.label, 20), fixed(a.chem_symbol, 2), a.x[0], a.x[1], a.x[2], a.occ, a.biso}));
  }
}

namespace {

// Upper-case first letter of the coordinates type, so "cartesian" and "C" both give 'C'. An empty
// text gives a blank, which leads to the default titles; it must be tested before [0] is read.
char kind_of(const molecule_type& m) { return m.coordinates_type.empty() ? ' ' : u_case(m.coordinates_type)[0]; }

// A flag counts at its own position: "TL" turns on T and L, while "L" alone turns on neither,
// since position 0 must hold the T. A text too short for pos gives false.
bool tls(const molecule_type& m, std::size_t pos, char c) { return pos < m.tls_flags.size() && m.tls_flags[pos] == c; }

std::string six(std::string_view text, const std::array<float, 6>& v) {
  return fmt("(a,6f11.5)", {std::string(text), v[0], v[1], v[2], v[3], v[4], v[5]});
}

std::string three(std::string_view text, const vec3f& v) { return fmt("(a,3f11.5)", {std::string(text), v[0], v[1], v[2]}); }

// The atom rows carry the whole 20-character label, so the column titles
// stand over a label field of that width: "Atom" and then the title text.
std::string atom_header(char kind, bool crystal) {
  std::string t;
  switch (kind) {
    case 'C': t = "Type        XC          YC          ZC    N1  N2  N3 "; break;
    case 'F': t = "Type        X           Y           Z     N1  N2  N3 "; break;
    case 'S': t = "Type    distance      Theta       Phi     N1  N2  N3 "; break;
    case 'Z': t = "Type    distance  Bond-Angle Torsion-Ang  N1  N2  N3 "; break;
    default: t = "Type      Coor1       Coor2       Coor3   N1  N2  N3 "; break;
  }
  if (crystal) t += "     Biso        Occ ";
  // 28 blanks put "Atom" at column 29, where t29 puts the label in the rows. The 2 added to the
  // label width matches the 2x before the symbol, so "Type" stands over the symbol.
  return std::string(28, ' ') + fixed("Atom", molecule_label_length + 2) + t;
}

}  // namespace

void write_molecule(const molecule_type& m, std::optional<int32_t> unit) {
  const std::string name(trim_right(m.name));
  const char kind = kind_of(m);
  put_line(unit, "");
  put_line(unit, "");
  put_line(unit, " =>  MOLECULE of name :  " + name);
  const char* description = kind == 'C'   ? "CARTESIAN COORDINATES"
                            : kind == 'F' ? "FRACTIONAL COORDINATES"
                            : kind == 'S' ? "SPHERICAL COORDINATES"
                            : kind == 'Z' ? "Z-MATRIX"
                                          : "UNKNOWN ";
  put_line(unit, std::string("            Type of Molecular description: ") + description);
  put_line(unit, fmt("(a,i3)", {"                          Number of atoms: ", m.natoms}));
  const std::string codes_text = "                         Refinement codes: ";
  if (m.has_crystal_info) {
    put_line(unit, three("         Fractional coordinates of centre: ", m.centre));
    put_line(unit, three(codes_text, m.centre_codes));
    const double rad = std::numbers::pi / 180.0;
    // The angles are held in degrees and repeated in radians: 90 is followed by 1.57080. An
    // orient_type other than "E" is labelled as polar angles.
    put_line(unit, fmt("(a,3f11.5,a,3f9.5,a)",
                       {m.orient_type == "E" ? "   Orientation EULER angles (alp,bet,gam): "
                                             : "   Orientation POLAR angles (PHI,THE,CHI): ",
                        m.orient[0], m.orient[1], m.orient[2], " (radians:", m.orient[0] * rad, m.orient[1] * rad,
                        m.orient[2] * rad, ")"}));
    put_line(unit, three(codes_text, m.orient_codes));
    if (tls(m, 0, 'T')) {
      put_line(unit, six("       T-tensor (T11,T22,T33,T12,T13,T23): ", m.t_tensor));
      put_line(unit, six(codes_text, m.t_codes));
    }
    if (tls(m, 1, 'L')) {
      put_line(unit, six("       L-tensor (L11,L22,L33,L12,L13,L23): ", m.l_tensor));
      put_line(unit, six(codes_text, m.l_codes));
    }
    if (tls(m, 2, 'S')) {
      // S is printed as a full 3 by 3 matrix, not as six values like T and L, so its codes share
      // the three rows, to the right of the values.
      const char* texts[3] = {"       S-tensor             (S11,S12,S13): ", "     + Refinement codes     (S21,S22,S23): ",
                              "                            (S31,S32,S33): "};
      for (int r = 0; r < 3; ++r)
        put_line(unit, fmt("(a,3f11.5,5x,3f11.5)", {texts[r], m.s_tensor(r, 0), m.s_tensor(r, 1), m.s_tensor(r, 2),
                                                     m.s_codes(r, 0), m.s_codes(r, 1), m.s_codes(r, 2)}));
    }
  }
  put_line(unit, atom_header(kind, m.has_crystal_info));
  // The atom arrays are indexed without a bounds test and must hold at least natoms entries; with
  // crystal information this includes biso, occ and the code arrays.
  for (int32_t i = 0; i < m.natoms; ++i) {
    const auto a = static_cast<std::size_t>(i);
    const vec3f& x = m.coords[a];
    const vec3i& n = m.connectivity[a];
    const std::string label = fixed(m.atom_label[a], molecule_label_length);
    const std::string symbol = fixed(m.atom_symbol[a], molecule_symbol_length);
    if (!m.has_crystal_info) {
      put_line(unit, fmt("(t29,a,2x,a,3f12.5,3i4)", {label, symbol, x[0], x[1], x[2], n[0], n[1], n[2]}));
      continue;
    }
    put_line(unit, fmt("(t29,a,2x,a,3f12.5,3i4,2f12.5)",
                       {label, symbol, x[0], x[1], x[2], n[0], n[1], n[2], m.biso[a], m.occ[a]}));
    const vec3f& c = m.coord_codes[a];
    // The code line is left out when the five codes are zero to within 1e-5. A negative code
    // counts as set, hence the fabs.
    const bool coded = std::fabs(c[0]) > 1.0e-5f || std::fabs(c[1]) > 1.0e-5f || std::fabs(c[2]) > 1.0e-5f ||
                       std::fabs(m.biso_code[a]) > 1.0e-5f || std::fabs(m.occ_code[a]) > 1.0e-5f;
    // The 12x is as wide as the three i4 connectivity numbers of the row above, which keeps the
    // biso and occ codes under their values.
    if (coded)
      put_line(unit, fmt("(t55,3f12.5,12x,2f12.5)", {c[0], c[1], c[2], m.biso_code[a], m.occ_code[a]}));
  }
  // Averaging the components gives a point for Cartesian and fractional coordinates, but not for
  // distances and angles, so the other kinds get no centre.
  if (kind == 'C' || kind == 'F') {
    // Dummy atoms ("ZE" in a crystal, "DU" outside one) mark places, not
    // matter: the centre is the mean of the others.
    const std::string_view dummy = m.has_crystal_info ? "ZE" : "DU";
    vec3f sum{};
    int32_t counted = 0;
    for (int32_t i = 0; i < m.natoms; ++i) {
      const auto a = static_cast<std::size_t>(i);
      if (trim_right(m.atom_symbol[a]) == dummy) continue;
      sum += m.coords[a];
      ++counted;
    }
    // When the molecule has dummy atoms alone, the division is skipped and the centre is printed
    // as zeros.
    if (counted > 0) sum = sum / static_cast<float>(counted);
    put_line(unit, "");
    put_line(unit, "");
    put_line(unit, fmt("(a,3f10.5)", {"  => Geometrical centre of molecule ( " + name + " ):", sum[0], sum[1], sum[2]}));
  }
  put_line(unit, "");
  put_line(unit, "  => Euler Matrix of molecule ( " + name + " ):");
  for (int r = 0; r < 3; ++r)
    put_line(unit, fmt("(t29,3f10.5)", {m.euler_matrix(r, 0), m.euler_matrix(r, 1), m.euler_matrix(r, 2)}));
}

void write_molecular_crystal(const molecular_crystal_type& mc, std::optional<int32_t> unit) {
  put_line(unit, "");
  put_line(unit, "");
  put_line(unit, "      Molecular Crystal Information  ");
  put_line(unit, "      ----------------------------- ");
  put_line(unit, " ");
  write_crystal_cell(mc.cell, unit);
  put_line(unit, " ");
  put_line(unit, " ");
  // write_spacegroup is given a plain unit number, so an absent unit becomes stdout_unit here.
  write_spacegroup(mc.spg, unit.value_or(stdout_unit));
  put_line(unit, " ");
  if (mc.n_free_atoms > 0) {
    put_line(unit, " ");
    write_free_atoms(mc.atoms, mc.n_free_atoms, unit);
    put_line(unit, " ");
  }
  for (int32_t i = 0; i < mc.n_molecules && static_cast<std::size_t>(i) < mc.molecules.size(); ++i) {
    put_line(unit, " ");
    write_molecule(mc.molecules[static_cast<std::size_t>(i)], unit);
    put_line(unit, " ");
  }
}

}  // namespace vorx
