// Molecular crystals: free atoms and molecule blocks of a keyword-file phase,
// placement by XYZ_FRAME, the other formats without molecules, and the
// MOLEX writers read back.
#include <gtest/gtest.h>

#include <algorithm>

#include "formats_test_util.hpp"
#include "vorx/formats/io_formats.hpp"
#include "vorx/molecules/molecular_crystals.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {
namespace {

using test::lines_of;

const std::string two_waters =
    "cell 10 10 10 90 90 90\nspgr P 1\n"
    "atom Na1 Na 0.1 0.1 0.1 1.0\n"
    "MOLEX 3 Water C\n"
    "0.25 0.10 0.33  10.0 20.0 30.0  E  NNN\n0 0 0 0 0 0\n"
    "O1 O 0.0 0.0 0.0\nH1 H 0.96 0.0 0.0 1\nH2 H -0.24 0.93 0.0 1\n"
    "XYZ_FRAME 0.5 0.5 0.6  0.6 0.5 0.5  0.5 0.5 0.5\n"
    "MOLEX 3 Second C\n"
    "0.75 0.10 0.33  0.0 0.0 0.0  E  NNN\n0 0 0 0 0 0\n"
    "O1 O 0.0 0.0 0.0\nH1 H 0.96 0.0 0.0 1\nH2 H -0.24 0.93 0.0 1\n";

// Feeds the text to the reader as ready lines, with an empty file name. The crystal is returned
// whether or not the read failed; err_form tells which.
molecular_crystal_type read_molcr(const std::string& text, std::optional<std::string_view> mode = std::nullopt,
                                  std::optional<int32_t> phase = std::nullopt) {
  file_list_type list;
  list.lines = lines_of(text);
  list.line_count = static_cast<int32_t>(list.lines.size());
  molecular_crystal_type m;
  readn_set_xtal_structure_molcr("", m, mode, phase, nullptr, &list);
  return m;
}

TEST(MolecularCrystal, KeywordFileWithMolecules) {
  const molecular_crystal_type m = read_molcr(two_waters);
  ASSERT_FALSE(err_form) << err_form_mess;
  EXPECT_EQ(m.n_free_atoms, 1);
  EXPECT_EQ(m.atoms[0].label, "Na1");
  ASSERT_EQ(m.n_molecules, 2);
  EXPECT_EQ(m.molecules[0].name, "Water");
  EXPECT_EQ(m.molecules[1].name, "Second");
  // The frame on (0.5,0.5,0.6), (0.6,0.5,0.5) about (0.5,0.5,0.5): z towards
  // the first point, x towards the second, so the crystal axes themselves.
  const molecule_type& w = m.molecules[0];
  // The third point of the frame replaces the centre given in the block. 0.5 is exact in binary,
  // so plain equality works.
  EXPECT_EQ(w.centre, (vec3f{{0.5f, 0.5f, 0.5f}}));
  EXPECT_TRUE(w.has_euler_matrix);
  // The block's angles 10, 20, 30 would give a turned matrix; the identity shows that the frame
  // took their place.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(w.euler_matrix(i, j), i == j ? 1.0f : 0.0f, 1e-5f);
  EXPECT_FLOAT_EQ(m.molecules[1].centre[0], 0.75f);  // not placed: the block's own centre
  EXPECT_TRUE(m.molecules[1].has_crystal_info);      // a cell with three lengths
}

TEST(MolecularCrystal, PhasesFormatsAndFailures) {
  EXPECT_EQ(read_molcr("cell 5 5 5 90 90 90\nspgr P 1\natom C1 C 0 0 0\n").n_molecules, 0);
  // Phases count from 1 and bound the search for molecules: phase 2 holds both blocks, phase 1 of
  // the same text none.
  const molecular_crystal_type p2 = read_molcr("phase_1\ncell 5 5 5 90 90 90\nspgr P 1\nphase_2\n" + two_waters, {}, 2);
  EXPECT_FALSE(err_form) << err_form_mess;
  EXPECT_EQ(p2.n_molecules, 2);
  EXPECT_EQ(read_molcr("phase_1\ncell 5 5 5 90 90 90\nspgr P 1\nphase_2\n" + two_waters, {}, 1).n_molecules, 0);

  // A CIF is read without molecules, so the label MOLE1 stays an ordinary free atom; in a keyword
  // file it would count as a molecule.
  const molecular_crystal_type cif = read_molcr(
      "data_x\n_symmetry_space_group_name_H-M 'P 1'\nloop_\n_atom_site_label\n_atom_site_fract_x\n"
      "_atom_site_fract_y\n_atom_site_fract_z\nMOLE1 0 0 0\n\n",
      "Cif");
  EXPECT_FALSE(err_form) << err_form_mess;
  EXPECT_EQ(cif.n_free_atoms, 1);
  EXPECT_EQ(cif.n_molecules, 0);

  // A line naming MOLE after the last block is one molecule too many; before
  // the blocks it only leaves an empty molecule at the end.
  read_molcr(two_waters + "atom MOLE9 O 0 0 0\n");
  EXPECT_TRUE(err_form);
  EXPECT_EQ(err_form_mess, "Not found Molecule");
  const molecular_crystal_type before = read_molcr("atom MOLE9 O 0 0 0\n" + two_waters);
  EXPECT_FALSE(err_form) << err_form_mess;
  // The atom line and the two MOLEX lines all contain MOLE, so three molecules are counted while
  // two blocks fill them. The third stays at zero atoms.
  ASSERT_EQ(before.n_molecules, 3);
  EXPECT_EQ(before.molecules[1].name, "Second");
  EXPECT_EQ(before.molecules[2].natoms, 0);
  molecular_crystal_type none;
  readn_set_xtal_structure_molcr("no_dir/none.kxl", none);
  EXPECT_EQ(err_form_mess, "The file no_dir/none.kxl contains nothing");
}

TEST(MolecularCrystal, WritersReadBack) {
  molecular_crystal_type m = read_molcr(two_waters);
  ASSERT_FALSE(err_form) << err_form_mess;
  const std::string path = test::scratch_path("molcrys.kxl");
  int st = 0;
  {
    unit_guard g(open_free_unit(path, {unit_action::write, unit_status::replace}, st));
    write_kxl_molcrys(g.get(), m, "two waters");
  }
  const auto lines = lines_of(test::read_whole(path));
  EXPECT_TRUE(std::find(lines.begin(), lines.end(), "MOLEX    3  Water  C") != lines.end());
  const auto centre = std::find(lines.begin(), lines.end(),
                                "!    Xc         Yc          Zc        Phi        Theta      Chi     TypeAngles TypeThermal");
  // Fatal, because the next two checks step on from this iterator.
  ASSERT_NE(centre, lines.end());
  // Three fields of 11 columns give the 33 characters. The centre written is the one from the
  // frame, not the block's 0.25 0.10 0.33, so the placement goes into the file.
  EXPECT_EQ((centre + 1)->substr(0, 33), "    0.50000    0.50000    0.50000");
  EXPECT_EQ((centre + 2)->substr((centre + 2)->size() - 19), "   ! Refinemencodes");

  molecular_crystal_type back;
  readn_set_xtal_structure_molcr(path, back);
  std::remove(path.c_str());
  ASSERT_FALSE(err_form) << err_form_mess;
  EXPECT_EQ(back.n_free_atoms, 1);
  ASSERT_EQ(back.n_molecules, 2);
  EXPECT_EQ(back.molecules[0].natoms, 3);
  // Atom coordinates inside the block come back as first read, not shifted to the frame's origin.
  EXPECT_FLOAT_EQ(back.molecules[0].coords[1][0], 0.96f);

  molecular_crystal_type only_molecules = m;
  only_molecules.n_free_atoms = 0;
  only_molecules.atoms.clear();
  // The type changes but the numbers stay, so this block brings out the z-type column heading and
  // is no real geometry.
  only_molecules.molecules[1].coordinates_type = "z";
  const std::string p2 = test::scratch_path("molx.kxl");
  {
    // Both writers go to one unit in turn, so the first line checked below comes from the first
    // call and the last line from the second.
    unit_guard g(open_free_unit(p2, {unit_action::write, unit_status::replace}, st));
    write_atoms_kxl_molx(only_molecules, g.get());
    write_atoms_kxl_molx_orig(only_molecules, g.get());
  }
  const auto l2 = lines_of(test::read_whole(p2));
  std::remove(p2.c_str());
  ASSERT_FALSE(l2.empty());
  EXPECT_EQ(l2[0], "");  // straight into the first molecule block
  EXPECT_TRUE(std::find(l2.begin(), l2.end(),
                        "!Atom   Type    distance  Bond-Angle Torsion-Ang  N1  N2  N3      Biso        Occ ") !=
              l2.end());
  EXPECT_EQ(l2.back(), "!  No atoms ...");
}

}  // namespace
}  // namespace vorx
