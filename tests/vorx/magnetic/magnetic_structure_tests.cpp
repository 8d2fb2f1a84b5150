// Magnetic structures: read from keyword-file phases with a group of the
// hand-written database, and written as magnetic CIF text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "magnetic_fixture.hpp"
#include "vorx/magnetic/magnetic_groups.hpp"
#include "vorx/magnetic/magnetic_structures.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace {

using namespace vorx;

// Reads magnetic structures from keyword lines, checks the cell, group and atoms that come out,
// then writes one as magnetic CIF text and reads it back. These lines are the shared input: three
// phases, of which the second, with a type-3 group and two atoms, serves most tests. The fixture's
// cell, group and atoms are filled by each reader call and reused by the next, so the tests also
// show what a later call replaces. Failures arrive in the global err_form and err_form_mess,
// checked after each read.
const std::vector<std::string> kxl = {
    "title two magnetic phases",
    "phase_1 one",
    "cell 5.0 5.0 7.0 90 90 90",
    "spgr 1",
    "atom Fe1 Fe 0.1 0.2 0.3 0.5 1.0",
    "phase_2 two",
    "cell 5.1(2) 6.2 7.3 90 100.5 90",
    "shub P2_1'/c' {a,b,c;0,0,0}",
    "atom Fe Fe 0 0 0 0.5 0.0",
    "atom O  O 0.1 0.2 0.3 0.5 0.0",
    "u_ij 0.01 0.02 0.03 0 0 0",
    "phase_3 three",
    "cell 1 1 1 90 90 90",
    "shub 9 {}",
};

struct MagneticStructure : ::testing::Test {
  // A member, so the database directory lasts for the whole test, during which the readers look up
  // their groups.
  magnetic_test::database_dir db{magnetic_test::magnetic_data_text()};
  cell_type cell;
  magnetic_space_group_type group;
  atom_list_type atoms;
};

TEST_F(MagneticStructure, KeywordPhasesGiveCellGroupAndAtoms) {
  readn_set_xtal_kxl_shub(kxl, static_cast<int32_t>(kxl.size()), cell, group, atoms, {}, 2);
  ASSERT_FALSE(err_form) << err_form_mess;
  EXPECT_FLOAT_EQ(cell.lengths[0], 5.1f);
  // The digit in brackets counts in the last decimal written: 5.1(2) is 5.1 with a sigma of 0.2.
  EXPECT_FLOAT_EQ(cell.length_sigmas[0], 0.2f);
  EXPECT_FLOAT_EQ(cell.angles[1], 100.5f);
  EXPECT_EQ(group.shubnikov_number, 8);
  // The setting in braces on the shub line is the identity, which still counts as standard.
  EXPECT_TRUE(group.standard_setting);
  ASSERT_EQ(atoms.natoms, 2);  // the atom of phase 1 is not in phase 2
  // Fe on the inversion centre: two sites of the four, half the general position.
  EXPECT_EQ(atoms.atoms[0].mult, 2);
  // The atom line ends in 0.0, yet the occupancy comes out as the site's share of the group: 2/4
  // here and 4/4 for O.
  EXPECT_FLOAT_EQ(atoms.atoms[0].occ, 0.5f);
  EXPECT_EQ(atoms.atoms[1].mult, 4);
  EXPECT_FLOAT_EQ(atoms.atoms[1].occ, 1.0f);
  EXPECT_EQ(atoms.atoms[1].u_type, "beta");
  // The u_ij line is converted on reading: beta11 = 2 pi^2 U11 a*^2, with 19.739208 for 2 pi^2.
  // The reciprocal length includes the monoclinic angle, so a* is not simply 1/5.1.
  EXPECT_NEAR(atoms.atoms[1].u[0], 19.739208f * 0.01f * cell.rec_lengths[0] * cell.rec_lengths[0], 1e-6f);

  readn_set_xtal_kxl_shub(kxl, static_cast<int32_t>(kxl.size()), cell, group, atoms, {}, 3);
  ASSERT_FALSE(err_form) << err_form_mess;
  EXPECT_EQ(group.shubnikov_number, 9);  // "{}": no setting
  // Phase 3 has no atoms, and the two left from the call before are gone.
  EXPECT_EQ(atoms.natoms, 0);

  // No phase lines: one block, the first group line wins.
  const std::vector<std::string> single = {"cell 5 5 5 90 90 90", "spgr 4", "shub 9", "atom Fe Fe 0.5 0.5 0.5"};
  // The number after spgr is a place in the magnetic table as well: 4 gives P-1 there, not space
  // group 4.
  readn_set_xtal_kxl_shub(single, 4, cell, group, atoms);
  ASSERT_FALSE(err_form) << err_form_mess;
  EXPECT_EQ(group.bns_symbol, "P-1");
  // Inversion takes (1/2,1/2,1/2) to itself modulo the lattice, so one site is left of two.
  EXPECT_EQ(atoms.atoms[0].mult, 1);

  const std::vector<std::string> no_cell = {"spgr 4", "atom Fe Fe 0.5 0.5 0.5"};
  readn_set_xtal_kxl_shub(no_cell, 2, cell, group, atoms);
  EXPECT_TRUE(err_form);
  EXPECT_EQ(err_form_mess, " Bad Cell Parameters...");
  EXPECT_EQ(atoms.natoms, 0);
}

TEST_F(MagneticStructure, ReaderByFileKind) {
  file_list_type list;
  list.line_count = static_cast<int32_t>(kxl.size());
  list.lines = kxl;
  magnetic_structure_request req;
  req.file_list = &list;
  req.phase = 2;
  // The path only supplies the extension that selects the keyword reader.
  readn_set_xtal_structure_magn("/nonexistent/file.kxl", cell, group, atoms, req);
  ASSERT_FALSE(err_form) << err_form_mess;  // the lines given, the file never opened
  EXPECT_EQ(group.shubnikov_number, 8);

  readn_set_xtal_structure_magn("/nonexistent/file.kxl", cell, group, atoms);
  EXPECT_TRUE(err_form);
  EXPECT_EQ(err_form_mess, "The file /nonexistent/file.kxl contains nothing");

  const std::string path = db.path() + "/structure.kxl";
  {
    // The inner block closes the stream, so the file is complete before it is read.
    std::ofstream out(path);
    for (const auto& l : kxl) out << l << '\n';
  }
  file_list_type empty;
  // Also drops the phase set above, which is why group 1 of the first phase is found below.
  req = {};
  req.file_list = &empty;
  req.mode = "KXL";
  readn_set_xtal_structure_magn(path, cell, group, atoms, req);
  ASSERT_FALSE(err_form) << err_form_mess;
  EXPECT_EQ(empty.line_count, static_cast<int32_t>(kxl.size()));
  EXPECT_EQ(group.shubnikov_number, 1);

  // The mode outranks the .kxl extension and is taken in any of these mixtures of case. The
  // message is compared by its beginning only.
  req.mode = "Cif";
  readn_set_xtal_structure_magn(path, cell, group, atoms, req);
  EXPECT_TRUE(err_form);  // read as a magnetic CIF file: no operators there
  EXPECT_EQ(err_form_mess.rfind(" No symmetry operators have been provided in the MCIF file ", 0), 0u);
}

TEST_F(MagneticStructure, MagneticCifText) {
  readn_set_xtal_kxl_shub(kxl, static_cast<int32_t>(kxl.size()), cell, group, atoms, {}, 2);
  ASSERT_FALSE(err_form) << err_form_mess;
  // The keyword phase gives no moments, so one is set by hand; O keeps none and must have no
  // moment row.
  atoms.atoms[0].m_xyz = vec3f{{1.0f, 0.0f, 2.0f}};
  atoms.atoms[0].moment = 2.2f;
  atoms.atoms[0].biso = 78.95683f;
  group.kvectors = {vec3f{{0.5f, 0.0f, 0.5f}}};
  group.kvector_labels = {"k1"};
  group.kvector_count = 1;

  char tmpl[] = "/tmp/magnetic_mcif_XXXXXX";
  close(mkstemp(tmpl));
  int st = 0;
  const int32_t lun = open_free_unit(tmpl, {unit_action::write, unit_status::replace}, st);
  write_mcif(lun, cell, group, atoms);
  close_unit(lun);
  std::vector<std::string> lines;
  {
    std::ifstream in(tmpl);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  std::filesystem::remove(tmpl);
  // Returns lines.size() for a line that is absent, so the ASSERT_LT checks below also fail when a
  // heading is missing.
  auto index = [&](const std::string& l) {
    return static_cast<int>(std::find(lines.begin(), lines.end(), l) - lines.begin());
  };
  auto has = [&](const std::string& l) { return index(l) < static_cast<int>(lines.size()); };
  ASSERT_GT(lines.size(), 60u);
  EXPECT_EQ(lines[1], "#  Magnetic CIF file generated by VorxLib");
  EXPECT_EQ(lines[4].substr(0, 10), "#   Date: ");
  EXPECT_TRUE(has("_magnetic_space_group_standard_setting  'yes'"));
  EXPECT_TRUE(has("_parent_space_group.name_H-M  \"P2_1/c\""));
  EXPECT_TRUE(has("_parent_space_group.IT_number   14"));
  EXPECT_TRUE(has("_space_group.magn_number_BNS  14.79"));
  EXPECT_TRUE(has("_space_group.magn_name_OG  \"P2_1'/c'\""));
  EXPECT_TRUE(has(" ?  ?  ?  ?  ?  ?"));
  EXPECT_TRUE(has("k1  '1/2,0,1/2'"));
  const auto beta = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("_cell_angle_beta  ", 0) == 0; });
  ASSERT_NE(beta, lines.end());
  // stof stops at the first character that is no part of the number, so the count of decimals does
  // not matter.
  EXPECT_FLOAT_EQ(std::stof(beta->substr(18)), 100.5f);
  // The operator rows, the moment part always in mx, my, mz.
  EXPECT_TRUE(has("  1 x,y,z,+1 mx,my,mz"));
  // The moment part is the rotation times its determinant times the time inversion: (-1,1,-1) x 1
  // x -1 = (1,-1,1), hence mx,-my,mz.
  EXPECT_TRUE(has("  2 -x,y+1/2,-z+1/2,-1 mx,-my,mz"));
  const int sites = index("_atom_site_Wyckoff_label");
  ASSERT_LT(sites + 2, static_cast<int>(lines.size()));
  const std::string& fe = lines[static_cast<std::size_t>(sites + 1)];
  EXPECT_EQ(fe.substr(0, 12), "Fe      Fe  ");  // the label padded to six columns, the symbol right-aligned
  // Half of the general position on a two-fold site is a full site; B of
  // 8 pi^2 is U = 1.
  EXPECT_FLOAT_EQ(std::stof(fe.substr(12 + 39, 11)), 1.0f);
  // The occupancy is rescaled from the general position to the site, 0.5 x 4/2 = 1, and 78.95683 /
  // 8 pi^2 = 1.
  EXPECT_FLOAT_EQ(std::stof(fe.substr(12 + 39 + 11, 11)), 1.0f);
  EXPECT_EQ(fe.substr(12 + 39 + 22), "   2 .");
  const int moments = index("_atom_site_moment_crystalaxis_z");
  ASSERT_LT(moments + 2, static_cast<int>(lines.size()));
  EXPECT_EQ(lines[static_cast<std::size_t>(moments + 1)].substr(0, 8), "Fe      ");
  // The blank line right after the Fe row ends the loop.
  EXPECT_EQ(lines[static_cast<std::size_t>(moments + 2)], "");  // O has no moment
  EXPECT_EQ(lines.back(), "");
}

TEST_F(MagneticStructure, MagneticCifTextReadsBack) {
  readn_set_xtal_kxl_shub(kxl, static_cast<int32_t>(kxl.size()), cell, group, atoms, {}, 2);
  ASSERT_FALSE(err_form) << err_form_mess;
  atoms.atoms[0].m_xyz = vec3f{{1.0f, 0.0f, 2.0f}};
  atoms.atoms[0].moment = 2.2f;
  // A label longer than the atom rows' six columns, and a sigma on the
  // occupancy (0.025 of the general position is 0.05 of the two-fold site).
  atoms.atoms[0].label = "Fe1_octa10";
  // Writing multiplies by 4/2 and reading must multiply by 2/4, so 0.025 has to return.
  atoms.atoms[0].occ_sigma = 0.025f;
  const std::string path = db.path() + "/back.mcif";
  int st = 0;
  const int32_t lun = open_free_unit(path, {unit_action::write, unit_status::replace}, st);
  write_mcif(lun, cell, group, atoms);
  close_unit(lun);

  // Fresh objects, so nothing left over from the first read can satisfy the comparisons.
  cell_type cell2;
  magnetic_space_group_type group2;
  atom_list_type atoms2;
  readn_set_magnetic_structure_mcif(path, cell2, group2, atoms2);
  ASSERT_FALSE(err_form) << err_form_mess;
  EXPECT_FLOAT_EQ(cell2.lengths[0], cell.lengths[0]);
  EXPECT_FLOAT_EQ(cell2.angles[1], cell.angles[1]);
  EXPECT_EQ(group2.bns_symbol, group.bns_symbol);
  EXPECT_EQ(group2.parent_number, 14);
  ASSERT_EQ(group2.multiplicity, group.multiplicity);
  // The order of the operators is left open: each original is searched for among those read back,
  // and must agree in its space part, moment part and time inversion together.
  for (std::size_t i = 0; i < group.operators.size(); ++i) {
    bool found = false;
    for (std::size_t k = 0; k < group2.operators.size() && !found; ++k)
      found = group2.operators[k] == group.operators[i] &&
              group2.magnetic_operators[k].rotation == group.magnetic_operators[i].rotation &&
              group2.magnetic_operators[k].time_inversion == group.magnetic_operators[i].time_inversion;
    EXPECT_TRUE(found) << "operator " << i + 1;
  }
  ASSERT_EQ(atoms2.natoms, 2);
  EXPECT_EQ(atoms2.atoms[0].mult, 2);
  EXPECT_EQ(atoms2.atoms[0].label, "Fe1_octa10");
  EXPECT_FLOAT_EQ(atoms2.atoms[0].occ, atoms.atoms[0].occ);
  EXPECT_NEAR(atoms2.atoms[0].occ_sigma, 0.025f, 1e-6f);
  // 1, 0 and 2 survive decimal text exactly, so equality holds; 0.3 below needs a tolerance.
  EXPECT_EQ(atoms2.atoms[0].m_xyz, atoms.atoms[0].m_xyz);
  EXPECT_NEAR(atoms2.atoms[1].x[2], 0.3f, 1e-5f);
}

}  // namespace
