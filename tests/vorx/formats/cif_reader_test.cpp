// CIF structures: the choice of the data block, the symbol before the Hall
// symbol before the operators, the atom and anisotropic loops, and the
// completion of the atoms by the group.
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

structure read_cif(const std::string& text, std::optional<int32_t> phase = std::nullopt) {
  const auto lines = lines_of(text);
  structure s;
  init_err_form();
  readn_set_xtal_cif(lines, static_cast<int32_t>(lines.size()), s.cell, s.spg, s.atoms, std::nullopt, phase);
  return s;
}

// The same text as a file, read through the dispatcher.
structure read_cif_file(const std::string& name, const std::string& text) {
  const std::string path = test::write_scratch(name, text);
  structure s;
  readn_set_xtal_structure_split(path, s.cell, s.spg, s.atoms, "CIF");
  std::remove(path.c_str());
  return s;
}

const char* const spinel =
    "data_spinel\n"
    "_cell_length_a 8.3940(5)\n_cell_length_b 8.3940(5)\n_cell_length_c 8.3940(5)\n"
    "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
    "_symmetry_space_group_name_H-M 'F d -3 m :2'\n"
    "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
    "_atom_site_fract_z\n_atom_site_occupancy\n_atom_site_U_iso_or_equiv\n"
    "Fe1 Fe 0.125 0.125 0.125 1.0 0.01\n"
    "O1 O2- 0.2612(2) 0.2612(2) 0.2612(2) 1.0 0.0120(5)\n"
    "\n";

TEST(CifReader, StructureWithUncertainties) {
  const structure s = read_cif(spinel);
  ASSERT_FALSE(err_form) << err_form_mess;
  EXPECT_FLOAT_EQ(s.cell.lengths[0], 8.394f);
  EXPECT_NEAR(s.cell.length_sigmas[0], 0.0005f, 1e-8f);
  EXPECT_NEAR(s.cell.volume, 8.394 * 8.394 * 8.394, 0.01);
  EXPECT_EQ(s.spg.number, 227);
  EXPECT_EQ(s.spg.multiplicity, 192);
  ASSERT_EQ(s.atoms.natoms, 2);
  const atom_type& fe = s.atoms.atoms[0];
  EXPECT_EQ(fe.chem_symbol, "Fe");
  EXPECT_EQ(fe.mult, 8);  // 8a of F d -3 m, origin at -3m
  EXPECT_NEAR(fe.occ, 8.0f / 192.0f, 1e-7f);
  EXPECT_FLOAT_EQ(fe.biso, 0.7895683f);
  const atom_type& o = s.atoms.atoms[1];
  EXPECT_EQ(o.chem_symbol, "O");
  EXPECT_EQ(o.scatt_symbol, "O2-");
  EXPECT_EQ(o.mult, 32);  // 32e on the 3-fold axis
  EXPECT_FLOAT_EQ(o.x[0], 0.2612f);
  EXPECT_NEAR(o.x_sigma[0], 0.0002f, 1e-8f);
  EXPECT_NEAR(o.biso_sigma, 78.95683f * 0.0005f, 1e-6f);
}

TEST(CifReader, DataBlocks) {
  const std::string body =
      "_cell_length_a 4\n_symmetry_space_group_name_H-M 'P 1'\n"
      "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nC1 0 0 0\n\n";
  const std::string other =
      "_cell_length_a 6\n_symmetry_space_group_name_H-M 'P -1'\n"
      "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nN1 0 0 0\n\n";
  struct row {
    std::string text;
    int32_t phase;
    float a;
    const char* why;
  };
  const row rows[] = {
      {"data_global\n_cell_length_a 9\ndata_a\n" + body + "data_b\n" + other, 1, 4, "global block before"},
      {"data_global\n_cell_length_a 9\ndata_a\n" + body + "data_b\n" + other, 2, 6, "the global block skipped"},
      {"DATA_A\n" + body + "data_global\n_cell_length_a 9\ndata_b\n" + other, 3, 6, "a global block between counts"},
      {body, 1, 4, "no data_ line: one block"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    const structure s = read_cif(r.text, r.phase);
    EXPECT_FALSE(err_form) << err_form_mess;
    EXPECT_FLOAT_EQ(s.cell.lengths[0], r.a);
  }
  read_cif("data_a\n" + body, 2);  // beyond the blocks: the last line alone
  EXPECT_TRUE(err_form);
  EXPECT_EQ(err_form_mess, " Error reading atoms");
}

TEST(CifReader, SymbolHallOrOperators) {
  const std::string atoms =
      "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nC1 0.1 0.2 0.3\n\n";
  struct row {
    std::string head;
    int multiplicity;
    bool error;
  };
  const row rows[] = {
      {"_symmetry_space_group_name_H-M 'P 21/c'\n_symmetry_space_group_name_Hall 'P 1'\n", 4, false},
      {"_symmetry_space_group_name_H-M P21/c\n_symmetry_space_group_name_Hall '-P 2ybc'\n", 4, false},
      {"loop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n'-x,-y,-z'\n\n", 2, false},
      // Blank lines and a comment inside the loop of P 2/m: its four
      // operators, where the first two alone would make P 2.
      {"loop_\n_space_group_symop_id\n_space_group_symop_operation_xyz\n1 'x,y,z'\n2 '-x,y,-z'\n\n"
       "3 '-x,-y,-z'\n# the centre\n\n4 'x,-y,z'\n\n",
       4, false},
      {"_cell_length_a 5\n", 0, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.head);
    const structure s = read_cif("data_x\n" + r.head + atoms);
    EXPECT_EQ(err_form, r.error) << err_form_mess;
    EXPECT_EQ(s.spg.multiplicity, r.multiplicity);
    EXPECT_EQ(s.atoms.natoms, 1);
  }
  EXPECT_EQ(err_form_mess, " => No Space Group/No Symmetry information in this file ");
}

TEST(CifReader, AtomLoops) {
  const structure s = read_cif(
      "data_x\n_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\n"
      "_symmetry_space_group_name_H-M 'P 1'\n"
      "loop_\n_atom_site_label\n_atom_site_calc_flag\n_atom_site_fract_x\n_atom_site_fract_y\n"
      "_atom_site_fract_z\n_atom_site_occupancy\n_atom_site_B_iso_or_equiv\n"
      "O1 d 0.1 0.2 0.3 0.5 1.0\n"
      "# a comment line\n"
      "Cu1 d 0.5 0.5 0.5 1.0 ?\n"
      "Cu1 d 0.0 0.5 0.5 0.25 .\n"
      "loop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n_atom_site_aniso_U_33\n"
      "_atom_site_aniso_U_12\n_atom_site_aniso_U_13\n_atom_site_aniso_U_23\n"
      "Cu1 0.01 0.02 0.03 0 0 0\n"
      "Cu1 0.04(1) 0.02 0.03 0 0 0\n"
      "Xx1 0.04 0.02 0.03 0 0 0\n");
  ASSERT_FALSE(err_form) << err_form_mess;
  ASSERT_EQ(s.atoms.natoms, 3);
  // The anisotropic row of no atom is left out, and said so.
  EXPECT_EQ(warn_form_mess, " => The anisotropic loop gives 1 row for no atom of the atom loop (the first for Xx1): left out");
  // The first fully occupied atom comes first.
  EXPECT_EQ(s.atoms.atoms[0].label, "Cu1");
  EXPECT_EQ(s.atoms.atoms[1].label, "O1");
  EXPECT_EQ(s.atoms.atoms[0].chem_symbol, "Cu");
  EXPECT_FLOAT_EQ(s.atoms.atoms[1].occ, 0.5f);
  EXPECT_FLOAT_EQ(s.atoms.atoms[1].biso, 1.0f);
  EXPECT_NEAR(s.atoms.atoms[1].u_equiv, 0.01266515f, 1e-8f);
  // Two anisotropic lines for one label: one for each atom of that label,
  // converted to betas: beta_11 = 2 pi^2 U_11 / a^2 on orthogonal axes, with
  // Biso from Ueq, the mean of U11, U22 and U33 there.
  for (int i : {0, 2}) {
    const atom_type& cu = s.atoms.atoms[i];
    EXPECT_EQ(cu.thermal_type, "aniso");
    EXPECT_EQ(cu.u_type, "beta");
    EXPECT_NEAR(cu.u[1], 19.739208f * 0.02f / 36.0f, 1e-6f);
  }
  EXPECT_NEAR(s.atoms.atoms[0].biso, 78.95683f * 0.02f, 1e-5f);
  EXPECT_NEAR(s.atoms.atoms[2].u_equiv, 0.03f, 1e-7f);
  EXPECT_NEAR(s.atoms.atoms[0].u[0], 19.739208f * 0.01f / 25.0f, 1e-6f);
  EXPECT_NEAR(s.atoms.atoms[2].u[0], 19.739208f * 0.04f / 25.0f, 1e-6f);
  EXPECT_NEAR(s.atoms.atoms[2].u_sigma[0], 0.01f, 1e-7f);  // left as read

  read_cif("data_x\n_symmetry_space_group_name_H-M 'P 1'\nloop_\n_atom_site_label\n_atom_site_fract_x\n"
           "_atom_site_fract_y\nC1 0 0\n");
  EXPECT_TRUE(err_form);
  EXPECT_EQ(err_form_mess, " Error reading atoms");
}

// The rows of a loop by the CIF grammar: values run on across lines, and a
// loop whose values are no whole number of rows is refused rather than read
// with atoms dropped or values in the wrong columns.
TEST(CifReader, LoopRowsAcrossLines) {
  const std::string head =
      "data_x\n_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\n_symmetry_space_group_name_H-M 'P 1'\n"
      "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
      "_atom_site_fract_z\n_atom_site_occupancy\n_atom_site_U_iso_or_equiv\n";
  struct row {
    const char* why;
    std::string rows;
    int atoms;            // atoms read; -1: refused
    const char* message;  // the refusal, or the note beside the atoms (nullptr: none)
  };
  const std::string long_label(10000, 'L');
  const row rows[] = {
      // A row that runs over a line break starts and ends at a line's ends:
      // one that ends inside the next line has lost a value to it, or the
      // next row has one too many, and no count can tell which.
      {"a row of 6 values then one of 8", "C1 C 0.1 0.2 0.3 1.0\n0.01 O1 O 0.3 0.2 0.1 1.0 0.02\n", -1,
       " Error reading atoms: row 1 of the atom loop (7 items) ends inside a line, a value missing or one too many "
       "(line 14 holds 6: C1 C 0.1 0.2 0.3 1.0)"},
      {"a row short of its U, the next one over", "C1 C 0.1 0.2 0.3 1.0\nO1 O 0.3 0.2 0.1 1.0 0.02 0.05\n", -1,
       " Error reading atoms: row 1 of the atom loop (7 items) ends inside a line, a value missing or one too many "
       "(line 14 holds 6: C1 C 0.1 0.2 0.3 1.0)"},
      {"a row with one value over, the next short", "C1 C 0.1 0.2 0.3 1.0 0.01 0.7\nO1 O 0.3 0.2 0.1 1.0\n", -1,
       " Error reading atoms: row 2 of the atom loop (7 items) starts inside a line, a value missing or one too many "
       "(line 14 holds 8: C1 C 0.1 0.2 0.3 1.0 0.01 0.7)"},
      {"two whole rows on one line", "C1 C 0.1 0.2 0.3 1.0 0.01 O1 O 0.3 0.2 0.1 1.0 0.02\n", 2, nullptr},
      {"no rows", "\n", -1, " Error reading atoms: the atom loop has no rows"},
      {"no rows before the next loop", "loop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n", -1,
       " Error reading atoms: the atom loop has no rows"},
      {"a row over three lines, a blank line between rows",
       "C1 C\n0.1 0.2\n0.3 1.0 0.01\n\nO1 O 0.3 0.2 0.1 1.0 0.02\n", 2, nullptr},
      {"a value unknown (?) at the start of a line", "C1 C 0.1 0.2 0.3\n? 0.01\n", 1, nullptr},
      {"a short last row", "C1 C 0.1 0.2 0.3 1.0 0.01\nO1 O 0.3 0.2 0.1 1.0 0.02\nN1 N 0.5 0.5 0.5 1.0\n", -1,
       " Error reading atoms: the atom loop holds 20 values, no whole number of rows of 7 items (line 16 holds 6: N1 N "
       "0.5 0.5 0.5 1.0)"},
      {"a short row in the middle",
       "C1 C 0.1 0.2 0.3 1.0 0.01\nO1 O 0.3 0.2 0.1 0.02\nN1 N 0.5 0.5 0.5 1.0 0.03\n", -1,
       " Error reading atoms: the atom loop holds 20 values, no whole number of rows of 7 items (line 15 holds 6: O1 O "
       "0.3 0.2 0.1 0.02)"},
      {"a label of 10000 characters", long_label + " C 0.1 0.2 0.3 1.0 0.01\n", 1,
       " => Atom label LLLLLLLLLLLLLLLLLLLL... is longer than 20 characters: it is cut there"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    const structure s = read_cif(head + r.rows);
    EXPECT_EQ(err_form, r.atoms < 0) << err_form_mess;
    if (r.atoms < 0) {
      EXPECT_EQ(err_form_mess, r.message);
      EXPECT_EQ(s.atoms.natoms, 0);
      continue;
    }
    EXPECT_EQ(warn_form_mess, r.message ? r.message : "");
    ASSERT_EQ(s.atoms.natoms, r.atoms);
    // Every atom has its own values, none shifted into another column.
    const atom_type& c = s.atoms.atoms[0];
    EXPECT_EQ(c.chem_symbol, "C");
    EXPECT_FLOAT_EQ(c.x[2], 0.3f);
    EXPECT_FLOAT_EQ(c.u_equiv, 0.01f);
    if (r.atoms == 2) {
      EXPECT_EQ(s.atoms.atoms[1].label, "O1");
      EXPECT_FLOAT_EQ(s.atoms.atoms[1].x[0], 0.3f);
      EXPECT_FLOAT_EQ(s.atoms.atoms[1].u_equiv, 0.02f);
    }
  }

  // Through the dispatcher the lines reach the reader whole: a row longer
  // than 132 characters keeps its last values.
  const structure wide =
      read_cif_file("long_row.cif", head + "C1 C 0.1 0.2 0.3 1.0 " + std::string(140, ' ') + "0.01\n");
  ASSERT_FALSE(err_form) << err_form_mess;
  ASSERT_EQ(wide.atoms.natoms, 1);
  EXPECT_FLOAT_EQ(wide.atoms.atoms[0].u_equiv, 0.01f);
}

// What the file says twice, or says as a list that is not a group, is read
// as before and said: the first of a repeated name, operators as generators.
TEST(CifReader, RepeatedNamesAndOperatorsThatAreNoGroup) {
  const std::string atoms =
      "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nC1 0.1 0.2 0.3\n\n";
  const structure twice = read_cif("data_x\n_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\n_cell_length_a 9\n"
                                   "_symmetry_space_group_name_H-M 'P 1'\n" + atoms);
  ASSERT_FALSE(err_form) << err_form_mess;
  EXPECT_FLOAT_EQ(twice.cell.lengths[0], 5.0f);
  EXPECT_EQ(warn_form_mess, " => The CIF block gives _cell_length_a 2 times: the first is read");

  // x,y,z and a 4-fold axis alone are no group; as generators they make 4.
  const structure ops = read_cif("data_x\n_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 7\n"
                                 "loop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n'-y,x,z'\n\n" + atoms);
  ASSERT_FALSE(err_form) << err_form_mess;
  EXPECT_EQ(ops.spg.multiplicity, 4);
  EXPECT_EQ(warn_form_mess,
            " => The 2 symmetry operators of the file form no group: taken as generators, they give a group of 4");

  // A block of one atom may give its items without a loop.
  const structure single = read_cif("data_x\n_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\n"
                                    "_symmetry_space_group_name_H-M 'P -1'\n_atom_site_label Fe1\n"
                                    "_atom_site_fract_x 0\n_atom_site_fract_y 0.5\n_atom_site_fract_z 0\n");
  ASSERT_FALSE(err_form) << err_form_mess;
  ASSERT_EQ(single.atoms.natoms, 1);
  EXPECT_EQ(single.atoms.atoms[0].chem_symbol, "Fe");
  EXPECT_FLOAT_EQ(single.atoms.atoms[0].x[1], 0.5f);
  EXPECT_EQ(single.atoms.atoms[0].mult, 1);  // on an inversion centre of P -1
}

TEST(CifReader, ThroughTheDispatcher) {
  const structure s = read_cif_file("spinel.cif", spinel);
  EXPECT_FALSE(err_form) << err_form_mess;
  EXPECT_EQ(s.atoms.natoms, 2);
  EXPECT_EQ(s.cell.CarType, "AB");
}

// Atoms of a monoclinic test block: one on a general position, one on the
// inversion centre at the origin.
const std::string two_atoms =
    "_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\n_cell_angle_beta 100\n"
    "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
    "C1 0.1 0.2 0.3\nO1 0 0 0\n\n";

// The four operators of P 1 21/c 1 written every way a CIF may hold them.
TEST(CifReader, OperatorSpellings) {
  struct row {
    std::string loop;
    const char* why;
  };
  const row rows[] = {
      {"loop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'-x, y+1/2, -z+1/2'\n'-x, -y, -z'\n'x, -y+1/2, z+1/2'\n",
       "single quotes"},
      {"loop_\n_symmetry_equiv_pos_as_xyz\n\"x, y, z\"\n\"-x, y+1/2, -z+1/2\"\n\"-x, -y, -z\"\n\"x, -y+1/2, z+1/2\"\n",
       "double quotes"},
      {"loop_\n_space_group_symop_operation_xyz\nx,y,z\n-x,y+1/2,-z+1/2\n-x,-y,-z\nx,-y+1/2,z+1/2\n", "unquoted"},
      {"loop_\n_space_group_symop_id\n_space_group_symop_operation_xyz\n1 x,y,z\n2 '-x, y+1/2, -z+1/2'\n"
       "3 -x,-y,-z\n4 \"x, -y+1/2, z+1/2\"\n",
       "beside the site number, mixed"},
      {"loop_ # symmetry\n_space_group_symop_operation_xyz\n# the identity\nx,y,z # first\n-x,y+1/2,-z+1/2\n"
       "-x,-y,-z\nx,-y+1/2,z+1/2\n",
       "comments"},
      {"loop_\n_space_group_symop_operation_xyz\nx,y,z -x,y+1/2,-z+1/2\n-x,-y,-z x,-y+1/2,z+1/2\n",
       "two values on a line"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    const structure s = read_cif("data_x\n" + r.loop + two_atoms);
    ASSERT_FALSE(err_form) << err_form_mess;
    EXPECT_EQ(s.spg.number, 14);
    EXPECT_EQ(s.spg.multiplicity, 4);
    ASSERT_EQ(s.atoms.natoms, 2);
    EXPECT_EQ(s.atoms.atoms[0].mult, 4);
    EXPECT_EQ(s.atoms.atoms[1].mult, 2);
  }
}

TEST(CifReader, OperatorsBeforeTheSymbol) {
  const std::string p21c_ops =
      "loop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'-x, y+1/2, -z+1/2'\n'-x, -y, -z'\n'x, -y+1/2, z+1/2'\n";
  const std::string p2m_ops = "loop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'-x, y, -z'\n'-x, -y, -z'\n'x, -y, z'\n";
  struct row {
    std::string head;
    int number, multiplicity, general_site;
    bool noted;
    const char* why;
  };
  const row rows[] = {
      {"_symmetry_space_group_name_H-M 'P 21/c'\n" + p21c_ops, 14, 4, 4, false, "they agree: no note"},
      {"_symmetry_space_group_name_H-M 'P -1'\n" + p2m_ops, 10, 4, 4, true, "the operators win"},
      {"_symmetry_space_group_name_H-M 'P 21/q'\n" + p21c_ops, 14, 4, 4, true, "a refused symbol"},
      {"_symmetry_space_group_name_H-M 'P 2/m'\nloop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n'-x,-y,-z'\n'x,-y,z'\n",
       10, 4, 4, true, "operators that form no group give way"},
      {"_symmetry_space_group_name_H-M 'P 2/m'\n", 10, 4, 4, false, "the symbol alone"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    const structure s = read_cif("data_x\n" + r.head + two_atoms);
    ASSERT_FALSE(err_form) << err_form_mess;
    EXPECT_EQ(s.spg.number, r.number);
    EXPECT_EQ(s.spg.multiplicity, r.multiplicity);
    EXPECT_EQ(s.atoms.atoms[0].mult, r.general_site);
    EXPECT_EQ(warn_form, r.noted) << warn_form_mess;
  }
  EXPECT_EQ(read_cif("data_x\n_symmetry_space_group_name_H-M 'P 21/c'\n" + p21c_ops + two_atoms).spg.hm_symbol,
            "P 21/c");
  // A refused symbol and no operators: the reader fails, not a group of no
  // operators.
  const structure s = read_cif("data_x\n_symmetry_space_group_name_H-M 'P 21/q'\n" + two_atoms);
  EXPECT_TRUE(err_form);
  EXPECT_EQ(err_form_mess.rfind(" => Space group 'P 21/q' not accepted: ", 0), 0u) << err_form_mess;
  EXPECT_EQ(s.atoms.natoms, 2);  // read, not completed
  // The compact spellings of CIF files: "P21/c" is No. 14, "P21/q" no group.
  const structure compact = read_cif("data_x\n_symmetry_space_group_name_H-M 'P21/c'\n" + two_atoms);
  EXPECT_FALSE(err_form) << err_form_mess;
  EXPECT_EQ(compact.spg.number, 14);
  EXPECT_EQ(compact.spg.multiplicity, 4);
  read_cif("data_x\n_symmetry_space_group_name_H-M 'P21/q'\n" + two_atoms);
  EXPECT_TRUE(err_form);
  EXPECT_EQ(err_form_mess.rfind(" => Space group 'P21/q' not accepted: ", 0), 0u) << err_form_mess;
}

TEST(CifReader, OriginChoiceAfterABlank) {
  // Silicon at 0,0,0 is 8a of F d -3 m in origin choice 1, 16c in choice 2.
  for (const char* symbol : {"F d -3 m :1", "F d -3 m:1", "F d -3 m S1"}) {
    SCOPED_TRACE(symbol);
    const structure s = read_cif(std::string("data_si\n_cell_length_a 5.431\n_cell_length_b 5.431\n_cell_length_c "
                                             "5.431\n_space_group_name_H-M_alt '") +
                                 symbol + "'\nloop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
                                          "_atom_site_fract_z\nSi1 0 0 0\n\n");
    ASSERT_FALSE(err_form) << err_form_mess;
    EXPECT_EQ(s.spg.number, 227);
    EXPECT_EQ(s.atoms.atoms[0].mult, 8);
    EXPECT_NEAR(s.atoms.atoms[0].occ, 8.0f / 192.0f, 1e-7f);
  }
}

// CIF 1.1 as its grammar writes values: a symbol without quotes (the
// block has no operator list, so the symbol alone gives the group), values
// on the line after their names, quoted loop values without their quotes.
TEST(CifReader, ValuesAsTheGrammarWritesThem) {
  const structure s = read_cif(
      "data_syntax\n_cell_length_a 5.1\n_cell_length_b\n 6.2\n_cell_length_c 7.3\n"
      "_cell_angle_alpha 90\n_cell_angle_beta\n# monoclinic\n91.0(2)\n_cell_angle_gamma 90\n"
      "_symmetry_space_group_name_H-M P121/c1\n"
      "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
      "_atom_site_fract_z\n'o' 'O2-' 0.1 0.2 0.3\n\"C'1\" c 0.3 0.2 0.1\n\n");
  ASSERT_FALSE(err_form) << err_form_mess;
  EXPECT_FLOAT_EQ(s.cell.lengths[1], 6.2f);
  EXPECT_FLOAT_EQ(s.cell.angles[1], 91.0f);
  EXPECT_NEAR(s.cell.angle_sigmas[1], 0.2f, 1e-6f);
  EXPECT_EQ(s.spg.number, 14);
  EXPECT_EQ(s.spg.multiplicity, 4);
  ASSERT_EQ(s.atoms.natoms, 2);
  EXPECT_EQ(s.atoms.atoms[0].label, "o");
  EXPECT_EQ(s.atoms.atoms[0].scatt_symbol, "O2-");
  EXPECT_EQ(s.atoms.atoms[0].chem_symbol, "O");
  EXPECT_EQ(s.atoms.atoms[1].label, "C'1");
  EXPECT_EQ(s.atoms.atoms[1].chem_symbol, "C");
}

// A cell item written "?" keeps its default, and the caller is told; a cell
// that is no cell is refused.
TEST(CifReader, CellItemsThatAreNoNumbers) {
  const std::string atoms =
      "_symmetry_space_group_name_H-M 'P 1'\n"
      "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nC1 0 0 0\n\n";
  struct row {
    const char* cell;
    const char* note;   // nullptr: read without note
    const char* error;  // nullptr: read
  };
  const row rows[] = {
      {"_cell_length_a ?\n_cell_length_b 6\n_cell_length_c 7\n",
       " => The CIF block gives no number for _cell_length_a: 1 A is taken", nullptr},
      {"_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\n_cell_angle_beta ?\n",
       " => The CIF block gives no number for _cell_angle_beta: 90 degrees are taken", nullptr},
      {"_cell_length_a 5\n_cell_length_b .\n_cell_length_c 7\n_cell_angle_gamma ?\n",
       " => The CIF block gives no number for _cell_length_b, _cell_angle_gamma: 1 A and 90 degrees are taken", nullptr},
      // Angles the block leaves out are right angles, without a word.
      {"_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\n", nullptr, nullptr},
      {"_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\n_cell_angle_alpha 180\n", nullptr,
       " => Problems reading Cell Parameters on CIF file: the cell angle 180 is no angle between 0 and 180 degrees"},
      {"_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 1e30\n", nullptr,
       " => Problems reading Cell Parameters on CIF file: the cell length 1e+30 is no length from 0.01 to 100000 A"},
      {"_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\n_cell_angle_alpha 60\n_cell_angle_beta 60\n"
       "_cell_angle_gamma 120\n",
       nullptr, " => Problems reading Cell Parameters on CIF file: the cell angles 60, 60, 120 close no cell (its volume "
                "is 0)"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.cell);
    const structure s = read_cif("data_x\n" + std::string(r.cell) + atoms);
    EXPECT_EQ(err_form, r.error != nullptr) << err_form_mess;
    EXPECT_EQ(warn_form, r.note != nullptr) << warn_form_mess;
    if (r.error) {
      EXPECT_EQ(err_form_mess, r.error);
      EXPECT_EQ(s.atoms.natoms, 0);
      continue;
    }
    if (r.note) {
      EXPECT_EQ(warn_form_mess, r.note);
    }
    EXPECT_EQ(s.atoms.natoms, 1);
    EXPECT_GT(s.cell.volume, 0.9f);
  }
}

// A magnetic CIF file has a magnetic group and no nuclear one: the nuclear
// reader says where it belongs rather than that it has no symmetry.
TEST(CifReader, MagneticFileIsSentToItsReader) {
  read_cif("data_m\n_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\n"
           "_space_group_magn.name_BNS \"P 1\"\n"
           "loop_\n_space_group_symop_magn_operation.id\n_space_group_symop_magn_operation.xyz\n1 x,y,z,+1\n"
           "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nFe1 0 0 0\n\n");
  EXPECT_TRUE(err_form);
  EXPECT_EQ(err_form_mess,
            " => A magnetic CIF file: its magnetic space group is read by the magnetic CIF reader, not as a crystal "
            "structure");
}

TEST(CifReader, TextFieldsAndCommentsHideNames) {
  const structure s = read_cif(
      "data_tf\n_publ_section_comment\n;\n The anisotropic loop was\n_atom_site_aniso_label\n"
      "data_not_a_block\n taken from elsewhere.\n;\n"
      "_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\n"
      "# _symmetry_space_group_name_H-M 'P 1'\n_symmetry_space_group_name_H-M 'P -1'\n"
      "loop_ # the atoms\n_atom_site_label\n# a comment among the names\n_atom_site_fract_x\n_atom_site_fract_y\n"
      "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\nC1 0.1 0.2 0.3 0.02 # refined\nO1 0.3 0.2 0.1 0.03\n\n"
      "loop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n_atom_site_aniso_U_33\n"
      "_atom_site_aniso_U_12\n_atom_site_aniso_U_13\n_atom_site_aniso_U_23\nC1 0.01 0.02 0.06 0 0 0\n");
  ASSERT_FALSE(err_form) << err_form_mess;
  EXPECT_EQ(s.spg.multiplicity, 2);
  ASSERT_EQ(s.atoms.natoms, 2);
  const atom_type& c = s.atoms.atoms[0];
  EXPECT_EQ(c.thermal_type, "aniso");
  EXPECT_NEAR(c.u_equiv, 0.03f, 1e-7f);  // on orthogonal axes the mean of U11, U22, U33
  EXPECT_NEAR(c.biso, 78.95683f * 0.03f, 1e-5f);
  EXPECT_NEAR(c.u[2], 19.739208f * 0.06f / 49.0f, 1e-7f);
  EXPECT_EQ(s.atoms.atoms[1].thermal_type, "isotr");
}

}  // namespace
}  // namespace vorx
