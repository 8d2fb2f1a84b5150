// SHELX structures: the instructions in their order, lattice codes, atom
// line forms, and the codes of fixed values, free variables and riding
// hydrogens.
#include <gtest/gtest.h>

#include <cmath>

#include "formats_test_util.hpp"
#include "vorx/formats/io_formats.hpp"

namespace vorx {
namespace {

using test::lines_of;

struct structure {
  cell_type cell;
  space_group_type spg;
  atom_list_type atoms;
};

structure read_shx(const std::vector<std::string>& lines) {
  structure s;
  readn_set_xtal_shx(lines, static_cast<int32_t>(lines.size()), s.cell, s.spg, s.atoms);
  return s;
}

TEST(ShxReader, ResultFile) {
  structure s;
  readn_set_xtal_structure_split(std::string(TESS_TEST_DIR) + "/data/small.res", s.cell, s.spg, s.atoms, "shx", 2);
  ASSERT_FALSE(err_form) << err_form_mess;
  EXPECT_FLOAT_EQ(s.cell.lengths[1], 6.0f);
  EXPECT_FLOAT_EQ(s.cell.angle_sigmas[1], 0.01f);
  EXPECT_EQ(s.spg.multiplicity, 4);
  EXPECT_EQ(s.spg.number, 14);
  ASSERT_EQ(s.atoms.natoms, 5);
  const auto& a = s.atoms.atoms;
  EXPECT_EQ(a[0].label, "C1");
  EXPECT_EQ(a[0].chem_symbol, "C");
  EXPECT_FLOAT_EQ(a[0].occ, 1.0f);  // 11 is the fixed value 1
  EXPECT_EQ(a[0].thermal_type, "aniso");
  EXPECT_EQ(a[0].u_type, "beta");
  // Ueq of a monoclinic U: (U11 + U33 + 2 U13 cos(beta)) / (3 sin^2 beta) + U22 / 3.
  const double beta = 100.0 * 3.14159265358979 / 180.0;
  const double ueq = (0.02 + 0.04 + 2 * 0.002 * std::cos(beta)) / (3 * std::sin(beta) * std::sin(beta)) + 0.03 / 3;
  EXPECT_NEAR(a[0].u_equiv, ueq, 1e-6);
  EXPECT_NEAR(a[0].biso, 78.95683 * ueq, 1e-4);
  EXPECT_NEAR(a[0].u[1], 19.739208f * 0.03f / 36.0f, 1e-6f);  // beta_22 = 2 pi^2 U22 / b^2

  EXPECT_EQ(a[1].chem_symbol, "H");
  EXPECT_FLOAT_EQ(a[1].x[0], 0.25f);                 // 10.25: the fixed value 0.25
  EXPECT_FLOAT_EQ(a[1].occ, 0.6f);                   // 21: free variable 2
  EXPECT_NEAR(a[1].u_equiv, 1.2 * ueq, 1e-6);        // rides on C1
  EXPECT_NEAR(a[2].u_equiv, 1.2 * ueq, 1e-6);        // after another hydrogen: still C1
  EXPECT_NEAR(a[2].occ, -0.4f, 1e-6f);               // -21: fv(2) - 1
  EXPECT_EQ(a[3].chem_symbol, "N");
  EXPECT_FLOAT_EQ(a[3].occ, 0.5f);
  EXPECT_NEAR(a[3].biso, 78.95683f * 0.05f, 1e-5f);
  EXPECT_FLOAT_EQ(a[4].occ, 21.0f);                  // 31: no third free variable
  EXPECT_EQ(a[4].mult, 4);
}

TEST(ShxReader, LatticeCodes) {
  struct row {
    int code;
    int order;  // group order with no SYMM line
  };
  const row rows[] = {{1, 2}, {-1, 1}, {2, 4}, {-2, 2}, {3, 6}, {4, 8}, {-4, 4}, {5, 4}, {6, 4}, {-7, 2}, {0, 1}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.code);
    const structure s = read_shx(lines_of("CELL 1 5 5 5 90 90 90\nLATT " + std::to_string(r.code) + "\n"));
    EXPECT_EQ(s.spg.multiplicity, r.order);
  }
  // No LATT: centrosymmetric primitive.
  EXPECT_EQ(read_shx(lines_of("CELL 1 5 5 5 90 90 90\n")).spg.multiplicity, 2);
}

TEST(ShxReader, InstructionOrderAndLineForms) {
  // A CELL line without the wavelength is not taken.
  structure s = read_shx(lines_of("CELL 5 6 7 90 90 90\n"));
  EXPECT_EQ(s.cell.lengths[0], 0.0f);
  // A SYMM line before CELL is not seen.
  s = read_shx(lines_of("SYMM -X,-Y,Z\nCELL 1 5 5 5 90 90 90\nLATT -1\n"));
  EXPECT_EQ(s.spg.multiplicity, 1);
  s = read_shx(lines_of(
      "CELL 1 5 5 5 90 90 90\nLATT -1\nSFAC C CL\nUNIT 4 8 2 2\n"
      "C1234 1 0.1 0.2 0.3\n"
      "C1234 1 0.1 0.2 0.3 11\n"
      "CL1 2 0.1 0.2 0.3 11 0.01 0.02 =\n 0.01 0.02 0.03\n"  // continuation of three numbers
      "X1 7 0.1 0.2 0.3 11\n"));
  ASSERT_EQ(s.atoms.natoms, 4);
  // Without FVAR the scan starts at SFAC: the UNIT line reads as an atom.
  EXPECT_EQ(s.atoms.atoms[0].label, "UNIT");
  EXPECT_EQ(s.atoms.atoms[1].label, "C123");
  EXPECT_EQ(s.atoms.atoms[2].label, "C1234");
  EXPECT_EQ(s.atoms.atoms[3].chem_symbol, "");  // SFAC number 7 names nothing

  int32_t first = 1, count = 0;
  std::vector<std::string> ops(3);
  read_shx_symm(lines_of("TITL x\nSYMM -X,Y,-Z\nSYMM X,-Y,Z\nSFAC C\n"), first, 4, count, ops);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(ops[1], "X,-Y,Z");
  EXPECT_EQ(first, 4);
  std::string title;
  first = 1;
  read_shx_titl(lines_of("TITL  my title\n"), first, 1, title);
  EXPECT_EQ(title, "my title");
  std::array<std::string, 4> names;
  std::array<float, 15> units{};
  int32_t n = 0;
  first = 1;
  read_shx_cont(lines_of("SFAC Fe O\nUNIT 8 12\n"), first, 2, n, names, units);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(names[0], "Fe");
  EXPECT_EQ(units[1], 12.0f);
}

}  // namespace
}  // namespace vorx
