// Laue reflection records and lists, nodal indices and the harmonics that
// share a spot, and the listing of a list.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "laue/geometry/laue_reflections.hpp"
#include "laue/geometry/laue_spots.hpp"
#include "scratch_files.hpp"
#include "spot_fixtures.hpp"

using namespace tessaryne;
using laue_test::lines_written;

namespace {

// P 1: no absences.
vorx::space_group_type triclinic() {
  // The identity alone maps a reflection onto itself with no phase shift, so the absence test can
  // reject nothing and each order in reach counts.
  vorx::space_group_type g;
  g.operators.push_back({vorx::mat3i::identity(), vorx::vec3f{}});
  g.multiplicity = 1;
  return g;
}

// A glide that swaps x and y with a translation a/2: (h, h, 0) is absent for
// odd h, so (1,1,0) and (3,3,0) are, (2,2,0) and (4,4,0) are not.
vorx::space_group_type with_glide() {
  // Starts from the identity of the triclinic group and adds the glide as the second operator;
  // multiplicity is then raised to 2 so that it agrees with the operator list.
  vorx::space_group_type g = triclinic();
  // The swap turns (h, k, l) into (k, h, l), so only reflections with h = k map onto themselves.
  // The half translation then gives a phase of h/2 turns: half a turn for h = 1 or 3, a whole one
  // for h = 2.
  const vorx::mat3i swap = vorx::mat3i::from_rows({{0, 1, 0}}, {{1, 0, 0}}, {{0, 0, 1}});
  g.operators.push_back({swap, vorx::vec3f{{0.5f, 0.0f, 0.0f}}});
  g.multiplicity = 2;
  return g;
}

// d and lambda belong to the reflection itself, not to its lowest order, and are not checked
// against each other. With nodal index n, order i of the same spot lies at lambda n/i and d n/i:
// (2,2,0) with d 2.0 and lambda 1.0 puts order 3 at lambda 0.667 and d 1.333.
laue_ref_type reflection(float h, float k, float l, float d, float lambda) {
  laue_ref_type r;
  r.status = 0;
  r.indices = vorx::vec3f{{h, k, l}};
  r.d_spacing = d;
  r.lambda = lambda;
  return r;
}

}  // namespace

TEST(LaueRecords, DefaultsResetAndAllocation) {
  // A new record starts at status -1, whereas init_laue_ref below sets 0 and keeps the domain.
  laue_ref_type fresh;
  EXPECT_EQ(fresh.status, -1);
  EXPECT_EQ(fresh.domain, 1);

  laue_ref_type r;
  r.domain = 3;
  r.status = 2;
  r.lambda = 1.5f;
  r.x = 4.0f;
  r.harmonic = 2;
  init_laue_ref(r);
  EXPECT_EQ(r.domain, 3);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.lambda, 0.0f);
  EXPECT_EQ(r.x, 0.0f);
  EXPECT_EQ(r.harmonic, 0);

  laue_ref_list_type list;
  EXPECT_EQ(list.count, 0);
  allocate_laue_ref_list(list, 3);
  // Entry 2 is changed so that a mere resize to two entries would show: its domain must be 1
  // again, which init_laue_ref alone would leave at 2.
  list.reflection(2).lambda = 2.0f;
  list.reflection(2).domain = 2;
  allocate_laue_ref_list(list, 2);  // drops the earlier ones
  ASSERT_EQ(list.reflections.size(), 2u);
  for (const auto& e : list.reflections) {
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.domain, 1);
    EXPECT_EQ(e.lambda, 0.0f);
  }
  allocate_laue_ref_list(list, 0);
  EXPECT_EQ(list.count, 0);
  EXPECT_TRUE(list.reflections.empty());
  // A negative size gives an empty list, as zero does.
  allocate_laue_ref_list(list, -2);
  EXPECT_TRUE(list.reflections.empty());
}

TEST(LaueRecords, StatusTexts) {
  EXPECT_EQ(laue_status_comment(0), "  ");
  EXPECT_EQ(laue_status_comment(-3), " Oposite side of Ewald spheres ");
  EXPECT_EQ(laue_status_comment(4), " Non-indexed experimental peak ");
  // Text 4 needs the second argument left at its default; with false it falls back to the same
  // text as the unknown status 5.
  EXPECT_EQ(laue_status_comment(4, false), " This comment should not be here! ");
  EXPECT_EQ(laue_status_comment(5), " This comment should not be here! ");
}

TEST(NodalIndices, TheNodalIndexIsTheGcd) {
  int32_t out[3];
  for (int32_t h = -30; h <= 30; ++h)
    for (int32_t k = -30; k <= 30; ++k)
      for (int32_t l = -30; l <= 30; ++l) {
        const int32_t in[3] = {h, k, l};
        int32_t n = 0;
        nodal_indices(in, out, n);
        const int32_t g = std::gcd(std::gcd(h, k), l);
        // For (0,0,0) std::gcd gives 0, but the index must be 1, or the reduction would divide by
        // zero.
        const int32_t want = g <= 1 ? 1 : g;
        ASSERT_EQ(n, want) << h << " " << k << " " << l;
        // Multiplying back also checks the signs: (6,-9,12) must give 3 and (2,-3,4).
        for (int i = 0; i < 3; ++i) ASSERT_EQ(out[i] * n, in[i]);
      }
  // Any length; components of 7919 and more are left as they are.
  const int32_t four[4] = {6, 9, -12, 0};
  int32_t four_out[4], n = 0;
  nodal_indices(four, four_out, n);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(four_out[2], -4);
  // The true gcd is 15838, so an index of 1 shows that the size limit was applied.
  const int32_t big[3] = {7919 * 2, 0, 0};
  nodal_indices(big, out, n);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(out[0], 7919 * 2);
}

TEST(LaueMult, HarmonicsThatReachTheSpot) {
  auto d = laue_test::default_cylinder();  // d_min 1, lambda 0.7 .. 4
  const auto p1 = triclinic();
  struct mult_case {
    const char* why;
    float lambda_min;
    bool glide;
    float lambda;
    int nodal, mult;
  };
  // Both lower limits are inclusive: in the second case order 4 lies exactly at lambda 0.5 and d
  // 1.0, and counts.
  const mult_case cases[] = {
      {"i = 1 at 2.0, itself, i = 3 stops at 0.667", 0.7f, false, 1.0f, 2, 2},
      {"i = 3, 4 count; i = 5 stops at d 0.8", 0.5f, false, 1.0f, 2, 4},
      {"(1,1,0) and (3,3,0) absent", 0.5f, true, 1.0f, 2, 2},
      {"its own lambda 4.5 above the band still counts; i = 3, 4 too", 0.7f, false, 4.5f, 2, 3},
  };
  for (const auto& c : cases) {
    d.lambda_min = c.lambda_min;
    auto r = reflection(2, 2, 0, 2.0f, c.lambda);
    // Impossible values beforehand prove that laue_mult writes both fields.
    r.multiplicity = r.nodal_index = -9;
    laue_mult(d, c.glide ? with_glide() : p1, r);
    EXPECT_EQ(r.nodal_index, c.nodal) << c.why;
    EXPECT_EQ(r.multiplicity, c.mult) << c.why;
  }
  // (3, 3, 0) at 2.0: i = 1 at 6.0 is above the band but does not end the
  // count; i = 2 (3.0) and i = 4 (1.5) count, i = 5 stops at d 0.9.
  d.lambda_min = 0.7f;
  // Order 5 would have lambda 1.2, still in the band, so here the d limit alone ends the count.
  auto r = reflection(3, 3, 0, 1.5f, 2.0f);
  laue_mult(d, p1, r);
  EXPECT_EQ(r.nodal_index, 3);
  EXPECT_EQ(r.multiplicity, 3);
}

TEST(LaueMult, NoLimitsStillEnds) {
  auto d = laue_test::default_cylinder();
  d.d_min = 0.0f;
  d.lambda_min = 0.0f;
  // Lambda 1.0 at order 1 is already below the upper band limit and higher orders only get
  // shorter, so none is left out and only the fixed bound can stop the loop.
  auto r = reflection(1, 2, 3, 2.0f, 1.0f);
  laue_mult(d, triclinic(), r);
  EXPECT_EQ(r.nodal_index, 1);
  EXPECT_EQ(r.multiplicity, laue_mult_max_harmonic);  // every order up to the bound
}

TEST(LaueListing, WithAndWithoutOrder) {
  const auto d = laue_test::default_cylinder();
  laue_ref_list_type list;
  allocate_laue_ref_list(list, 3);
  const vorx::mat3f tenth = 0.1f * vorx::mat3f::identity();
  list.reflection(1).indices = vorx::vec3f{{3, -3, 0}};
  list.reflection(2).indices = vorx::vec3f{{0, 1, 0}};
  calc_laue_spot_xz_angles(d, list.reflection(1), tenth);
  calc_laue_spot_xz_angles(d, list.reflection(2), tenth);
  list.reflection(1).int_calc = 12.5f;
  // The third record is never placed; its unknown status makes the listing use the fallback text.
  list.reflection(3).status = 5;
  const auto spg = triclinic();

  // An empty order selects the listing with a status text and without detector positions.
  const auto plain = lines_written("listing_plain.txt", [&](int32_t u) { print_laue_ref_list(d, spg, list, {}, u); });
  // Five heading lines, then one row for each of the three records.
  ASSERT_EQ(plain.size(), 8u);
  EXPECT_EQ(plain[0], "");
  EXPECT_EQ(plain[1], "");
  EXPECT_EQ(plain[2], "   => List of Laue reflections:");
  EXPECT_EQ(plain[4],
            "   h   k   l   Mul   Nod   Lambda    D-spc    Gamma     Nu     2Theta       Hx       Hy       Hz         "
            "Status");
  // (3,-3,0) is 3 (1,-1,0): orders 1 (10.0) and 2 (5.0) lie above the band,
  // 3 is itself, 4 to 7 count and 8 has d 0.884: multiplicity 5.
  EXPECT_EQ(plain[5],
            "   3  -3   0     5     3  3.33333  2.35702   90.000    0.000   90.000  (  0.30000 -0.30000  0.00000 )  <-- ");
  EXPECT_EQ(plain[6],
            "   0   1   0     0     0  0.00000  0.00000    0.000    0.000    0.000  (  0.00000  0.10000  0.00000 )  <-- "
            " Oposite side of Ewald spheres");
  EXPECT_TRUE(plain[7].ends_with(" )  <--  This comment should not be here!")) << plain[7];

  // Order entries count from 1, like list.reflection().
  const int32_t order[3] = {2, 1, 3};
  const auto ordered = lines_written("listing_ordered.txt", [&](int32_t u) {
    print_laue_ref_list(d, spg, list, std::span<const int32_t>(order), u);
  });
  // The (0,1,0) record has lambda and d 0, so no higher order passes the limits and only the
  // reflection itself counts: the row shows 1 and 1, where the plain listing showed the stored
  // zeros.
  ASSERT_EQ(ordered.size(), 8u);
  EXPECT_EQ(ordered[4],
            "   h   k   l   Mul   Nod   Lambda    D-spc    Gamma     Nu     2Theta    X(mm)    Z(mm)       Hx       "
            "Hy       Hz               F2           sTheta      sPhi");
  // Status -3 printed with its zero angles and no text; its harmonics are
  // recomputed all the same.
  EXPECT_EQ(ordered[5].substr(0, 60), "   0   1   0     1     1  0.00000  0.00000    0.000    0.000");
  // X is the arc at gamma 90 on the 159.155 mm cylinder, 159.155 times pi/2 = 250.00. The last two
  // columns are 0 because the placement above left the spherical angles unset; this vector's true
  // theta would be 90.
  EXPECT_EQ(ordered[6], std::string("   3  -3   0") + "     5     3" + "  3.33333  2.35702" +
                            "   90.000    0.000   90.000" + "   250.00     0.00" + "  (" +
                            "  0.30000 -0.30000  0.00000" + " )  " + "     12.5000" + "         0.000" +
                            "         0.000");
  // An order entry that names no reflection is left out.
  const int32_t bad[3] = {1, 9, 0};
  const auto skipped = lines_written("listing_bad.txt", [&](int32_t u) {
    print_laue_ref_list(d, spg, list, std::span<const int32_t>(bad), u);
  });
  // Five heading lines and the row of entry 1; 9 is past the end and 0 lies before the first.
  EXPECT_EQ(skipped.size(), 6u);
}
