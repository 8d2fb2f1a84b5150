// Magnetic reflections on the library's magnetic space-group record:
// absences, equivalence and multiplicity, the extinction test by group
// type, the generated list against the classes of equivalents of its shell,
// and a black-and-white group from the magnetic setting change, whose
// nuclear and magnetic reflections fall on alternate layers.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "refl_test_support.hpp"
#include "vorx/reflections/magnetic_reflections.hpp"
#include "vorx/reflections/reflections_utilities.hpp"
#include "vorx/symmetry/magnetic_symmetry.hpp"

namespace vorx {
namespace {

using namespace refl_test;

using magnetic_group = magnetic_space_group_type;

// The magnetic group of a space group whose operators keep time, primed
// where `primed` says (by operator number from 1): moments turn by
// det(R) R, times -1 under time inversion.
magnetic_group from_space_group(const space_group_type& g, int type, const std::set<int>& primed = {}) {
  magnetic_group m;
  m.group_type = type;
  m.centring_count = g.centring_count;
  m.centring_vectors = g.centring_vectors;
  m.reduced_op_count = g.multiplicity / std::max(g.centring_count, 1);
  m.multiplicity = g.multiplicity;
  m.operators = g.operators;
  for (int i = 0; i < g.multiplicity; ++i) {
    const mat3i& r = g.operators[i].rotation;
    const int det = r(0, 0) * (r(1, 1) * r(2, 2) - r(1, 2) * r(2, 1)) - r(0, 1) * (r(1, 0) * r(2, 2) - r(1, 2) * r(2, 0)) +
                    r(0, 2) * (r(1, 0) * r(2, 1) - r(1, 1) * r(2, 0));
    const int t = primed.count(i + 1) ? -1 : 1;
    m.magnetic_operators.push_back(msym_oper_type{(det * t) * r, static_cast<float>(t)});
  }
  return m;
}

TEST(MagneticTests, AbsenceEquivalenceMultiplicity) {
  const magnetic_group p21c = from_space_group(group("P 21/c"), 1);
  EXPECT_TRUE(hkl_absent_sh({{0, 1, 0}}, p21c));
  EXPECT_FALSE(hkl_absent_sh({{0, 2, 0}}, p21c));
  EXPECT_TRUE(hkl_equiv_sh({{1, 2, 3}}, {{-1, -2, -3}}, p21c));  // the identity first: h ~ -h
  EXPECT_TRUE(hkl_equiv_sh({{1, 2, 3}}, {{1, -2, 3}}, p21c));
  EXPECT_FALSE(hkl_equiv_sh({{1, 2, 3}}, {{3, 2, 1}}, p21c));
  // Identity and a 2-fold about c: (0 0 1) is its own image.
  magnetic_group two;
  two.reduced_op_count = two.multiplicity = 2;
  two.operators.resize(2);
  two.operators[0].rotation = mat3i::identity();
  two.operators[1].rotation = mat3i::from_rows({{-1, 0, 0}}, {{0, -1, 0}}, {{0, 0, 1}});
  EXPECT_EQ(hkl_mult_sh({{0, 0, 1}}, two), 2);
  EXPECT_EQ(hkl_mult_sh({{1, 0, 0}}, two), 2);  // (-1 0 0) is the Friedel mate
  EXPECT_EQ(hkl_mult_sh({{1, 2, 3}}, two), 4);
  EXPECT_EQ(hkl_mult_sh({{1, 2, 3}}, magnetic_group{}), 2);
  EXPECT_FALSE(hkl_equiv_sh({{1, 2, 3}}, {{1, 2, 3}}, magnetic_group{}));
  EXPECT_FALSE(hkl_absent_sh({{1, 0, 0}}, magnetic_group{}));
}

TEST(MagneticTests, ExtinctionByGroupType) {
  magnetic_group g = from_space_group(group("P 1"), 2);
  EXPECT_TRUE(mhkl_absent({{1, 2, 3}}, g));
  g.group_type = 4;
  g.anticentring_count = 1;
  g.anticentring_vectors = {{{0.0f, 0.0f, 0.5f}}};
  EXPECT_FALSE(mhkl_absent({{1, 2, 3}}, g));
  EXPECT_TRUE(mhkl_absent({{1, 2, 4}}, g));
  g.anticentring_count = 0;
  EXPECT_TRUE(mhkl_absent({{1, 2, 3}}, g));
  g.group_type = 7;
  EXPECT_FALSE(mhkl_absent({{1, 2, 3}}, g));
  // Type 1, P 1: the identity keeps every h, trace 3.
  EXPECT_FALSE(mhkl_absent({{1, 2, 3}}, from_space_group(group("P 1"), 1)));
  // P 4' (type 3): the primed 4-folds turn moments by -R. On (0 0 l) all
  // four operators keep h and the traces 3, -1, -1, -1 cancel; elsewhere
  // the identity alone keeps h.
  const space_group_type p4 = group("P 4");
  std::set<int> primed;
  for (int i = 0; i < p4.multiplicity; ++i)
    if (trace_i(p4.operators[i].rotation) == 1) primed.insert(i + 1);
  ASSERT_EQ(primed.size(), 2u);
  const magnetic_group p4p = from_space_group(p4, 3, primed);
  EXPECT_TRUE(mhkl_absent({{0, 0, 1}}, p4p));
  EXPECT_FALSE(mhkl_absent({{1, 0, 0}}, p4p));
  EXPECT_FALSE(mhkl_absent({{0, 0, 1}}, from_space_group(p4, 1)));  // unprimed: 3 + 1 - 1 + 1
}

TEST(HklGenShub, EmptyShell) {
  std::vector<reflect_type> out(3);
  int32_t n = 5;
  hkl_gen_shub(cell(5.0f, 5.0f, 5.0f), from_space_group(group("P 1"), 1), 0.05f, n, out);
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(out.empty());
}

TEST(HklGenShub, OneRecordPerClassSortedWithContributions) {
  const cell_type cl = cell(5.0f, 6.0f, 7.0f, 90.0f, 100.0f, 90.0f);
  const space_group_type sg = group("C 2/c");
  const magnetic_group g = from_space_group(sg, 4);
  magnetic_group gg = g;
  gg.anticentring_count = 1;
  gg.anticentring_vectors = {{{0.0f, 0.0f, 0.5f}}};
  std::vector<reflect_type> out;
  int32_t n = 0;
  const float smax = 0.4f;
  hkl_gen_shub(cl, gg, smax, n, out);
  ASSERT_EQ(n, static_cast<int32_t>(out.size()));
  ASSERT_GT(n, 10);
  // Classes of the shell: orbits under the reduced rotations and their
  // negatives, of the indices the C centring lets through.
  std::vector<mat3i> pg;
  for (int i = 0; i < gg.reduced_op_count; ++i) {
    pg.push_back(gg.operators[i].rotation);
    pg.push_back(-gg.operators[i].rotation);
  }
  std::map<hkl_key, int> cls;
  int ncls = 0, kept = 0;
  for (int h = -8; h <= 8; ++h)
    for (int k = -8; k <= 8; ++k)
      for (int l = -8; l <= 8; ++l) {
        const vec3i v{{h, k, l}};
        if (v == vec3i{} || cls.count(key(v)) || hs_i(v, cl) > smax || (h + k) % 2 != 0) continue;
        ++ncls;
        for (const auto& o : orbit(v, pg)) cls[o] = ncls;
        const bool nuc = absent_by_structure_factor(v, sg), mag = l % 2 == 0;
        kept += !(nuc && mag);
      }
  EXPECT_EQ(n, kept);
  std::set<int> seen;
  for (int i = 0; i < n; ++i) {
    const reflect_type& r = out[i];
    ASSERT_TRUE(seen.insert(cls.at(key(r.h))).second);
    EXPECT_GE(r.h[0], 0);
    EXPECT_EQ(r.s, hs_i(r.h, cl));
    EXPECT_EQ(r.mult, hkl_mult_sh(r.h, gg));
    if (i > 0) {
      EXPECT_LE(out[i - 1].s, r.s);
    }
    const bool nuc = hkl_absent_sh(r.h, gg), mag = r.h[2] % 2 == 0;
    EXPECT_EQ(r.contribution, nuc ? contribution_magnetic : mag ? contribution_nuclear : contribution_both);
  }
  // (1 1 0) and (-1 -1 0) are one class, written with h >= 0.
  bool has110 = false;
  for (const auto& r : out) has110 |= r.h == vec3i{{1, 1, 0}} || r.h == vec3i{{1, -1, 0}};
  EXPECT_TRUE(has110);
}

TEST(HklGenShub, FriedelPairsFallTogether) {
  std::vector<reflect_type> out;
  int32_t n = 0;
  const cell_type cl = cell(6.0f, 5.0f, 4.0f);  // (1 0 0) and its mate come first
  hkl_gen_shub(cl, from_space_group(group("P 1"), 1), hs_i({{1, 0, 0}}, cl), n, out);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(out[0].h, (vec3i{{1, 0, 0}}));
  EXPECT_EQ(out[0].mult, 2);
  EXPECT_EQ(out[0].contribution, contribution_both);
}

// P_a 1: the cell doubled along a, the half translation carrying time
// inversion. Built as P 1 with an anti-translation and brought through the
// magnetic setting change, which finds the anti-translation itself. The
// nuclear structure repeats with a/2, so nuclear reflections need h even;
// the moments reverse from one half cell to the next, so magnetic ones need
// h odd.
TEST(HklGenShub, BlackAndWhiteGroupAlternatesLayers) {
  magnetic_group g;
  g.group_type = 4;
  g.lattice_type = "P";
  g.centring_count = 1;
  g.centring_vectors = {vec3f{}};
  g.reduced_op_count = g.multiplicity = 2;
  g.operators = {{mat3i::identity(), {}}, {mat3i::identity(), {{0.5f, 0, 0}}}};
  g.magnetic_operators = {msym_oper_type{mat3i::identity(), 1.0f}, msym_oper_type{-mat3i::identity(), -1.0f}};
  magnetic_group paired;
  setting_change_maggroup("a,b,c;0,0,0", g, paired);
  ASSERT_FALSE(err_symm) << err_symm_mess;
  ASSERT_EQ(paired.anticentring_count, 1);
  EXPECT_EQ(paired.anticentring_vectors[0], (vec3f{{0.5f, 0, 0}}));

  EXPECT_TRUE(hkl_absent_sh({{1, 0, 0}}, paired));
  EXPECT_FALSE(hkl_absent_sh({{2, 1, 0}}, paired));
  EXPECT_FALSE(mhkl_absent({{1, 0, 0}}, paired));
  EXPECT_TRUE(mhkl_absent({{2, 1, 0}}, paired));

  const cell_type cl = cell(8.0f, 5.0f, 6.0f);
  std::vector<reflect_type> out;
  int32_t n = 0;
  hkl_gen_shub(cl, paired, 0.3f, n, out);
  ASSERT_GT(n, 10);
  for (const auto& r : out) {
    SCOPED_TRACE(std::to_string(r.h[0]) + " " + std::to_string(r.h[1]) + " " + std::to_string(r.h[2]));
    EXPECT_EQ(r.contribution, r.h[0] % 2 == 0 ? contribution_nuclear : contribution_magnetic);
  }
}

}  // namespace
}  // namespace vorx
