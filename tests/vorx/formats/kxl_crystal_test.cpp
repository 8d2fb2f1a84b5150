// The crystal part of the keyword file: cell with sigmas, the order of the
// space-group keywords, generators and operator lists, phases, completion of
// the atoms, and the item readers.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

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

structure read_kxl(const std::string& text, std::optional<int32_t> phase = std::nullopt,
                   job_info_type* job = nullptr) {
  const auto lines = lines_of(text);
  structure s;
  init_err_form();
  readn_set_xtal_kxl(lines, static_cast<int32_t>(lines.size()), s.cell, s.spg, s.atoms, std::nullopt, phase, job);
  return s;
}

TEST(KxlCrystal, CellWithUncertainties) {
  const structure s = read_kxl("cell 5.4321(3) 5.4321(3) 5.4321(3) 90 90 90\nspgr P m -3 m\n");
  ASSERT_FALSE(err_form) << err_form_mess;
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(s.cell.lengths[i], 5.4321f);
    EXPECT_NEAR(s.cell.length_sigmas[i], 0.0003f, 1e-8f);
    EXPECT_FLOAT_EQ(s.cell.angle_sigmas[i], 0.0f);
  }
  EXPECT_EQ(s.spg.multiplicity, 48);
  EXPECT_EQ(s.atoms.natoms, 0);

  for (const char* bad : {"cell 5 5 5 90 90\nspgr P 1\n", "cell 5 5 5 90 90 90 90\nspgr P 1\n", "spgr P 1\n"}) {
    SCOPED_TRACE(bad);
    read_kxl(bad);
    EXPECT_TRUE(err_form);
    EXPECT_EQ(err_form_mess, " Bad Cell Parameters...");
  }

  // Six numbers that make no cell are refused with the reason the CIF and
  // SHELX readers give for the same six: a negative length read as it stood
  // gave a negative volume.
  struct no_cell {
    const char* cell;
    const char* why;
  };
  const no_cell rows[] = {
      {"-5 5 5 90 90 90", "the cell length -5 is no length from 0.01 to 100000 A"},
      {"5 0 5 90 90 90", "the cell length 0 is no length from 0.01 to 100000 A"},
      {"0.005 5 5 90 90 90", "the cell length 0.005 is no length from 0.01 to 100000 A"},
      {"5 5 200000 90 90 90", "the cell length 200000 is no length from 0.01 to 100000 A"},
      {"5 5 5 90 0 90", "the cell angle 0 is no angle between 0 and 180 degrees"},
      {"5 5 5 90 180 90", "the cell angle 180 is no angle between 0 and 180 degrees"},
      {"5 5 5 60 60 120", "the cell angles 60, 60, 120 close no cell (its volume is 0)"},
  };
  const char* const cif_names[] = {"_cell_length_a",    "_cell_length_b",   "_cell_length_c",
                                   "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
  for (const no_cell& r : rows) {
    SCOPED_TRACE(r.cell);
    const std::string line = std::string("cell ") + r.cell;
    const structure refused = read_kxl(line + "\nspgr P 1\natom C1 C 0 0 0\n");
    EXPECT_TRUE(err_form);
    EXPECT_EQ(err_form_mess, std::string(" Bad Cell Parameters... ") + r.why);
    EXPECT_EQ(refused.atoms.natoms, 0);
    std::array<float, 6> c{};
    read_file_cellc(lines_of(line), 1, 1, c);
    EXPECT_EQ(err_form_mess, std::string(" Bad Cell Parameters... ") + r.why);
    EXPECT_EQ(c[0], 0.0f) << "a refused cell is not returned";

    std::string cif = "data_x\n";
    std::istringstream words(r.cell);
    for (const char* name : cif_names) {
      std::string w;
      words >> w;
      cif += std::string(name) + " " + w + "\n";
    }
    const auto cif_lines = lines_of(cif + "_symmetry_space_group_name_H-M 'P 1'\n_atom_site_label C1\n"
                                          "_atom_site_fract_x 0\n_atom_site_fract_y 0\n_atom_site_fract_z 0\n");
    structure s;
    init_err_form();
    readn_set_xtal_cif(cif_lines, static_cast<int32_t>(cif_lines.size()), s.cell, s.spg, s.atoms);
    EXPECT_EQ(err_form_mess, std::string(" => Problems reading Cell Parameters on CIF file: ") + r.why);
    const auto shx = lines_of(std::string("TITL x\nCELL 0.71073 ") + r.cell + "\nLATT -1\nSFAC C\nC1 1 0 0 0 11 0.05\n");
    init_err_form();
    readn_set_xtal_shx(shx, static_cast<int32_t>(shx.size()), s.cell, s.spg, s.atoms);
    EXPECT_EQ(err_form_mess, std::string(" => Problems reading Cell Parameters on SHELX file: ") + r.why);
  }
}

TEST(KxlCrystal, SpaceGroupKeywords) {
  struct row {
    const char* text;
    int number;  // of the group built
    const char* why;
  };
  const row rows[] = {
      {"cell 4 5 6 90 100 90\nspaceg P -1\nspgr P 21/c\n", 14, "spgr wins wherever it stands"},
      {"cell 4 5 6 90 100 90\nshub P 1\nspaceg P 2/m\n", 10, "spaceg before shub"},
      {"cell 4 5 6 90 100 90\nspgr 14\n", 14, "a number"},
      {"cell 4 5 6 90 100 90\nspgr -P 2ybc\n", 14, "a Hall symbol"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    const structure s = read_kxl(r.text);
    EXPECT_FALSE(err_form) << err_form_mess;
    EXPECT_EQ(s.spg.number, r.number);
  }
  std::string symbol;
  const auto lines = lines_of("spgr P 21/c   ! monoclinic\nsubg P 1 21 1\n");
  read_file_spg(lines, 1, 2, symbol);
  EXPECT_EQ(symbol, "P 21/c   ! monoclini");
  read_file_spg(lines, 1, 2, symbol, true);
  EXPECT_EQ(symbol, "P 1 21 1");
  read_file_spg(lines_of("cell 1 1 1 90 90 90\n"), 1, 1, symbol);
  EXPECT_TRUE(err_form);
  EXPECT_EQ(err_form_mess, " Problems reading the Space Group symbol/number");
}

TEST(KxlCrystal, KeywordsCountOnlyAsTheFirstWordOfALine) {
  // A title, a comment and a file name holding the keywords further on are
  // not read as them: the file reads as it does without those lines.
  const std::string body =
      "cell 5 6 7 90 95 90\nspgr P 21/c\natom Fe1 Fe 0 0 0 0.4\natom O1 O 0.1 0.2 0.3 0.5\n";
  const structure plain = read_kxl(body);
  ASSERT_FALSE(err_form) << err_form_mess;
  const structure titled = read_kxl(
      "TITLE cell, spgr and atom sites of a test crystal\n"
      "   # an atom moved; cell refined; spgr checked\n"
      "HKL_file  atom_cell_spgr.hkl\n" +
      body);
  ASSERT_FALSE(err_form) << err_form_mess;
  EXPECT_EQ(titled.cell.lengths, plain.cell.lengths);
  EXPECT_EQ(titled.cell.angles, plain.cell.angles);
  EXPECT_EQ(titled.spg.number, 14);
  ASSERT_EQ(titled.atoms.natoms, plain.atoms.natoms);
  for (int32_t k = 0; k < plain.atoms.natoms; ++k) {
    const auto u = static_cast<std::size_t>(k);
    EXPECT_EQ(titled.atoms.atoms[u].label, plain.atoms.atoms[u].label);
    EXPECT_EQ(titled.atoms.atoms[u].x, plain.atoms.atoms[u].x);
    EXPECT_EQ(titled.atoms.atoms[u].occ, plain.atoms.atoms[u].occ);
  }
  // Indented keywords are still found.
  const structure indented = read_kxl("  cell 5 6 7 90 95 90\n   spgr P 21/c\n");
  ASSERT_FALSE(err_form) << err_form_mess;
  EXPECT_EQ(indented.spg.number, 14);
  EXPECT_FLOAT_EQ(indented.cell.lengths[2], 7.0f);
}

TEST(KxlCrystal, GeneratorsAndOperatorLists) {
  // Two generators of P 21/c; the symm lines of P 1 are not used.
  structure s = read_kxl(
      "cell 4 5 6 90 100 90\n"
      "GEN -x,y+1/2,-z\n"
      "  gen -x,-y,-z\n"
      "symm x,y,z\nsymm x,y,z\nsymm x,y,z\n");
  EXPECT_FALSE(err_form) << err_form_mess;
  EXPECT_EQ(s.spg.multiplicity, 4);
  EXPECT_EQ(s.spg.centre_flag, 2);

  // The complete list of 2/m, no atoms.
  s = read_kxl("cell 4 5 6 90 100 90\nsymm x,y,z\nsymm -x,y,-z\nsymm -x,-y,-z\nsymm x,-y,z\n");
  EXPECT_FALSE(err_form) << err_form_mess;
  EXPECT_EQ(s.spg.multiplicity, 4);
  EXPECT_EQ(s.atoms.natoms, 0);

  read_kxl("cell 4 5 6 90 100 90\natom O1 O 0 0 0\n");
  EXPECT_TRUE(err_form);
  EXPECT_EQ(err_form_mess, " Problems reading the Space Group symbol/number");
}

TEST(KxlCrystal, Phases) {
  const std::string two =
      "cell 9 9 9 90 90 90\n"     // belongs to no phase
      "phase_1 first\n"
      "cell 4 4 4 90 90 90\nspgr P m -3 m\n"
      "phase_2 second\n"
      "cell 6 6 6 90 90 120\nspgr P 63/m m c\n"
      "atom C1 C 0.33333 0.66667 0.25\n";
  structure s = read_kxl(two, 1);
  EXPECT_FALSE(err_form) << err_form_mess;
  EXPECT_FLOAT_EQ(s.cell.lengths[0], 4.0f);
  EXPECT_EQ(s.atoms.natoms, 0);
  s = read_kxl(two, 2);
  EXPECT_FALSE(err_form) << err_form_mess;
  EXPECT_FLOAT_EQ(s.cell.lengths[0], 6.0f);
  EXPECT_EQ(s.spg.multiplicity, 24);

  // Without phases, phase 2 is the last line alone.
  read_kxl("cell 4 4 4 90 90 90\nspgr P 1\n", 2);
  EXPECT_TRUE(err_form);
  EXPECT_EQ(err_form_mess, " Bad Cell Parameters...");
  read_kxl("cell 4 4 4 90 90 90\nspgr P 1\n", 21);
  EXPECT_TRUE(err_form);
}

TEST(KxlCrystal, AtomsAreCompletedByTheGroup) {
  // P 21/c: general multiplicity 4; the inversion centre at the origin has
  // multiplicity 2.
  const structure s = read_kxl(
      "cell 5 6 7 90 95 90\nspgr P 21/c\n"
      "atom O1 O 0.1 0.2 0.3 0.5\n"
      "atom Fe1 Fe 0 0 0 0.4 0\n"
      "atom Fe2 Fe 0 0 0 0.4 0.25\n"
      "atom Cu1 Cu 0.1 0.2 0.3 0.7\n"
      "u_ij 0.01 0.02 0.03 0 0.001 0\n"
      "atom Zn1 Zn 0.1 0.2 0.3\n"
      "b_ij 0.4 0.4 0.4 0 0 0\n");
  ASSERT_FALSE(err_form) << err_form_mess;
  ASSERT_EQ(s.atoms.natoms, 5);
  const auto& a = s.atoms.atoms;
  EXPECT_EQ(a[0].mult, 4);
  EXPECT_FLOAT_EQ(a[0].occ, 1.0f);
  EXPECT_EQ(a[1].mult, 2);
  EXPECT_FLOAT_EQ(a[1].occ, 0.5f);
  EXPECT_FLOAT_EQ(a[2].occ, 0.25f);  // given, kept
  // U to beta: beta_11 = 2 pi^2 U_11 a*^2; for beta = 95 degrees
  // a* = 1 / (a sin beta).
  const float astar = 1.0f / (5.0f * std::sin(95.0f * 3.14159265f / 180.0f));
  EXPECT_EQ(a[3].u_type, "beta");
  EXPECT_EQ(a[3].thermal_type, "aniso");
  EXPECT_NEAR(a[3].u[0], 19.739208f * 0.01f * astar * astar, 1e-6f);
  EXPECT_NEAR(a[3].u[1], 19.739208f * 0.02f / 36.0f, 1e-6f);  // b* = 1/b
  // B to beta: beta_22 = B_22 b*^2 / 4.
  EXPECT_EQ(a[4].u_type, "beta");
  EXPECT_NEAR(a[4].u[1], 0.25f * 0.4f / 36.0f, 1e-7f);
}

TEST(KxlCrystal, ASymbolThatIsNoGroupIsRefused) {
  // The builder's refusal becomes the reader's own: no atoms completed by a
  // group that was never built.
  const structure s = read_kxl("cell 5 6 7 90 95 90\nspgr P 21/q\natom O1 O 0.1 0.2 0.3\n");
  EXPECT_TRUE(err_form);
  EXPECT_TRUE(err_symm);
  EXPECT_EQ(err_form_mess.rfind(" => Space group 'P 21/q' not accepted: ", 0), 0u) << err_form_mess;
  EXPECT_FLOAT_EQ(s.cell.lengths[2], 7.0f);
  EXPECT_EQ(s.atoms.natoms, 0);
  read_kxl("cell 5 6 7 90 95 90\ngen x,y\ngen 2x,y,z\natom O1 O 0.1 0.2 0.3\n");
  EXPECT_TRUE(err_form);
  EXPECT_EQ(err_form_mess.rfind(" => Space group of the GEN lines not accepted: ", 0), 0u) << err_form_mess;
}

TEST(KxlCrystal, AFailingLastAtomStopsTheReading) {
  const structure s = read_kxl(
      "cell 5 6 7 90 95 90\nspgr P 21/c\n"
      "atom O1 O 0.1 0.2\n"           // left out, not the last one
      "atom O2 O 0.1 0.2 0.3\n"
      "atom O3 O 0.1 0.2 0.3\n"
      "u_ij 0.01 0.02 0.03\n");        // the last atom's line fails
  EXPECT_TRUE(err_form);
  EXPECT_EQ(err_form_mess, "  Error reading the anisotropic thermal parameters of atom:O3                  ");
  ASSERT_EQ(s.atoms.natoms, 1);
  EXPECT_EQ(s.atoms.atoms[0].label, "O2");
  EXPECT_EQ(s.atoms.atoms[0].mult, 0);  // not completed
}

// An atom line that does not read is left out, as the format has it, and
// said: the structure is not the one the file meant.
TEST(KxlCrystal, AnAtomLineLeftOutIsSaid) {
  warn_form = true;  // a note of an earlier reading is not carried over
  warn_form_mess = " => stale";
  const structure s = read_kxl(
      "cell 5 6 7 90 95 90\nspgr P 21/c\n"
      "atom O1 O 0.1 0.2\n"
      "atom O2 O 0.1 0.2 0.3\n"
      "atom O3 O 0.1 0.2 0.x3\n"
      "atom O4 O 0.3 0.2 0.1\n");
  ASSERT_FALSE(err_form) << err_form_mess;
  ASSERT_EQ(s.atoms.natoms, 2);
  EXPECT_EQ(s.atoms.atoms[1].label, "O4");
  EXPECT_EQ(s.atoms.atoms[1].mult, 4);
  EXPECT_TRUE(warn_form);
  EXPECT_EQ(warn_form_mess,
            " => 2 atom lines could not be read and are left out (the first, line 3: Error reading Coordinates of "
            "atom:O1)");

  read_kxl("cell 5 6 7 90 95 90\nspgr P 21/c\natom O2 O 0.1 0.2 0.3\n");
  EXPECT_FALSE(warn_form) << warn_form_mess;
}

TEST(KxlCrystal, WavelengthRangeAndTransformation) {
  struct wave_row {
    const char* line;
    float l1, l2, ratio;
  };
  const wave_row waves[] = {{"title only", 1.54056f, 1.54056f, 0.0f},
                            {"wave 0.7107", 0.7107f, 0.7107f, 0.0f},
                            {"Wave 0.7107 0.7136", 0.7107f, 0.7136f, 0.5f},
                            {"wave 0.7107 0.7136 0.6", 0.7107f, 0.7136f, 0.6f}};
  for (const wave_row& r : waves) {
    SCOPED_TRACE(r.line);
    float l1 = 0, l2 = 0, ratio = 0;
    read_file_lambda(lines_of(r.line), 1, 1, l1, l2, ratio);
    EXPECT_FLOAT_EQ(l1, r.l1);
    EXPECT_FLOAT_EQ(l2, r.l2);
    EXPECT_FLOAT_EQ(ratio, r.ratio);
  }
  float lo = 0, hi = 0;
  read_file_rngsintl(lines_of("nothing"), 1, 1, lo, hi);
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(hi, 1.0f);
  read_file_rngsintl(lines_of("rngsl 0.8"), 1, 1, lo, hi);
  EXPECT_EQ(hi, 0.8f);
  read_file_rngsintl(lines_of("rngsl 0.1 0.8"), 1, 1, lo, hi);
  EXPECT_EQ(lo, 0.1f);

  mat3f m{};
  vec3f o{};
  read_file_transf(lines_of("trans 1 0 0 0 1 0 0 0 1 0.5 0 0"), 1, 1, m, o);
  EXPECT_FALSE(err_form);
  EXPECT_EQ(m, mat3f::identity());
  EXPECT_EQ(o, (vec3f{{0.5f, 0.0f, 0.0f}}));
  read_file_transf(lines_of("# trans 2 0 0 0 2 0 0 0 2 0 0 0\nTrans a+b,-a+b,c;1/2,0,0"), 1, 2, m, o);
  EXPECT_FALSE(err_form) << err_form_mess;
  EXPECT_EQ(m, mat3f::from_rows({{1, 1, 0}}, {{-1, 1, 0}}, {{0, 0, 1}}));  // row i: new axis i
  EXPECT_FLOAT_EQ(o[0], 0.5f);
  read_file_transf(lines_of("trans"), 1, 1, m, o);
  EXPECT_EQ(err_form_mess, " Bad matrix/origin setting...");
  read_file_transf(lines_of("trans a,b"), 1, 1, m, o);
  EXPECT_TRUE(err_form);
  EXPECT_EQ(err_form_mess.rfind(" Bad matrix/origin setting in string: a,b -> ", 0), 0u) << err_form_mess;

  std::array<float, 6> c{};
  // The keyword begins the line's first word: "unit_cell" is no cell line.
  read_file_cellc(lines_of("unit_cell 3 4 5 90 90 120\ncell_par 3 4 5 90 90 120"), 1, 2, c);
  EXPECT_FALSE(err_form);
  EXPECT_EQ(c[5], 120.0f);
  read_file_cellc(lines_of("unit_cell 3 4 5 90 90 120"), 1, 1, c);
  EXPECT_EQ(err_form_mess, " Bad Cell Parameters...");
  read_file_cellc(lines_of("cell 3(1) 4 5 90 90 120"), 1, 1, c);
  EXPECT_EQ(err_form_mess, " Bad Cell Parameters...");
}

}  // namespace
}  // namespace vorx
