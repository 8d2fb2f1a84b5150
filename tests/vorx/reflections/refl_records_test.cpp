// Reflection records and index services: list initialisation, the phase
// rule, sin(theta)/lambda against d-spacings, unit vectors against the
// direct lattice, absences with their tolerance, multiplicities and
// equivalents against orbits under the point group, centrosymmetric groups
// with the centre off the origin included.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "refl_test_support.hpp"
#include "vorx/reflections/reflections_utilities.hpp"

namespace vorx {
namespace {

using namespace refl_test;

TEST(InitReflist, AllocatesZeroRecordsAndFreesTheOldOnes) {
  reflection_list_type list;
  init_reflist(list);
  EXPECT_EQ(list.nref, 0);
  EXPECT_TRUE(list.ref.empty());
  init_reflist(list, 3);
  ASSERT_EQ(list.nref, 3);
  ASSERT_EQ(list.ref.size(), 3u);
  for (const auto& r : list.ref) EXPECT_EQ(r, reflection_type{});
  list.reflection(2).f_calc = 7.0f;
  init_reflist(list, 0);
  EXPECT_EQ(list.nref, 0);
  EXPECT_TRUE(list.ref.empty());
  init_reflist(list, 2);
  EXPECT_EQ(list.reflection(2), reflection_type{});
}

TEST(ErrorPair, ResetClearsIt) {
  err_refl = true;
  err_refl_mess = "x";
  init_err_refl();
  EXPECT_FALSE(err_refl);
  EXPECT_EQ(err_refl_mess, "");
}

TEST(OperatorAction, RowVectorTimesRotationAndPhaseRule) {
  // A 4-fold about c, x,y,z -> -y,x,z: h R = (k, -h, l).
  sym_oper_type op;
  op.rotation = mat3i::from_rows({{0, -1, 0}}, {{1, 0, 0}}, {{0, 0, 1}});
  op.translation = {{0.0f, 0.0f, 0.5f}};
  EXPECT_EQ(hr_i({{1, 2, 3}}, op), (vec3i{{2, -1, 3}}));
  const vec3f r = hr_r({{0.5f, 0.25f, 1.0f}}, op);
  EXPECT_FLOAT_EQ(r[0], 0.25f);
  EXPECT_FLOAT_EQ(r[1], -0.5f);
  vec3i k;
  float phase = 0.0f;
  hkl_rpi({{0, 0, 1}}, 10.0f, op, k, phase);  // h.t = 0.5
  EXPECT_EQ(k, (vec3i{{0, 0, 1}}));
  EXPECT_FLOAT_EQ(phase, 190.0f);
  // The remainder keeps the sign of its dividend: 10 - 360 * 15 + 3600 < 0.
  op.translation = {{0.0f, 0.0f, 15.0f}};
  hkl_rpi({{0, 0, 1}}, 10.0f, op, k, phase);
  EXPECT_FLOAT_EQ(phase, std::fmod(10.0f - 5400.0f + 3600.0f, 360.0f));
  EXPECT_LT(phase, 0.0f);
  vec3f kr;
  hkl_rpr({{0.0f, 0.0f, 1.0f}}, 10.0f, op, kr, phase);
  EXPECT_FLOAT_EQ(kr[2], 1.0f);
}

TEST(Equality, RealIndicesWithinTwoTenThousandths) {
  EXPECT_TRUE(hkl_equali({{1, -2, 3}}, {{1, -2, 3}}));
  EXPECT_FALSE(hkl_equali({{1, -2, 3}}, {{1, 2, 3}}));
  EXPECT_TRUE(hkl_equalr({{0.5f, 0.0f, 0.0f}}, {{0.50015f, -0.00015f, 0.0f}}));
  EXPECT_FALSE(hkl_equalr({{0.5f, 0.0f, 0.0f}}, {{0.5003f, 0.0f, 0.0f}}));
}

TEST(SinThetaOverLambda, IsHalfTheInverseDSpacing) {
  // Orthorhombic: 1/d^2 = (h/a)^2 + (k/b)^2 + (l/c)^2; hexagonal:
  // 4/3 (h^2 + hk + k^2)/a^2 + (l/c)^2.
  const cell_type ortho = cell(4.0f, 5.0f, 8.0f);
  const cell_type hexa = cell(3.0f, 3.0f, 7.0f, 90.0f, 90.0f, 120.0f);
  const vec3i h{{2, -1, 3}};
  const double inv_d2_o = 4.0 / 16 + 1.0 / 25 + 9.0 / 64;
  const double inv_d2_h = 4.0 / 3.0 * (4 - 2 + 1) / 9.0 + 9.0 / 49;
  EXPECT_NEAR(hs_i(h, ortho), 0.5 * std::sqrt(inv_d2_o), 1e-6);
  EXPECT_NEAR(hs_i(h, hexa), 0.5 * std::sqrt(inv_d2_h), 1e-6);
  EXPECT_NEAR(hs_r({{2.0f, -1.0f, 3.0f}}, hexa), hs_i(h, hexa), 1e-7);
  EXPECT_EQ(hs_i({{0, 0, 0}}, hexa), 0.0f);
}

TEST(UnitCartesian, IsNormalToTheLatticePlanes) {
  const cell_type c = cell(5.4f, 7.1f, 9.9f, 78.0f, 102.0f, 113.0f);
  // The plane (1 1 0) holds the direct vectors [001] and [1-10].
  for (const vec3f& x : {vec3f{{0, 0, 1}}, vec3f{{1, -1, 0}}}) {
    const vec3f u = unit_cart_hkli({{1, 1, 0}}, c);
    EXPECT_NEAR(dot(u, u), 1.0f, 1e-6);
    EXPECT_NEAR(dot(u, c.Cr_Orth_cel * x), 0.0f, 1e-5);
  }
  const vec3f ur = unit_cart_hklr({{0.5f, 0.5f, 0.0f}}, c);
  const vec3f ui = unit_cart_hkli({{1, 1, 0}}, c);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(ur[i], ui[i], 1e-6);
  EXPECT_EQ(unit_cart_hkli({{0, 0, 0}}, c), vec3f{});
}

TEST(Absence, CentringScrewsAndGlides) {
  const space_group_type i222 = group("I 2 2 2");
  EXPECT_TRUE(hkl_absenti({{1, 0, 0}}, i222));  // through the centring copy of the identity
  EXPECT_FALSE(hkl_absenti({{1, 1, 0}}, i222));
  EXPECT_FALSE(hkl_absenti({{0, 0, 0}}, i222));
  const space_group_type p21c = group("P 21/c");
  EXPECT_TRUE(hkl_absenti({{0, 1, 0}}, p21c));  // 21 along b
  EXPECT_TRUE(hkl_absenti({{1, 0, 1}}, p21c));  // c glide, l odd
  EXPECT_FALSE(hkl_absenti({{1, 0, 2}}, p21c));
  EXPECT_TRUE(hkl_absentr({{0.0f, 1.0001f, 0.0f}}, p21c));
  EXPECT_FALSE(hkl_absentr({{0.0f, 1.0f, 0.0f}}, space_group_type{}));  // an empty group absents nothing
}

TEST(Absence, PhaseToleranceIsTwoTenThousandths) {
  // A 2-fold about c with a tiny shift along c: (0 0 l) has h.t = l t3.
  struct row { float t3; int l; bool absent; };
  const row rows[] = {{0.0001f, 1, false}, {0.00015f, 1, false}, {0.0001f, 3, true}, {0.5f, 1, true}, {0.5f, 2, false}};
  for (const auto& r : rows) {
    space_group_type g;
    g.multiplicity = 2;
    g.reduced_op_count = 2;
    g.centre_flag = 1;
    g.operators.resize(2);
    g.operators[0].rotation = mat3i::identity();
    g.operators[1].rotation = mat3i::from_rows({{-1, 0, 0}}, {{0, -1, 0}}, {{0, 0, 1}});
    g.operators[1].translation = {{0.0f, 0.0f, r.t3}};
    EXPECT_EQ(hkl_absenti({{0, 0, r.l}}, g), r.absent) << r.t3 << " " << r.l;
  }
}

TEST(LatticeAbsence, SecondVectorOnly) {
  const std::vector<vec3f> one{{{0, 0, 0}}};
  EXPECT_FALSE(hkl_lat_absent({{1, 0, 0}}, one, 1));
  const std::vector<vec3f> a_centred{{{0, 0, 0}}, {{0.0f, 0.5f, 0.5f}}};
  EXPECT_TRUE(hkl_lat_absent({{0, 1, 0}}, a_centred, 2));
  EXPECT_FALSE(hkl_lat_absent({{1, 0, 0}}, a_centred, 2));
  EXPECT_FALSE(hkl_lat_absent({{0, 1, 0}}, one, 2));  // too few vectors given: no crash
  const std::vector<vec3f> body{{{0, 0, 0}}, {{0.5f, 0.5f, 0.5f}}, {{0.5f, 0.0f, 0.0f}}};
  EXPECT_TRUE(hkl_lat_absent({{1, 1, 1}}, body, 3));
  EXPECT_FALSE(hkl_lat_absent({{1, 1, 0}}, body, 3));  // the third vector would absent it
}

struct mult_case {
  const char* symbol;
  vec3i h;
  int friedel_false, friedel_true;
};

TEST(Multiplicity, OrbitSizesUnderThePointGroup) {
  const mult_case cases[] = {
      {"P 1", {{1, 2, 3}}, 1, 2},
      {"P -1", {{1, 2, 3}}, 2, 2},
      {"P 2", {{1, 0, 1}}, 2, 2},  // 2-fold sends it onto its own negative: still two reflections
      {"P 2", {{1, 2, 3}}, 2, 4},
      {"P 2", {{0, 1, 0}}, 1, 2},
      {"P 21/c", {{1, 2, 3}}, 4, 4},
      {"P m -3 m", {{1, 2, 3}}, 48, 48},
      {"P m -3 m", {{1, 1, 0}}, 12, 12},
      {"F d -3 m:1", {{1, 2, 3}}, 48, 48},  // centre off the origin: the inverted copies count
      {"F d -3 m:1", {{1, 1, 1}}, 8, 8},
      {"P 4/n:1", {{1, 2, 3}}, 8, 8},
      {"P 4/n:1", {{0, 0, 1}}, 2, 2},
      {"P 4 3 2", {{1, 2, 3}}, 24, 48},
      {"P 61 2 2", {{1, 2, 3}}, 12, 24},
      {"P 61 2 2", {{1, 0, 0}}, 6, 6},  // the 2-fold about c already sends it onto -h
  };
  for (const auto& c : cases) {
    const space_group_type g = group(c.symbol);
    EXPECT_EQ(hkl_multi(c.h, g, false), c.friedel_false) << c.symbol;
    EXPECT_EQ(hkl_multi(c.h, g, true), c.friedel_true) << c.symbol;
    EXPECT_EQ(hkl_multi(c.h, g, false), static_cast<int>(orbit(c.h, point_group(g, false)).size())) << c.symbol;
    EXPECT_EQ(hkl_multi(c.h, g, true), static_cast<int>(orbit(c.h, point_group(g, true)).size())) << c.symbol;
    EXPECT_EQ(hkl_multr(c.h.as<float>(), g, false), c.friedel_false) << c.symbol;
  }
  // The general reflection of a group with the centre at the origin: 2 x reduced count.
  const space_group_type fm3m = group("F m -3 m");
  EXPECT_EQ(hkl_multi({{5, 3, 1}}, fm3m, false), 2 * fm3m.reduced_op_count);
}

TEST(Equivalence, InvertedCopiesAndFriedel) {
  const space_group_type p1 = group("P 1");
  EXPECT_TRUE(hkl_equivi({{1, 2, 3}}, {{1, 2, 3}}, p1));
  EXPECT_FALSE(hkl_equivi({{1, 2, 3}}, {{-1, -2, -3}}, p1));
  EXPECT_TRUE(hkl_equivi({{1, 2, 3}}, {{-1, -2, -3}}, p1, true));
  const space_group_type fd3m1 = group("F d -3 m:1");
  EXPECT_TRUE(hkl_equivi({{1, 2, 3}}, {{-3, -1, -2}}, fd3m1));
  EXPECT_TRUE(hkl_equivi({{1, 2, 3}}, {{-1, -2, -3}}, fd3m1));
  EXPECT_FALSE(hkl_equivi({{1, 2, 3}}, {{1, 2, 4}}, fd3m1, true));
  const space_group_type p2 = group("P 2");
  EXPECT_TRUE(hkl_equivi({{1, 0, 1}}, {{-1, 0, -1}}, p2));
  EXPECT_FALSE(hkl_equivi({{1, 2, 1}}, {{-1, -2, -1}}, p2));
  EXPECT_TRUE(hkl_equivr({{1.0f, 2.0f, 1.0f}}, {{-1.0001f, 2.0f, -1.0f}}, p2));
  EXPECT_FALSE(hkl_equivi({{1, 2, 3}}, {{1, 2, 3}}, space_group_type{}));
}

TEST(EquivalentLists, DistinctMembersOfTheOrbit) {
  const mult_case cases[] = {
      {"P 2", {{1, 0, 1}}, 2, 2},   {"P 2", {{1, 2, 3}}, 2, 4},         {"P 2/m", {{1, 0, 1}}, 2, 2},
      {"P 2/m", {{1, 2, 3}}, 4, 4}, {"F d -3 m:1", {{1, 2, 3}}, 48, 48}, {"P 4 3 2", {{1, 1, 0}}, 12, 12},
      {"P 1", {{1, 2, 3}}, 1, 2},
  };
  for (const auto& c : cases) {
    const space_group_type g = group(c.symbol);
    for (bool friedel : {false, true}) {
      std::vector<vec3i> list(2 * g.reduced_op_count, vec3i{{9, 9, 9}});
      int32_t mul = 0;
      hkl_equiv_listi(c.h, g, friedel, mul, list);
      const int want = friedel ? c.friedel_true : c.friedel_false;
      ASSERT_EQ(mul, want) << c.symbol << " friedel " << friedel;
      EXPECT_EQ(list[0], c.h);
      std::set<hkl_key> members;
      for (int i = 0; i < mul; ++i) members.insert(key(list[i]));
      EXPECT_EQ(members, orbit(c.h, point_group(g, friedel))) << c.symbol << " friedel " << friedel;
      for (std::size_t i = mul; i < list.size(); ++i) EXPECT_EQ(list[i], vec3i{}) << c.symbol;
    }
  }
  // A list too short for the orbit keeps what fits.
  const space_group_type pm3m = group("P m -3 m");
  std::vector<vec3f> small(5);
  int32_t mul = 0;
  hkl_equiv_listr({{1.0f, 2.0f, 3.0f}}, pm3m, false, mul, small);
  EXPECT_EQ(mul, 5);
}

}  // namespace
}  // namespace vorx
