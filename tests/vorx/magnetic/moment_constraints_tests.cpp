// Constraints on magnetic moments: the constrained moment must be left
// invariant by every operator that fixes its site, and the codes must name
// the free parameters in turn.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "vorx/magnetic/magnetic_structures.hpp"
#include "vorx/text_math/math_3d.hpp"

namespace {

using namespace vorx;

// A group from rotations and time inversions, translations zero; the moment
// matrix of each is its time inversion times det(R) R.
magnetic_space_group_type point_group_of(const std::vector<std::pair<mat3i, int>>& ops, int type = 3) {
  magnetic_space_group_type g;
  g.group_type = type;
  g.centring_count = 1;
  g.centring_vectors = {vec3f{}};
  for (const auto& [r, p] : ops) {
    g.operators.push_back({r, {}});
    mat3i m = r;
    // Moments are axial vectors, so the mirror mxy (determinant -1, time inversion 1) gets the
    // factor -1 and turns (m1, m2, m3) into (-m2, -m1, -m3).
    const int f = determ_a_i(r) * p;
    for (int32_t& v : m.a) v *= f;
    g.magnetic_operators.push_back({m, static_cast<float>(p)});
    g.operator_texts.push_back("op");
    g.moment_texts.push_back("mom");
  }
  g.multiplicity = static_cast<int32_t>(ops.size());
  g.reduced_op_count = g.multiplicity;
  return g;
}

const mat3i e = mat3i::identity();
const mat3i c2z = mat3i::from_rows({{-1, 0, 0}}, {{0, -1, 0}}, {{0, 0, 1}});
const mat3i c4z = mat3i::from_rows({{0, -1, 0}}, {{1, 0, 0}}, {{0, 0, 1}});
const mat3i c4z3 = mat3i::from_rows({{0, 1, 0}}, {{-1, 0, 0}}, {{0, 0, 1}});
const mat3i mxy = mat3i::from_rows({{0, 1, 0}}, {{1, 0, 0}}, {{0, 0, 1}});  // mirror exchanging x and y
const mat3i inv = mat3i::from_rows({{-1, 0, 0}}, {{0, -1, 0}}, {{0, 0, -1}});

// Runs through all operators of the group, not just a stabiliser, so it holds only for a site that
// every operator fixes. The rows below use the origin, and the groups have no translations.
void expect_invariant(const magnetic_space_group_type& g, const std::array<float, 3>& m, const char* name) {
  for (const auto& op : g.magnetic_operators) {
    const vec3f v{{m[0], m[1], m[2]}};
    const vec3f w = op.rotation.as<float>() * v;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(w[i], v[i], 1e-5f) << name << " component " << i + 1;
  }
}

// A moment is replaced by its average over the operators fixing the site. For the mirror row (2,
// 0, 5) averages with (0, -2, -5) to (1, -1, 0). Where the operators leave no direction free,
// moment and codes are all zero.
TEST(MomentConstraints, SiteSymmetriesGiveInvariantMomentsAndCodes) {
  struct row {
    const char* name;
    std::vector<std::pair<mat3i, int>> ops;
    int type;
    std::array<float, 3> moment;
    std::array<float, 3> want_moment;
    std::array<float, 3> want_codes;
    // A code is ten times the parameter number plus the multiplier, with the sign in front, so
    // starting from 4 the first free parameter is 5 and its code 51. In the rows with m1 = m2 or
    // m1 = -m2 both components share 51, yet the counter still advances by the two free
    // directions, to 6.
    int want_num_codes;  // from k0 = 4
  };
  const row rows[] = {
      {"2z", {{e, 1}, {c2z, 1}}, 1, {1.0f, 2.0f, 3.0f}, {0, 0, 3.0f}, {0, 0, 51}, 5},
      {"2z'", {{e, 1}, {c2z, -1}}, 3, {1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 0}, {51, 61, 0}, 6},
      {"2z' with m1 = m2", {{e, 1}, {c2z, -1}}, 3, {1.5f, 1.5f, 3.0f}, {1.5f, 1.5f, 0}, {51, 51, 0}, 6},
      {"2z' with m1 = -m2", {{e, 1}, {c2z, -1}}, 3, {1.5f, -1.5f, 3.0f}, {1.5f, -1.5f, 0}, {51, -51, 0}, 6},
      {"4z", {{e, 1}, {c4z, 1}, {c2z, 1}, {c4z3, 1}}, 1, {1.0f, 2.0f, 3.0f}, {0, 0, 3.0f}, {0, 0, 51}, 5},
      {"4z' (no moment)", {{e, 1}, {c4z, -1}, {c2z, 1}, {c4z3, -1}}, 3, {1.0f, 2.0f, 3.0f}, {0, 0, 0}, {0, 0, 0}, 4},
      {"mirror x<->y", {{e, 1}, {mxy, 1}}, 1, {2.0f, 0.0f, 5.0f}, {1.0f, -1.0f, 0}, {51, -51, 0}, 5},
      {"-1' (no moment)", {{e, 1}, {inv, -1}}, 3, {1.0f, 2.0f, 3.0f}, {0, 0, 0}, {0, 0, 0}, 4},
      {"-1", {{e, 1}, {inv, 1}}, 1, {1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 3.0f}, {51, 61, 71}, 7},
      {"grey 1'", {{e, 1}, {e, -1}}, 2, {1.0f, 2.0f, 3.0f}, {0, 0, 0}, {0, 0, 0}, 4},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto g = point_group_of(r.ops, r.type);
    std::array<float, 3> m = r.moment;
    // Nonzero codes ask for refinement; all zeros would make the call leave the moment alone, as
    // the next test shows.
    std::array<float, 3> codes{1, 1, 1};
    int32_t k = 4;
    get_moment_ctr(vec3f{}, m, g, k, codes, nullptr);  // the origin is fixed by every row
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(m[static_cast<std::size_t>(i)], r.want_moment[static_cast<std::size_t>(i)], 1e-5f) << i + 1;
      EXPECT_NEAR(codes[static_cast<std::size_t>(i)], r.want_codes[static_cast<std::size_t>(i)], 1e-4f) << i + 1;
    }
    EXPECT_EQ(k, r.want_num_codes);
    expect_invariant(g, m, r.name);
  }
}

TEST(MomentConstraints, UnrefinedMomentsAndGeneralPositions) {
  const auto g = point_group_of({{e, 1}, {c2z, 1}}, 1);
  // The site lies on the twofold axis, where the constraint would clear the first two components.
  // With all codes zero nothing is refined, so the moment and the counter must come back
  // untouched.
  std::array<float, 3> m{1, 2, 3}, codes{0, 0, 0};
  int32_t k = 4;
  get_moment_ctr(vec3f{{0.0f, 0.0f, 0.3f}}, m, g, k, codes);
  EXPECT_EQ(m, (std::array<float, 3>{1, 2, 3}));
  EXPECT_EQ(k, 4);

  // One nonzero code is enough to have the whole moment treated: all three components receive
  // codes, including the two that entered as zero. Off the axis only the identity fixes the site,
  // so nothing is tied.
  codes = {1, 0, 0};
  get_moment_ctr(vec3f{{0.1f, 0.2f, 0.3f}}, m, g, k, codes);  // off the axis
  EXPECT_EQ(codes, (std::array<float, 3>{51, 61, 71}));
  EXPECT_EQ(k, 7);
  EXPECT_EQ(m, (std::array<float, 3>{1, 2, 3}));

  // A stabiliser handed in is used as it is.
  const std::array<int32_t, 2> ops{1, 2};
  // Both operators are listed, numbered from 1, with zero shifts, although the second does not fix
  // the position passed below. The result (0, 0, 11) can therefore only come from the given
  // stabiliser, and 11 is parameter 1 because the counter restarts at 0.
  const std::array<vec3f, 2> shifts{};
  const site_stabilizer stab{2, ops, shifts};
  codes = {1, 1, 1};
  k = 0;
  get_moment_ctr(vec3f{{0.1f, 0.2f, 0.3f}}, m, g, k, codes, &stab);
  EXPECT_EQ(codes, (std::array<float, 3>{0, 0, 11}));
}

TEST(RefinementCodes, ProjectorsOfDimensionThree) {
  struct row {
    const char* name;
    // The matrices used here are symmetric, so these rows would not notice rows and columns being
    // exchanged.
    std::array<double, 9> matrix;  // by columns
    std::array<float, 3> values;
    int want_free;
    std::array<const char*, 3> letters;
    std::array<float, 3> multipliers;
    std::array<float, 3> constrained;
  };
  // The line rows use the projector v v^T / 5 for v = (1, 2, 0), giving 0.2, 0.4 and 0.8. The
  // first value leads: 0.5 makes the second 2 * 0.5 = 1 and the 7s are ignored. If the leading
  // value is zero the letters become "0", but the free count stays 1 and the multipliers stay 1,
  // 2, 0. Equal magnitudes under the identity share a letter, with the sign in the multiplier,
  // while three parameters are still counted.
  const row rows[] = {
      {"zero matrix", {}, {1, 2, 3}, 0, {"0", "0", "0"}, {0, 0, 0}, {0, 0, 0}},
      {"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 2, 3}, 3, {"a", "b", "c"}, {1, 1, 1}, {1, 2, 3}},
      {"identity, tied values", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 1, -1}, 3, {"a", "a", "a"}, {1, 1, -1}, {1, 1, -1}},
      {"line (1,2,0)", {0.2, 0.4, 0, 0.4, 0.8, 0, 0, 0, 0}, {0.5f, 7, 7}, 1, {"a", "a", "0"}, {1, 2, 0}, {0.5f, 1, 0}},
      {"line (1,2,0), zero first value", {0.2, 0.4, 0, 0.4, 0.8, 0, 0, 0, 0}, {0, 7, 7}, 1, {"0", "0", "0"},
       {1, 2, 0}, {0, 0, 0}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::array<double, 9> a = r.matrix;
    std::array<float, 3> mult{}, values{};
    std::array<std::string, 3> letters;
    // No row expects -1, so a call that failed to set the count would show up.
    int32_t nfree = -1;
    get_refinement_codes(3, r.values, a, nfree, mult, letters, values);
    EXPECT_EQ(nfree, r.want_free);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(letters[i], r.letters[i]) << i + 1;
      EXPECT_NEAR(mult[i], r.multipliers[i], 1e-5f) << i + 1;
      EXPECT_NEAR(values[i], r.constrained[i], 1e-5f) << i + 1;
    }
  }
}

}  // namespace
