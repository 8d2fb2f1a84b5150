// The road of a job on the science alone, with a job record of its own and
// no application: a series of two .hbin images of a known crystal written
// here, read back into the stack, the pattern simulated, the orientation
// searched from the peaks of the first image, the peaks indexed into their
// file and the UB refined against it; then the orientation found by the
// angle and mask searches on the second image (spindle 30), kept in the
// frame each search gives. The orientations are held against the
// crystal's true one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "images/series/hbin_series.hpp"
#include "images/series/hbinary_images.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/job/job_state.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "laue/orientation/orientation_search.hpp"
#include "laue/refinement/refinement_run.hpp"
#include "laue/job_files/job_files.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "peaks/peak_search.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace tessaryne {
namespace {

namespace fs = std::filesystem;

constexpr int32_t rows = 500, cols = 1000;  // a coarse copy of the default cylinder
const vorx::vec3f true_angles{{70.0f, 300.0f, 150.0f}};

// The job's crystal and instrument, as a job file would give them.
void load_job(job_state& js) {
  init_laue_instrm(js.lauediff);
  js.lauediff.np_h = cols;
  js.lauediff.np_v = rows;
  js.lauediff.xo = cols / 2.0f;
  js.lauediff.zo = rows / 2.0f;
  js.lauediff.lambda_min = 0.8f;
  js.lauediff.lambda_max = 3.5f;
  js.lauediff.d_min = 0.9f;
  vorx::set_crystal_cell(vorx::vec3f{{5.5f, 7.7f, 5.4f}}, vorx::vec3f{{90.0f, 90.0f, 90.0f}}, js.cell);
  vorx::set_spacegroup("P n m a", js.spg);
  js.bl = js.cell.BL_M;
  js.bl_inv = js.cell.BL_Minv;
  js.cell_loaded = js.instrm_loaded = true;
}

// The image of the true crystal at a spindle angle as the simulation of its
// own job predicts it: the 80 brightest spots of the visible list painted
// as round spots on a flat background, column after column.
std::vector<int32_t> simulated_image(float spindle) {
  job_state truth;
  load_job(truth);
  orientation_update turned;
  turned.setting.spindle = spindle;
  turned.u_angles = u_angles{true_angles};
  update_orientation(truth, turned);
  reflection_generation(truth, false);
  for (auto& r : truth.hkl.ref) r.f_calc = 1.0f;
  recalc_reflection_list(truth, 0.0f, 0.0f, 0.0f, {.ub = truth.current_m.m, .instrument = &truth.lauediff});
  std::map<std::pair<int32_t, int32_t>, float> spots;
  for (int32_t k = 1; k <= truth.ref_lst.count; ++k) {
    const laue_ref_type& r = truth.ref_lst.reflection(k);
    float px = 0.0f, pz = 0.0f;
    mil_to_pix(truth.lauediff, r.x, r.z, px, pz);
    const auto c = static_cast<int32_t>(std::lround(px)), row = static_cast<int32_t>(std::lround(pz));
    if (c >= 6 && c <= cols - 5 && row >= 6 && row <= rows - 5) spots[{row, c}] += r.int_calc;
  }
  std::vector<std::pair<float, std::pair<int32_t, int32_t>>> bright;
  for (const auto& [at, i] : spots) bright.push_back({i, at});
  std::stable_sort(bright.begin(), bright.end(), [](const auto& p, const auto& q) { return p.first > q.first; });
  if (bright.size() > 80) bright.resize(80);
  std::vector<int32_t> image(static_cast<std::size_t>(rows) * cols, 100);
  for (const auto& [i, at] : bright)
    for (int32_t r = at.first - 5; r <= at.first + 5; ++r)
      for (int32_t c = at.second - 5; c <= at.second + 5; ++c) {
        const float q2 = static_cast<float>((r - at.first) * (r - at.first) + (c - at.second) * (c - at.second));
        const float peak = 600.0f + 30000.0f * std::sqrt(i / bright.front().first);
        int32_t& v = image[static_cast<std::size_t>(c - 1) * rows + static_cast<std::size_t>(r - 1)];
        v = std::min(v + static_cast<int32_t>(peak * std::exp(-q2 / 8.0f)), 65000);
      }
  return image;
}

// A scratch folder that is the working directory while the test runs: the
// peak and refinement files are written beside the job, as by the program.
struct in_scratch_folder {
  fs::path old = fs::current_path();
  explicit in_scratch_folder(const fs::path& d) {
    fs::create_directories(d);
    fs::current_path(d);
  }
  ~in_scratch_folder() { fs::current_path(old); }
};

vorx::mat3f ub_of(const job_state& js, const vorx::vec3f& angles) {
  vorx::mat3f u;
  vorx::set_rotation_matrix(angles, u);
  return u * js.cell.BL_M;
}

TEST(Road, ASeriesIsReadSimulatedOrientedAndRefinedWithoutTheApplication) {
  const in_scratch_folder folder(fs::path(TESS_BINARY_DIR) / "road");
  testing::internal::CaptureStdout();
  job_state js;
  refinement_run::run_state refinement;
  load_job(js);
  {
    int st = 0;
    vorx::unit_guard unit(vorx::open_free_unit("road.inf", {vorx::unit_action::write, vorx::unit_status::replace,
                                                            vorx::unit_form::formatted, 0, false}, st));
    write_laue_instrm(js.lauediff, unit.get());
  }
  js.instrm_file = "road.inf";
  js.image_directory = fs::current_path().string();
  for (const float spindle : {0.0f, 30.0f}) {
    header_type hdr;
    bool ok = false;
    make_laue_header(js.lauediff, {spindle, 0.0f, 0.0f, 0.0f}, {}, hdr, ok);
    write_laue_hbin_file(spindle == 0.0f ? "road_000.hbin" : "road_030.hbin", hdr, simulated_image(spindle), ok);
    ASSERT_TRUE(ok);
  }

  // --- the road ---
  bool ok = false, dir_found = false;
  const std::string list = fs::current_path().string() + '\0' + "road_000.hbin" + '\0' + "road_030.hbin";
  read_laue_hbin_files(js, list, ok, dir_found);
  ASSERT_TRUE(ok && dir_found && js.n_img == 2);
  js.img_n = 1;
  reflection_generation(js, false);
  peak_find_threshold(js.fnd_param, js.data2d.plane(1), js.mask2d.plane(1), cexcl_u8(), js.peak_list(1));
  ASSERT_GE(js.peak_list(1).n, 40);
  // The 30 first peaks of an image as spots (mm) for the angle search.
  const auto spots_of = [&js](int32_t img) {
    laue_ref_list_type s;
    for (int32_t k = 0; k < std::min(js.peak_list(img).n, 30); ++k) {
      laue_ref_type r;
      init_laue_ref(r);
      pix_to_mil(js.lauediff, js.peak_list(img).peak[k].pos[1], js.peak_list(img).peak[k].pos[0], r.x, r.z);
      s.reflections.push_back(r);
    }
    s.count = static_cast<int32_t>(s.reflections.size());
    return s;
  };
  const laue_ref_list_type spots = spots_of(1);
  indexing_conditions_type cond;
  cond.norient = 5;
  orient_solution_list found;
  std::string mess;
  get_orient_from_xz_spots(js.cell, js.spg, js.lauediff, spots, cond, found, mess);
  ASSERT_GE(found.nsol, 1) << mess;
  orientation_update best;
  best.setting.spindle = js.img_spdl(1);
  best.lab_matrix = found.solution(found.order[0]).ub;
  update_orientation(js, best);
  recalc_reflection_list(js, 0.0f, 0.0f, 0.0f, {.ub = js.current_m.m});
  laue_ref_list_type obs;
  float rms = 0.0f;
  ASSERT_GE(index_observed_peaks(js.lauediff, js.ref_lst, 3.0f, js.peak_list(1), obs, rms), 30);
  ASSERT_TRUE(write_indexed_peak_files("road_000.hbin", js.img_spdl(1), obs, rms, 3.0f));
  for (int k = 0; k < 3; ++k) {
    js.off_set(13 + k) = js.cell.lengths[k];
    js.off_set(16 + k) = js.cell.angles[k];
    js.off_set(19 + k) = js.curr_u_angles[k];
  }
  const std::vector<std::string> vary{"VARY  b  c", "VARY  Phi_angls"};
  write_refinement_file(js, "road_ref", vary, 50.0f, 1.0e-6f, 800);
  refinement_run::torvelle(refinement, js, "road_ref");
  // --- end of the road ---

  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(js.img_spdl(2), 30.0f);
  orient_tables tables;
  build_orient_tables(js.cell, js.spg, js.lauediff, cond, tables, false);
  ASSERT_TRUE(tables.ok) << tables.message;
  const vorx::mat3f truth = ub_of(js, true_angles);
  EXPECT_LT(laue_misorientation(tables, truth, ub_of(js, js.curr_u_angles.deg)), 0.5f);
  const vorx::vec3f refined{{js.off_set(19), js.off_set(20), js.off_set(21)}};
  EXPECT_LT(laue_misorientation(tables, truth, ub_of(js, refined)), 0.05f)
      << out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
  EXPECT_NEAR(js.off_set(14), 7.7f, 0.01f);
  EXPECT_NEAR(js.off_set(15), 5.4f, 0.01f);
  EXPECT_LT(refinement.rms, 1.0f);

  // The same crystal found by the library calls on the second image, at
  // spindle 30: what they find is of that image's frame, and kept through
  // its setting it is the same UB at spindle 0.
  peak_find_threshold(js.fnd_param, js.data2d.plane(2), js.mask2d.plane(2), cexcl_u8(), js.peak_list(2));
  get_orient_from_xz_spots(js.cell, js.spg, js.lauediff, spots_of(2), cond, found, mess);
  ASSERT_GE(found.nsol, 1) << mess;
  const goniometer_setting at30{.spindle = js.img_spdl(2)};
  orientation_update second;
  second.setting = at30;
  second.lab_matrix = found.solution(found.order[0]).ub;
  update_orientation(js, second);
  EXPECT_LT(laue_misorientation(tables, truth, js.current_ub.m), 0.5f);
  EXPECT_LT(laue_misorientation(tables, truth, to_spindle0(found.solution(found.order[0]).ub, at30).m), 0.5f);
  // The mask search gives U angles, of the crystal at the goniometer zero.
  orient_mask_input in;
  in.cell = &js.cell;
  in.spg = &js.spg;
  in.ldiff = &js.lauediff;
  in.mask = js.mask2d.plane(2);
  in.spindle = at30.spindle;
  std::array<int32_t, 10> orn{};
  for (int i = 0; i < 3; ++i) {
    const auto c = static_cast<int32_t>(std::lround(true_angles[i]));
    orn[static_cast<std::size_t>(3 * i)] = c - 3;
    orn[static_cast<std::size_t>(3 * i + 1)] = c + 3;
    orn[static_cast<std::size_t>(3 * i + 2)] = 1;
  }
  orn[9] = 10;
  vorx::vec3f a{};
  bool ok_mask = false;
  f_a_orient(cond, orn, in, a[0], a[1], a[2], ok_mask);
  ASSERT_TRUE(ok_mask);
  orientation_update scanned;
  scanned.setting = at30;
  scanned.u_angles = u_angles{a};
  update_orientation(js, scanned);
  EXPECT_LT(laue_misorientation(tables, truth, js.current_ub.m), 0.5f);
}

}  // namespace
}  // namespace tessaryne
