// Magnetic space groups from keyword and PCR lines: the explicit operator
// list must close into a group; the database forms find their group.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "magnetic_fixture.hpp"
#include "vorx/formats/file_list.hpp"
#include "vorx/magnetic/magnetic_groups.hpp"
#include "vorx/magnetic/magnetic_structures.hpp"
#include "vorx/text_math/math_3d.hpp"

namespace {

using namespace vorx;

// Builds magnetic groups from blocks of text lines and checks the result or the exact error
// message. Each test passes its block through one helper, which clears the shared error state and
// hands over the full line range, counted from 1, with a mode word and an optional notation.
// Explicit operator lists are expanded and tested for closure by multiplying all pairs. Blocks
// that only name a group need the text database, which the last test supplies through PARDOVIN.
void read_block(const std::vector<std::string>& lines, magnetic_space_group_type& g, const char* mode,
                std::optional<std::string_view> notation = {}) {
  init_err_form();
  readn_set_magnetic_space_group(lines, 1, static_cast<int32_t>(lines.size()), g, mode, notation);
}

// Every product of two operators is in the list, with the product of the
// time inversions, modulo whole translations.
int missing_products(const magnetic_space_group_type& g) {
  int missing = 0;
  auto same = [](const vec3f& a, const vec3f& b) {
    for (int i = 0; i < 3; ++i) {
      // Two translations agree when each difference is close to a whole number, so neither side
      // has to be reduced first: 1.25 against 0.25 gives 1, which rounds away to 0.
      const float d = a[i] - b[i];
      if (std::fabs(d - std::round(d)) > 1e-4f) return false;
    }
    return true;
  };
  for (std::size_t i = 0; i < g.operators.size(); ++i)
    for (std::size_t j = 0; j < g.operators.size(); ++j) {
      const mat3i r = g.operators[i].rotation * g.operators[j].rotation;
      const vec3f t = g.operators[i].rotation.as<float>() * g.operators[j].translation + g.operators[i].translation;
      const float p = g.magnetic_operators[i].time_inversion * g.magnetic_operators[j].time_inversion;
      bool found = false;
      for (std::size_t k = 0; k < g.operators.size() && !found; ++k)
        found = g.operators[k].rotation == r && same(g.operators[k].translation, t) &&
                g.magnetic_operators[k].time_inversion == p;
      missing += !found;
    }
  return missing;
}

// The counts 4 2 1 2 mean four listed operators, an inversion centre, one centring vector besides
// zero, and two anti-centring vectors. The block also mixes blanks and commas between numbers, and
// puts comments after and between the operators.
const std::vector<std::string> cmmm_block = {
    "C_cmmm' number: 65.489 <--Magnetic Space Group (BNS symbol and number)",
    "Transform to standard: a,b,c;0,0,0 <--Basis transformation from current to standard",
    "Parent Space Group: Cmmm  IT_number:   65 <--Parent group",
    "Transform from Parent: a,b,2c;0,0,0 <--Basis transformation from parent to current",
    "   Nsym   Cen  N_Clat  N_Ant",
    "     4     2     1      2",
    "! Centring vectors",
    "  0.5 0.5 0.0",
    "! Anti-Centring vectors",
    "  0.0 0.0 0.5",
    "  0.5,0.5,0.5",
    "! Symmetry operators",
    "SYMM_1  x,y,z  mx,my,mz  1",
    "SYMM_2  -x,-y,z  -mx,-my,mz  1   ! a comment",
    "! between the operators",
    "SYMM_3  -x,y,-z  mx,-my,mz  -1",
    "SYMM_4  x,-y,-z  -mx,my,mz  -1",
};

TEST(GroupFromLines, ExplicitPcrListClosesIntoAGroup) {
  magnetic_space_group_type g;
  read_block(cmmm_block, g, "PCR");
  ASSERT_FALSE(err_form) << err_form_mess;
  EXPECT_EQ(g.bns_symbol, "C_cmmm'");
  EXPECT_EQ(g.bns_number, "65.489");
  EXPECT_EQ(g.parent_symbol, "Cmmm");
  EXPECT_EQ(g.parent_number, 65);
  // In an explicit list the trailing remark stays in the stored text; the database form in the
  // last test stores the transformation without it.
  EXPECT_EQ(g.transform_from_parent, "a,b,2c;0,0,0 <--Basis transformation from parent to current");
  EXPECT_EQ(g.centring_count, 2);
  EXPECT_EQ(g.anticentring_count, 2);
  EXPECT_EQ(g.group_type, 4);
  EXPECT_EQ(g.centred, 2);
  EXPECT_EQ(g.reduced_op_count, 4);
  // The four operators double with the inverses to 8, and the lattice part has 1 + 1 + 2 = 4
  // translations, zero included, so the full list has 8 * 4 = 32.
  ASSERT_EQ(g.multiplicity, 32);
  EXPECT_TRUE(g.mxmymz_notation);
  EXPECT_EQ(g.moment_texts[2], "mx,-my,mz");
  EXPECT_EQ(g.magnetic_operators[2].time_inversion, -1.0f);
  // 5-8 the inverses of 1-4, 9-16 the centred copies, 17-32 the anti-centred ones.
  EXPECT_EQ(g.operators[4].rotation, mat3i::from_rows({{-1, 0, 0}}, {{0, -1, 0}}, {{0, 0, -1}}));
  EXPECT_EQ(g.operator_texts[8], "x+1/2,y+1/2,z");
  EXPECT_EQ(g.magnetic_operators[16].time_inversion, -1.0f);
  EXPECT_EQ(g.moment_texts[16], "-mx,-my,-mz");
  EXPECT_EQ(missing_products(g), 0);

  // With a notation argument the moment texts are written in u, v, w.
  read_block(cmmm_block, g, "pcr", "any");
  // The block itself is written in mx, my, mz, so it is the argument that decides here; "mx" is
  // the value that selects the other notation below.
  EXPECT_FALSE(g.mxmymz_notation);
  EXPECT_EQ(g.moment_texts[2], "u,-v,w");
}

TEST(GroupFromLines, TwoWordLayoutDerivesTheMomentMatrix) {
  const std::vector<std::string> block = {
      "P2_1' number: 4.9 <--Magnetic Space Group", "   Nsym   Cen  N_Clat  N_Ant", "     2     0     0      0",
      "SYMM  x,y,z,+1", "SYMM  -x,y+1/2,-z,-1"};
  magnetic_space_group_type g;
  // Here the time inversion is joined to the operator by a comma and no moment text is given. For
  // -x,y+1/2,-z the determinant is 1 and the time inversion -1, so the moment matrix is -R =
  // diag(1,-1,1).
  read_block(block, g, "pcr");
  ASSERT_FALSE(err_form) << err_form_mess;
  ASSERT_EQ(g.multiplicity, 2);
  EXPECT_EQ(g.bns_number, "4.9");
  EXPECT_EQ(g.operator_texts[1], "-x,y+1/2,-z");
  EXPECT_EQ(g.magnetic_operators[1].rotation, mat3i::from_rows({{1, 0, 0}}, {{0, -1, 0}}, {{0, 0, 1}}));
  EXPECT_EQ(g.magnetic_operators[1].time_inversion, -1.0f);
  // The second operator applied twice moves y by 1/2 + 1/2 = 1, a whole translation, so it counts
  // as the identity.
  EXPECT_EQ(missing_products(g), 0);
}

TEST(GroupFromLines, FailuresOfTheLineForms) {
  // The third count announces one centring vector, which makes the missing 'Centring vectors' line
  // an error. Rows that test later steps replace this line with zero counts to get past that
  // check.
  const std::vector<std::string> counts = {"P2_1' number: 4.9 <--Magnetic Space Group", "   Nsym   Cen  N_Clat  N_Ant",
                                           "     2     0     1      0"};
  struct row {
    std::vector<std::string> lines;
    const char* mode;
    const char* message;
  };
  const row rows[] = {
      {{"spgr P 1"}, "kxl", " Error reading the keyword SHUBNIKOV: the keyword is not found! "},
      {{"P2_1' number: 4.9"}, "pcr", " The Magnetic Space Group symbol is not provided in the PCR file! "},
      {{"P2_1' number: 4.9 <--Magnetic Space Group", "nothing"}, "pcr",
       " The number of symmetry operators is not provided in the PCR file! "},
      {{counts[0], counts[1], counts[2], "SYMM x,y,z,1"}, "pcr",
       " 'Centring vectors' line is not provided in the PCR file! "},
      {{counts[0], counts[1], "     2     0     0      0", "SYMM a b c d e"}, "pcr",
       " Error in Shubnikov operator: SYMM a b c d e"},
      {{counts[0], counts[1], "     2     0     0      0", "SYMM x,y,z,1", "SYMM -x,y,-z,one"}, "pcr",
       " Error reading the time inversion in line: SYMM -x,y,-z,one"},
      {{"P1", "Transform to standard: a,b,c;0,0,0"}, "database",
       " The Magnetic Space Group symbol is not provided in the PCR/KXL file! "},
      {{"P1 <--Magnetic Space Group", "a,b,c;0,0,0"}, "database",
       " The transformation to standard is needed even if it is: a,b,c;0,0,0 "},
  };
  for (const row& r : rows) {
    magnetic_space_group_type g;
    // The helper clears the error state for each row, so a message cannot be left over from the
    // row before.
    read_block(r.lines, g, r.mode);
    EXPECT_TRUE(err_form) << r.message;
    EXPECT_EQ(err_form_mess, r.message);
  }
}

TEST(GroupFromLines, DatabaseFormsFindTheirGroup) {
  // db has to outlive all the reads below, because its destructor removes the file and unsets
  // PARDOVIN.
  magnetic_test::database_dir db(magnetic_test::magnetic_data_text());
  magnetic_space_group_type g;
  read_block({"SHUBNIKOV   P2_1'/c'   SETTING: -a,-b,c;0,0,0"}, g, "kxl");
  ASSERT_FALSE(err_form) << err_form_mess;
  EXPECT_EQ(g.shubnikov_number, 8);
  EXPECT_TRUE(g.standard_setting);  // without "!" the setting is not used

  // The keyword is in lower case and on the second line, and the group is given by number. Here
  // the line has a "!", so the setting takes effect.
  read_block({"title", "shubnikov 9 setting: -a,-b,c;0,0,0 ! turned"}, g, "kxl", "mx");
  ASSERT_FALSE(err_form) << err_form_mess;
  EXPECT_FALSE(err_symm) << err_symm_mess;
  EXPECT_EQ(g.shubnikov_number, 9);
  EXPECT_FALSE(g.standard_setting);
  EXPECT_TRUE(g.mxmymz_notation);
  // The change -a,-b,c keeps the cell volume, so the four operators of C2' remain four.
  EXPECT_EQ(g.multiplicity, 4);

  // A remark "<--nonmagnetic" with a transformation line makes any block a
  // database reference.
  read_block({"P2_1'/c'  <--Magnetic Space Group (BNS symbol)",
              "Transform to standard:  a,b,c;0,0,0   <--Basis transformation",
              "Parent space group: P2_1/c  IT_number:   14  <--Nonmagnetic parent group",
              "Transform from Parent: a,b,2c;0,0,0 <--Basis transformation from parent"},
             g, "pcr");
  // The block has no operator counts, which a plain "pcr" block must have, so success shows that
  // the lookup in the database was taken.
  ASSERT_FALSE(err_form) << err_form_mess;
  EXPECT_EQ(g.shubnikov_number, 8);
  EXPECT_EQ(g.parent_symbol, "P2_1/c");
  EXPECT_EQ(g.parent_number, 14);
  EXPECT_EQ(g.transform_from_parent, "a,b,2c;0,0,0");
  EXPECT_TRUE(g.standard_setting);  // the blanks before a,b,c;0,0,0 change nothing
}

}  // namespace
