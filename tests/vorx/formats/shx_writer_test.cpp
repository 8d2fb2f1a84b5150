// SHELX template: lattice codes and SYMM lines of a few groups, the line
// layouts, and a round trip through the SHELX reader.
#include <gtest/gtest.h>

#include <algorithm>

#include "formats_test_util.hpp"
#include "vorx/formats/io_formats.hpp"

namespace vorx {
namespace {

TEST(ShxWriter, LatticeCodeAndSymmetry) {
  struct row {
    const char* group;
    const char* latt;
    int symm_lines;  // reduced operators after the identity
  };
  // The expected count leaves out what LATT already says. F m -3 m has 192 operators; its 4
  // centrings and the inversion reduce them to 24, and the identity gets no line, so 23 remain. C
  // 2/c goes from 8 to 2 the same way, leaving 1. A negative code marks a group without inversion.
  const row rows[] = {{"P -1", "LATT  1", 0}, {"P 21 21 21", "LATT -1", 3}, {"C 2/c", "LATT  7", 1},
                      {"F m -3 m", "LATT  4", 23}, {"I 4", "LATT -2", 3}};
  cell_type cell;
  set_crystal_cell({{5, 6, 7}}, {{90, 90, 90}}, cell);
  for (const row& r : rows) {
    SCOPED_TRACE(r.group);
    space_group_type spg;
    set_spacegroup(r.group, spg);
    const auto l = shx_template_lines(1, "", 0.71073f, 4, cell, spg, {});
    ASSERT_GE(l.size(), 4u);
    EXPECT_EQ(l[0], "TITL ");
    EXPECT_EQ(l[3], r.latt);
    EXPECT_EQ(std::count_if(l.begin(), l.end(), [](const std::string& s) { return s.rfind("SYMM ", 0) == 0; }),
              r.symm_lines);
    // TITL, CELL, ZERR and LATT fill places 0 to 3, so SFAC follows the SYMM lines at 4 + n, with
    // one line between it and TREF. SFAC stays bare because the atom list is empty.
    EXPECT_EQ(l[4 + r.symm_lines], "SFAC ");
    EXPECT_EQ(l[6 + r.symm_lines], "TREF ");
  }
}

TEST(ShxWriter, LinesAndRefinementBlock) {
  cell_type cell;
  set_crystal_cell({{5.4321f, 6, 7}}, {{90, 100.5f, 90}}, cell, "A", vec3f{{0.0003f, 0, 0}}, vec3f{{0, 0.01f, 0}});
  space_group_type spg;
  set_spacegroup("P 21/c", spg);
  atom_list_type atoms;
  atom_type a;
  a.label = "O12345";
  a.x = {{0.1f, 0.2f, 0.3f}};
  a.occ = 0.5f;
  atoms.atoms = {a};
  atoms.natoms = 1;
  const auto l = shx_template_lines(2, "test  ", 0.71073f, 4, cell, spg, atoms);
  // Trailing blanks of the title are dropped, while an empty title still leaves "TITL " with its
  // blank.
  EXPECT_EQ(l[0], "TITL test");
  EXPECT_EQ(l[1], "CELL  0.71073   5.4321   6.0000   7.0000  90.000 100.500  90.000");  // angles stay apart
  EXPECT_EQ(l[2], "ZERR   4       0.0003  0.0000  0.0000  0.000  0.010  0.000");
  EXPECT_EQ(l[3], "LATT  1");
  EXPECT_EQ(l[4].size(), 55u);
  EXPECT_EQ(l[4].find_first_of("xyz"), std::string::npos);  // upper case
  // The atom line cuts the label to four characters and writes the occupancy 0.5 as 10.5, the
  // SHELX code for a value held fixed.
  const std::vector<std::string> tail = {"L.S. 10", "FVAR 1.0", "WGHT 0.2", "FMAP 2",
                                         "O123  0    0.10000    0.20000    0.30000   10.50000", "HKLF 4", "END "};
  // Stops the test before the iterator arithmetic below could step in front of the first line.
  ASSERT_GE(l.size(), tail.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), l.end() - static_cast<std::ptrdiff_t>(tail.size())));
  EXPECT_EQ(tail[4].size(), 51u);

  // Code 3: UNIT directly followed by HKLF.
  const auto l3 = shx_template_lines(3, "x", 1, 1, cell, spg, atoms);
  EXPECT_EQ(*(std::find(l3.begin(), l3.end(), "UNIT ") + 1), "HKLF 4");

  // Read back: cell, group and the atom at its fixed occupancy.
  const std::string path = test::scratch_path("template.ins");
  write_shx_template(path, 2, "round trip", 0.71073f, 4, cell, spg, atoms);
  cell_type c2;
  space_group_type s2;
  atom_list_type a2;
  readn_set_xtal_structure_split(path, c2, s2, a2, "SHX");
  // Removed before the checks, since a failing ASSERT_EQ leaves the test at once and would keep
  // the scratch file.
  std::remove(path.c_str());
  EXPECT_FALSE(err_form) << err_form_mess;
  // The length survives because CELL writes four decimals; a fifth would be lost on the way.
  EXPECT_NEAR(c2.lengths[0], 5.4321f, 1e-5f);
  EXPECT_NEAR(c2.angles[1], 100.5f, 1e-4f);
  EXPECT_EQ(s2.number, 14);
  ASSERT_EQ(a2.natoms, 1);
  EXPECT_EQ(a2.atoms[0].label, "O123");
  EXPECT_FLOAT_EQ(a2.atoms[0].occ, 0.5f);
}

TEST(ShxWriter, InversionOffTheOrigin) {
  cell_type cell;
  space_group_type spg;
  set_spacegroup("P -1", spg);
  spg.centre_flag = 0;  // as for a setting with its inversion centre off the origin
  // The ERROR line takes the place of LATT and ends the template, so the list holds exactly four
  // lines.
  const auto l = shx_template_lines(2, "x", 1, 1, cell, spg, {});
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[3], " ERROR: Origin not at -1 ");
}

}  // namespace
}  // namespace vorx
