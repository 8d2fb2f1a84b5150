// The mask searches and the search by angles on the lists where a search
// sees the spots wrong or misses the crystal: spots measured on a detector
// with distortions in force, and spots of two grains.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "laue/geometry/detector_distortion.hpp"
#include "laue/geometry/laue_spots.hpp"
#include "laue/job/instrument_in_force.hpp"
#include "laue/orientation/orientation_search.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "orientation_fixtures.hpp"
#include "peaks/peak_search.hpp"
#include "tests/laue/test_job.hpp"
#include "vorx/geometry/geometry_calc.hpp"

namespace {

using namespace tessaryne;
using orient_test::crystal_case;

// ---------------------------------------------------------------------------
// Distortions in force
// ---------------------------------------------------------------------------

struct distortion_terms {
  const char* what;
  std::array<float, 4> mosflm;  // m_tilt, m_twist, m_bulge (1/100 degree), m_cross
  float cheb_x1, cheb_z2;       // mm: the first x coefficient, the second z one
};

// Terms that move the spots by several pixels on the cylinder and the
// plate, and terms that move them by about one.
const distortion_terms distortions[] = {
    {"large terms", {60.0f, -35.0f, 20.0f, 0.008f}, 1.2f, -0.8f},
    {"small terms", {6.0f, -4.0f, 2.5f, 0.001f}, 0.15f, -0.1f},
};

// The job's distortion put in force (as an offsets file read with the
// images puts it), or taken out.
void put_distortion(const distortion_terms* t) {
  js.off_set = {};
  js.cheb = {};
  js.ncoeff = 2;
  js.apply_offsets = js.cheb_ref = t != nullptr;
  if (!t) return;
  js.off_set.m_tilt = t->mosflm[0];
  js.off_set.m_twist = t->mosflm[1];
  js.off_set.m_bulge = t->mosflm[2];
  js.off_set.m_cross = t->mosflm[3];
  js.cheb[0][0] = t->cheb_x1;
  js.cheb[1][1] = t->cheb_z2;
}

// An image of a known crystal taken on a detector with distortions in
// force: its spots where the distortion puts them, the threshold search's
// mask and peaks, and the search's input with the distortion in force.
struct distorted_image : orient_test::imaged_spots {
  vorx::mat3f u{};
  std::vector<orient_test::pattern_spot> truth;  // where the calibrated detector put them

  distorted_image(const crystal_case& c, const char* detector, const vorx::vec3f& angles, const goniometer_setting& at,
                  const distortion_terms& t) {
    orient_test::prepare_crystal(js, c, detector);
    vorx::set_rotation_matrix(angles, u);
    put_distortion(&t);
    truth = orient_test::true_pattern(js, goniometer_rotation(at) * u * js.cell.BL_M);
    if (truth.size() > 120) truth.resize(120);
    pick_nodal();
    take(js, truth, 0.4f, at);
    in.distortion = distortion_in_force(js);
  }

  // The brightest painted spot of a row with indices up to 1, marked where
  // the user would click (js.ref_lst holds the reflections of the pattern).
  void pick_nodal() {
    float best = -1.0f;
    for (int32_t k = 1; k <= js.ref_lst.count; ++k) {
      const laue_ref_type& r = js.ref_lst.reflection(k);
      if (std::max({std::fabs(r.indices[0]), std::fabs(r.indices[1]), std::fabs(r.indices[2])}) > 1.0f) continue;
      if (r.int_calc <= best) continue;
      if (!orient_test::painted(truth, r)) continue;
      best = r.int_calc;
      nodal_x = r.x;
      nodal_z = r.z;
    }
  }
  void mark_nodal() {
    float px = 0.0f, pz = 0.0f;
    mil_to_pix(inst, nodal_x, nodal_z, px, pz);
    mask_i8(pixels.data(), inst.np_v, inst.np_h).at(static_cast<int32_t>(std::lround(pz)), static_cast<int32_t>(std::lround(px))) =
        mask_selected;
  }
  float nodal_x = 0.0f, nodal_z = 0.0f;
};

float misorientation(const vorx::mat3f& ub_found, const vorx::mat3f& ub_true) {
  orient_tables t;
  build_orient_tables(js.cell, js.spg, js.lauediff, {}, t, false);
  return laue_misorientation(t, ub_found, ub_true);
}

vorx::mat3f ub_of_u_angles(const vorx::vec3f& a) {
  vorx::mat3f u{};
  vorx::set_rotation_matrix(a, u);
  return u * js.cell.BL_M;
}

// The pixels (90th percentile) between the spots the simulation puts for
// an orientation (U at the goniometer zero), the distortion in force, and
// where the crystal's spots were measured.
float spots_off_px(const distorted_image& m, const vorx::mat3f& ub, const goniometer_setting& at) {
  const std::vector<orient_test::pattern_spot> calc = orient_test::true_pattern(js, goniometer_rotation(at) * ub);
  const float mm = js.lauediff.dim_h / static_cast<float>(js.lauediff.np_h - 1);
  std::vector<float> off;
  for (const auto& t : m.truth) {
    float best = 1.0e9f;
    for (const auto& c : calc) best = std::min(best, std::hypot(c.x - t.x, c.z - t.z));
    off.push_back(best / mm);
  }
  std::sort(off.begin(), off.end());
  return off[off.size() * 9 / 10];
}

// Each search on images whose spots the detector's distortions moved (a
// crystal at spindle 30, chi 20, phi 40 on the cylinder and the plate
// across the beam): the crystal to the peaks' precision, its spots on the
// measured ones. A search that took the directions of the measured pixels
// as they are is off by about a tenth of a degree and puts its spots
// several pixels off.
TEST(MaskSearchLists, EverySearchSeesTheSpotsWhereTheCalibratedDetectorPutsThem) {
  const crystal_case crystal{"P n m a", 5.5f, 7.7f, 5.4f, 90.0f, 90.0f, 90.0f};
  const vorx::vec3f angles{{70.0f, 300.0f, 150.0f}};
  const goniometer_setting at{30.0f, 20.0f, 40.0f};
  for (const char* detector : {"cylinder", "flat forward"})
    for (const distortion_terms& t : distortions) {
      const std::string where = std::string(detector) + ", " + t.what;
      SCOPED_TRACE(where);
      distorted_image m(crystal, detector, angles, at, t);
      const vorx::mat3f truth = m.u * js.cell.BL_M;
      // The distortion moves the spots by more than the searches may err.
      const float mm = js.lauediff.dim_h / static_cast<float>(js.lauediff.np_h - 1);
      put_distortion(nullptr);
      const float undistorted_px = spots_off_px(m, truth, at);
      put_distortion(&t);
      EXPECT_GT(undistorted_px, t.cheb_x1 > 1.0f ? 4.0f : 0.4f) << "the table's terms move the spots too little";
      EXPECT_LT(spots_off_px(m, truth, at), 0.05f);

      // "All Possible Rotations" with the dialog's defaults.
      std::array<int32_t, 10> orn{0, 360, 1, 0, 360, 1, 0, 360, 1, 30};
      const mask_orientation_result scan = orient_on_mask({}, orn, m.in);
      EXPECT_TRUE(scan.found) << scan.message;
      EXPECT_LT(misorientation(ub_of_u_angles(scan.u_angles), truth), 0.01f);
      EXPECT_LT(spots_off_px(m, ub_of_u_angles(scan.u_angles), at), 0.5f);

      // "Orient from the angles" on the image's peaks.
      const orientation_from_peaks angle = find_orientation(js, m.inst, m.peaks, at, {}, {}, m.in.distortion);
      ASSERT_TRUE(angle.ub) << angle.outcome.message;
      EXPECT_TRUE(angle.found.supported) << angle.found.message;
      EXPECT_LT(misorientation(angle.ub->m, truth), 0.01f);
      EXPECT_LT(spots_off_px(m, angle.ub->m, at), 0.5f);

      // "Orient around nodals" about the spot of a row of low indices.
      m.mark_nodal();
      const mask_orientation_result nodal = orient_about_nodal({}, {-1, 1, -1, 1, -1, 1, 300}, m.in);
      EXPECT_TRUE(nodal.found) << nodal.message;
      EXPECT_LT(misorientation(ub_of_u_angles(nodal.u_angles), truth), 0.01f);
      EXPECT_LT(spots_off_px(m, ub_of_u_angles(nodal.u_angles), at), 0.5f);
      (void)mm;
    }
  put_distortion(nullptr);
}

// ---------------------------------------------------------------------------
// Grains the full scan must reach
// ---------------------------------------------------------------------------

using orient_test::instrumented_slowdown;
using orient_test::thread_seconds;

// The full scan with the dialog's defaults on a mask of one marked pixel
// per spot (a peak list from elsewhere), the job's crystal at the
// goniometer zero; its processor time in seconds.
mask_orientation_result full_scan(const std::vector<orient_test::pattern_spot>& list, double& seconds) {
  std::vector<int8_t> pixels;
  const orient_mask_input in = orient_test::spots_input(js, list, {}, pixels);
  std::array<int32_t, 10> orn{0, 360, 1, 0, 360, 1, 0, 360, 1, 30};
  const double t0 = thread_seconds();
  mask_orientation_result r = orient_on_mask({}, orn, in);
  seconds = thread_seconds() - t0;
  return r;
}

float off_of(const mask_orientation_result& r, const vorx::mat3f& u) {
  return misorientation(ub_of_u_angles(r.u_angles), u * js.cell.BL_M);
}

// Two grains as another Laue program's lists hold them: 155 spots of
// silicon, and mixed in among them (by intensity) 55 of a copper grain,
// whose rows point where those of any cubic crystal do, so that silicon's
// cell indexes them in the copper grain's orientation; and the 155 silicon
// spots alone. The spots are any of the pattern's, not only those of its
// short rows, so that silicon's orientation gets no more votes from the
// strongest peaks and the shortest rows than the best of chance's: the
// scan that climbed the best cells of that vote alone refused it. The
// full scan finds silicon, within 2 s.
TEST(MaskSearchLists, TheFullScanFindsTheGrainOfTheJobBesideAnother) {
  for (const uint64_t which : {3u, 5u, 8u}) {
    const orient_test::two_grain_list l = orient_test::two_grains(js, which);
    for (const auto* list : {&l.both, &l.si_alone}) {
      SCOPED_TRACE("orientation " + std::to_string(which) + ", " + std::to_string(list->size()) + " spots");
      double seconds = 0.0;
      const mask_orientation_result r = full_scan(*list, seconds);
      ASSERT_TRUE(r.found) << r.message;
      EXPECT_LT(off_of(r, l.u_si), 0.01f);
      EXPECT_GE(r.indexed, 145);
      EXPECT_LT(seconds, 2.0 * instrumented_slowdown);
    }
  }
}

// A grain that holds a third of the spots (70 of silicon beside 140 of an
// orthorhombic grain whose cell is not the job's) is too little for the
// scan to call sure, but the orientation it offers is the grain's, and
// its refusal says what it tried: each vote's peaks and rows, the cells
// climbed, the rows they were judged with.
TEST(MaskSearchLists, AGrainOfAThirdOfTheSpotsIsReachedAndTheRefusalSaysWhatWasTried) {
  const crystal_case other{"P n m a", 5.5f, 7.7f, 5.4f, 90.0f, 90.0f, 90.0f};
  for (const uint64_t trial : {2u, 11u}) {
    SCOPED_TRACE("orientation " + std::to_string(trial));
    orient_test::lcg rng(1900u + trial);
    const vorx::mat3f u_si = orient_test::random_rotation(rng), u_other = orient_test::random_rotation(rng);
    orient_test::wide_band(js, other);
    std::vector<orient_test::pattern_spot> other_spots = orient_test::spots_in_any_order(js, u_other * js.cell.BL_M, rng);
    orient_test::wide_band(js, orient_test::silicon);
    std::vector<orient_test::pattern_spot> list = orient_test::spots_in_any_order(js, u_si * js.cell.BL_M, rng);
    list.resize(70);
    list.insert(list.end(), other_spots.begin(), other_spots.begin() + 140);
    double seconds = 0.0;
    const mask_orientation_result r = full_scan(list, seconds);
    EXPECT_FALSE(r.found);
    // The closest fit of the levels and votes gone through, with its own
    // message: the counts the box shows are those the text names.
    EXPECT_LT(off_of(r, u_si), 0.01f) << r.message;
    EXPECT_EQ(r.message.rfind(" No clearly supported orientation: the best indexes " + std::to_string(r.indexed) + " of " +
                                  std::to_string(r.peaks) + " spots",
                              0),
              0u)
        << r.message;
    EXPECT_NE(r.message.find("that is fewer than half of them: the others may be of another crystal or domain"),
              std::string::npos)
        << r.message;
    EXPECT_NE(r.message.find("; tried: the 12 best orientations of a vote by the 100 strongest peaks and all 386 rows "
                             "up to that of index 5 on the longest reciprocal axis, then the 24 best of a vote on a "
                             "grid of half the steps by all 210 peaks and the "),
              std::string::npos)
        << r.message;
    // Each vote's rows by length say along what their index is counted.
    const std::size_t thorough = r.message.find(", then the 24 best of a vote");
    ASSERT_NE(thorough, std::string::npos) << r.message;
    EXPECT_NE(r.message.find(" on the longest reciprocal axis, each fitted", thorough), std::string::npos) << r.message;
    EXPECT_NE(r.message.find(" each fitted with the rows of indices up to 3 and with the rows by length, up to that of "
                             "index 5 on the longest reciprocal axis; the ranges took every orientation"),
              std::string::npos)
        << r.message;
    EXPECT_LT(seconds, 2.0 * instrumented_slowdown);
  }
}

// Perfect lists of the strongest spots of long cells on a plate in back
// reflection (200 of them, and 30 of a C-centred monoclinic cell), the
// structure factors of a real crystal (any between 0.05 and 1) making the
// strong spots any of the pattern's: found with the dialog's defaults, the
// crystal to a few thousandths of a degree.
TEST(MaskSearchLists, PerfectListsOfLongCellsOnABackReflectionPlate) {
  const struct {
    crystal_case crystal;
    uint64_t seed;
    std::size_t spots;
  } lists[] = {
      {{"P 21 21 21", 25.0f, 15.0f, 30.5f, 90.0f, 90.0f, 90.0f}, 41u, 200},
      {{"P 21 21 21", 25.0f, 15.0f, 30.5f, 90.0f, 90.0f, 90.0f}, 44u, 200},
      {{"P 1 21 1", 40.0f, 22.0f, 31.0f, 90.0f, 97.0f, 90.0f}, 52u, 200},
      {{"C 1 2/c 1", 30.0f, 12.0f, 25.0f, 90.0f, 110.0f, 90.0f}, 12u, 30},
      {{"C 1 2/c 1", 30.0f, 12.0f, 25.0f, 90.0f, 110.0f, 90.0f}, 20u, 30},
  };
  for (const auto& l : lists) {
    SCOPED_TRACE(std::string(l.crystal.group) + ", list " + std::to_string(l.seed));
    orient_test::load_crystal(js, l.crystal);
    orient_test::make_detector("flat back", js.lauediff);
    reflection_generation(js, false);
    orient_test::lcg rng(l.seed);
    for (auto& r : js.hkl.ref) r.f_calc = rng.uniform(0.05f, 1.0f);
    const vorx::mat3f u = orient_test::random_rotation(rng);
    std::vector<orient_test::pattern_spot> list = orient_test::true_pattern(js, u * js.cell.BL_M);
    list.resize(l.spots);
    double seconds = 0.0;
    const mask_orientation_result r = full_scan(list, seconds);
    ASSERT_TRUE(r.found) << r.message;
    EXPECT_LT(off_of(r, u), 0.01f);
    EXPECT_LT(seconds, 2.0 * instrumented_slowdown);
  }
}

// ---------------------------------------------------------------------------
// What the mask searches keep of their candidates and levels
// ---------------------------------------------------------------------------

// A monoclinic crystal whose lattice a half turn about a* nearly maps onto
// itself (2 (a / c) |cos(beta)| = 0.93), on the plate across the beam: the
// crystal's spots that its twin also puts within 2 mm, and five spots of
// the twin more than 8 mm from any of the crystal's. The twin indexes one
// spot more than the crystal, each of them loosely; the crystal indexes
// all but the twin's five, each within a few hundredths of a millimetre.
// Ranked by closeness (the squared distances, the tolerance's square for a
// spot not indexed) the crystal comes first, and the scan gives it, the
// twin named as the runner-up; ranked by the count first, the twin would.
TEST(MaskSearchLists, TheScanRanksItsCandidatesByHowCloseTheirSpotsLie) {
  orient_test::prepare_crystal(js, {"P 1 21/c 1", 10.0f, 7.0f, 5.2f, 90.0f, 104.5f, 90.0f}, "flat forward");
  orient_tables t;
  build_orient_tables(js.cell, js.spg, js.lauediff, {}, t, false);
  ASSERT_FALSE(t.pseudo.empty());
  const vorx::mat3f u = [] {
    vorx::mat3f m{};
    vorx::set_rotation_matrix(vorx::vec3f{{40.0f, 12.0f, 205.0f}}, m);
    return m;
  }();
  const vorx::mat3f truth = u * js.cell.BL_M, twin = u * t.pseudo.front().r * js.cell.BL_M;
  const std::vector<orient_test::pattern_spot> crystal = orient_test::true_pattern(js, truth);
  const std::vector<orient_test::pattern_spot> twins = orient_test::true_pattern(js, twin);
  const auto nearest = [](const orient_test::pattern_spot& s, const std::vector<orient_test::pattern_spot>& v) {
    float d = 1.0e9f;
    for (const auto& p : v) d = std::min(d, std::hypot(p.x - s.x, p.z - s.z));
    return d;
  };
  std::vector<orient_test::pattern_spot> list;
  for (const auto& c : crystal)
    if (list.size() < 60 && nearest(c, twins) < 2.0f) list.push_back(c);
  const std::size_t shared = list.size();
  for (const auto& w : twins)
    if (list.size() < shared + 5 && nearest(w, crystal) > 8.0f) list.push_back(w);
  ASSERT_EQ(list.size(), shared + 5);

  double seconds = 0.0;
  const mask_orientation_result r = full_scan(list, seconds);
  ASSERT_TRUE(r.found) << r.message;
  EXPECT_LT(misorientation(ub_of_u_angles(r.u_angles), truth), 0.005f);
  EXPECT_GT(r.runner_up, r.indexed);
  EXPECT_NE(r.note.find("a pseudo-symmetry of the lattice, a twin law. Solution 1 is preferred by its closer fit"),
            std::string::npos)
      << r.note;
}

// On lists that hold no crystal (sixty spots at random places) the levels
// of rows end at different orientations, none clearly supported. The scan
// offers the one that fits the peaks closest with its own message: the
// counts the box shows are those its text names, never one level's counts
// under another level's words.
TEST(MaskSearchLists, ARefusalKeepsTheClosestLevelWithItsOwnMessage) {
  orient_test::load_crystal(js, {"P n m a", 5.5f, 7.7f, 5.4f, 90.0f, 90.0f, 90.0f});
  orient_test::make_detector("cylinder", js.lauediff);
  reflection_generation(js, false);
  const laue_diffractometer_type& d = js.lauediff;
  for (const uint64_t seed : {78u, 81u, 82u}) {
    SCOPED_TRACE("list " + std::to_string(seed));
    orient_test::lcg rng(seed);
    std::vector<orient_test::pattern_spot> list(60);
    for (orient_test::pattern_spot& s : list) {
      s.x = rng.uniform(0.95f * d.x_min, 0.95f * d.x_max) - d.shift_x;
      s.z = rng.uniform(0.95f * d.z_min, 0.95f * d.z_max) - d.shift_z;
    }
    double seconds = 0.0;
    const mask_orientation_result r = full_scan(list, seconds);
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.message.rfind(" No clearly supported orientation: the best indexes " + std::to_string(r.indexed) + " of " +
                                  std::to_string(r.peaks) + " spots",
                              0),
              0u)
        << r.message;
  }
}

}  // namespace
