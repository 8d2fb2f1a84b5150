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
  init_err_form();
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
  EXPECT_NEAR(a[2].occ, 0.4f, 1e-6f);                // -21: 1 - fv(2), the other part
  EXPECT_EQ(a[3].chem_symbol, "N");
  EXPECT_FLOAT_EQ(a[3].occ, 0.5f);
  EXPECT_NEAR(a[3].biso, 78.95683f * 0.05f, 1e-5f);
  EXPECT_FLOAT_EQ(a[4].occ, 0.25f);                  // 31: fv(3), from the second FVAR line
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

// What the reader takes that the file does not say plainly reaches the
// caller's note: SYMM operators that are not the group the file lists, and
// lines that are neither instructions nor atoms.
TEST(ShxReader, NotesOfWhatIsTakenOrLeftOut) {
  const std::string cell = "CELL 0.71073 5 5 7 90 90 90\n";
  struct row {
    std::string text;
    int order;
    const char* note;  // nullptr: none
  };
  const row rows[] = {
      // P 4/m: the 4-fold, its inverse and the 2-fold, with LATT 1's inversion.
      {cell + "LATT 1\nSYMM -Y,X,Z\nSYMM -X,-Y,Z\nSYMM Y,-X,Z\nSFAC C\nC1 1 0.1 0.2 0.3 11 0.02\n", 8, nullptr},
      // The 4-fold alone: SHELX would take it as the whole list.
      {cell + "LATT 1\nSYMM -Y,X,Z\nSFAC C\nC1 1 0.1 0.2 0.3 11 0.02\n", 8,
       " => The SYMM lines and LATT 1 form no group: with the identity and the inversion they give 4 operators, the "
       "group they generate has 8"},
      {cell + "LATT -7\nSYMM -Y,X,Z\nSFAC C\nC1 1 0.1 0.2 0.3 11 0.02\n", 8,
       " => The SYMM lines and LATT -7 form no group: with the identity and the centring they give 4 operators, the "
       "group they generate has 8"},
      {cell + "LATT 1\nSFAC C\nC1 1 0.1 abc 0.3 11 0.02\nO1 1 0.3 0.2 0.1 11 0.02\nthe sample was red\n", 2,
       " => 2 lines of the SHELX file are neither an instruction nor an atom and left out (the first: C1 1 0.1 abc 0.3 "
       "11 0.02)"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    const structure s = read_shx(lines_of(r.text));
    ASSERT_FALSE(err_form) << err_form_mess;
    EXPECT_EQ(s.spg.multiplicity, r.order);
    EXPECT_EQ(warn_form_mess, r.note ? r.note : "");
    EXPECT_EQ(s.atoms.natoms, 1);
  }
}

TEST(ShxReader, InstructionOrderAndLineForms) {
  // A SYMM line before CELL is not seen.
  structure s = read_shx(lines_of("SYMM -X,-Y,Z\nCELL 1 5 5 5 90 90 90\nLATT -1\n"));
  EXPECT_EQ(s.spg.multiplicity, 1);
  s = read_shx(lines_of(
      "CELL 1 5 5 5 90 90 90\nLATT -1\nSFAC C CL\nUNIT 4 8 2 2\n"
      "C1234 1 0.1 0.2 0.3\n"
      "C1234 1 0.1 0.2 0.3 11\n"
      "CL1 2 0.1 0.2 0.3 11 0.01 0.02 =\n 0.01 0.02 0.03\n"  // continuation of three numbers
      "X1 7 0.1 0.2 0.3 11\n"));
  ASSERT_FALSE(err_form) << err_form_mess;
  // Without FVAR the scan starts at SFAC, and UNIT is an instruction, no atom.
  ASSERT_EQ(s.atoms.natoms, 3);
  EXPECT_EQ(s.atoms.atoms[0].label, "C123");
  EXPECT_EQ(s.atoms.atoms[1].label, "C1234");
  // SFAC number 7 names no element listed: read without a symbol, and said;
  // the anisotropic atom short of a value is no atom, and said too.
  EXPECT_EQ(s.atoms.atoms[2].chem_symbol, "");
  EXPECT_TRUE(warn_form);
  EXPECT_EQ(warn_form_mess,
            " => Atom X1 names scattering factor 7, but SFAC lists 2 elements: it has no chemical symbol; => 1 line of "
            "the SHELX file is neither an instruction nor an atom and left out (the first: CL1 2 0.1 0.2 0.3 11 0.01 "
            "0.02   0.01 0.02 0.03)");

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

// One anisotropic atom in every split SHELX allows: the record is the same
// twelve words whatever lines the "=" marks cut it into.
TEST(ShxReader, AnisotropicLayouts) {
  const std::string head = "CELL 0.71073 5 6 7 90 100 90\nLATT -1\nSFAC C\nFVAR 1.0\n";
  struct row {
    const char* atom;
    const char* why;
  };
  const row rows[] = {
      {"C1 1 0.1 0.2 0.3 11 0.02 0.03 =\n 0.04 0.001 0.002 0.003\n", "split after U22"},
      {"C1 1 0.1 0.2 0.3 11 0.02 0.03 0.04 =\n 0.001 0.002 0.003\n", "split after U33 (Olex2)"},
      {"C1 1 0.1 0.2 0.3 11 0.02 0.03 0.04 0.001 0.002 0.003\n", "one line"},
      {"C1 1 0.1 0.2 0.3 11 =\n 0.02 0.03 0.04 0.001 =\n 0.002 0.003\n", "three lines"},
      {"C1 1 0.1 0.2 0.3 11 0.02 0.03 0.04 = ! a comment\n 0.001 0.002 0.003\n", "comment after the mark"},
  };
  // SHELX order U11 U22 U33 U23 U13 U12; on these axes a* = 1/(a sin beta),
  // b* = 1/b, c* = 1/(c sin beta), and beta_ij = 2 pi^2 U_ij a*_i a*_j.
  const double be = 100.0 * 3.14159265358979 / 180.0, sb = std::sin(be);
  const double as = 1 / (5 * sb), bs = 1.0 / 6, cs = 1 / (7 * sb), tpi2 = 19.739208;
  const double ueq = (0.02 + 0.04 + 2 * 0.002 * std::cos(be)) / (3 * sb * sb) + 0.03 / 3;
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    const structure s = read_shx(lines_of(head + r.atom + "HKLF 4\n"));
    ASSERT_FALSE(err_form) << err_form_mess;
    ASSERT_EQ(s.atoms.natoms, 1);
    const atom_type& a = s.atoms.atoms[0];
    EXPECT_EQ(a.thermal_type, "aniso");
    EXPECT_FLOAT_EQ(a.occ, 1.0f);
    EXPECT_NEAR(a.u_equiv, ueq, 1e-6);
    EXPECT_NEAR(a.biso, 78.95683 * ueq, 1e-4);
    EXPECT_NEAR(a.u[2], tpi2 * 0.04 * cs * cs, 1e-7);  // beta_33
    EXPECT_NEAR(a.u[3], tpi2 * 0.003 * as * bs, 1e-7);  // beta_12 from U12, the last number
    EXPECT_NEAR(a.u[4], tpi2 * 0.002 * as * cs, 1e-7);  // beta_13
    EXPECT_NEAR(a.u[5], tpi2 * 0.001 * bs * cs, 1e-7);  // beta_23 from U23, the fourth
  }
}

TEST(ShxReader, FreeVariablesOnEveryFvarLine) {
  const structure s = read_shx(lines_of(
      "CELL 0.71073 10 10 10 90 90 90\nLATT -1\nSFAC C O\n"
      "FVAR 1.0 0.5\nFVAR 0.7 0.2\n"
      "PART 1\nO1A 2 0.1 0.1 0.1 31.0 0.05\nPART 2\nO1B 2 0.1 0.2 0.1 -31.0 0.05\nPART 0\n"
      "C1 1 0.3 0.3 0.3 21.0 0.05\nC2 1 0.3 0.3 0.4 -20.5 0.05\nC3 1 0.3 0.3 0.45 41.0 0.05\n"
      "C4 1 0.3 0.3 0.5 10.5 0.05\nC5 1 0.3 0.3 0.5 0.25 0.05\n"));
  ASSERT_FALSE(err_form) << err_form_mess;
  // fv(1..4) = 1.0, 0.5, 0.7, 0.2; 10m + p is p fv(m), -(10m + p) is p (1 - fv(m)).
  const float want[] = {0.7f, 0.3f, 0.5f, 0.25f, 0.2f, 0.5f, 0.25f};
  ASSERT_EQ(s.atoms.natoms, 7);
  for (int k = 0; k < 7; ++k) EXPECT_NEAR(s.atoms.atoms[k].occ, want[k], 1e-6f) << s.atoms.atoms[k].label;

  read_shx(lines_of("CELL 0.71073 10 10 10 90 90 90\nSFAC C\nFVAR 1.0 0.5\nC1 1 0.3 0.3 0.3 31.0 0.05\n"));
  EXPECT_TRUE(err_form);
  EXPECT_EQ(err_form_mess, " => The occupancy of atom C1 names a free variable that no FVAR line gives");
}

// PART n sof: the site occupation factor, a SHELX code like any other,
// stands for the occupancy of every atom until the next PART; 41 is free
// variable 4, -41 its complement. Riding atoms take their parent from their
// own part or from the atoms common to all parts, never from another part.
TEST(ShxReader, PartsAndTheirOccupancies) {
  const structure s = read_shx(lines_of(
      "CELL 0.71073 10 10 10 90 90 90\nLATT -1\nSFAC C H\nFVAR 1.0 0.5 0.5 0.891\n"
      "C0 1 0.5 0.5 0.5 11 0.02\n"
      "PART 1 41\nC1A 1 0.1 0.1 0.1 11 0.04\nH1A 2 0.1 0.1 0.2 11 -1.5\n"
      "PART 2 -41\nC1B 1 0.1 0.2 0.1 11 0.06\nH1B 2 0.1 0.2 0.2 11 -1.5\n"
      "PART 0\nC2 1 0.3 0.3 0.3 10.5 0.03\n"
      "PART 2\nC3B 1 0.4 0.4 0.4 -41 0.05\nPART 1\nH3 2 0.4 0.4 0.5 11 -1.2\n"));
  ASSERT_FALSE(err_form) << err_form_mess;
  ASSERT_EQ(s.atoms.natoms, 8);
  struct want_t {
    const char* label;
    float occ, u;
  };
  const want_t want[] = {
      {"C0", 1.0f, 0.02f},      {"C1A", 0.891f, 0.04f}, {"H1A", 0.891f, 0.06f},
      {"C1B", 0.109f, 0.06f},   {"H1B", 0.109f, 0.09f},  // on C1B, not on C1A of the other part
      {"C2", 0.5f, 0.03f},      {"C3B", 0.109f, 0.05f},
      {"H3", 1.0f, 0.036f},     // part 1 after a part-2 atom: rides on C2 of part 0
  };
  for (int k = 0; k < 8; ++k) {
    const atom_type& a = s.atoms.atoms[static_cast<std::size_t>(k)];
    EXPECT_EQ(a.label, want[k].label);
    EXPECT_NEAR(a.occ, want[k].occ, 1e-6f) << a.label;
    EXPECT_NEAR(a.u_equiv, want[k].u, 1e-6f) << a.label;
  }
}

// A value that is no finite number on an atom line refuses the file, naming
// the atom, rather than leaving the atom out.
TEST(ShxReader, NonFiniteValuesAreRefused) {
  for (const char* line : {"C2 1 nan 0.2 0.3 11 0.05", "C2 1 0.1 0.2 0.3 11 0.05 0.01 =\n 0.02 -inf 0 0",
                           "C2 1 0.1 0.2 0.3 1e39 0.05"}) {
    SCOPED_TRACE(line);
    const structure s = read_shx(lines_of(std::string("CELL 0.71073 10 10 10 90 90 90\nSFAC C\nFVAR 1\n"
                                                      "C1 1 0.1 0.1 0.1 11 0.05\n") +
                                          line + "\n"));
    EXPECT_TRUE(err_form);
    EXPECT_EQ(err_form_mess.rfind(" => Atom C2 of the SHELX file has a value that is no finite number (nan or inf): ", 0),
              0u)
        << err_form_mess;
    EXPECT_EQ(s.atoms.natoms, 1);
  }
}

TEST(ShxReader, ResultFileExtrasAreNoAtoms) {
  const structure s = read_shx(lines_of(
      "TITL x in P-1\nCELL 0.71073 10 10 10 90 90 90\nZERR 2 0.001 0.001 0.001 0 0 0\nLATT 1\nSFAC C\nUNIT 4\n"
      "C1 1 0.1 0.2 0.3 11 0.05\n"
      "REM 1 0.1 0.2 0.3 11 0.05\n"
      "SUMP 1 0.01 1 2 1 3\n"
      "Q1 1 0.2 0.2 0.2 11 0.05 1.23\n"
      "HKLF 4\nEND\nWGHT 0.1 0.2\nQ2 1 0.3 0.3 0.3 11 0.05 0.9\nC9 1 0.5 0.5 0.5 11 0.05\n"));
  ASSERT_FALSE(err_form) << err_form_mess;
  ASSERT_EQ(s.atoms.natoms, 1);
  EXPECT_EQ(s.atoms.atoms[0].label, "C1");
}

TEST(ShxReader, RidingHydrogens) {
  const std::string head = "CELL 0.71073 10 10 10 90 90 90\nSFAC C H\nFVAR 1\n";
  structure s = read_shx(lines_of(head +
                                  "C1 1 0.1 0.2 0.3 11 0.04\nH1A 2 0.1 0.2 0.4 11 -1.5\n"
                                  "H1B 2 0.1 0.3 0.4 11 -1.2\nC2 1 0.3 0.2 0.3 11 0.03\nH2 2 0.3 0.2 0.4 11 -1.2\n"));
  ASSERT_FALSE(err_form) << err_form_mess;
  ASSERT_EQ(s.atoms.natoms, 5);
  EXPECT_NEAR(s.atoms.atoms[1].u_equiv, 0.06f, 1e-7f);
  EXPECT_NEAR(s.atoms.atoms[2].u_equiv, 0.048f, 1e-7f);  // after a hydrogen: still C1
  EXPECT_NEAR(s.atoms.atoms[2].biso, 78.95683f * 0.048f, 1e-5f);
  EXPECT_NEAR(s.atoms.atoms[4].u_equiv, 0.036f, 1e-7f);  // the last non-hydrogen before it
  // Nothing to ride on: said, not kept as U -1.2 (Biso -95).
  s = read_shx(lines_of(head + "H1 2 0.1 0.2 0.4 11 -1.2\nC1 1 0.1 0.2 0.3 11 0.04\n"));
  EXPECT_TRUE(err_form);
  EXPECT_EQ(err_form_mess, " => Atom H1 rides (negative U) on no atom: none but hydrogens before it");
  EXPECT_EQ(s.atoms.natoms, 2);
}

TEST(ShxReader, RefusedCellsAndGroups) {
  struct row {
    const char* text;
    const char* message;
  };
  const std::string cell_message = " => Problems reading Cell Parameters on SHELX file: ";
  const std::string no_cell = cell_message + "no CELL line with the wavelength and six cell parameters";
  const std::string zero = cell_message + "the cell length 0 is no length from 0.01 to 100000 A";
  const std::string huge = cell_message + "the cell length 1e+30 is no length from 0.01 to 100000 A";
  const std::string flat = cell_message + "the cell angle 180 is no angle between 0 and 180 degrees";
  const std::string plane = cell_message + "the cell angles 60, 60, 120 close no cell (its volume is 0)";
  const row rows[] = {
      {"CELL0.71073 5 6 7 90 90 90\nSFAC C\nC1 1 0 0 0 11 0.01\n", no_cell.c_str()},
      {"CELL 5 6 7 90 90 90\nSFAC C\nC1 1 0 0 0 11 0.01\n", no_cell.c_str()},  // no wavelength
      {"TITL no cell\nSFAC C\nC1 1 0 0 0 11 0.01\n", no_cell.c_str()},
      {"CELL 0.71073 5 0 7 90 90 90\nSFAC C\n", zero.c_str()},
      // Beyond single precision's metric, and angles that close no cell.
      {"CELL 0.71073 1e30 6 7 90 90 90\nSFAC C\nC1 1 0 0 0 11 0.01\n", huge.c_str()},
      {"CELL 0.71073 5 6 7 180 90 90\nSFAC C\nC1 1 0 0 0 11 0.01\n", flat.c_str()},
      {"CELL 0.71073 5 5 5 60 60 120\nSFAC C\nC1 1 0 0 0 11 0.01\n", plane.c_str()},
      // Scattering factors that name no place of the element table.
      {"CELL 0.71073 5 6 7 90 90 90\nSFAC C\nC1 0 0 0 0 11 0.01\n",
       " => Atom C1 of the SHELX file names scattering factor 0, which is no SFAC number (1 to 15); SFAC lists 1 "
       "element"},
      {"CELL 0.71073 5 6 7 90 90 90\nSFAC C H\nC1 99 0 0 0 11 0.01\n",
       " => Atom C1 of the SHELX file names scattering factor 99, which is no SFAC number (1 to 15); SFAC lists 2 "
       "elements"},
      {"CELL 0.71073 5 6 7 90 90 90\nSFAC 0 99\nC1 1 0 0 0 11 0.01\n", " => SFAC names no chemical element: SFAC 0 99"},
      {"CELL 0.71073 5 6 7 90 90 90\nSYMM 2X,Y,Z\nSFAC C\nC1 1 0 0 0 11 0.01\n",
       " => Space group of the SYMM and LATT lines not accepted: The matrix corresponding to a generator has a "
       "determinant with absolute value different of 1.0"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    const structure s = read_shx(lines_of(r.text));
    EXPECT_TRUE(err_form);
    EXPECT_EQ(err_form_mess, r.message);
    EXPECT_EQ(s.atoms.natoms, 0);
  }
}

}  // namespace
}  // namespace vorx
