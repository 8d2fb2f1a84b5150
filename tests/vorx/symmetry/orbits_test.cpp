// Orbits, multiplicities and stabilisers: every published Wyckoff position of
// every tabulated setting and generic points of the 230 groups, against the
// stabiliser counted by the test; then the switches of the orbit routines.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "site_fixture.hpp"
#include "vorx/symmetry/orbits.hpp"
#include "vorx/symmetry/tables/symmetry_tables.hpp"
#include "vorx/text_math/math_general.hpp"

namespace {

using namespace vorx;

class Orbits : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { set_spgr_info(); }
  static space_group_type group(const std::string& symbol) {
    space_group_type g;
    set_spacegroup(symbol, g);
    EXPECT_FALSE(err_symm) << symbol << ": " << err_symm_mess;
    return g;
  }
};

TEST_F(Orbits, GenericPointsOfThe230GroupsHaveTheGeneralMultiplicity) {
  const vec3f points[] = {{{0.1371f, 0.2913f, 0.4189f}}, {{0.8123f, 0.0571f, 0.6637f}}, {{0.4417f, 0.9031f, 0.2269f}}};
  for (int n = 1; n <= 230; ++n) {
    const space_group_type g = group(std::to_string(n));
    for (const vec3f& x : points) {
      EXPECT_EQ(get_multip_pos_crys(x, g), g.multiplicity) << n;
      int order = 0;
      std::vector<int32_t> ptr;
      std::vector<vec3f> atr;
      get_stabilizerc(x, g, order, ptr, atr);
      EXPECT_EQ(order, 1) << n;
      int count = 0;
      std::vector<vec3f> orbit;
      get_orbit(x, g, count, orbit);
      EXPECT_EQ(count, g.multiplicity) << n;
    }
  }
}

// Multiplicity = general multiplicity / stabiliser order, for the published
// locus of every letter of every setting; the stabiliser and the orbit agree.
TEST_F(Orbits, EveryPublishedWyckoffPosition) {
  std::map<std::string, space_group_type> groups;
  int checked = 0;
  for (const auto& s : site_test::published_sites()) {
    auto it = groups.find(s.key);
    if (it == groups.end()) it = groups.emplace(s.key, group(s.key)).first;
    const space_group_type& g = it->second;
    const std::string where = s.key + " " + s.letter + " " + s.locus;
    const std::vector<int> fixing = site_test::fixing_operators(g, s.x);
    ASSERT_FALSE(fixing.empty()) << where;
    const int expected = g.multiplicity / static_cast<int>(fixing.size());
    EXPECT_EQ(expected, s.multiplicity) << where;  // the test's own count against the published one
    EXPECT_EQ(get_multip_pos_crys(s.x, g), expected) << where;
    EXPECT_FLOAT_EQ(get_occ_site(s.x, g), static_cast<float>(expected) / static_cast<float>(g.multiplicity)) << where;

    int order = 0;
    std::vector<int32_t> ptr;
    std::vector<vec3f> atr;
    get_stabilizerc(s.x, g, order, ptr, atr);
    ASSERT_EQ(order, static_cast<int>(fixing.size())) << where;
    ASSERT_EQ(ptr.size(), fixing.size());
    EXPECT_EQ(ptr[0], 1);
    std::vector<int> sorted(ptr.begin(), ptr.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, fixing) << where;
    for (int k = 0; k < order; ++k) {
      const vec3f y = applyso(g.operators[static_cast<std::size_t>(ptr[k] - 1)], s.x) + atr[static_cast<std::size_t>(k)];
      EXPECT_NEAR(std::fabs(y[0] - s.x[0]) + std::fabs(y[1] - s.x[1]) + std::fabs(y[2] - s.x[2]), 0.0, 4e-4) << where;
    }

    int count = 0;
    std::vector<vec3f> orbit;
    get_orbit(s.x, g, count, orbit);
    EXPECT_EQ(count, expected) << where;
    get_orbit(s.x, g, count, orbit, nullptr, {.centring = true});
    EXPECT_EQ(count * g.centring_count, expected) << where;
    ++checked;
  }
  EXPECT_GT(checked, 1700);
  EXPECT_FLOAT_EQ(epss_val(), 1.0e-5f);  // the multiplicity routines restore the tolerance
}

TEST_F(Orbits, TriclinicCases) {
  const space_group_type p1 = group("P 1");
  const space_group_type pm1 = group("P -1");
  EXPECT_EQ(get_multip_pos_crys({{0.1f, 0.2f, 0.3f}}, p1), 1);
  EXPECT_EQ(get_multip_pos_crys({{0.1f, 0.2f, 0.3f}}, pm1), 2);
  EXPECT_EQ(get_multip_pos_crys({{0.5f, 0.0f, 0.5f}}, pm1), 1);
  EXPECT_FLOAT_EQ(get_occ_site({{0.0f, 0.0f, 0.0f}}, pm1), 0.5f);
  // Within 0.001 of the centre for the multiplicity, two points at epss.
  EXPECT_EQ(get_multip_pos_crys({{0.0004f, 0.0f, 0.0f}}, pm1), 1);
  int count = 0;
  std::vector<vec3f> orbit;
  std::vector<int32_t> ptr;
  get_orbit({{0.0004f, 0.0f, 0.0f}}, pm1, count, orbit, &ptr);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(ptr, (std::vector<int32_t>{1, 2}));

  struct stab_case {
    vec3f x;
    vec3f shift;  // of the inversion
  };
  const stab_case cases[] = {{{{0.0f, 0.0f, 0.0f}}, {{0.0f, 0.0f, 0.0f}}},
                             {{{0.5f, 0.5f, 0.5f}}, {{1.0f, 1.0f, 1.0f}}},
                             {{{0.5f, 0.0f, 0.5f}}, {{1.0f, 0.0f, 1.0f}}},
                             // Outside the cell the whole translation is still found.
                             {{{1.5f, 0.5f, -0.5f}}, {{3.0f, 1.0f, -1.0f}}}};
  for (const auto& c : cases) {
    int order = 0;
    std::vector<vec3f> atr;
    get_stabilizerc(c.x, pm1, order, ptr, atr);
    ASSERT_EQ(order, 2);
    EXPECT_EQ(ptr, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(atr[0], (vec3f{}));
    EXPECT_EQ(atr[1], c.shift);
  }
}

TEST_F(Orbits, StabiliserEntriesByTranslationThenOperator) {
  // The origin of P 2/m: every operator fixes it without a translation.
  const space_group_type g = group("P 1 2/m 1");
  int order = 0;
  std::vector<int32_t> ptr;
  std::vector<vec3f> atr;
  get_stabilizerc({{0.0f, 0.0f, 0.0f}}, g, order, ptr, atr);
  EXPECT_EQ(ptr, (std::vector<int32_t>{1, 2, 3, 4}));
  // (1/2,1/2,1/2): 2 needs (1,0,1), -1 needs (1,1,1), m needs (0,1,0).
  get_stabilizerc({{0.5f, 0.5f, 0.5f}}, g, order, ptr, atr);
  ASSERT_EQ(order, 4);
  int inv = 0, two = 0, mirror = 0;
  for (int k = 1; k <= 4; ++k) {
    const std::string& t = g.operator_texts[static_cast<std::size_t>(k - 1)];
    if (t == "-x,-y,-z") inv = k;
    if (t == "-x,y,-z") two = k;
    if (t == "x,-y,z") mirror = k;
  }
  EXPECT_EQ(ptr, (std::vector<int32_t>{1, mirror, two, inv}));
  EXPECT_EQ(atr[1], (vec3f{{0.0f, 1.0f, 0.0f}}));
  EXPECT_EQ(atr[2], (vec3f{{1.0f, 0.0f, 1.0f}}));
  EXPECT_EQ(atr[3], (vec3f{{1.0f, 1.0f, 1.0f}}));
  // A site that is no number, or far beyond any cell, is fixed by the
  // identity alone.
  for (const vec3f x : {vec3f{{std::nanf(""), 0.0f, 0.0f}}, vec3f{{1.0e30f, 1.0e30f, 1.0e30f}}}) {
    get_stabilizerc(x, g, order, ptr, atr);
    EXPECT_EQ(order, 1);
    EXPECT_EQ(ptr, (std::vector<int32_t>{1}));
  }
}

TEST_F(Orbits, OrbitSwitches) {
  // 4c of F -4 3 m: four centring images, one point modulo the centring.
  const space_group_type f = group("F -4 3 m");
  int count = 0;
  std::vector<vec3f> orbit;
  std::vector<int32_t> ptr;
  get_orbit({{0.25f, 0.25f, 0.25f}}, f, count, orbit, &ptr);
  EXPECT_EQ(count, 4);
  get_orbit({{0.25f, 0.25f, 0.25f}}, f, count, orbit, &ptr, {.centring = true});
  EXPECT_EQ(count, 1);
  EXPECT_EQ(ptr, (std::vector<int32_t>{1}));

  const space_group_type p1 = group("P 1");
  get_orbit({{0.75f, 0.5f, 0.2f}}, p1, count, orbit, nullptr, {.centred_range = true});
  ASSERT_EQ(count, 1);
  EXPECT_EQ(orbit[0], (vec3f{{-0.25f, -0.5f, 0.2f}}));

  // Unreduced images keep their cell: -x of 0.1 is -0.1, not 0.9.
  const space_group_type pm1 = group("P -1");
  get_orbit({{0.1f, 0.2f, 0.3f}}, pm1, count, orbit, nullptr, {.no_reduction = true});
  ASSERT_EQ(count, 2);
  EXPECT_FLOAT_EQ(orbit[1][0], -0.1f);
  get_orbit({{0.1f, 0.2f, 0.3f}}, pm1, count, orbit);
  EXPECT_NEAR(orbit[1][0], 0.9f, 1e-6);
}

TEST_F(Orbits, SubOrbits) {
  // General position of P 2/m, operators x,y,z; -x,y,-z; -x,-y,-z; x,-y,z.
  const space_group_type g = group("P 1 2/m 1");
  ASSERT_EQ(g.multiplicity, 4);
  const vec3f x{{0.1f, 0.2f, 0.3f}};
  int count = 0;
  std::vector<vec3f> orbit;
  std::vector<int32_t> sub;
  const int32_t identity_only[] = {1, 0, 0, 0};
  get_suborbits(x, g, identity_only, count, orbit, sub);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(sub, (std::vector<int32_t>{1, 2, 3, 4}));
  // The subgroup 2 splits the orbit into x with its 2-fold image, and the rest.
  const int32_t two[] = {1, 2};
  get_suborbits(x, g, two, count, orbit, sub);
  EXPECT_EQ(sub, (std::vector<int32_t>{1, 1, 2, 2}));
  // The whole group: one sub-orbit.
  const int32_t all[] = {1, 2, 3, 4};
  get_suborbits(x, g, all, count, orbit, sub);
  EXPECT_EQ(sub, (std::vector<int32_t>{1, 1, 1, 1}));
  // Numbers outside the group are passed over; a missing identity leaves a 0.
  const int32_t odd[] = {2, 99, -3};
  get_suborbits(x, g, odd, count, orbit, sub);
  EXPECT_EQ(sub, (std::vector<int32_t>{0, 1, 0, 2}));

  // I-centred: the centring images are one point, unless primitive is asked.
  const space_group_type i = group("I 2 2 2");
  get_suborbits(x, i, identity_only, count, orbit, sub);
  EXPECT_EQ(count, 4);
  get_suborbits(x, i, identity_only, count, orbit, sub, {.primitive = true});
  EXPECT_EQ(count, 8);
}

}  // namespace
