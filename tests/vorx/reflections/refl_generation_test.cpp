// Full-sphere generation: for groups of every crystal system and centring,
// the list is exactly the set of non-absent indices of the shell (absence
// from the structure factor of a general position), each once, with the
// multiplicity of its point-group orbit; loop orders, index ranges, shell
// limits and the caller's array.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include "refl_test_support.hpp"
#include "vorx/reflections/reflections_utilities.hpp"

namespace vorx {
namespace {

using namespace refl_test;

// A limit of 0.5 means a sphere of radius 2 x 0.5 = 1, volume about 4.19; times the cell volume
// 100 that is about 419 points, and the expected 439 lies some 5% above. With smin equal to smax
// just that margin is left, 20. Leaving mult out gives half the count of mult 1, and mult 4 gives
// 878 / 4 = 219, rounded down.
TEST(GetMaxnumref, VolumeOfTheShellInReciprocalSpace) {
  EXPECT_EQ(get_maxnumref(0.5f, 100.0f), 439);
  EXPECT_EQ(get_maxnumref(0.5f, 100.0f, 0.5f), 20);
  EXPECT_EQ(get_maxnumref(0.5f, 100.0f, std::nullopt, 0), 878);  // mult 0 taken as 1
  EXPECT_EQ(get_maxnumref(0.5f, 100.0f, std::nullopt, 4), 219);
  // A shell far beyond any count saturates instead of wrapping round.
  EXPECT_EQ(get_maxnumref(1.0e4f, 1.0e6f), INT32_MAX);
  // The estimate here is above 3e19, more than a 64-bit integer holds, so the limit has to be
  // applied before the value is converted to an integer.
  EXPECT_EQ(get_maxnumref(1.0e4f, 1.0e6f, std::nullopt, 1), INT32_MAX);
}

// smin and smax are in the units of hs_i, half the length of the reciprocal vector.
struct gen_case {
  const char* symbol;
  cell_type cl;
  float smin, smax;
};

// Two cases start their shell above zero (P -1 and I 2 2 2), so the lower limit is tried as well.
// The list test wants more than 100 reflections from a case, so a new entry needs a large enough
// cell or smax.
std::vector<gen_case> dozen_groups() {
  return {
      {"P 1", cell(5.1f, 6.2f, 7.3f, 81.0f, 97.0f, 103.0f), 0.0f, 0.5f},
      {"P -1", cell(5.1f, 6.2f, 7.3f, 81.0f, 97.0f, 103.0f), 0.2f, 0.5f},
      {"P 21/c", cell(6.0f, 7.0f, 8.0f, 90.0f, 105.0f, 90.0f), 0.0f, 0.5f},
      {"C 2/c", cell(9.0f, 6.0f, 8.0f, 90.0f, 110.0f, 90.0f), 0.0f, 0.45f},
      {"P 21 21 21", cell(5.0f, 6.0f, 7.0f), 0.0f, 0.55f},
      {"I 2 2 2", cell(6.0f, 7.0f, 8.0f), 0.1f, 0.5f},
      {"F m -3 m", cell(6.0f, 6.0f, 6.0f), 0.0f, 0.7f},
      {"F d -3 m:1", cell(8.0f, 8.0f, 8.0f), 0.0f, 0.55f},
      {"P 61 2 2", cell(5.0f, 5.0f, 9.0f, 90.0f, 90.0f, 120.0f), 0.0f, 0.55f},
      {"R -3 c:H", cell(5.0f, 5.0f, 13.0f, 90.0f, 90.0f, 120.0f), 0.0f, 0.5f},
      {"I a -3 d", cell(10.0f, 10.0f, 10.0f), 0.0f, 0.45f},
      {"P 4/n:1", cell(6.0f, 6.0f, 5.0f), 0.0f, 0.55f},
      // Strongly oblique axes: the cross terms of the metric move each
      // row's part within the shell far off its middle.
      {"P 1", cell(4.0f, 9.0f, 15.0f, 62.0f, 118.0f, 71.0f), 0.0f, 0.45f},
  };
}

// Builds the expected set by brute force over a cube of indices, independently of the generator's
// own loops and absence rules, then compares it with the generated list.
TEST(HklGenSxtalList, EveryAllowedReflectionOfTheShellOnce) {
  for (const auto& c : dozen_groups()) {
    SCOPED_TRACE(c.symbol);
    const space_group_type g = group(c.symbol);
    const auto pg = point_group(g, false);
    const auto pgf = point_group(g, true);
    std::set<hkl_key> want;
    for (int i = 0; i < 3; ++i) ASSERT_GT(c.cl.lengths[i], 0.0f);
    // An index can't exceed its axis length times the length of the reciprocal vector, 2 smax. The
    // longest axis serves for all three: for the last case 2 x 0.45 x 15 = 13.5, cut to 13, plus a
    // margin of 3 gives 16. A smaller cube would miss reflections and blame the generator.
    const int lim = static_cast<int>(2.0f * c.smax * std::max({c.cl.lengths[0], c.cl.lengths[1], c.cl.lengths[2]})) + 3;
    for (int h = -lim; h <= lim; ++h)
      for (int k = -lim; k <= lim; ++k)
        for (int l = -lim; l <= lim; ++l) {
          const vec3i v{{h, k, l}};
          if (v == vec3i{}) continue;
          const float s = hs_i(v, c.cl);
          if (s < c.smin || s > c.smax) continue;
          if (!absent_by_structure_factor(v, g)) want.insert(key(v));
        }
    // Starts at a value no count can have, so a generator that forgets to set it is caught.
    int32_t n = -1;
    reflection_list_type list;
    hkl_gen_sxtal_list(c.cl, g, c.smin, c.smax, n, list);
    ASSERT_EQ(n, list.nref);
    ASSERT_EQ(list.ref.size(), static_cast<std::size_t>(n));
    std::set<hkl_key> got;
    for (int i = 1; i <= n; ++i) {
      const reflection_type& r = list.reflection(i);
      ASSERT_NE(r.h, vec3i{});
      ASSERT_TRUE(got.insert(key(r.h)).second) << "twice: " << r.h[0] << r.h[1] << r.h[2];
      // The stored multiplicity leaves Friedel mates out, while hkl_multi with true is held
      // against the orbit that includes them.
      ASSERT_EQ(r.mult, static_cast<int>(orbit(r.h, pg).size())) << r.h[0] << " " << r.h[1] << " " << r.h[2];
      ASSERT_EQ(hkl_multi(r.h, g, true), static_cast<int>(orbit(r.h, pgf).size()));
      // Exact equality of floats is intended: the stored value has to be what hs_i returns for the
      // same indices and cell.
      ASSERT_EQ(r.s, hs_i(r.h, c.cl));
      // With the three filled fields cleared, the record must equal a default one, which shows
      // that the generator leaves the remaining fields at their defaults.
      reflection_type rest = r;
      rest.h = {};
      rest.mult = 0;
      rest.s = 0.0f;
      ASSERT_EQ(rest, reflection_type{});
      // Loop order: h outermost, l innermost, each ascending.
      if (i > 1) {
        ASSERT_LT(key(list.reflection(i - 1).h), key(r.h));
      }
    }
    EXPECT_EQ(got, want);
    EXPECT_GT(n, 100);
  }
}

// The limits come from hs_i itself, so (2 1 1) and (1 0 0) lie on them bit for bit. A strict
// comparison in the generator, or a slightly different formula for s, would lose one of them.
TEST(HklGenSxtalList, ShellLimitsAreInclusive) {
  const cell_type cl = cell(4.0f, 5.0f, 6.0f);
  const space_group_type g = group("P 1");
  const vec3i outer{{2, 1, 1}}, inner{{1, 0, 0}};
  const float smax = hs_i(outer, cl), smin = hs_i(inner, cl);
  int32_t n = 0;
  reflection_list_type list;
  hkl_gen_sxtal_list(cl, g, smin, smax, n, list);
  bool has_outer = false, has_inner = false;
  for (const auto& r : list.ref) {
    has_outer |= r.h == outer;
    has_inner |= r.h == inner;
    EXPECT_GE(r.s, smin);
    EXPECT_LE(r.s, smax);
  }
  EXPECT_TRUE(has_outer);
  EXPECT_TRUE(has_inner);
}

std::vector<vec3i> indices(const reflection_list_type& list) {
  std::vector<vec3i> v;
  for (const auto& r : list.ref) v.push_back(r.h);
  return v;
}

TEST(HklGenSxtalList, LoopOrderAndIndexRanges) {
  const cell_type cl = cell(6.0f, 7.0f, 8.0f, 90.0f, 105.0f, 90.0f);
  const space_group_type g = group("P 21/c");
  int32_t n = 0;
  reflection_list_type base, other;
  hkl_gen_sxtal_list(cl, g, 0.0f, 0.4f, n, base);
  // ord (1, 2, 3): l outermost, h fastest.
  hkl_gen_sxtal_list(cl, g, 0.0f, 0.4f, n, other, {vec3i{{1, 2, 3}}, std::nullopt});
  // Reversing the indices makes plain tuple order equal to the loop order under test, with l most
  // significant and h least.
  auto lkh = [](const vec3i& h) { return std::make_tuple(h[2], h[1], h[0]); };
  ASSERT_EQ(other.nref, base.nref);
  for (int i = 2; i <= other.nref; ++i) ASSERT_LT(lkh(other.reflection(i - 1).h), lkh(other.reflection(i).h));
  std::vector<vec3i> a = indices(base), b = indices(other);
  auto lex = [](const vec3i& x, const vec3i& y) { return key(x) < key(y); };
  // Only `b` is sorted, as `base` already comes in h, k, l order. Equality then means the loop
  // order changes the sequence but not the content.
  std::sort(b.begin(), b.end(), lex);
  EXPECT_EQ(a, b);
  // Not a permutation: the default order.
  hkl_gen_sxtal_list(cl, g, 0.0f, 0.4f, n, other, {vec3i{{1, 1, 3}}, std::nullopt});
  EXPECT_EQ(indices(other), a);
  // The octant 0..5, still bounded by the shell (l reaches 6 in it); a range far wider
  // than the sphere gives the same list as the automatic box.
  hkl_gen_sxtal_list(cl, g, 0.0f, 0.4f, n, other, {std::nullopt, std::array<vec3i, 2>{vec3i{}, vec3i{{5, 5, 5}}}});
  // Filtering `a` keeps its order, so the comparison checks the sequence too. Both ends of the
  // range, 0 and 5, belong to it.
  std::vector<vec3i> octant;
  for (const auto& h : a)
    if (h[0] >= 0 && h[1] >= 0 && h[2] >= 0 && h[0] <= 5 && h[1] <= 5 && h[2] <= 5) octant.push_back(h);
  EXPECT_EQ(indices(other), octant);
  // Looping over this range as given would visit about 8e18 index triples, so the test also relies
  // on the range being cut to the box of the sphere.
  hkl_gen_sxtal_list(cl, g, 0.0f, 0.4f, n, other,
                     {std::nullopt, std::array<vec3i, 2>{vec3i{{-1000000, -1000000, -1000000}}, vec3i{{1000000, 1000000, 1000000}}}});
  EXPECT_EQ(indices(other), a);
}

// The list and n start with old content, four slots and 7, to show that an empty result clears
// them. In the second call the smallest s of the cell is 1 / (2 x 5) = 0.1, well above 0.05.
TEST(HklGenSxtalList, EmptyShellsGiveAnEmptyList) {
  const cell_type cl = cell(5.0f, 5.0f, 5.0f);
  const space_group_type g = group("P m -3 m");
  reflection_list_type list;
  init_reflist(list, 4);
  int32_t n = 7;
  hkl_gen_sxtal_list(cl, g, 0.5f, 0.4f, n, list);  // smin > smax
  EXPECT_EQ(n, 0);
  EXPECT_EQ(list.nref, 0);
  EXPECT_TRUE(list.ref.empty());
  hkl_gen_sxtal_list(cl, g, 0.0f, 0.05f, n, list);  // below the first lattice point
  EXPECT_EQ(n, 0);
}

TEST(HklGenSxtalReflection, FillsTheCallersArray) {
  const cell_type cl = cell(5.0f, 6.0f, 7.0f);
  const space_group_type g = group("P 21 21 21");
  int32_t n = 0;
  reflection_list_type list;
  hkl_gen_sxtal_list(cl, g, 0.0f, 0.5f, n, list);
  // The nines mark entries that were not written. When the array is too short, n is the number
  // stored, 10, not the number of reflections in the shell, and the entries are the first ten of
  // the full list.
  std::vector<reflect_type> small(10, reflect_type{{{9, 9, 9}}, 9, 9.0f, 9});
  hkl_gen_sxtal_reflection(cl, g, 0.0f, 0.5f, n, small);
  ASSERT_EQ(n, 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(small[i].h, list.ref[i].h);
    EXPECT_EQ(small[i].mult, list.ref[i].mult);
    EXPECT_EQ(small[i].s, list.ref[i].s);
    EXPECT_EQ(small[i].contribution, 0);
  }
  std::vector<reflect_type> big(list.ref.size() + 5, reflect_type{{{9, 9, 9}}, 9, 9.0f, 9});
  hkl_gen_sxtal_reflection(cl, g, 0.0f, 0.5f, n, big);
  ASSERT_EQ(n, list.nref);
  for (int i = 0; i < n; ++i) EXPECT_EQ(big[i].h, list.ref[i].h);
  // Entries past the last reflection are reset to default values, so none of the caller's nines
  // remain.
  for (std::size_t i = n; i < big.size(); ++i) EXPECT_EQ(big[i], reflect_type{});
  // An array of length zero is accepted and gives n = 0.
  hkl_gen_sxtal_reflection(cl, g, 0.0f, 0.5f, n, std::span<reflect_type>());
  EXPECT_EQ(n, 0);
}

}  // namespace
}  // namespace vorx
