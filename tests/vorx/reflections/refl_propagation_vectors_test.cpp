// Propagation vectors: the lattice rule of equivalence, stars and little
// groups checked against orbit-stabiliser counts, -k in and out of the
// star, the extension by the co-set to -k, the space group of G(k) and the
// report against a hand-written golden.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "refl_test_support.hpp"
#include "tests/scratch_dir.hpp"
#include "vorx/reflections/propagation_vectors.hpp"
#include "vorx/reflections/reflections_utilities.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {
namespace {

using namespace refl_test;

// Two vectors are equivalent when their difference is whole and meets the centring's condition:
// k+l even for A, h+l even for B, h+k even for C, h+k+l even for I, equal parities for F, -h+k+l a
// multiple of 3 for R. The letter may be lower case or follow a blank. An unknown letter such as Z
// makes even k and k itself not equivalent.
TEST(KEquiv, LatticeRules) {
  struct row { vec3f d; const char* lattice; bool eq; };
  const row rows[] = {
      {{{1, 0, 0}}, "P", true},     {{{1, 0, 0}}, " p", true},  {{{1, 0, 0}}, "C", false}, {{{1, 1, 0}}, "C", true},
      {{{0, 1, 0}}, "A", false},    {{{0, 1, 1}}, "A", true},   {{{1, 0, 1}}, "B", true},  {{{1, 1, 0}}, "B", false},
      {{{1, 0, 0}}, "I", false},    {{{1, 1, 2}}, "i", true},   {{{1, 1, 0}}, "F", false}, {{{2, 0, 0}}, "F", true},
      {{{1, 0, 0}}, "R", false},    {{{1, 1, 0}}, "R", true},   {{{2, 1, 1}}, "R", true},  {{{0, 0, 0}}, "Z", false},
      {{{0.5f, 0, 0}}, "P", false}, {{{1.000005f, 0, 0}}, "P", true},
  };
  const vec3f k{{0.1f, 0.2f, 0.3f}};
  for (const auto& r : rows) EXPECT_EQ(k_equiv(k + r.d, k, r.lattice), r.eq) << r.lattice << " " << r.d[0];
  // k ~ -k asks whether 2k is a lattice difference. (1/2, 0, 0) gives (1, 0, 0), allowed by P but
  // not by C, while (1/2, 1/2, 0) gives (1, 1, 0), which C allows. 0.3 gives 0.6, which is not
  // whole.
  EXPECT_TRUE(k_equiv_minus_k({{0.5f, 0.0f, 0.0f}}, "P"));
  EXPECT_FALSE(k_equiv_minus_k({{0.5f, 0.0f, 0.0f}}, "C"));
  EXPECT_TRUE(k_equiv_minus_k({{0.5f, 0.5f, 0.0f}}, "C"));
  EXPECT_FALSE(k_equiv_minus_k({{0.3f, 0.0f, 0.0f}}, "P"));
}

// The examined operators form the point group (without centring copies):
// |star| x |G(k)| is its order, each co-set has |G(k)| members, every arm
// is k R of its representative and no two arms are equivalent.
void expect_coset_decomposition(const group_k_type& gk, const vec3f& k, int order) {
  const space_group_type& g = gk.parent_group;
  const std::string lat(1, g.lattice_letter);
  // Stops the helper when the product is wrong, as the loops below use both counts as bounds.
  ASSERT_EQ(gk.num_arms * gk.num_gk, order);
  for (int j = 1; j <= gk.num_arms; ++j) {
    // A co-set has no stored length: its members run from 1 until a 0, or until the column is
    // full. Operator numbers count from 1 and the vectors from 0, hence the -1 in the lookups.
    int members = 0;
    while (members < max_star_arms && gk.coset(members + 1, j) != 0) ++members;
    EXPECT_EQ(members, gk.num_gk) << "arm " << j;
    for (int i = 1; i <= members; ++i)
      EXPECT_TRUE(k_equiv(hr_r(k, g.operators[gk.coset(i, j) - 1]), gk.star_arms[j - 1], lat));
    // The stored arm is exactly k times the first member, without a lattice shift, whereas the
    // other members need to agree only up to one.
    EXPECT_TRUE(hkl_equalr(gk.star_arms[j - 1], hr_r(k, g.operators[gk.coset(1, j) - 1])));
    // Each pair of arms is tested once. Two equivalent arms would mean one co-set had been split.
    for (int i = 1; i < j; ++i) EXPECT_FALSE(k_equiv(gk.star_arms[i - 1], gk.star_arms[j - 1], lat));
  }
  for (int i = 1; i <= gk.num_gk; ++i) {
    EXPECT_TRUE(k_equiv(hr_r(k, g.operators[gk.gk_ops[i - 1] - 1]), k, lat));
    if (i > 1) {
      // Ascending order is required only within the first num_gk entries. Operators added by the
      // extension follow them and may have smaller numbers.
      EXPECT_LT(gk.gk_ops[i - 2], gk.gk_ops[i - 1]);
    }
  }
}

// No operator but the identity keeps this vector, so the star has one arm per operator. The group
// has an inversion, which puts -k into the star, yet 2k = (0.22, 0.46, 0.74) is not whole, so k
// and -k stay separate arms. The 0 after operator 1 ends the list.
TEST(KStar, GeneralVectorInPm3m) {
  const space_group_type g = group("P m -3 m");
  const vec3f k{{0.11f, 0.23f, 0.37f}};
  group_k_type gk;
  k_star(k, g, gk);
  EXPECT_EQ(gk.num_arms, 48);
  EXPECT_EQ(gk.num_gk, 1);
  EXPECT_EQ(gk.gk_ops[0], 1);
  EXPECT_EQ(gk.gk_ops[1], 0);
  EXPECT_TRUE(gk.minus_k_in_star);
  EXPECT_FALSE(gk.k_eqv_minus_k);
  expect_coset_decomposition(gk, k, 48);
}

// `order` leaves centring copies out, so F m -3 m counts 48 and not 192. The arms fix the size of
// G(k): the M point has 48 / 3 = 16 operators and (0.2, 0.2, 0.2) has 48 / 8 = 6.
TEST(KStar, SpecialVectorsAndOrbitStabiliser) {
  struct row { const char* symbol; vec3f k; int order, arms; bool eqv; };
  const row rows[] = {
      {"P m -3 m", {{0.5f, 0.5f, 0.0f}}, 48, 3, true},  // M point: G(k) = 4/mmm
      {"P m -3 m", {{0.0f, 0.0f, 0.0f}}, 48, 1, true},
      {"P m -3 m", {{0.2f, 0.2f, 0.2f}}, 48, 8, false},
      {"F m -3 m", {{1.0f, 0.0f, 0.0f}}, 48, 3, true},  // X point
      {"I a -3 d", {{0.0f, 0.0f, 0.0f}}, 48, 1, true},
      {"P 4", {{0.1f, 0.2f, 0.3f}}, 4, 4, false},
      {"P 21/c", {{0.5f, 0.0f, 0.5f}}, 4, 1, true},
      {"C 2/c", {{0.5f, 0.0f, 0.0f}}, 4, 2, false},  // (1/2,0,0) is not a C-lattice half vector
      {"P 61 2 2", {{0.0f, 0.0f, 0.25f}}, 12, 2, false},
      {"R -3 c:H", {{0.0f, 0.0f, 1.5f}}, 12, 1, true},
      {"F d -3 m:1", {{0.5f, 0.5f, 0.5f}}, 48, 4, true},  // L point, centre off the origin
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.symbol);
    const space_group_type g = group(r.symbol);
    group_k_type gk;
    k_star(r.k, g, gk);
    EXPECT_EQ(gk.num_arms, r.arms);
    EXPECT_EQ(gk.k_eqv_minus_k, r.eqv);
    expect_coset_decomposition(gk, r.k, r.order);
  }
}

// k = 0 is unchanged by any rotation, so G(k) holds all examined operators in number order. Their
// count is the reduced set, doubled unless centre_flag is 1. P 4/n:1 is included because its
// inversion centre lies away from the origin.
TEST(KStar, KZeroKeepsEveryExaminedOperator) {
  for (const char* symbol : {"P 21 21 21", "C 2/c", "P 4/n:1"}) {
    const space_group_type g = group(symbol);
    group_k_type gk;
    k_star({{0, 0, 0}}, g, gk);
    const int m = g.reduced_op_count * (g.centre_flag == 1 ? 1 : 2);
    EXPECT_EQ(gk.num_gk, m) << symbol;
    EXPECT_EQ(gk.num_arms, 1) << symbol;
    EXPECT_TRUE(gk.k_eqv_minus_k) << symbol;
    for (int i = 1; i <= m; ++i) EXPECT_EQ(gk.gk_ops[i - 1], i);
  }
}

// The extension is asked for here, but it must leave G(k) alone when the star has no -k to reach.
TEST(KStar, MinusKOutsideTheStarOfAnAcentricGroup) {
  // Along c nothing in P 4 reverses l, so -k is never reached.
  const space_group_type g = group("P 4");
  group_k_type gk;
  k_star({{0.1f, 0.2f, 0.3f}}, g, gk, true);
  EXPECT_FALSE(gk.minus_k_in_star);
  EXPECT_FALSE(gk.k_eqv_minus_k);
  EXPECT_EQ(gk.gk_ops[1], 0);  // no extension without -k in the star
  // A letter outside the rule: every operator makes a new arm.
  space_group_type z = g;
  z.lattice_letter = 'Z';
  k_star({{0.0f, 0.0f, 0.0f}}, z, gk);
  EXPECT_EQ(gk.num_gk, 1);
  EXPECT_EQ(gk.num_arms, 4);
}

// Operators of the co-set are appended after G(k), as many as G(k) has, and a 0 follows. Here that
// is the identity, then the 2-fold, then 0. The second call, without the flag, has to end after
// the identity.
TEST(KStar, ExtensionByTheCosetToMinusK) {
  // In P 4 the 2-fold about c sends (0.1, 0.2, 0) onto -k, a separate arm.
  const space_group_type g = group("P 4");
  group_k_type gk;
  const vec3f k{{0.1f, 0.2f, 0.0f}};
  k_star(k, g, gk, true);
  ASSERT_TRUE(gk.minus_k_in_star);
  ASSERT_FALSE(gk.k_eqv_minus_k);
  ASSERT_EQ(gk.num_gk, 1);
  EXPECT_TRUE(hkl_equalr(hr_r(k, g.operators[gk.gk_ops[1] - 1]), -k));
  EXPECT_EQ(gk.gk_ops[2], 0);
  group_k_type plain;
  k_star(k, g, plain);
  EXPECT_EQ(plain.gk_ops[1], 0);
}

// The 2-fold about b turns h into (-0.1, 0.2, -0.3), and a deviation of 0.0001 in the last
// component is still accepted. Reaching -h would need an inversion, which P 2 lacks, so it takes
// the Friedel flag.
TEST(HkEquiv, OperatorsOfGkAndFriedel) {
  const space_group_type g = group("P 2");
  group_k_type gk;
  k_star({{0.5f, 0.0f, 0.0f}}, g, gk);  // the 2-fold keeps it: G(k) = 2
  ASSERT_EQ(gk.num_gk, 2);
  const vec3f h{{0.1f, 0.2f, 0.3f}};
  EXPECT_TRUE(hk_equiv(h, h, gk));
  EXPECT_TRUE(hk_equiv(h, {{-0.1f, 0.2f, -0.3001f}}, gk));
  EXPECT_FALSE(hk_equiv(h, -h, gk));
  EXPECT_TRUE(hk_equiv(h, -h, gk, true));  // k ~ -k and no centre at the origin
  group_k_type gk3;
  // Here 2k = (0.6, 0, 0) is not whole, and the flag alone is not enough.
  k_star({{0.3f, 0.0f, 0.0f}}, g, gk3);  // k not ~ -k: no Friedel relation
  EXPECT_FALSE(hk_equiv(h, -h, gk3, true));
}

TEST(SetGk, SpaceGroupOfTheLittleGroup) {
  struct row { const char* symbol; vec3f k; bool ext; int number, multiplicity; };
  const row rows[] = {
      {"P 2/m", {{0.3f, 0.0f, 0.2f}}, false, 6, 2},         // the mirror alone: P m
      {"P 2/m", {{0.3f, 0.0f, 0.2f}}, true, 10, 4},         // with the co-set to -k: P 2/m again
      {"P m -3 m", {{0.5f, 0.5f, 0.0f}}, false, 123, 16},   // M point: P 4/m m m
      {"P m -3 m", {{0.11f, 0.23f, 0.37f}}, false, 1, 1},   // identity alone
      {"C 2/c", {{0.0f, 0.0f, 0.0f}}, false, 15, 8},        // the whole group with its centring
      {"I a -3 d", {{0.0f, 0.0f, 0.0f}}, false, 230, 96},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.symbol);
    const space_group_type g = group(r.symbol);
    group_k_type gk;
    // The same flag goes to k_star and set_gk, because the co-set must have been appended to G(k)
    // before the group is built from it.
    k_star(r.k, g, gk, r.ext);
    space_group_type sg;
    // The error flag is shared state, so it is cleared before the call; otherwise a failure in an
    // earlier row could be charged to this one.
    init_err_symm();
    set_gk(gk, sg, r.ext);
    ASSERT_FALSE(err_symm) << err_symm_mess;
    EXPECT_EQ(sg.multiplicity, r.multiplicity);
    EXPECT_EQ(sg.number, r.number);
  }
}

// Empty lines are kept, as the goldens below compare the report by position.
std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> v;
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// The unit is closed before reading, so the file holds the complete report. Each caller passes its
// own file name, which keeps the reports apart in the scratch directory.
std::vector<std::string> report(const group_k_type& gk, const std::string& name) {
  const std::string path = tess_test::scratch_dir() + "/" + name;
  int iostat = 0;
  const int32_t u = open_free_unit(path, {unit_action::write, unit_status::replace}, iostat);
  EXPECT_GT(u, 0);
  write_group_k(gk, u);
  close_unit(u);
  return lines_of(path);
}

TEST(WriteGroupK, ReportOfACentrosymmetricParent) {
  const space_group_type g = group("P 2/m");
  // The golden text quotes operators by number, so their order is fixed first. If it changes, this
  // line fails and explains the differences that would follow in the report.
  ASSERT_EQ(g.operator_texts, (std::vector<std::string>{"x,y,z", "-x,y,-z", "-x,-y,-z", "x,-y,z"}));
  group_k_type gk;
  // The mirror x,-y,z (4) keeps k, so G(k) is {1, 4}. Operators 2 and 3 send k to (-0.3, 0, -0.2),
  // which is -k, and follow as the extension. That explains the numerals 1, 4, 2, 3, while the
  // closing list shows just 1 and 4.
  k_star({{0.3f, 0.0f, 0.2f}}, g, gk, true);
  // The first "Op:" of an arm begins after 49 columns; further members of the co-set are lined up
  // below it.
  const std::string pad(49, ' ');
  const std::vector<std::string> want = {
      "",
      "      PROPAGATION VECTOR GROUP INFORMATION",
      "      ====================================",
      "",
      " => The input propagation vector is: K=(  0.3000  0.0000  0.2000 )",
      " =>  K .. IS NOT .. equivalent to -K, the extended little group is G(k,-k) ",
      " => The operators following the k-vectors constitute the co-set decomposition G[Gk]",
      "    The list of equivalent k-vectors are also given on the right of operators.     ",
      " => Numerals of the extended little group operators:  {  1,  4,  2,  3 }",
      " => The star of K is formed by the following   2 vectors:",
      "",
      "",
      "           k_1  = (  0.3000  0.0000  0.2000 )    Op: (  1) x,y,z",
      pad + "Op: (  4) x,-y,z    -> (   0.3000  0.0000  0.2000 )",
      "",
      "  Eqv. -K: k_2  = ( -0.3000  0.0000 -0.2000 )    Op: (  2) -x,y,-z",
      pad + "Op: (  3) -x,-y,-z  -> (  -0.3000  0.0000 -0.2000 )",
      "",
      " => G_k has the following symmetry operators: ",
      "",
      "      1 SYMM(  1) = x,y,z",
      "      2 SYMM(  4) = x,-y,z",
  };
  EXPECT_EQ(report(gk, "group_k_p2m.txt"), want);
}

// The 2-fold about b keeps the y component, so 0.2 never becomes -0.2 and -k is not in the star.
// The list of numerals then holds G(k) alone, and the report ends with the paragraph on K and -K,
// which the centrosymmetric parent above does not get.
TEST(WriteGroupK, AcentricParentWithoutMinusK) {
  const space_group_type g = group("P 2");
  group_k_type gk;
  k_star({{0.1f, 0.2f, 0.3f}}, g, gk);
  const std::vector<std::string> want = {
      "",
      "      PROPAGATION VECTOR GROUP INFORMATION",
      "      ====================================",
      "",
      " => The input propagation vector is: K=(  0.1000  0.2000  0.3000 )",
      " => -K .. IS NOT .. in the star of k, the extended little group is G(k,-k)=G(k) ",
      " => The operators following the k-vectors constitute the co-set decomposition G[Gk]",
      "    The list of equivalent k-vectors are also given on the right of operators.     ",
      " => Numerals of the extended little group operators:  {  1}",
      " => The star of K is formed by the following   2 vectors:",
      "",
      "",
      "           k_1  = (  0.1000  0.2000  0.3000 )    Op: (  1) x,y,z",
      "",
      "           k_2  = ( -0.1000  0.2000 -0.3000 )    Op: (  2) -x,y,-z",
      "",
      " => G_k has the following symmetry operators: ",
      "",
      "      1 SYMM(  1) = x,y,z",
      "",
      " => The original space group is non-centrosymmetric and K is not equivalent to -K",
      "    If the vector k=-K does not appear within the arm of the K-vector, the propagation",
      "    vector k=-K should be included in applications where final vector components have ",
      "    to be real values.   ",
      "",
  };
  EXPECT_EQ(report(gk, "group_k_p2.txt"), want);
}

// With 48 arms the labels pass from one digit to two. The blank after k_9 is given up at k_10, so
// the vectors stay in the same column. Each pattern must match exactly one line.
TEST(WriteGroupK, TwoDigitArmLabels) {
  group_k_type gk;
  k_star({{0.11f, 0.23f, 0.37f}}, group("P m -3 m"), gk);
  const auto lines = report(gk, "group_k_pm3m.txt");
  int nine = 0, ten = 0;
  for (const auto& l : lines) {
    nine += l.find(" k_9  = (") != std::string::npos;
    ten += l.find(" k_10 = (") != std::string::npos;
  }
  EXPECT_EQ(nine, 1);
  EXPECT_EQ(ten, 1);
}

}  // namespace
}  // namespace vorx
