// The mask searches and the search by angles on the lists where a search
// sees the spots wrong or misses the crystal: spots measured on a detector
// with distortions in force, and spots of two grains.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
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
struct distorted_image {
  vorx::mat3f u{};
  laue_diffractometer_type inst;
  std::vector<int32_t> image;
  std::vector<int8_t> pixels;
  peak_list_type peaks;
  orient_mask_input in;
  std::vector<orient_test::pattern_spot> truth;  // where the calibrated detector put them
  int32_t nodal_row = 0, nodal_col = 0;

  distorted_image(const crystal_case& c, const char* detector, const vorx::vec3f& angles, const goniometer_setting& at,
                  const distortion_terms& t) {
    orient_test::load_crystal(js, c);
    orient_test::make_detector(detector, js.lauediff);
    reflection_generation(js, false);
    for (auto& r : js.hkl.ref) r.f_calc = 1.0f;
    vorx::set_rotation_matrix(angles, u);
    put_distortion(&t);
    truth = orient_test::true_pattern(js, goniometer_rotation(at) * u * js.cell.BL_M);
    if (truth.size() > 120) truth.resize(120);
    pick_nodal();
    orient_test::pattern_image(truth, js.lauediff, 0.4f, inst, image);
    pixels.assign(image.size(), 0);
    peak_find_threshold(js.fnd_param, cimage_i32(image.data(), inst.np_v, inst.np_h),
                        mask_i8(pixels.data(), inst.np_v, inst.np_h), cexcl_u8(), peaks);
    in.cell = &js.cell;
    in.spg = &js.spg;
    in.ldiff = &inst;
    in.mask = cmask_i8(pixels.data(), inst.np_v, inst.np_h);
    in.counts = cimage_i32(image.data(), inst.np_v, inst.np_h);
    in.at = at;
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
      const bool painted = std::any_of(truth.begin(), truth.end(), [&r](const orient_test::pattern_spot& p) {
        return std::hypot(p.x - r.x, p.z - r.z) < 0.01f;
      });
      if (!painted) continue;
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

}  // namespace
