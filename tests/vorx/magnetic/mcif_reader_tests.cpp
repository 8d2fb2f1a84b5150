// Magnetic CIF reader on small hand-written files: the group read must
// close, the anti-centring must be found, occupancies become relative to the
// general position and constraints act on the moments.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vorx/magnetic/magnetic_structures.hpp"
#include "vorx/structure_factors/structure_factors.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/math_3d.hpp"

namespace {

using namespace vorx;

// Every test reads this text or an edited copy of it. The Failures test finds its edits by exact
// substring, so changing a line here may mean changing the matching row there. Four operators
// times two centrings give the eight operators expected below.
const char* p21c_anti =
    "# hand-written test file\n"
    "data_test\n"
    "_magnetic_space_group_standard_setting  'yes'\n"
    "_parent_space_group.name_H-M_alt  'P 21/c'\n"
    "_parent_space_group.IT_number  14\n"
    "_space_group_magn.number_BNS  14.80\n"
    "_space_group_magn.name_BNS  \"C_a 2/c\"\n"
    "_space_group_magn.transform_BNS_Pp_abc  'a,b,c;0,0,0'\n"
    "_cell_length_a  5.43(2)\n"
    "_cell_length_b  6.0\n"
    "_cell_length_c  7.0\n"
    "_cell_angle_alpha  90\n"
    "_cell_angle_beta  101.5(1)\n"
    "_cell_angle_gamma  90\n"
    "\n"
    "loop_\n"
    "_irrep_id\n"
    "_irrep_dimension\n"
    " ?  ?\n"
    "\n"
    "loop_\n"
    "_magnetic_propagation_vector_seq_id\n"
    "_magnetic_propagation_vector_kxkykz\n"
    "k1 '0,1/2,0'\n"
    "\n"
    "loop_\n"
    "_space_group_symop_magn_operation.id\n"
    "_space_group_symop_magn_operation.xyz\n"
    "1 x,y,z,+1\n"
    "2 -x,y+1/2,-z+1/2,-1\n"
    "3 -x,-y,-z,+1\n"
    "4 x,-y+1/2,z+1/2,-1\n"
    "\n"
    "loop_\n"
    "_space_group_symop_magn_centering.id\n"
    "_space_group_symop_magn_centering.xyz\n"
    "1 x,y,z,+1\n"
    "2 x+1/2,y+1/2,z,-1\n"
    "\n"
    "loop_\n"
    "_atom_site_label\n"
    "_atom_site_type_symbol\n"
    "_atom_site_fract_x\n"
    "_atom_site_fract_y\n"
    "_atom_site_fract_z\n"
    "_atom_site_U_iso_or_equiv\n"
    "_atom_site_occupancy\n"
    "Fe1 Fe3+ 0 0 0 0.01 1.0\n"
    "O1 O 0.1 0.2 0.3 0.005 1.0\n"
    "\n"
    "loop_\n"
    "_atom_site_moment.label\n"
    "_atom_site_moment.crystalaxis_x\n"
    "_atom_site_moment.crystalaxis_y\n"
    "_atom_site_moment.crystalaxis_z\n"
    "Fe1 1.5(1) 0.7 2.0\n"
    "\n"
    "loop_\n"
    "_magnetic_atom_site_moment_symmetry_constraints_label\n"
    "_atom_site_magnetic_moment_symmetry_constraints_mxmymz\n"
    "Fe1 mx,0,mz\n"
    "\n";

// Gives each test fresh cell, group and atom objects to read into, and a way to put text on disk,
// since the reader takes a file name.
struct McifReader : ::testing::Test {
  std::string write(const std::string& text) {
    // mkstemp overwrites the six X characters in place, so this has to be a writable array and not
    // a pointer to a literal.
    char tmpl[] = "/tmp/magnetic_mcif_in_XXXXXX";
    // Only the unique name is wanted. The descriptor is closed at once and the file is reopened as
    // a stream below.
    close(mkstemp(tmpl));
    path = tmpl;
    written.push_back(path);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the reader opens it.
    std::ofstream(path) << text;
    return path;
  }
  // Every file a test wrote, not only its last.
  void TearDown() override {
    for (const std::string& p : written) std::filesystem::remove(p);
  }
  std::string path;
  std::vector<std::string> written;
  cell_type cell;
  magnetic_space_group_type group;
  atom_list_type atoms;
};

TEST_F(McifReader, GroupCellAndAtoms) {
  readn_set_magnetic_structure_mcif(write(p21c_anti), cell, group, atoms);
  ASSERT_FALSE(err_form) << err_form_mess;
  EXPECT_TRUE(group.standard_setting);
  EXPECT_EQ(group.parent_symbol, "P 21/c");
  EXPECT_EQ(group.parent_number, 14);
  EXPECT_EQ(group.bns_symbol, "C_a2/c");  // packed
  EXPECT_EQ(group.transform_to_standard, "a,b,c;0,0,0");
  EXPECT_FLOAT_EQ(cell.lengths[0], 5.43f);
  // The digits in parentheses count in units of the last decimal written: 5.43(2) is 5.43 with
  // sigma 0.02, and 1.5(1) further down has sigma 0.1.
  EXPECT_FLOAT_EQ(cell.length_sigmas[0], 0.02f);
  EXPECT_FLOAT_EQ(cell.angles[1], 101.5f);

  // Asserted rather than expected, because the closure check below means little on a wrong list.
  ASSERT_EQ(group.multiplicity, 8);
  // Type 4 is a group holding a translation combined with time inversion, here 1/2,1/2,0 with -1.
  EXPECT_EQ(group.group_type, 4);
  ASSERT_EQ(group.anticentring_count, 1);
  EXPECT_EQ(group.anticentring_vectors[0], (vec3f{{0.5f, 0.5f, 0.0f}}));
  EXPECT_EQ(group.centred, 2);
  // The eight operators factor as 2 reduced operators, times 2 for the inversion centre, times 2
  // for the identity and the anti-centring.
  EXPECT_EQ(group.reduced_op_count, 2);
  // Closed under products, moment matrices p det(R) R.
  for (std::size_t i = 0; i < group.operators.size(); ++i) {
    const auto& r = group.operators[i].rotation;
    mat3i m = r;
    // A moment is an axial vector, so its matrix gains det(R) besides the time inversion. For
    // operator 2, det is +1 and the time inversion -1, so diag(-1,1,-1) becomes diag(1,-1,1).
    const int f = determ_a_i(r) * static_cast<int>(group.magnetic_operators[i].time_inversion);
    for (int32_t& v : m.a) v *= f;
    EXPECT_EQ(group.magnetic_operators[i].rotation, m) << i + 1;
    for (std::size_t j = 0; j < group.operators.size(); ++j) {
      const mat3i rr = r * group.operators[j].rotation;
      // Applying j and then i gives the rotation Ri Rj and the translation Ri tj + ti.
      const vec3f t = r.as<float>() * group.operators[j].translation + group.operators[i].translation;
      const float p = group.magnetic_operators[i].time_inversion * group.magnetic_operators[j].time_inversion;
      bool found = false;
      for (std::size_t k = 0; k < group.operators.size() && !found; ++k) {
        bool same = group.operators[k].rotation == rr && group.magnetic_operators[k].time_inversion == p;
        for (int c = 0; c < 3 && same; ++c) {
          const float d = group.operators[k].translation[c] - t[c];
          // Translations are equal modulo whole cells. Operator 2 applied twice gives y+1, which
          // must match the identity: d is -1, and its distance to the nearest integer is 0.
          same = std::fabs(d - std::round(d)) < 1e-4f;
        }
        found = same;
      }
      EXPECT_TRUE(found) << "product " << i + 1 << " " << j + 1;
    }
  }
  // The only row of the irrep loop is question marks, the CIF sign for unknown, and it must not
  // produce an entry.
  EXPECT_TRUE(group.irrep_ids.empty());
  ASSERT_EQ(group.kvector_count, 1);
  EXPECT_EQ(group.kvector_labels[0], "k1");
  EXPECT_EQ(group.kvectors[0], (vec3f{{0.0f, 0.5f, 0.0f}}));

  ASSERT_EQ(atoms.natoms, 2);
  const atom_type& fe = atoms.atoms[0];
  EXPECT_EQ(fe.chem_symbol, "Fe");
  EXPECT_EQ(fe.mult, 4);  // the origin, its centred copy and the two 2_1 images
  // Relative occupancy is the file's value times site over general multiplicity: 1.0 * 4 / 8 =
  // 0.5. O1, on a general position, keeps 1.0.
  EXPECT_FLOAT_EQ(fe.occ, 0.5f);
  // The factor is 8 pi squared, which turns U into B.
  EXPECT_FLOAT_EQ(fe.biso, 0.01f * 78.95683f);
  EXPECT_FLOAT_EQ(fe.m_xyz_sigma[0], 0.1f);
  EXPECT_EQ(fe.m_xyz, (vec3f{{1.5f, 0.0f, 2.0f}}));  // the constraint removes my
  EXPECT_EQ(fe.info, "Fe1 mx,0,mz");
  EXPECT_EQ(atoms.atoms[1].mult, 8);
  EXPECT_FLOAT_EQ(atoms.atoms[1].occ, 1.0f);
  // O1 has no row in the moment loop, so its moment stays zero.
  EXPECT_EQ(atoms.atoms[1].m_xyz, (vec3f{}));
}

// The reader names Fe1 by its magnetic form-factor key; the nuclear, X-ray
// and electron factors are those of its element, as for the same atoms
// written with plain element symbols.
TEST_F(McifReader, MagneticKeyScattersAsItsElement) {
  structure_factor_tables tables;
  readn_set_magnetic_structure_mcif(write(p21c_anti), cell, group, atoms);
  ASSERT_FALSE(err_form) << err_form_mess;
  ASSERT_EQ(atoms.natoms, 2);
  ASSERT_EQ(atoms.atoms[0].scatt_symbol, "MFE3");
  // The copy differs in the scattering symbol alone, so a difference in the results below can only
  // come from how that symbol is looked up.
  atom_list_type plain = atoms;
  plain.atoms[0].scatt_symbol = "Fe";

  scattering_species_type species;
  bool ok = false;
  std::string message;
  set_form_factors_options magnetic;
  magnetic.magnetic = true;
  set_form_factors(atoms, species, ok, message, magnetic);
  ASSERT_TRUE(ok) << message;
  ASSERT_EQ(species.magnetic_species_count, 1);
  EXPECT_EQ(species.magnetic_symbol[0].substr(0, 4), "MFE3");
  EXPECT_EQ(atoms.atoms[0].species_index[1], 1);
  scattering_species_type reference;
  set_form_factors(plain, reference, ok, message);
  ASSERT_TRUE(ok) << message;
  EXPECT_EQ(species.b_real, reference.b_real);
  EXPECT_EQ(species.xray_coeff[0].a, reference.xray_coeff[0].a);

  space_group_type p21c;
  set_spacegroup("P 1 21/c 1", p21c);
  ASSERT_FALSE(err_symm) << err_symm_mess;
  // The first element names std::pair so that the plain braced ones after it take the same type.
  for (const auto& [mode, radiation] : {std::pair{"XRA", "X"}, {"ELE", "E"}, {"NUC", "N"}}) {
    SCOPED_TRACE(mode);
    // None of these is a systematic absence of P21/c. Iron at the origin and its image at
    // 0,1/2,1/2 cancel when k+l is odd, as in the first two; 2 1 -1 has k+l = 0, so there iron
    // contributes.
    for (const vec3i h : {vec3i{{1, 1, 0}}, vec3i{{0, 2, 1}}, vec3i{{2, 1, -1}}}) {
      // The start values differ, so results that were never written cannot compare equal.
      float from_file = 0.0f, from_plain = -1.0f;
      init_calc_hkl_strfactors(tables, atoms, mode);
      ASSERT_FALSE(err_sfac) << err_sfac_mess;
      calc_hkl_strfactor(tables, mode, radiation, h, 0.04f, atoms, p21c, from_file);
      ASSERT_FALSE(err_sfac) << err_sfac_mess;
      // The tables are shared by both lists, so they are filled again for the plain atoms before
      // the second calculation.
      init_calc_hkl_strfactors(tables, plain, mode);
      calc_hkl_strfactor(tables, mode, radiation, h, 0.04f, plain, p21c, from_plain);
      // Keeps the comparison below from passing on two zeros.
      EXPECT_GT(from_plain, 0.0f);
      EXPECT_FLOAT_EQ(from_file, from_plain);
    }
  }
}

TEST_F(McifReader, Failures) {
  struct row {
    const char* name;
    std::string from, to;
    // Null means that only the start of the missing-operators message is compared.
    const char* message;
  };
  const std::string text = p21c_anti;
  const row rows[] = {
      {"no operators", "_space_group_symop_magn_operation.id", "_space_group_symop_other.id", nullptr},
      {"moment row of three words", "Fe1 1.5(1) 0.7 2.0", "Fe1 1.5(1) 0.7",
       " Error reading magnetic moment #   1 -> 4-5 items expected in this line: 'Label mx my mz', read: Fe1 1.5(1) 0.7"},
      {"unknown item between y and z", "_atom_site_fract_y\n", "_atom_site_fract_y\n_atom_site_adp_type\n",
       " Error reading the asymmetric unit of magnetic atoms"},
      {"time inversion", "2 -x,y+1/2,-z+1/2,-1", "2 -x,y+1/2,-z+1/2,one",
       " Error reading the time inversion in line: 2 -x,y+1/2,-z+1/2,one"},
      // A time inversion is +1 or -1: another number would scale the moments
      // (+2 doubles them) and, multiplied through the centrings, overflow.
      {"time inversion +2", "2 -x,y+1/2,-z+1/2,-1", "2 -x,y+1/2,-z+1/2,+2",
       " Error reading the time inversion in line: 2 -x,y+1/2,-z+1/2,+2: a time inversion is +1 or -1"},
      {"time inversion 0", "3 -x,-y,-z,+1", "3 -x,-y,-z,0",
       " Error reading the time inversion in line: 3 -x,-y,-z,0: a time inversion is +1 or -1"},
      {"time inversion 1333333333", "1 x,y,z,+1\n2 -x", "1 x,y,z,+1333333333\n2 -x",
       " Error reading the time inversion in line: 1 x,y,z,+1333333333: a time inversion is +1 or -1"},
      {"centring time inversion -2", "2 x+1/2,y+1/2,z,-1", "2 x+1/2,y+1/2,z,-2",
       " Error reading the time inversion in line: 2 x+1/2,y+1/2,z,-2: a time inversion is +1 or -1"},
      {"four-column time inversion 2",
       "_space_group_symop_magn_operation.id\n_space_group_symop_magn_operation.xyz\n1 x,y,z,+1\n2 -x,y+1/2,-z+1/2,-1\n"
       "3 -x,-y,-z,+1\n4 x,-y+1/2,z+1/2,-1\n",
       "_magnetic_space_group_symop_id\n_magnetic_space_group_symop_operation_xyz\n"
       "_magnetic_space_group_symop_operation_mxmymz\n_magnetic_space_group_symop_operation_timereversal\n"
       "1 x,y,z mx,my,mz 1\n2 -x,-y,-z mx,my,mz 2\n",
       " Error reading the time inversion in line: 2 -x,-y,-z mx,my,mz 2: a time inversion is +1 or -1"},
      {"parent number", "_parent_space_group.IT_number  14", "_parent_space_group.IT_number  P21/c",
       " Error reading the number of the parent space group"},
  };
  for (const row& r : rows) {
    std::string t = text;
    // Replaces the first occurrence only. The search text must be present, or replace throws
    // out_of_range.
    t.replace(t.find(r.from), r.from.size(), r.to);
    readn_set_magnetic_structure_mcif(write(t), cell, group, atoms);
    EXPECT_TRUE(err_form) << r.name;
    if (r.message)
      EXPECT_EQ(err_form_mess, r.message) << r.name;
    else
      EXPECT_EQ(err_form_mess.rfind(" No symmetry operators have been provided in the MCIF file ", 0), 0u) << r.name;
  }

  // 'yes' without its quotes does not set the standard setting.
  std::string t = text;
  t.replace(t.find("'yes'"), 5, "yes");
  // The group object has been through the rows above, which all carry the quoted 'yes', so the
  // flag must not survive from an earlier read. The error flag must likewise be cleared by a good
  // file.
  readn_set_magnetic_structure_mcif(write(t), cell, group, atoms);
  EXPECT_FALSE(err_form) << err_form_mess;
  EXPECT_FALSE(group.standard_setting);

  // Through the reader by file kind.
  magnetic_structure_request req;
  req.mode = "CIF";
  readn_set_xtal_structure_magn(write(text), cell, group, atoms, req);
  EXPECT_FALSE(err_form) << err_form_mess;
  EXPECT_EQ(group.multiplicity, 8);
}

}  // namespace
