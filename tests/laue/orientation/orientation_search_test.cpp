// The orientation search on patterns the simulation predicts for known
// crystals and orientations, its failures, and its tables checked against
// crystallography (Laue-class orders, angles between rows).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

#include "laue/geometry/laue_spots.hpp"
#include "laue/orientation/orientation_search.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "orientation_fixtures.hpp"
#include "tests/laue/test_job.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/text_math/fixed_text.hpp"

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
    EXPECT_EQ(mess, "");
    const orient_solution_type& first = sol.ranked(1);
    EXPECT_LT(laue_misorientation(tables, first.ub.m, ub_true), 0.02f);
    EXPECT_GE(first.nindexed, 25);
    EXPECT_LT(first.rms, 0.2f);
    // The angles describe the UB of the solution.
    vorx::mat3f ua{};
    vorx::set_rotation_matrix(first.angles.deg, ua);
    const vorx::mat3f from_angles = ua * js.cell.BL_M;
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(from_angles.a[k], first.ub.m.a[k], 1e-4f);
    // Solutions are ranked by how close their spots lie (the squared
    // distances, the tolerance's for a spot not indexed) and distinct up
    // to the Laue class.
    const auto cost = [&](const orient_solution_type& x) {
      return x.nindexed * x.rms * x.rms + (spots.count - x.nindexed) * cond.dmmtol * cond.dmmtol;
    };
    for (int32_t l = 2; l <= sol.nsol; ++l) {
      const orient_solution_type& a = sol.solution(sol.order[static_cast<std::size_t>(l - 2)]);
      const orient_solution_type& b = sol.solution(sol.order[static_cast<std::size_t>(l - 1)]);
      EXPECT_LE(cost(a), cost(b) * (1.0f + 1e-5f));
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

// The turns that take a lattice onto itself or onto one commensurate with
// it, against their crystallography. A cell tripled along c (4 x 4 x 12 A)
// has the quarter turns of its cubic subcell, one for each of the two cosets
// of 422 in 432 (c onto a, c onto b), exact, though the one about a puts
// 1 1 1 on 3 -1 9; with c a per cent off three times a they stay, a little
// oblique. A cubic lattice has its twins by the 60 degree turn about [1 1 1]
// (sigma 3) and by the half turn about [1 2 0] (sigma 5), both exact. A
// monoclinic cell of no special metric has no exact one.
TEST(OrientationSearch, TheTurnTableHoldsTheTurnsOfCommensurateLattices) {
  const auto turn = [](const vorx::vec3f& axis, float deg) {
    vorx::mat3f r = vorx::mat3f::identity();
    rotate_around_a_vector(axis, deg / 57.29577951f, r);
    return r;
  };
  const auto holds = [](const orient_tables& t, const vorx::mat3f& r, float& obliquity) {
    for (const auto& p : t.pseudo)
      if (laue_misorientation(t, p.r * t.b, r * t.b) < 0.01f) {
        obliquity = p.obliquity;
        return true;
      }
    return false;
  };
  // The Cartesian frame of B h: a* along x, b* in the x, y plane.
  const vorx::mat3f about_a = turn(vorx::vec3f{{1, 0, 0}}, 90.0f), about_b = turn(vorx::vec3f{{0, 1, 0}}, 90.0f);
  const struct {
    crystal_case crystal;
    std::vector<vorx::mat3f> turns;
    float most_oblique;
  } cases[] = {
      {{"P 4/m m m", 4.0f, 4.0f, 12.0f, 90.0f, 90.0f, 90.0f}, {about_a, about_b}, 0.01f},
      {{"P 4/m m m", 4.0f, 4.0f, 12.12f, 90.0f, 90.0f, 90.0f}, {about_a, about_b}, 2.5f / 3.0f},
      {{"F m -3 m", 5.64f, 5.64f, 5.64f, 90.0f, 90.0f, 90.0f},
       {turn(vorx::vec3f{{1, 1, 1}}, 60.0f), turn(vorx::vec3f{{1, 2, 0}}, 180.0f)},
       0.01f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.crystal.group) + " c = " + std::to_string(c.crystal.c));
    orient_test::load_crystal(js, c.crystal);
    orient_test::make_detector("cylinder", js.lauediff);
    orient_tables t;
    build_orient_tables(js.cell, js.spg, js.lauediff, {}, t, false);
    ASSERT_TRUE(t.ok) << t.message;
    for (const vorx::mat3f& r : c.turns) {
      float obliquity = -1.0f;
      EXPECT_TRUE(holds(t, r, obliquity));
      EXPECT_LE(obliquity, c.most_oblique);
    }
  }
  // The quarter turn about a of the tripled cell: B^-1 R B (1 1 1) is
  // (1, -1/3, 3), along 3 -1 9 (signs as the turn's sense gives them).
  orient_test::load_crystal(js, cases[0].crystal);
  const vorx::vec3f image = js.cell.BL_Minv * (about_a * (js.cell.BL_M * vorx::vec3f{{1, 1, 1}}));
  const float along[3] = {3.0f, 1.0f, 9.0f};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(std::fabs(3.0f * image[i]), along[i], 1e-4f) << i;
  orient_test::load_crystal(js, {"P 1 21/c 1", 5.1f, 8.2f, 9.3f, 90.0f, 104.0f, 90.0f});
  orient_tables mono;
  build_orient_tables(js.cell, js.spg, js.lauediff, {}, mono, false);
  for (const auto& p : mono.pseudo) EXPECT_GT(p.obliquity, 0.5f);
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

// The spots of a known orientation as the dialog hands them over, from the
// table's recipes.
laue_ref_list_type recipe_spots(const vorx::mat3f& ub, const orient_test::list_recipe& rc, uint64_t seed) {
  laue_ref_list_type spots;
  orient_test::to_spot_list(js.lauediff,
                            orient_test::observed_list(orient_test::true_pattern(js, ub), js.lauediff, rc, seed), spots);
  return spots;
}

vorx::mat3f prepare_crystal(const crystal_case& c, const char* detector, vorx::vec3f angles) {
  orient_test::load_crystal(js, c);
  orient_test::make_detector(detector, js.lauediff);
  reflection_generation(js, false);
  for (auto& r : js.hkl.ref) r.f_calc = 1.0f;
  vorx::mat3f u{};
  vorx::set_rotation_matrix(angles, u);
  return u * js.cell.BL_M;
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
  EXPECT_EQ(mess, " No solution has been found! change the conditions ... think! ; with 3 spots even an orientation"
                  " that indexes all of them would not stand out from chance in a wider search: more spots are needed");

  // The spots of another crystal: nothing clearly supported, and the
  // message names what the wider searches tried and what is left to widen.
  const vorx::mat3f ub = prepare_crystal({"P 1 21/c 1", 5.1f, 8.2f, 9.3f, 90.0f, 104.0f, 90.0f}, "cylinder",
                                         {{10.0f, 200.0f, 45.0f}});
  const laue_ref_list_type other = recipe_spots(ub, {}, 9u);
  orient_test::load_crystal(js, {"P m -3 m", 5.0f, 5.0f, 5.0f, 90.0f, 90.0f, 90.0f});
  const orientation_found f = find_orientation(js.cell, js.spg, js.lauediff, other, {});
  EXPECT_FALSE(f.supported);
  EXPECT_NE(f.message.find("; nor with the 8 spots on the most zones as orienting spots, down to 10.0 degrees apart,"
                           " nor with the rows by length (up to that of index 5 on the longest reciprocal axis): check"
                           " the cell, the instrument and the spots, or widen the indices (3) or the tolerances"
                           " (angles 3.0 degrees, distances 3.0 mm)"),
            std::string::npos)
      << f.message;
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
  EXPECT_LT(laue_misorientation(t, sol.ranked(1).ub.m, u * js.cell.BL_M), 0.02f);
  ASSERT_FALSE(never.texts.empty());
  EXPECT_EQ(never.texts.front(), "Candidates tried: 0");
  EXPECT_EQ(never.texts.back().rfind("Candidates tried: ", 0), 0u);
}

// The misorientation of two UB matrices a known rotation apart, the second
// also taken through an operation of the Laue class: the rotation itself
// to within a ten-thousandth of a degree, from a thousandth to 120 degrees.
TEST(OrientationSearch, MisorientationIsTheRotationBetween) {
  for (const crystal_case& c : {crystal_case{"F m -3 m", 5.64f, 5.64f, 5.64f, 90.0f, 90.0f, 90.0f},
                                crystal_case{"P 1 21/c 1", 5.1f, 8.2f, 9.3f, 90.0f, 104.0f, 90.0f},
                                crystal_case{"P -1", 5.2f, 6.3f, 7.4f, 82.0f, 95.0f, 103.0f}}) {
    SCOPED_TRACE(c.group);
    orient_test::load_crystal(js, c);
    orient_tables t;
    build_orient_tables(js.cell, js.spg, js.lauediff, indexing_conditions_type{}, t, false);
    ASSERT_TRUE(t.ok) << t.message;
    vorx::mat3f u{};
    vorx::set_rotation_matrix(vorx::vec3f{{31.0f, 47.0f, 112.0f}}, u);
    const vorx::mat3f ub = u * js.cell.BL_M;
    EXPECT_LT(laue_misorientation(t, ub, ub), 1.0e-4f);
    // Small turns, and for the triclinic crystal (no copies) large ones.
    std::vector<float> angles = {0.001f, 0.004f, 0.03f, 0.7f, 9.0f};
    if (t.laue_rotations.size() == 1) angles.insert(angles.end(), {60.0f, 120.0f});
    for (float deg : angles)
      for (const vorx::mat3f& r : t.laue_rotations) {
        vorx::mat3f turned = ub * transpose(r);
        rotate_around_a_vector(vorx::vec3f{{0.3f, -0.8f, 0.5f}}, deg / 57.29577951f, turned);
        EXPECT_NEAR(laue_misorientation(t, ub, turned), deg, 1.0e-4f + 1.0e-6f * deg) << deg << " degrees";
      }
  }
}

const crystal_case monoclinic{"P 1 21/c 1", 5.1f, 8.2f, 9.3f, 90.0f, 104.0f, 90.0f};

// A spot at the direct beam has no row: it is left out and said, the others
// give the orientation.
TEST(OrientationSearch, SpotAtTheDirectBeamIsLeftOut) {
  const vorx::mat3f ub = prepare_crystal(monoclinic, "flat forward", {{40.0f, 12.0f, 205.0f}});
  laue_ref_list_type spots = recipe_spots(ub, {}, 11u);
  laue_ref_type beam = spots.reflections[0];
  beam.x = 0.0f;
  beam.z = 0.0f;
  beam.scattering_vector = vorx::vec3f{};
  spots.reflections.insert(spots.reflections.begin() + 3, beam);
  ++spots.count;
  orient_tables t;
  build_orient_tables(js.cell, js.spg, js.lauediff, {}, t);
  const orientation_found f = find_orientation(t, js.lauediff, spots, {});
  EXPECT_EQ(f.skipped, std::vector<int32_t>{4});
  ASSERT_TRUE(f.supported) << f.message;
  EXPECT_LT(laue_misorientation(t, f.solutions.ranked(1).ub.m, ub), 0.002f);
  EXPECT_NE(orientation_found_summary(f).find("left out at the direct beam: 4"), std::string::npos);

  laue_ref_list_type beams = spots;
  beams.reflections.resize(5);
  beams.count = 5;
  for (int k : {0, 1}) beams.reflections[static_cast<std::size_t>(k)] = beam;
  EXPECT_EQ(find_orientation(t, js.lauediff, beams, {}).message,
            " At least three observed spots are needed to find an orientation: 3 of them lie at the direct beam");
}

// Two spurious spots among the four orienting ones: the pairs of the two
// true ones still give the orientation, confirmed by the whole list.
TEST(OrientationSearch, SpuriousOrientingSpotsOnlyCostTheirPairs) {
  const vorx::mat3f ub = prepare_crystal({"P n m a", 5.5f, 7.7f, 5.4f, 90.0f, 90.0f, 90.0f}, "cylinder",
                                         {{70.0f, 300.0f, 150.0f}});
  laue_ref_list_type spots = recipe_spots(ub, {.jitter = 0.2f}, 5u);
  for (const auto& [at, x, z] : {std::tuple{0, 37.0f, 55.0f}, std::tuple{2, -121.0f, -33.0f}}) {
    laue_ref_type s = spots.reflections[0];
    s.x = x;
    s.z = z;
    calc_spherical_angles_from_xz(js.lauediff, s, true);
    spots.reflections.insert(spots.reflections.begin() + at, s);
    ++spots.count;
  }
  orient_tables t;
  build_orient_tables(js.cell, js.spg, js.lauediff, {}, t);
  const orientation_found f = find_orientation(t, js.lauediff, spots, {});
  ASSERT_TRUE(f.supported) << f.message;
  EXPECT_EQ(f.widened, "");  // found with the conditions as given
  EXPECT_EQ(f.indexed, 30);
  EXPECT_LT(laue_misorientation(t, f.solutions.ranked(1).ub.m, ub), 0.02f);
}

// Orienting spots all closer than the minimal angle: the wider search finds
// the orientation and says what it widened; with too few spots to stand out
// from chance the best is listed but not applied, and the message says
// more spots are needed.
TEST(OrientationSearch, WiderSearchesSayWhatTheyWidened) {
  const vorx::mat3f ub = prepare_crystal(monoclinic, "flat back", {{300.0f, 75.0f, 20.0f}});
  const laue_ref_list_type spots = recipe_spots(ub, {}, 3u);
  indexing_conditions_type cond;
  cond.ang_min = 80.0f;
  cond.ang_max = 85.0f;
  orient_tables t;
  build_orient_tables(js.cell, js.spg, js.lauediff, cond, t);
  const orientation_found f = find_orientation(t, js.lauediff, spots, cond);
  ASSERT_TRUE(f.supported) << f.message;
  EXPECT_LT(laue_misorientation(t, f.solutions.ranked(1).ub.m, ub), 0.002f);
  EXPECT_FLOAT_EQ(f.conditions.ang_min, 10.0f);
  EXPECT_EQ(f.widened.rfind(" Found with the 8 spots on the most zones as orienting spots, down to 10.0 degrees", 0),
            0u)
      << f.widened;

  laue_ref_list_type few = spots;
  few.reflections.resize(4);
  few.count = 4;
  const orientation_found g = find_orientation(t, js.lauediff, few, {});
  EXPECT_FALSE(g.supported);
  EXPECT_NE(g.message.find("more spots are needed"), std::string::npos) << g.message;
  ASSERT_GE(g.solutions.nsol, 1);
  EXPECT_LT(laue_misorientation(t, g.solutions.ranked(1).ub.m, ub), 0.002f);
}

// One orientation refined on the spots: a degree off comes back to the
// truth; an unrelated one is not supported.
TEST(OrientationSearch, RefineOnSpotsFitsAndJudgesOneOrientation) {
  const vorx::mat3f ub = prepare_crystal(monoclinic, "cylinder", {{10.0f, 200.0f, 45.0f}});
  const laue_ref_list_type spots = recipe_spots(ub, {}, 9u);
  orient_tables t;
  build_orient_tables(js.cell, js.spg, js.lauediff, {}, t, false);
  vorx::mat3f start = ub;
  rotate_around_a_vector(vorx::vec3f{{1.0f, 2.0f, -1.0f}}, 0.5f / 57.29578f, start);
  const orientation_check near = refine_on_spots(t, js.lauediff, spots, {}, start);
  EXPECT_TRUE(near.supported) << near.message;
  EXPECT_EQ(near.indexed, 30);
  EXPECT_LT(laue_misorientation(t, start, ub), 0.002f);

  vorx::mat3f far = ub;
  rotate_around_a_vector(vorx::vec3f{{0.0f, 1.0f, 1.0f}}, 1.0f, far);
  const orientation_check off = refine_on_spots(t, js.lauediff, spots, {}, far);
  EXPECT_FALSE(off.supported);
  EXPECT_NE(off.message, "");
}

}  // namespace

// A monoclinic cell whose half turn about a* nearly maps its lattice onto
// itself: with c = -2 a cos(beta) the turn takes a to a + c exactly (a
// twin by pseudo-merohedry), and c a little longer leaves the turned
// lattice a little off. The search finds the crystal and its twin; it says
// which it prefers and why, or that the spots cannot tell them apart and
// what would.
TEST(OrientationSearch, NearTwinIsNamedAndExactTwinIsLeftInDoubt) {
  const float a = 10.2f, beta = 105.0f;
  const float exact_c = -2.0f * a * std::cos(beta / 57.29577951f);
  const struct {
    const char* why;
    float c;
    const char* detector;
    float jitter;
    bool supported;
    std::vector<const char*> says;  // in the note when supported, else in the message
  } cases[] = {
      {"near twin, cylinder", 5.30f, "cylinder", 0.1f, true,
       {"Solution 2 also indexes 30 of the 30 spots within the distance tolerance of 3.00 mm: solution 2 is solution 1"
        " turned by 180.0 degrees about ",
        ", a pseudo-symmetry of the lattice, a twin law. Solution 1 is preferred by its closer fit at the spots'"
        " precision: 30 of its spots lie within "}},
      {"near twin, plate", 5.30f, "flat forward", 0.0f, true, {"Solution 2 also indexes 30 of the 30", "a twin law"}},
      {"exact twin", exact_c, "cylinder", 0.1f, false,
       {" Two orientations fit nearly as many spots within ", "at the spots' precision they cannot be told apart",
        "their spots coincide within the spots' precision",
        "no more spots or images tell them apart, only the intensities can"}},
      {"near twin, loose spots", 5.30f, "flat forward", 0.3f, false,
       {"at the spots' precision they cannot be told apart", "solution 1 fits closer (RMS ",
        "more spots (about ", "the peaks of a second image at another spindle angle"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    orient_test::load_crystal(js, {"P 1 21/c 1", a, 8.2f, c.c, 90.0f, beta, 90.0f});
    orient_test::make_detector(c.detector, js.lauediff);
    reflection_generation(js, false);
    for (auto& r : js.hkl.ref) r.f_calc = 1.0f;
    orient_test::lcg rng(17u);
    const vorx::mat3f ub = orient_test::random_rotation(rng) * js.cell.BL_M;
    // The twin: the crystal turned by 180 degrees about its a* (ub's first column).
    vorx::vec3f n = ub * vorx::vec3f{{1.0f, 0.0f, 0.0f}};
    n = n / std::sqrt(vorx::dot(n, n));
    vorx::mat3f half{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) half(i, j) = 2.0f * n[i] * n[j] - (i == j ? 1.0f : 0.0f);
    const vorx::mat3f twin = half * ub;
    const laue_ref_list_type spots = recipe_spots(ub, {.jitter = c.jitter}, 5u);
    orient_tables t;
    build_orient_tables(js.cell, js.spg, js.lauediff, {}, t);
    const orientation_found f = find_orientation(t, js.lauediff, spots, {});
    ASSERT_GE(f.solutions.nsol, 2) << f.message;
    EXPECT_EQ(f.supported, c.supported) << f.message;
    EXPECT_EQ(f.doubtful, !c.supported);
    // The crystal and its twin are the first two, each fitted to the spots.
    const vorx::mat3f& one = f.solutions.ranked(1).ub.m;
    const vorx::mat3f& two = f.solutions.ranked(2).ub.m;
    EXPECT_LT(std::min(laue_misorientation(t, one, ub) + laue_misorientation(t, two, twin),
                       laue_misorientation(t, one, twin) + laue_misorientation(t, two, ub)),
              0.3f);
    const std::string& text = c.supported ? f.note : f.message;
    if (c.supported) {
      // A right answer stays as it was found: the truth first, no warning.
      EXPECT_EQ(f.message, "");
      EXPECT_LT(laue_misorientation(t, one, ub), 0.05f);
      EXPECT_NE(orientation_found_summary(f).find(std::string(vorx::trim_both(f.note))), std::string::npos);
    } else {
      EXPECT_EQ(f.note, "");
      // Wider conditions cannot tell a twin apart: no advice to widen them.
      EXPECT_EQ(f.message.find("widen"), std::string::npos) << f.message;
    }
    for (const char* piece : c.says) EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
  }
}
