// The orientation search on patterns the simulation predicts for known
// crystals and orientations, its failures, and its tables checked against
// crystallography (Laue-class orders, angles between rows).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "laue/geometry/laue_spots.hpp"
#include "laue/orientation/orientation_search.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "orientation_fixtures.hpp"
#include "tests/laue/test_job.hpp"
#include "vorx/geometry/geometry_calc.hpp"

namespace {

using namespace tessaryne;
using orient_test::crystal_case;

struct round_trip_case {
  crystal_case crystal;
  const char* detector;  // orient_test::make_detector
  vorx::vec3f angles;    // true U angles
  bool strict = true;    // false: relaxed conditions
  int32_t exhaust = 0;   // non-zero: every pair of orienting spots tried
};

const round_trip_case round_trips[] = {
    {{"F m -3 m", 5.64f, 5.64f, 5.64f, 90.0f, 90.0f, 90.0f}, "cylinder", {{17.0f, 33.0f, 61.0f}}},
    {{"P n m a", 5.5f, 7.7f, 5.4f, 90.0f, 90.0f, 90.0f}, "flat forward", {{40.0f, 12.0f, 205.0f}}},
    {{"P 1 21/c 1", 5.1f, 8.2f, 9.3f, 90.0f, 104.0f, 90.0f}, "flat back", {{300.0f, 75.0f, 20.0f}}},
    {{"P -1", 5.2f, 6.3f, 7.4f, 82.0f, 95.0f, 103.0f}, "tilted cylinder", {{123.0f, 8.0f, 99.0f}}},
    {{"P 1 21/c 1", 5.1f, 8.2f, 9.3f, 90.0f, 104.0f, 90.0f}, "cylinder", {{10.0f, 200.0f, 45.0f}}},
    {{"F m -3 m", 5.64f, 5.64f, 5.64f, 90.0f, 90.0f, 90.0f}, "tilted cylinder", {{250.0f, 40.0f, 5.0f}}},
    {{"P n m a", 5.5f, 7.7f, 5.4f, 90.0f, 90.0f, 90.0f}, "cylinder", {{70.0f, 300.0f, 150.0f}}, false, 0},
    {{"P -1", 5.2f, 6.3f, 7.4f, 82.0f, 95.0f, 103.0f}, "flat forward", {{5.0f, 95.0f, 185.0f}}, true, 1},
};

TEST(OrientationSearch, FindsTheOrientationOfSimulatedPatterns) {
  for (const round_trip_case& c : round_trips) {
    SCOPED_TRACE(std::string(c.crystal.group) + " on the " + c.detector);
    orient_test::load_crystal(js, c.crystal);
    orient_test::make_detector(c.detector, js.lauediff);
    vorx::mat3f u{};
    vorx::set_rotation_matrix(c.angles, u);
    const vorx::mat3f ub_true = u * js.cell.BL_M;
    laue_ref_list_type spots;
    orient_test::observed_pattern(js, ub_true, 30, 0.1f, 5, 7u, spots);
    ASSERT_EQ(spots.count, 35);

    indexing_conditions_type cond;
    cond.norient = 5;
    cond.strict = c.strict;
    cond.exhaust = c.exhaust;
    orient_tables tables;
    build_orient_tables(js.cell, js.spg, js.lauediff, cond, tables);
    ASSERT_TRUE(tables.ok) << tables.message;
    orient_solution_list sol;
    std::string mess;
    get_orient_from_xz_spots(tables, js.lauediff, spots, cond, sol, mess);
    ASSERT_GE(sol.nsol, 1) << mess;
    const orient_solution_type& first = sol.solution(sol.order[0]);
    EXPECT_LT(laue_misorientation(tables, first.ub.m, ub_true), 0.1f);
    EXPECT_GE(first.nindexed, 25);
    EXPECT_LT(first.rms, 0.2f);
    // The angles describe the UB of the solution.
    vorx::mat3f ua{};
    vorx::set_rotation_matrix(first.angles.deg, ua);
    const vorx::mat3f from_angles = ua * js.cell.BL_M;
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(from_angles.a[k], first.ub.m.a[k], 1e-4f);
    // Solutions are ranked and distinct up to the Laue class.
    for (int32_t l = 2; l <= sol.nsol; ++l) {
      const orient_solution_type& a = sol.solution(sol.order[static_cast<std::size_t>(l - 2)]);
      const orient_solution_type& b = sol.solution(sol.order[static_cast<std::size_t>(l - 1)]);
      EXPECT_TRUE(a.nindexed > b.nindexed || (a.nindexed == b.nindexed && a.rms <= b.rms));
      EXPECT_GE(laue_misorientation(tables, a.ub.m, b.ub.m), 1.0f);
    }
  }
}

// The Laue class has as many proper rotations as the point group of the
// Laue class has rotations: 24 (m-3m), 12 (6/mmm), 4 (mmm), 2 (2/m), 1 (-1);
// and the table holds the angle between a* and c*, 180 - beta.
TEST(OrientationSearch, TablesFollowTheLaueClassAndTheMetric) {
  const struct {
    crystal_case crystal;
    std::size_t rotations;
  } cases[] = {
      {{"F m -3 m", 5.64f, 5.64f, 5.64f, 90.0f, 90.0f, 90.0f}, 24},
      {{"P 63/m m c", 3.2f, 3.2f, 5.2f, 90.0f, 90.0f, 120.0f}, 12},
      {{"P n m a", 5.5f, 7.7f, 5.4f, 90.0f, 90.0f, 90.0f}, 4},
      {{"P 1 21/c 1", 5.1f, 8.2f, 9.3f, 90.0f, 104.0f, 90.0f}, 2},
      {{"P 1", 5.2f, 6.3f, 7.4f, 82.0f, 95.0f, 103.0f}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.crystal.group);
    orient_test::load_crystal(js, c.crystal);
    orient_test::make_detector("cylinder", js.lauediff);
    indexing_conditions_type cond;
    orient_tables t;
    build_orient_tables(js.cell, js.spg, js.lauediff, cond, t);
    ASSERT_TRUE(t.ok) << t.message;
    EXPECT_EQ(t.laue_rotations.size(), c.rotations);
    EXPECT_TRUE(std::is_sorted(t.pairs.begin(), t.pairs.end(),
                               [](const auto& p, const auto& q) { return p.angle < q.angle; }));
    // Co-prime rows only, both signs.
    for (const auto& r : t.rows) {
      const int h = int(r.h[0]), k = int(r.h[1]), l = int(r.h[2]);
      EXPECT_EQ(std::gcd(std::gcd(h, k), l), 1);
    }
    EXPECT_EQ(t.rows.size() % 2, 0u);
  }
  orient_test::load_crystal(js, {"P 1 21/c 1", 5.1f, 8.2f, 9.3f, 90.0f, 104.0f, 90.0f});
  orient_tables t;
  build_orient_tables(js.cell, js.spg, js.lauediff, indexing_conditions_type{}, t);
  bool seen = false;
  for (const auto& p : t.pairs) {
    const auto& a = t.rows[static_cast<std::size_t>(p.first)].h;
    const auto& b = t.rows[static_cast<std::size_t>(p.second)].h;
    const bool ac = std::fabs(a[0]) == 1 && a[1] == 0 && a[2] == 0 && b[0] == 0 && b[1] == 0 && std::fabs(b[2]) == 1;
    if (!ac) continue;
    EXPECT_NEAR(p.angle, a[0] * b[2] > 0 ? 76.0f : 104.0f, 1e-3f);
    seen = true;
  }
  EXPECT_TRUE(seen);
}

// A rotation about a laboratory axis: about z it is Rz; about any axis it
// keeps the axis and turns a perpendicular vector by the angle.
TEST(OrientationSearch, RotationAroundAVector) {
  vorx::mat3f r = vorx::mat3f::identity();
  rotate_around_a_vector(vorx::vec3f{{0, 0, 2}}, 0.5f, r);
  const vorx::mat3f rz = vorx::matrix_rz(0.5f);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(r.a[k], rz.a[k], 1e-6f);
  const vorx::vec3f axis{{1, -2, 0.5f}};
  const vorx::mat3f start = vorx::matrix_rx(0.3f);
  vorx::mat3f m = start;
  rotate_around_a_vector(axis, 1.1f, m);
  const vorx::mat3f turn = m * transpose(start);  // premultiplied: m = turn start
  const vorx::vec3f kept = turn * axis;
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(kept[i], axis[i], 1e-5f);
  const vorx::vec3f p{{2, 1, 0}};  // perpendicular to the axis
  const vorx::vec3f q = turn * p;
  EXPECT_NEAR(std::acos(vorx::dot(p, q) / vorx::dot(p, p)), 1.1f, 1e-5f);
  vorx::mat3f same = start;
  rotate_around_a_vector(vorx::vec3f{}, 1.0f, same);
  EXPECT_EQ(same, start);
}

// Bad input: a clear message, no solution.
TEST(OrientationSearch, BadInputGivesAMessageAndNoSolution) {
  const crystal_case cubic{"P m -3 m", 5.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.0f};
  orient_test::load_crystal(js, cubic);
  orient_test::make_detector("cylinder", js.lauediff);
  const auto spot = [](float x, float z) {
    laue_ref_type r;
    init_laue_ref(r);
    r.status = 0;
    r.x = x;
    r.z = z;
    calc_spherical_angles_from_xz(js.lauediff, r, true);
    return r;
  };
  const auto list_of = [](std::vector<laue_ref_type> v) {
    laue_ref_list_type l;
    l.count = static_cast<int32_t>(v.size());
    l.reflections = std::move(v);
    return l;
  };
  const laue_ref_list_type three = list_of({spot(100, 0), spot(-150, 50), spot(250, -80)});
  laue_ref_list_type with_nan = three;
  with_nan.reflections[1].x = std::nanf("");
  with_nan.reflections[1].scattering_vector = vorx::vec3f{};
  const laue_ref_list_type same_place = list_of({spot(100, 20), spot(100, 20), spot(100, 20)});
  indexing_conditions_type zero_tol;
  zero_tol.dmmtol = 0.0f;
  const vorx::cell_type no_cell{};
  const vorx::space_group_type no_group{};

  const struct {
    const char* why;
    const vorx::cell_type& c;
    const vorx::space_group_type& g;
    const laue_ref_list_type& spots;
    indexing_conditions_type cond;
    const char* message;
  } cases[] = {
      {"two spots",
       js.cell,
       js.spg,
       list_of({spot(100, 0), spot(-150, 50)}),
       {},
       " At least three observed spots are needed to find an orientation"},
      {"no cell", no_cell, js.spg, three, {}, " The cell is not set: the orientation search needs the cell parameters"},
      {"no group",
       js.cell,
       no_group,
       three,
       {},
       " The space group is not set: the orientation search needs the space group"},
      {"one line",
       js.cell,
       js.spg,
       same_place,
       {},
       " The observed spots lie on one line: their directions do not fix an orientation"},
      {"zero tolerance", js.cell, js.spg, three, zero_tol, " The angular and distance tolerances must be positive"},
      {"not a number", js.cell, js.spg, with_nan, {}, " Spot 2 has no valid position (x, z) on the detector"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    orient_solution_list sol;
    sol.nsol = 4;  // what a previous search left
    std::string mess;
    get_orient_from_xz_spots(c.c, c.g, js.lauediff, c.spots, c.cond, sol, mess);
    EXPECT_EQ(sol.nsol, 0);
    EXPECT_TRUE(sol.order.empty());
    EXPECT_EQ(mess, c.message);
  }
}

// Three spots whose angles match no pair of rows of the crystal.
TEST(OrientationSearch, InconsistentSpotsGiveNoSolution) {
  orient_test::load_crystal(js, {"P m -3 m", 5.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.0f});
  orient_test::make_detector("cylinder", js.lauediff);
  laue_ref_list_type spots;
  allocate_laue_ref_list(spots, 3);
  const float xz[3][2] = {{100, 0}, {-150, 50}, {210, -60}};
  for (int i = 0; i < 3; ++i) {
    spots.reflections[static_cast<std::size_t>(i)].x = xz[i][0];
    spots.reflections[static_cast<std::size_t>(i)].z = xz[i][1];
    calc_spherical_angles_from_xz(js.lauediff, spots.reflections[static_cast<std::size_t>(i)], true);
  }
  indexing_conditions_type cond;
  cond.maxind = 1;
  cond.angtol = 0.5f;
  // The cubic angles between rows of indices up to 1.
  const float cubic[] = {35.26f, 45.0f, 54.74f, 60.0f, 70.53f, 90.0f, 109.47f, 120.0f, 125.26f, 135.0f, 144.74f};
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j) {
      const vorx::vec3f a = spots.reflections[static_cast<std::size_t>(i)].scattering_vector;
      const vorx::vec3f b = spots.reflections[static_cast<std::size_t>(j)].scattering_vector;
      const float ang = std::acos(vorx::dot(a, b) / std::sqrt(vorx::dot(a, a) * vorx::dot(b, b))) * 57.2957795f;
      for (float c : cubic) ASSERT_GT(std::fabs(ang - c), 1.0f) << "spots " << i << " " << j;
    }
  orient_solution_list sol;
  std::string mess;
  get_orient_from_xz_spots(js.cell, js.spg, js.lauediff, spots, cond, sol, mess);
  EXPECT_EQ(sol.nsol, 0);
  EXPECT_EQ(mess, " No solution has been found! change the conditions ... think! ");
}

TEST(OrientationSearch, CandidateCapSaysSo) {
  orient_test::load_crystal(js, {"F m -3 m", 5.64f, 5.64f, 5.64f, 90.0f, 90.0f, 90.0f});
  orient_test::make_detector("cylinder", js.lauediff);
  vorx::mat3f u{};
  vorx::set_rotation_matrix(vorx::vec3f{{17.0f, 33.0f, 61.0f}}, u);
  laue_ref_list_type spots;
  orient_test::observed_pattern(js, u * js.cell.BL_M, 30, 0.1f, 0, 3u, spots);
  indexing_conditions_type cond;
  orient_tables t;
  build_orient_tables(js.cell, js.spg, js.lauediff, cond, t);
  orient_solution_list sol;
  std::string mess;
  get_orient_from_xz_spots(t, js.lauediff, spots, cond, sol, mess, {.max_candidates = 3});
  EXPECT_EQ(mess, "Maximum number of solution reached");
  EXPECT_LE(sol.nsol, 3);
}

TEST(OrientationSearch, StopThroughTheProgressWindowGivesNoSolution) {
  orient_test::load_crystal(js, {"P n m a", 5.5f, 7.7f, 5.4f, 90.0f, 90.0f, 90.0f});
  orient_test::make_detector("cylinder", js.lauediff);
  vorx::mat3f u{};
  vorx::set_rotation_matrix(vorx::vec3f{{70.0f, 300.0f, 150.0f}}, u);
  laue_ref_list_type spots;
  orient_test::observed_pattern(js, u * js.cell.BL_M, 30, 0.1f, 0, 5u, spots);
  indexing_conditions_type cond;
  cond.exhaust = 1;
  orient_tables t;
  build_orient_tables(js.cell, js.spg, js.lauediff, cond, t);

  orient_test::stopping_reporter stop_now(0);
  orient_solution_list sol;
  std::string mess;
  get_orient_from_xz_spots(t, js.lauediff, spots, cond, sol, mess, {.progress = &stop_now});
  EXPECT_EQ(sol.nsol, 0);
  EXPECT_EQ(mess, orient_search_stopped);
  EXPECT_EQ(stop_now.looks, 1);

  // A window that never stops only shows the count: the search finds what
  // it finds without one.
  orient_test::stopping_reporter never(1 << 30);
  get_orient_from_xz_spots(t, js.lauediff, spots, cond, sol, mess, {.progress = &never});
  ASSERT_GE(sol.nsol, 1) << mess;
  EXPECT_LT(laue_misorientation(t, sol.solution(sol.order[0]).ub.m, u * js.cell.BL_M), 0.1f);
  ASSERT_FALSE(never.texts.empty());
  EXPECT_EQ(never.texts.front(), "Candidates tried: 0");
  EXPECT_EQ(never.texts.back().rfind("Candidates tried: ", 0), 0u);
}

}  // namespace
