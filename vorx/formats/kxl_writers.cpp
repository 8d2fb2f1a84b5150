// vorx/formats/kxl_writers.cpp: the crystal part of the keyword file written
// back: title, cell with standard deviations, space group, atoms with their
// anisotropic terms. Every line the reader must pass over begins with "!".
#include <algorithm>
#include <cctype>

#include "vorx/formats/io_formats.hpp"
#include "vorx/molecules/molecular_crystals.hpp"
#include "vorx/text_math/fixed_text.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

namespace {

// A value(sigma) text in a field of w columns: the 30-character text cut or
// padded on the right.
std::string vs(float value, float sigma, std::size_t w) {
  std::string t;
  setnum_std(value, sigma, t);
  return fixed(t, w);
}

// The value and sigma of one term share a 14-column field, and both arrays must hold the terms in
// the same order. The active line and its "!" companion both use it, so their columns line up.
std::string six_fields(const adp6& v, const adp6& s) {
  std::string line;
  for (int k = 0; k < 6; ++k) line += vs(v[k], s[k], 14);
  return line;
}

// The title is written only when a comment is given. "Cell" and "Spgr" are the keywords that
// read_file_cellt and space_group_text look for.
void header_lines(int32_t unit, const cell_type& cell, const space_group_type& spg,
                  std::optional<std::string_view> comment) {
  if (comment) put_line(unit, "TITLE " + std::string(trim_right(*comment)));
  put_line(unit, "!  Automatically generated KXL file (Write_KXL)");
  put_line(unit,
           "!         a               b               c            alpha           beta            gamma");
  std::string line = "Cell ";
  for (int k = 0; k < 3; ++k) line += vs(cell.lengths[k], cell.length_sigmas[k], 16);
  for (int k = 0; k < 3; ++k) line += vs(cell.angles[k], cell.angle_sigmas[k], 16);
  put_line(unit, line);
  // The number stands in a "!" line for the human reader; on reading back, the group comes from
  // the symbol on the "Spgr" line.
  put_line(unit, "!     Space Group # " + write_i(spg.number, 3));
  put_line(unit, "Spgr  " + fixed(spg.hm_symbol, 20));
}

// The free-atom section of the first n atoms.
void atom_section(std::span<const atom_type> list, int32_t n, int32_t u, const cell_type* cell) {
  // The count may exceed the list, so it is limited to what exists; zero or a negative count
  // writes just the remark below.
  n = std::min<int32_t>(n, static_cast<int32_t>(list.size()));
  if (n <= 0) {
    put_line(u, "!  No atoms ...");
    return;
  }
  // The label column is as wide as the longest label, but at least 4. That minimum also keeps
  // width - 3, which is unsigned, from wrapping round in the heading: width 4 gives one blank,
  // width 6 gives three.
  std::size_t width = 4;
  for (int32_t i = 0; i < n; ++i)
    width = std::max(width, len_trim(cut(list[static_cast<std::size_t>(i)].label, atom_label_length)));
  put_line(u, "!     " + std::string(width - 3, ' ') +
                  "Atom  Type     x/a           y/b           z/c           Biso          Occ           Spin    "
                  "Charge    Info");
  for (int32_t i = 0; i < n; ++i) {
    const atom_type& a = list[static_cast<std::size_t>(i)];
    // The order of the fields is the one read_atom takes by position: label, type, x, y, z, biso,
    // occ, moment, charge, then the info after "#". A column added or moved here must be matched
    // there.
    std::string line = "Atom   " + write_a(cut(a.label, atom_label_length), static_cast<int>(width + 1)) + "  " +
                       fixed(a.chem_symbol, 2) + "   ";
    for (int k = 0; k < 3; ++k) line += vs(a.x[k], a.x_sigma[k], 14);
    line += vs(a.biso, a.biso_sigma, 14);
    line += vs(a.occ, a.occ_sigma, 14);
    // The reader keeps the blank after "#" in the info text: a text that
    // already begins with it gets no second one, or every round trip would
    // push it one column further.
    const std::string info = fixed(a.info, atom_info_length);
    line += write_f(a.moment, 8, 2) + write_f(a.charge, 8, 2) + (info[0] == ' ' ? "   #" : "   # ") + info;
    put_line(u, line);
    // The line of terms has to come directly after its atom line, because read_atom_lines looks
    // for it nowhere else. The "!" line with the converted form therefore goes after it, not
    // between the two.
    if (a.thermal_type != "aniso") continue;
    if (a.u_type == "beta") {
      put_line(u, "Beta   " + six_fields(a.u, a.u_sigma));
      // The other form is given for information and needs the cell for the conversion; without a
      // cell only the stored form is written. The deviations go through the same conversion as the
      // values.
      if (cell) put_line(u, "!U_ij  " + six_fields(convert_betas_u(a.u, *cell), convert_betas_u(a.u_sigma, *cell)));
    } else if (a.u_type == "u_ij") {
      put_line(u, "U_ij  " + six_fields(a.u, a.u_sigma));
      if (cell) put_line(u, "!Beta  " + six_fields(convert_u_betas(a.u, *cell), convert_u_betas(a.u_sigma, *cell)));
    }
  }
}

// The MOLEX block of one molecule.
void molecule_block(const molecule_type& m, int32_t u) {
  put_line(u, "");
  // The reader of molecules finds a block by "MOLE" in a line that does not begin with "!", so
  // this keyword must stay in an active line.
  put_line(u, "MOLEX  " + write_i(m.natoms, 3) + "  " + cut(m.name, molecule_name_length) + "  " +
                  fixed(m.coordinates_type, 1));
  put_line(u, "!    Xc         Yc          Zc        Phi        Theta      Chi     TypeAngles TypeThermal");
  std::string l;
  // Centre and orientation fill six columns of 11, and their integer codes follow on the next line
  // in the same order, in columns of 10.
  for (int k = 0; k < 3; ++k) l += write_f(m.centre[k], 11, 5);
  for (int k = 0; k < 3; ++k) l += write_f(m.orient[k], 11, 5);
  put_line(u, l + std::string(6, ' ') + fixed(m.orient_type, 1) + std::string(10, ' ') + fixed(m.tls_flags, 3));
  l.clear();
  for (int k = 0; k < 3; ++k) l += write_i(m.centre_int_codes[k], 10);
  for (int k = 0; k < 3; ++k) l += write_i(m.orient_int_codes[k], 10);
  put_line(u, l + "  " + " ! Refinemencodes");
  // Padding to one character gives an empty type a blank to index, which falls to the default
  // heading. The cast to unsigned char is needed because toupper is undefined for negative values.
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(fixed(m.coordinates_type, 1)[0])));
  // The type changes only the heading. The coordinates below are written as stored, with no
  // conversion between the systems.
  switch (c) {
    case 'C':
      put_line(u, "!Atom   Type        XC          YC          ZC    N1  N2  N3      Biso        Occ ");
      break;
    case 'F':
      put_line(u, "!Atom   Type        X           Y           Z     N1  N2  N3      Biso        Occ ");
      break;
    case 'S':
      put_line(u, "!Atom   Type    distance      Theta       Phi     N1  N2  N3      Biso        Occ ");
      break;
    case 'Z':
      put_line(u, "!Atom   Type    distance  Bond-Angle Torsion-Ang  N1  N2  N3      Biso        Occ ");
      break;
    default:
      put_line(u, "!Atom   Type      Coor1       Coor2       Coor3   N1  N2  N3      Biso        Occ ");
      break;
  }
  // The atom data lie in parallel arrays that may differ in length; the shortest sets the number
  // of rows, so none is read past its end. A negative natoms counts as 0 before the cast, which
  // would otherwise make it huge.
  const std::size_t n = std::min<std::size_t>({static_cast<std::size_t>(std::max(m.natoms, 0)), m.atom_label.size(),
                                               m.atom_symbol.size(), m.coords.size(), m.connectivity.size(),
                                               m.biso.size(), m.occ.size()});
  for (std::size_t i = 0; i < n; ++i) {
    l = fixed(m.atom_label[i], molecule_label_length) + "  " + fixed(m.atom_symbol[i], molecule_symbol_length);
    for (int k = 0; k < 3; ++k) l += write_f(m.coords[i][k], 12, 5);
    for (int k = 0; k < 3; ++k) l += write_i(m.connectivity[i][k], 4);
    put_line(u, l + write_f(m.biso[i], 12, 5) + write_f(m.occ[i], 12, 5));
  }
}

}  // namespace

// Without a unit the text goes to stdout_unit; without a cell the converted "!" lines are left
// out.
void write_atoms_kxl_atm(const atom_list_type& atoms, std::optional<int32_t> unit, const cell_type* cell) {
  atom_section(atoms.atoms, atoms.natoms, unit.value_or(stdout_unit), cell);
}

void write_atoms_kxl_molx(const molecular_crystal_type& molcrys, std::optional<int32_t> unit) {
  const int32_t u = unit.value_or(stdout_unit);
  // With no free atoms the section is skipped altogether, so a crystal of molecules alone gets no
  // "No atoms" remark, unlike in write_atoms_kxl_molx_orig.
  if (molcrys.n_free_atoms > 0) atom_section(molcrys.atoms, molcrys.n_free_atoms, u, &molcrys.cell);
  const int32_t nm = std::min<int32_t>(molcrys.n_molecules, static_cast<int32_t>(molcrys.molecules.size()));
  for (int32_t i = 0; i < nm; ++i) molecule_block(molcrys.molecules[static_cast<std::size_t>(i)], u);
}

// Writes the free atoms alone and leaves out the molecules, even when molcrys holds some.
void write_atoms_kxl_molx_orig(const molecular_crystal_type& molcrys, std::optional<int32_t> unit) {
  atom_section(molcrys.atoms, molcrys.n_free_atoms, unit.value_or(stdout_unit), &molcrys.cell);
}

// Writes a whole crystal part: the header first, then the free atoms, then one MOLEX block for
// each molecule.
void write_kxl_molcrys(int32_t unit, const molecular_crystal_type& molcrys, std::optional<std::string_view> comment) {
  header_lines(unit, molcrys.cell, molcrys.spg, comment);
  write_atoms_kxl_molx(molcrys, unit);
}

// The counterpart for a plain atom list. The cell is passed on, so anisotropic atoms stored as
// betas or U_ij also get their converted "!" line.
void write_kxl_atom_list_type(int32_t unit, const cell_type& cell, const space_group_type& spg,
                              const atom_list_type& atoms, std::optional<std::string_view> comment) {
  header_lines(unit, cell, spg, comment);
  write_atoms_kxl_atm(atoms, unit, &cell);
}

}  // namespace vorx
