// The searches on the lists where a wrong orientation looks most like the
// crystal: cells whose lattice is nearly more symmetric than their Laue
// class, the spots of one zone, lists of a few spots and a cell a few per
// cent off, on the cylinder and both plates, at the goniometer zero and at
// spindle 30, chi 20, phi 40. Each result is held against the truth up to
// the crystal's own Laue class (a twin of the lattice is wrong): right, or
// refused; a refusal in doubt names the runner-up and how it stands to the
// first.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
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

// Lattices that a turn outside their Laue class nearly maps onto
// themselves: a C-centred monoclinic cell of beta 90.3 (half turns about a
// and c), one with b close to sqrt(3) a and a + c nearly normal to a
// (pseudo-hexagonal and pseudo-orthorhombic at once), a tetragonal cell of
// c / a = 1.011 (pseudo-cubic) and a long cell whose c is nearly 2 b (a
// quarter turn about a puts its rows on rows).
const crystal_case pseudo_cells[] = {
    {"C 1 2/c 1", 9.70f, 8.90f, 5.25f, 90.0f, 90.3f, 90.0f},
    {"C 1 2/c 1", 5.30f, 9.10f, 9.70f, 90.0f, 123.0f, 90.0f},
    {"P 4 m m", 3.992f, 3.992f, 4.036f, 90.0f, 90.0f, 90.0f},
    {"P 21 21 21", 25.0f, 15.0f, 30.5f, 90.0f, 90.0f, 90.0f},
};
const char* const detectors[] = {"cylinder", "flat forward", "flat back"};
const goniometer_setting settings[] = {{0.0f, 0.0f, 0.0f}, {30.0f, 20.0f, 40.0f}};

std::string where_of(const crystal_case& c, const char* detector, const goniometer_setting& at, const char* list) {
  return std::string(c.group) + " " + std::to_string(c.c) + " on the " + detector + " at spindle " +
         std::to_string(at.spindle) + ", chi " + std::to_string(at.chi) + ", " + list;
}

// The full scan with the dialog's defaults on a mask of one marked pixel
// per spot (a peak list from elsewhere), the crystal of the job on the
// image at the setting.
mask_orientation_result full_scan(const std::vector<orient_test::pattern_spot>& list, const goniometer_setting& at) {
  std::vector<int8_t> pixels;
  const orient_mask_input in = orient_test::spots_input(js, list, at, pixels);
  std::array<int32_t, 10> orn{0, 360, 1, 0, 360, 1, 0, 360, 1, 30};
  return orient_on_mask(indexing_conditions_type{}, orn, in);
}

// "Orient around nodals" with the dialog's defaults on the same mask, the
// first spot of the list that the crystal made marked as the nodal spot.
mask_orientation_result nodal_turn(const std::vector<orient_test::pattern_spot>& list, const goniometer_setting& at) {
  std::vector<int8_t> pixels;
  const orient_mask_input in = orient_test::spots_input(js, list, at, pixels);
  const mask_i8 m(pixels.data(), js.lauediff.np_v, js.lauediff.np_h);
  for (const orient_test::pattern_spot& s : list) {
    float px = 0.0f, pz = 0.0f;
    mil_to_pix(js.lauediff, s.x, s.z, px, pz);
    const auto row = static_cast<int32_t>(std::lround(pz)), col = static_cast<int32_t>(std::lround(px));
    if (s.spurious || !m.inside(row, col)) continue;
    m.at(row, col) = mask_selected;
    break;
  }
  return orient_about_nodal(indexing_conditions_type{}, {-1, 1, -1, 1, -1, 1, 300}, in);
}

// The misorientation of a mask search's result (U angles at the goniometer
// zero) from the crystal's U.
float off_of(const mask_orientation_result& r, const vorx::mat3f& u) {
  orient_tables t;
  build_orient_tables(js.cell, js.spg, js.lauediff, {}, t, false);
  vorx::mat3f found{};
  vorx::set_rotation_matrix(r.u_angles, found);
  return laue_misorientation(t, found * js.cell.BL_M, u * js.cell.BL_M);
}

// A refusal that leaves two orientations in doubt names the runner-up and
// the turn between them.
void expect_refusal_says_why(const orientation_found& f, const std::string& where) {
  EXPECT_FALSE(f.message.empty()) << where;
  if (f.doubtful) {
    EXPECT_NE(f.message.find(" is solution 1 turned by "), std::string::npos) << where << ": " << f.message;
    EXPECT_NE(f.message.find("check before applying either"), std::string::npos) << where << ": " << f.message;
  }
}

// The search by angles on exact, noisy and spurious lists of each cell: a
// clearly supported orientation is the crystal's; on an exact list the
// crystal is found (its twin, met first, brings it in through the lattice's
// twin laws).
TEST(AdverseLists, AngleSearchOnPseudoSymmetricCellsIsRightOrSaysWhyNot) {
  const struct {
    const char* name;
    orient_test::list_recipe recipe;
  } lists[] = {{"exact", {}}, {"noisy", {.jitter = 0.2f}}, {"30 % spurious", {.jitter = 0.2f, .spurious = 0.3f}}};
  int32_t right = 0, refused = 0;
  for (const crystal_case& c : pseudo_cells)
    for (const char* detector : detectors) {
      orient_test::prepare_crystal(js, c, detector);
      const indexing_conditions_type cond;
      orient_tables t;
      build_orient_tables(js.cell, js.spg, js.lauediff, cond, t);
      ASSERT_TRUE(t.ok) << t.message;
      orient_test::lcg rng(31u + static_cast<uint64_t>(&c - pseudo_cells));
      for (const goniometer_setting& at : settings)
        for (const auto& list : lists)
          for (int trial = 0; trial < 2; ++trial) {
            const vorx::mat3f lab = goniometer_rotation(at) * orient_test::random_rotation(rng) * js.cell.BL_M;
            laue_ref_list_type spots;
            orient_test::to_spot_list(
                js.lauediff, orient_test::observed_list(orient_test::true_pattern(js, lab), js.lauediff, list.recipe, rng.state),
                spots);
            const std::string where = where_of(c, detector, at, list.name);
            const orientation_found f = find_orientation(t, js.lauediff, spots, cond);
            if (!f.supported) {
              ++refused;
              EXPECT_NE(list.recipe.jitter, 0.0f) << where << ": an exact list refused: " << f.message;
              expect_refusal_says_why(f, where);
              continue;
            }
            ++right;
            ASSERT_LT(laue_misorientation(t, f.solutions.ranked(1).ub.m, lab), 0.2f)
                << where << ": a wrong orientation reported as found (" << f.indexed << " of " << f.spots
                << ", runner-up " << f.runner_up << ")" << f.note;
          }
    }
  std::printf("pseudo-symmetric cells: right %d, refused %d\n", right, refused);
}

// The full scan with the dialog's defaults on masks of one marked pixel per
// spot (a peak list from elsewhere): the crystal, not its twin.
TEST(AdverseLists, FullScanOnPseudoSymmetricCellsFindsTheCrystal) {
  for (std::size_t k = 0; k < std::size(pseudo_cells); ++k) {
    const crystal_case& c = pseudo_cells[k];
    const char* detector = detectors[k % std::size(detectors)];
    const goniometer_setting& at = settings[k % 2];
    SCOPED_TRACE(where_of(c, detector, at, "45 spots"));
    orient_test::prepare_crystal(js, c, detector);
    orient_test::lcg rng(77u + k);
    const vorx::mat3f u = orient_test::random_rotation(rng);
    const auto list = orient_test::observed_list(orient_test::true_pattern(js, goniometer_rotation(at) * u * js.cell.BL_M),
                                                 js.lauediff, {.n_true = 45}, rng.state);
    const mask_orientation_result r = full_scan(list, at);
    ASSERT_TRUE(r.found) << r.message;
    orient_tables t;
    build_orient_tables(js.cell, js.spg, js.lauediff, {}, t, false);
    vorx::mat3f found{};
    vorx::set_rotation_matrix(r.u_angles, found);
    EXPECT_LT(laue_misorientation(t, found * js.cell.BL_M, u * js.cell.BL_M), 0.05f);
  }
}

// A 40 A cell on a plate in back reflection: the rows about each spot lie a
// few tenths of a millimetre apart, so the scan's start, a few tenths of a
// degree off, meets neighbouring rows for some spots; the fit goes on until
// its spots and their rows settle, and reaches the truth.
TEST(AdverseLists, TheScansFitSettlesOnTheRowsOfALongCell) {
  orient_test::prepare_crystal(js, {"P 1 21 1", 40.0f, 22.0f, 31.0f, 90.0f, 97.0f, 90.0f}, "flat back");
  orient_test::lcg rng(219u);
  vorx::mat3f u{};
  for (int k = 0; k < 5; ++k) u = orient_test::random_rotation(rng);
  const auto list =
      orient_test::observed_list(orient_test::true_pattern(js, u * js.cell.BL_M), js.lauediff, {.n_true = 45}, rng.state);
  const mask_orientation_result r = full_scan(list, {});
  ASSERT_TRUE(r.found) << r.message;
  orient_tables t;
  build_orient_tables(js.cell, js.spg, js.lauediff, {}, t, false);
  vorx::mat3f found{};
  vorx::set_rotation_matrix(r.u_angles, found);
  // The marked pixels are a tenth of a millimetre wide.
  EXPECT_LT(laue_misorientation(t, found * js.cell.BL_M, u * js.cell.BL_M), 0.01f);
  EXPECT_EQ(r.indexed, r.peaks);
}

// The spots of one zone [1 1 0] of the long orthorhombic cell: no two-fold
// of mmm lies along [1 1 0], so a half turn about it moves none of the
// zone's spots and takes the crystal to an orientation that is not its own.
// Neither search may call either sure: the angle search says the spots lie
// on one zone and cannot fix that turn, and names the runner-up; the full
// scan finds nothing clearly supported. With a few spurious spots among
// them, or on a zone along a two-fold ([0 1 0] of P n m a on a plate in
// back reflection, nine spots), neither search gives a wrong orientation.
TEST(AdverseLists, OneZoneCannotFixTheTurnAboutItsAxis) {
  const struct {
    crystal_case crystal;
    const char* detector;
    int32_t zone[3];
    std::size_t spots;
    bool ambiguous;  // no two-fold along the zone's axis
  } zones[] = {
      {{"P 21 21 21", 25.0f, 15.0f, 30.5f, 90.0f, 90.0f, 90.0f}, "cylinder", {1, 1, 0}, 20, true},
      {{"P n m a", 5.5f, 7.7f, 5.4f, 90.0f, 90.0f, 90.0f}, "flat back", {0, 1, 0}, 9, false},
  };
  for (const auto& z : zones) {
    orient_test::prepare_crystal(js, z.crystal, z.detector);
    const indexing_conditions_type cond;
    orient_tables t;
    build_orient_tables(js.cell, js.spg, js.lauediff, cond, t);
    orient_test::lcg rng(5u);
    int32_t lists = 0;
    for (int trial = 0; trial < 40 && lists < 3; ++trial) {
      const vorx::mat3f u = orient_test::random_rotation(rng);
      const vorx::mat3f ub = u * js.cell.BL_M;
      std::vector<orient_test::pattern_spot> list = orient_test::zone_pattern(js, ub, z.zone, z.spots);
      if (list.size() < z.spots) continue;
      ++lists;
      const std::string where = std::string(z.crystal.group) + " zone [" + std::to_string(z.zone[0]) + " " +
                                std::to_string(z.zone[1]) + " " + std::to_string(z.zone[2]) + "], orientation " +
                                std::to_string(trial);
      laue_ref_list_type spots;
      orient_test::to_spot_list(js.lauediff, list, spots);
      const orientation_found f = find_orientation(t, js.lauediff, spots, cond);
      if (z.ambiguous) {
        EXPECT_FALSE(f.supported) << where;
        EXPECT_TRUE(f.doubtful) << where << ": " << f.message;
        EXPECT_NE(f.message.find(" The spots indexed lie on one zone, ["), std::string::npos) << where << ": " << f.message;
        EXPECT_NE(f.message.find("they cannot fix the turn of the crystal about its axis"), std::string::npos)
            << where << ": " << f.message;
        EXPECT_NE(f.message.find("solution 2 is solution 1 turned by "), std::string::npos) << where << ": " << f.message;
        // Judged alone, as the mask searches' judge may be given it, the
        // crystal's own orientation has its turns about the zone tried and
        // is refused as well.
        const vorx::mat3f alone[1] = {ub};
        const orientation_found g = judge_orientations(t, js.lauediff, spots, cond, alone, 1);
        EXPECT_FALSE(g.supported) << where << ", judged alone";
        EXPECT_TRUE(g.doubtful) << where << ", judged alone: " << g.message;
      } else if (f.supported) {
        EXPECT_LT(laue_misorientation(t, f.solutions.ranked(1).ub.m, ub), 0.2f) << where;
      }
      // Three spurious spots and noise among them.
      std::vector<orient_test::pattern_spot> spoiled = list;
      for (auto& s : spoiled) {
        s.x += rng.uniform(-0.2f, 0.2f);
        s.z += rng.uniform(-0.2f, 0.2f);
      }
      const laue_diffractometer_type& d = js.lauediff;
      for (int q = 0; q < 3; ++q) {
        orient_test::pattern_spot s;
        s.x = rng.uniform(0.9f * d.x_min, 0.9f * d.x_max) - d.shift_x;
        s.z = rng.uniform(0.9f * d.z_min, 0.9f * d.z_max) - d.shift_z;
        spoiled.insert(spoiled.begin() + 2 + 3 * q, s);
      }
      laue_ref_list_type spoiled_spots;
      orient_test::to_spot_list(js.lauediff, spoiled, spoiled_spots);
      const orientation_found g = find_orientation(t, js.lauediff, spoiled_spots, cond);
      if (g.supported) {
        EXPECT_LT(laue_misorientation(t, g.solutions.ranked(1).ub.m, ub), 1.0f) << where << ", spoiled";
      }
      // The full scan on the zone's spots alone.
      if (lists > 1) continue;
      const mask_orientation_result r = full_scan(list, {});
      if (z.ambiguous) {
        EXPECT_FALSE(r.found) << where;
        EXPECT_FALSE(r.message.empty()) << where;
      } else if (r.found) {
        vorx::mat3f found{};
        vorx::set_rotation_matrix(r.u_angles, found);
        EXPECT_LT(laue_misorientation(t, found * js.cell.BL_M, ub), 0.2f) << where;
      }
    }
    EXPECT_EQ(lists, 3) << z.crystal.group << ": too few orientations show the zone";
  }
}

// Lists of five to eight spots, exact and noisy, and the search made with a
// cell 3 % longer than the crystal's or through a detector 3 % nearer:
// never a wrong orientation called sure (within a degree where the cell or
// the distance is off, whose best fit is off by about that much).
TEST(AdverseLists, FewSpotsACellOffOrADistanceOffAreNeverWrongWhenSure) {
  const crystal_case crystals[] = {
      {"P n m a", 5.5f, 7.7f, 5.4f, 90.0f, 90.0f, 90.0f},
      {"P 1 21/c 1", 5.1f, 8.2f, 9.3f, 90.0f, 104.0f, 90.0f},
      pseudo_cells[0],
  };
  int32_t sure = 0;
  for (const crystal_case& c : crystals)
    for (const char* detector : detectors) {
      orient_test::prepare_crystal(js, c, detector);
      orient_test::lcg rng(91u + static_cast<uint64_t>(&c - crystals));
      const indexing_conditions_type cond;
      orient_tables t;
      build_orient_tables(js.cell, js.spg, js.lauediff, cond, t);
      crystal_case longer = c;
      longer.a *= 1.03f;
      longer.b *= 1.03f;
      longer.c *= 1.03f;
      vorx::cell_type off_cell;
      vorx::set_crystal_cell(vorx::vec3f{{longer.a, longer.b, longer.c}}, vorx::vec3f{{c.alpha, c.beta, c.gamma}}, off_cell);
      orient_tables t_off;
      build_orient_tables(off_cell, js.spg, js.lauediff, cond, t_off);
      for (int trial = 0; trial < 4; ++trial) {
        const vorx::mat3f u = orient_test::random_rotation(rng);
        const vorx::mat3f ub = u * js.cell.BL_M;
        const auto truth = orient_test::true_pattern(js, ub);
        const std::string where = std::string(c.group) + " on the " + detector + ", orientation " + std::to_string(trial);
        for (const int32_t n : {5, 8}) {
          laue_ref_list_type spots;
          orient_test::to_spot_list(
              js.lauediff, orient_test::observed_list(truth, js.lauediff, {.n_true = n, .jitter = trial % 2 ? 0.2f : 0.0f}, rng.state),
              spots);
          const orientation_found f = find_orientation(t, js.lauediff, spots, cond);
          if (!f.supported) continue;
          ++sure;
          EXPECT_LT(laue_misorientation(t, f.solutions.ranked(1).ub.m, ub), 0.2f) << where << ", " << n << " spots";
        }
        laue_ref_list_type spots;
        orient_test::to_spot_list(js.lauediff, orient_test::observed_list(truth, js.lauediff, {.jitter = 0.2f}, rng.state), spots);
        const orientation_found g = find_orientation(t_off, js.lauediff, spots, cond);
        if (g.supported) {
          ++sure;
          EXPECT_LT(laue_misorientation(t_off, g.solutions.ranked(1).ub.m, u * off_cell.BL_M), 1.0f) << where << ", cell off";
        }
        // The same spots placed through a detector 3 % nearer than it was
        // (on one orientation of each: a search that widens all its
        // conditions before it refuses is slow).
        if (trial > 0) continue;
        laue_diffractometer_type nearer = js.lauediff;
        nearer.dist *= 0.97f;
        laue_ref_list_type moved = spots;
        for (laue_ref_type& r : moved.reflections) {
          r.scattering_vector = vorx::vec3f{};
          calc_spherical_angles_from_xz(nearer, r, true);
        }
        const orientation_found h = find_orientation(t, nearer, moved, cond);
        if (h.supported) {
          ++sure;
          EXPECT_LT(laue_misorientation(t, h.solutions.ranked(1).ub.m, ub), 1.0f) << where << ", distance off";
        }
      }
    }
  std::printf("few spots, a cell or a distance off: %d clearly supported\n", sure);
}

// A cell tripled along c (P 4/m m m, 4 x 4 x 12 A, all reflections alike):
// the quarter turn about a takes its cubic subcell onto itself, so the
// crystal turned by it puts every spot of a row of the subcell (l a multiple
// of 3) where the crystal does, through rows of index up to 9 (1 1 1 onto
// 3 1 -9). Lists of 30 spots (six spurious) and of five to eight, exact and
// noisy, on the cylinder and both plates: no search calls the turn, or
// anything else a degree or more off, sure; on lists of the subcell's spots
// alone the two cannot be told apart, and the refusal names the turn.
TEST(AdverseLists, ASupercellsSubcellTurnIsNeverCalledSure) {
  const crystal_case supercell{"P 4/m m m", 4.0f, 4.0f, 12.0f, 90.0f, 90.0f, 90.0f};
  int32_t sure = 0, refused = 0;
  bool turn_named = false;
  for (const char* detector : detectors) {
    orient_test::prepare_crystal(js, supercell, detector);
    const indexing_conditions_type cond;
    orient_tables t;
    build_orient_tables(js.cell, js.spg, js.lauediff, cond, t);
    orient_test::lcg rng(11u);
    for (int trial = 0; trial < 6; ++trial) {
      const vorx::mat3f u = orient_test::random_rotation(rng);
      const auto truth = orient_test::true_pattern(js, u * js.cell.BL_M);
      for (const int32_t n : {5, 6, 7, 8, 30})
        for (const float jitter : {0.0f, 0.2f}) {
          const orient_test::list_recipe recipe{
              .n_true = n == 30 ? 24 : n, .jitter = jitter, .spurious = n == 30 ? 0.25f : 0.0f};
          const auto list = orient_test::observed_list(truth, js.lauediff, recipe, rng.state);
          laue_ref_list_type spots;
          orient_test::to_spot_list(js.lauediff, list, spots);
          const std::string where = std::string(detector) + ", orientation " + std::to_string(trial) + ", " +
                                    std::to_string(spots.count) + " spots, jitter " + std::to_string(jitter);
          const orientation_found f = find_orientation(t, js.lauediff, spots, cond);
          if (!f.supported) {
            ++refused;
            expect_refusal_says_why(f, where);
            turn_named = turn_named || f.message.find("is solution 1 turned by 90.0 degrees") != std::string::npos;
          } else {
            ++sure;
            EXPECT_LT(laue_misorientation(t, f.solutions.ranked(1).ub.m, u * js.cell.BL_M), 1.0f)
                << where << ": a turn of the crystal called sure (" << f.indexed << " of " << f.spots << ")";
          }
          // The mask searches on the lists where the turn was called sure
          // before it was tried: the short lists of one orientation on the
          // plate in back reflection, and one list of 30 on each detector.
          const bool hardest = std::string_view(detector) == "flat back" && trial == 4 && n >= 6 && jitter == 0.0f;
          if (!hardest && !(n == 30 && trial == 0 && jitter > 0.0f)) continue;
          for (const auto& [name, r] : {std::pair<const char*, mask_orientation_result>{"full scan", full_scan(list, {})},
                                        {"turn about a nodal", nodal_turn(list, {})}}) {
            if (r.found) {
              EXPECT_LT(off_of(r, u), 1.0f) << where << ", " << name << ": a turn called sure";
            } else {
              EXPECT_FALSE(r.message.empty()) << where << ", " << name;
            }
          }
        }
    }
  }
  EXPECT_TRUE(turn_named) << "no refusal named the quarter turn";
  std::printf("supercell: %d clearly supported, %d refused\n", sure, refused);
}

// The spots of the zone (h k 0) of a tetragonal crystal, seven of them and
// one spurious spot among them, on the plate at the side: the zone's net is
// square, and a turn of 45 degrees about c takes every row of it onto a row
// (1 1 0 onto 0 1 0, 1 2 0 onto -1 3 0), so the spots of the zone cannot
// tell the crystal from that turn: never sure of either.
TEST(AdverseLists, ASquareNetsZoneCannotTellA45DegreeTurn) {
  orient_test::prepare_crystal(js, {"P 42/m n m", 8.8f, 8.8f, 4.56f, 90.0f, 90.0f, 90.0f}, "tilted plate");
  const indexing_conditions_type cond;
  orient_tables t;
  build_orient_tables(js.cell, js.spg, js.lauediff, cond, t);
  orient_test::lcg rng(7u);
  const int32_t zone[3] = {0, 0, 1};
  int32_t lists = 0;
  for (int trial = 0; trial < 200 && lists < 40; ++trial) {
    const vorx::mat3f ub = orient_test::random_rotation(rng) * js.cell.BL_M;
    std::vector<orient_test::pattern_spot> list = orient_test::zone_pattern(js, ub, zone, 7);
    if (list.size() < 7) continue;
    ++lists;
    const laue_diffractometer_type& d = js.lauediff;
    orient_test::pattern_spot s;
    s.x = rng.uniform(0.9f * d.x_min, 0.9f * d.x_max) - d.shift_x;
    s.z = rng.uniform(0.9f * d.z_min, 0.9f * d.z_max) - d.shift_z;
    s.spurious = true;
    list.insert(list.begin() + 1, s);
    laue_ref_list_type spots;
    orient_test::to_spot_list(js.lauediff, list, spots);
    const orientation_found f = find_orientation(t, js.lauediff, spots, cond);
    if (f.supported) {
      EXPECT_LT(laue_misorientation(t, f.solutions.ranked(1).ub.m, ub), 1.0f) << "orientation " << trial;
    }
  }
  EXPECT_EQ(lists, 40);
}

// Lists of eight spots, the second spurious, that a hunt over thousands of
// orientations found hardest: the orientations and the lists the same
// generator makes (its draws replayed up to the list, as they were drawn:
// for each orientation, the rotation, then for each of eight lists the
// spurious spot). The plate at the side sees a small part of the sphere:
// a half turn of the monoclinic crystal fits six of the spots loosely,
// while the conditions' rows miss the crystal, which fits seven exactly.
// The cubic crystal's twin by the 60 degree turn about [1 1 1] puts every
// spot where the crystal does under relaxed conditions, and fits the
// spurious spot more closely than the crystal: that one spot must not
// decide between them.
TEST(AdverseLists, EightSpotsTheSecondSpuriousAreNeverWrongWhenSure) {
  const struct {
    crystal_case crystal;
    const char* detector;
    goniometer_setting at;
    int32_t orientation;  // of the generator's draws
    int32_t list;         // 0-3: 7 true spots and one inserted; 4-7: 8 with the second replaced; jitter 0, 0.1, 0.2, 0.5
    int32_t norient;
    bool relaxed;
  } cases[] = {
      {{"P 1 21/c 1", 5.1f, 8.2f, 9.3f, 90.0f, 104.0f, 90.0f}, "tilted plate", {30.0f, 20.0f, 40.0f}, 90, 5, 4, false},
      {{"F m -3 m", 9.75f, 9.75f, 9.75f, 90.0f, 90.0f, 90.0f}, "flat forward", {}, 13, 1, 5, true},
  };
  for (const auto& c : cases) {
    orient_test::prepare_crystal(js, c.crystal, c.detector);
    indexing_conditions_type cond;
    cond.norient = c.norient;
    cond.strict = !c.relaxed;
    orient_tables t;
    build_orient_tables(js.cell, js.spg, js.lauediff, cond, t);
    orient_test::lcg rng(3u);
    const laue_diffractometer_type& d = js.lauediff;
    const auto spurious_spot = [&] {
      orient_test::pattern_spot s;
      s.x = rng.uniform(0.9f * d.x_min, 0.9f * d.x_max) - d.shift_x;
      s.z = rng.uniform(0.9f * d.z_min, 0.9f * d.z_max) - d.shift_z;
      s.spurious = true;
      return s;
    };
    vorx::mat3f lab{};
    for (int32_t k = 0; k <= c.orientation; ++k) {
      lab = goniometer_rotation(c.at) * orient_test::random_rotation(rng) * js.cell.BL_M;
      if (k < c.orientation)
        for (int l = 0; l < 8; ++l) (void)spurious_spot();
    }
    for (int l = 0; l < c.list; ++l) (void)spurious_spot();
    const float jitters[4] = {0.0f, 0.1f, 0.2f, 0.5f};
    auto list = orient_test::observed_list(orient_test::true_pattern(js, lab), d,
                                           {.n_true = c.list >= 4 ? 8 : 7, .jitter = jitters[c.list % 4]}, rng.state);
    if (c.list >= 4)
      list[1] = spurious_spot();
    else
      list.insert(list.begin() + 1, spurious_spot());
    laue_ref_list_type spots;
    orient_test::to_spot_list(d, list, spots);
    const std::string where = std::string(c.crystal.group) + " on the " + c.detector;
    const orientation_found f = find_orientation(t, d, spots, cond);
    if (f.supported) {
      EXPECT_LT(laue_misorientation(t, f.solutions.ranked(1).ub.m, lab), 1.0f)
          << where << ": a wrong orientation called sure (" << f.indexed << " of " << f.spots << ")" << f.note;
    } else {
      expect_refusal_says_why(f, where);
    }
  }
}

}  // namespace
