// Keyword-file writers: the column layout of atom and anisotropic lines,
// label widths, and a round trip through the reader that keeps cell, group
// and atoms.
#include <gtest/gtest.h>

#include <cmath>

#include "formats_test_util.hpp"
#include "vorx/formats/io_formats.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {
namespace {

using test::lines_of;

// Lines a writer sends to a unit.
template <class F>
std::vector<std::string> written(const std::string& name, F write) {
  // The guard sits in an inner block so that its lifetime ends before the file is read back and
  // removed.
  const std::string path = test::scratch_path(name);
  int st = 0;
  {
    // Not ASSERT: a fatal gtest assertion returns no value and would not compile here, so the
    // writer runs even after a failed open.
    unit_guard g(open_free_unit(path, {unit_action::write, unit_status::replace}, st));
    EXPECT_EQ(st, 0);
    write(g.get());
  }
  auto lines = lines_of(test::read_whole(path));
  std::remove(path.c_str());
  return lines;
}

atom_type iron() {
  atom_type a;
  a.label = "Fe1";
  a.chem_symbol = "Fe";
  a.x = {{0.125f, 0.25f, 0.5f}};
  a.x_sigma = {{0.0003f, 0.0003f, 0.0003f}};
  a.biso = 0.5f;
  a.biso_sigma = 0.2f;
  a.occ = 1.0f;
  a.occ_sigma = 0.03f;
  a.charge = 3.0f;
  return a;
}

TEST(KxlWriters, AtomLineLayout) {
  atom_list_type atoms;
  atoms.atoms = {iron()};
  atoms.natoms = 1;
  const auto lines = written("w_atom.kxl", [&](int32_t u) { write_atoms_kxl_atm(atoms, u); });
  ASSERT_EQ(lines.size(), 2u);
  // Labels of at most 4 characters: one blank after "!     ", a 5-column label.
  EXPECT_EQ(lines[0],
            "!      Atom  Type     x/a           y/b           z/c           Biso          Occ           Spin    "
            "Charge    Info");
  // The sigma stands in units of the last decimal shown: 0.125 with 0.0003 becomes 0.1250(3). No
  // info was set, hence None, which with its 36 blanks makes a 40-character tail.
  EXPECT_EQ(lines[1], "Atom     Fe1  Fe    0.1250(3)     0.2500(3)     0.5000(3)     0.5(2)        1.00(3)      "
                      "    0.00    3.00   # None" + std::string(36, ' '));
}

TEST(KxlWriters, LongLabelsAndAnisotropicLines) {
  atom_list_type atoms;
  atom_type b = iron();
  b.label = "Fe_octahedr1";  // 12 characters
  b.thermal_type = "aniso";
  b.u_type = "beta";
  b.u = {0.0123f, 0.0123f, 0.0123f, 0.0f, 0.0f, 0.0f};
  b.u_sigma = {0.0004f, 0.0004f, 0.0004f, 0.0f, 0.0f, 0.0f};
  atom_type u = iron();
  u.thermal_type = "aniso";
  u.u_type = "u_ij";
  u.u = {0.01f, 0.01f, 0.01f, 0.0f, 0.0f, 0.0f};
  atom_type other = u;
  other.u_type = "b_ij";
  atoms.atoms = {b, u, other};
  atoms.natoms = 3;
  cell_type cell;
  set_crystal_cell({{5, 5, 5}}, {{90, 90, 90}}, cell);
  const auto with_cell = written("w_aniso.kxl", [&](int32_t n) { write_atoms_kxl_atm(atoms, n, &cell); });
  // One header, three lines each for the beta and u_ij atoms (Atom, own tensor, converted tensor)
  // and one for b_ij: 8. The indices below rely on it, so a mismatch is fatal.
  ASSERT_EQ(with_cell.size(), 1u + 3 + 3 + 1);
  // The longest label plus one sets the label column, 13 here against 5 for short labels. The 8
  // extra columns turn 1 blank before Atom into 9.
  EXPECT_EQ(with_cell[0].substr(0, 19), "!     " + std::string(9, ' ') + "Atom");
  EXPECT_EQ(with_cell[1].substr(0, 20), "Atom    Fe_octahedr1");  // 13 columns
  EXPECT_EQ(with_cell[2].substr(0, 21), "Beta    0.0123(4)    ");  // fields from column 8
  EXPECT_EQ(with_cell[3].substr(0, 7), "!U_ij  ");
  // beta = 2 pi^2 U a*^2: back to U = 0.0123 * 25 / 19.739208.
  EXPECT_NEAR(std::stof(with_cell[3].substr(7, 14)), 0.0123f * 25.0f / 19.739208f, 2e-4f);
  EXPECT_EQ(with_cell[5].substr(0, 7), "U_ij   ");  // fields from column 7
  // No sigma was set for this tensor, so the value prints plainly with five decimals.
  EXPECT_EQ(with_cell[5].substr(7, 7), "0.01000");
  EXPECT_EQ(with_cell[6].substr(0, 7), "!Beta  ");
  EXPECT_EQ(with_cell[7].substr(0, 4), "Atom");  // a b_ij atom writes no second line

  // Converting between beta and U needs the reciprocal cell lengths, so without a cell both !
  // lines drop out: 6 lines remain.
  const auto no_cell = written("w_aniso2.kxl", [&](int32_t n) { write_atoms_kxl_atm(atoms, n); });
  EXPECT_EQ(no_cell.size(), 1u + 2 + 2 + 1);

  atom_list_type none;
  EXPECT_EQ(written("w_none.kxl", [&](int32_t n) { write_atoms_kxl_atm(none, n); }),
            std::vector<std::string>{"!  No atoms ..."});
}

TEST(KxlWriters, RoundTripKeepsCellGroupAndAtoms) {
  // The u_ij line mixes values with and without sigma, so both tolerances of the last loop apply:
  // 0.011(1) may move by 0.0005, 0.001 by 0.00001.
  const std::string source =
      "cell 5.4321(3) 6.1(1) 7.25(2) 90 101.5(1) 90\n"
      "spgr P 21/c\n"
      "atom O1 O2- 0.1(2) 0.2 0.3 0.5(1) 0.5\n"
      "atom Fe1 Fe3+ 0.25(3) 0.125 0.75 0 0 # octahedral\n"
      "u_ij 0.011(1) 0.012(1) 0.013(1) 0.001 0.002 0.003\n";
  const auto lines = lines_of(source);
  cell_type cell;
  space_group_type spg;
  atom_list_type atoms;
  readn_set_xtal_kxl(lines, static_cast<int32_t>(lines.size()), cell, spg, atoms);
  ASSERT_FALSE(err_form) << err_form_mess;

  const std::string path = test::scratch_path("w_round.kxl");
  int st = 0;
  {
    unit_guard g(open_free_unit(path, {unit_action::write, unit_status::replace}, st));
    write_kxl_atom_list_type(g.get(), cell, spg, atoms, "round trip");
  }
  cell_type cell2;
  space_group_type spg2;
  atom_list_type atoms2;
  // The first read took lines in memory, this one takes the file name. The checks compare the two
  // results, so they show what writing lost.
  readn_set_xtal_structure_split(path, cell2, spg2, atoms2);
  std::remove(path.c_str());
  ASSERT_FALSE(err_form) << err_form_mess;
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(cell2.lengths[k], cell.lengths[k], 1e-5f);
    EXPECT_NEAR(cell2.angles[k], cell.angles[k], 1e-4f);
    EXPECT_NEAR(cell2.length_sigmas[k], cell.length_sigmas[k], 1e-6f);
  }
  // P 21/c is group 14 with four general positions, so the group is rebuilt and not just its
  // symbol kept.
  EXPECT_EQ(spg2.number, 14);
  EXPECT_EQ(spg2.multiplicity, 4);
  // Fatal, because the loop below indexes both atom lists.
  ASSERT_EQ(atoms2.natoms, 2);
  for (int i = 0; i < 2; ++i) {
    const atom_type &a = atoms.atoms[i], &b = atoms2.atoms[i];
    SCOPED_TRACE(a.label);
    EXPECT_EQ(b.label, a.label);
    EXPECT_EQ(b.chem_symbol, a.chem_symbol);
    EXPECT_EQ(b.mult, a.mult);
    EXPECT_FLOAT_EQ(b.charge, a.charge);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(b.x[k], a.x[k], 1e-6f);
      EXPECT_NEAR(b.x_sigma[k], a.x_sigma[k], 1e-6f);
    }
    EXPECT_NEAR(b.occ, a.occ, 1e-5f);
    EXPECT_NEAR(b.biso, a.biso, 1e-6f);
    EXPECT_EQ(b.thermal_type, a.thermal_type);
    EXPECT_EQ(b.u_type, a.u_type);
    // Written to the last decimal its sigma asks for; without a sigma, in
    // the 8 columns of a plain value.
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(b.u[k], a.u[k], a.u_sigma[k] > 0 ? 0.5f * a.u_sigma[k] : 1e-5f);
  }
  EXPECT_EQ(atoms2.atoms[1].info, " octahedral");  // no blank gained on the way
}

}  // namespace
}  // namespace vorx
