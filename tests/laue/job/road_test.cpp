// The road of a job on the science alone. The acceptance: a known crystal's
// pattern simulated by our own code, its peaks found, the orientation
// searched from them, the peaks indexed, the orientation and cell refined
// in memory and the calculated spots integrated, each stage on the records
// it reads and returning what it found with its outcome, no file written;
// on the cylinder and on a flat plate, at goniometer settings with the
// spindle, chi and phi turned.
// Then the stages refusing what they lack, and the application's layer over
// the same road: a series of two .hbin images of the crystal written and
// read back, the refinement through its job and peak files, the angle and
// mask searches on the second image (spindle 30), kept in the frame each
// search gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "images/series/hbin_series.hpp"
#include "images/series/hbinary_images.hpp"
#include "laue/geometry/laue_image.hpp"
#include "laue/geometry/laue_instrument.hpp"
#include "laue/job/job_state.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "laue/orientation/orientation_search.hpp"
#include "laue/integration/spot_integration.hpp"
#include "laue/simulation/spot_map.hpp"
#include "laue/refinement/refinement_run.hpp"
#include "laue/job_files/job_files.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "peaks/peak_search.hpp"
#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/symmetry/crystallographic_symmetry.hpp"
#include "vorx/text_math/string_utilities.hpp"
#include "tests/laue/simulation/simulation_fixtures.hpp"

namespace tessaryne {
namespace {

namespace fs = std::filesystem;

constexpr int32_t rows = 500, cols = 1000;  // a coarse copy of the default cylinder
const vorx::vec3f true_angles{{70.0f, 300.0f, 150.0f}};
// What the road gives (degrees of misorientation from the truth): the found
// orientation, fitted to the spots it indexes, and the refined one (the flat
// plate at chi and phi, with the fewest spots, refines to 0.0015); and the
// orientations found on images whose spots are painted on whole pixels.
constexpr float found_within = 0.005f, refined_within = 0.002f, found_on_pixels = 0.03f;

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
  recalc_reflection_list(truth, 0.0f, 0.0f, 0.0f, {.ub = truth.current_m, .instrument = &truth.lauediff});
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

vorx::mat3f ub_of(const job_state& js, const vorx::vec3f& angles) {
  vorx::mat3f u;
  vorx::set_rotation_matrix(angles, u);
  return u * js.cell.BL_M;
}

// The crystal and instrument of the acceptance: a cell with one atom, so
// that the spots have intensities, and the coarse cylinder.
crystal_record road_crystal() {
  crystal_record c;
  vorx::set_crystal_cell(vorx::vec3f{{5.5f, 7.7f, 5.4f}}, vorx::vec3f{{90.0f, 90.0f, 90.0f}}, c.cell);
  vorx::set_spacegroup("P n m a", c.spg);
  vorx::atom_type fe;
  fe.label = fe.chem_symbol = fe.scatt_symbol = "Fe";
  fe.x = vorx::vec3f{{0.13f, 0.21f, 0.37f}};
  fe.occ = 1.0f;
  fe.mult = 8;
  c.a.atoms = {fe};
  c.a.natoms = 1;
  return c;
}
instrument_record road_instrument() {
  instrument_record in;
  init_laue_instrm(in.lauediff);
  in.lauediff.np_h = cols;
  in.lauediff.np_v = rows;
  // The origin pixel where the calculated image puts 0 mm: halfway between
  // x_min at the first pixel and x_max at the last.
  in.lauediff.xo = (cols + 1) / 2.0f;
  in.lauediff.zo = (rows + 1) / 2.0f;
  in.lauediff.lambda_min = 0.8f;
  in.lauediff.lambda_max = 3.5f;
  in.lauediff.d_min = 0.9f;
  return in;
}

// Standard output held while it lives: what a stage printed, and released
// on an early return of a failed assertion too.
struct held_stdout {
  held_stdout() { testing::internal::CaptureStdout(); }
  ~held_stdout() {
    if (!taken) testing::internal::GetCapturedStdout();
  }
  std::string take() {
    taken = true;
    return testing::internal::GetCapturedStdout();
  }
  bool taken = false;
};

std::set<fs::path> files_in(const fs::path& d) {
  std::set<fs::path> f;
  for (const auto& e : fs::directory_iterator(d)) f.insert(e.path());
  return f;
}

// A flat plate across the beam, with the pixels of the cylinder's copy.
instrument_record flat_instrument() {
  instrument_record in = road_instrument();
  laue_diffractometer_type& d = in.lauediff;
  d.det_type = "Rec";
  d.dist = 100.0f;
  d.dim_h = d.dim_v = 400.0f;
  d.np_h = d.np_v = 500;
  d.xo = d.zo = 250.5f;
  d.displaced = true;
  calc_rd_rod(d);
  calc_angular_laue_limits(d);
  return in;
}

// One road: a detector and the goniometer setting of the image.
struct road_case {
  const char* why;
  bool flat;
  goniometer_setting at;
};

void PrintTo(const road_case& c, std::ostream* os) { *os << c.why; }

class RoadAtSetting : public testing::TestWithParam<road_case> {};

TEST_P(RoadAtSetting, SimulatedPeaksOrientedIndexedRefinedAndIntegratedInMemory) {
  const road_case& rc = GetParam();
  const goniometer_setting at = rc.at;
  // A folder of its own, empty: the peak and refinement files of the
  // program's routines are written beside the job, in the working folder.
  const sim_test::in_scratch_dir in_own(std::string("road_in_memory_") + rc.why);
  const std::set<fs::path> before = files_in(fs::current_path());
  ASSERT_TRUE(before.empty());
  held_stdout console;
  const crystal_record crystal = road_crystal();
  const instrument_record instrument = rc.flat ? flat_instrument() : road_instrument();
  const laue_diffractometer_type& det = instrument.lauediff;
  const int32_t nr = det.np_v, nc = det.np_h;
  pattern_record pattern;
  laue_ref_list_type capacity;
  ASSERT_TRUE(generate_reflections(crystal, instrument, pattern, capacity).outcome.ok());
  vorx::mat3f u;
  vorx::set_rotation_matrix(true_angles, u);
  const ub_spindle0 truth{u * crystal.cell.BL_M};
  // --- the road ---
  const visible_result truth_spots = visible_reflections(crystal, instrument, pattern, in_laboratory(truth, at), det);
  laue_image_array<float> simulated;
  laue_sample_type sample;
  sample.size = {4.0f, 4.0f, 4.0f};
  calc_laue_image(det, truth_spots.list, at, sample, simulated);
  pixel_array<int32_t> image, background;
  pixel_array<int8_t> mask;
  ASSERT_TRUE(image.allocate(nr, nc) && background.allocate(nr, nc) && mask.allocate(nr, nc));
  std::transform(simulated.pixels.begin(), simulated.pixels.end(), image.data(),
                 [](float v) { return static_cast<int32_t>(v); });
  peak_list_type peaks;
  peak_find_threshold(reflections_record{}.fnd_param, std::as_const(image).plane(1), mask.plane(1), cexcl_u8(), peaks);
  indexing_conditions_type cond;
  cond.norient = 5;
  const orientation_from_peaks found = find_orientation(crystal, det, peaks, at, cond);
  ASSERT_TRUE(found.ub && found.outcome.ok()) << found.outcome.message;
  const visible_result spots = visible_reflections(crystal, instrument, pattern, in_laboratory(*found.ub, at), det);
  indexing_result indexed = index_peaks(det, spots.list, 3.0f, peaks);
  ASSERT_TRUE(indexed.outcome.ok()) << indexed.outcome.message;
  const std::vector<refinement_run::refinement_set> sets{{"road_000", {at, 0.0f}, indexed.obs, indexed.rms}};
  refinement_run::run_state run;
  const refinement_run::refinement_result refined =
      refine(run, crystal, instrument, sets, {.vary = {"VARY  b  c", "VARY  Phi_angls"}, .start = found.angles});
  ASSERT_TRUE(refined.outcome.ok()) << refined.outcome.message;
  visible_result calculated = visible_reflections(crystal, instrument, pattern, in_laboratory(refined.ub, at), det);
  laue_image_array<int32_t> bridged;
  const std::vector<int8_t> nothing_excluded(image.size(), 0);
  calc_laue_background(det, calculated.list, 6, {image.data(), image.size()}, nothing_excluded, bridged);
  std::copy(bridged.pixels.begin(), bridged.pixels.end(), background.data());
  pixel_array<int32_t> map;
  build_spot_map(det, calculated.list, nr, nc, map);
  spot_integration_input on_image;
  on_image.instrument = &det;
  on_image.image = std::as_const(image).plane(1);
  on_image.background = std::as_const(background).plane(1);
  on_image.spot_map = std::as_const(map).plane(1);
  on_image.radius = 4;
  peak_list_type integrated_peaks;
  const spot_integration_result integrated = integrate_calculated_spots(on_image, calculated.list, integrated_peaks);
  // --- end of the road ---
  EXPECT_EQ(console.take(), "");
  EXPECT_EQ(files_in(fs::current_path()), before);

  orient_tables tables;
  build_orient_tables(crystal.cell, crystal.spg, det, cond, tables, false);
  EXPECT_LT(laue_misorientation(tables, truth.m, found.ub->m), found_within);
  // The image is clean: every peak found is a spot of the crystal.
  EXPECT_GE(peaks.n, 20);
  EXPECT_EQ(indexed.indexed, peaks.n);
  ASSERT_TRUE(integrated.outcome.ok()) << integrated.outcome.message;
  EXPECT_GE(integrated.good, integrated.spots * 9 / 10);
  // A good spot's counts are its reflection's calculated intensity times the
  // image's one scale, less the profile's tail beyond the disk. The image
  // holds whole counts, and a faint spot beside a bright one takes some of
  // its tail: the scale is held on the spots of some 500 counts and more
  // (a calculated intensity of 10 and more), harmonics on one spot sharing
  // its counts.
  std::vector<float> ratio;
  for (int32_t k = 1; k <= calculated.list.count; ++k)
    if (integrated.flags[static_cast<std::size_t>(k - 1)] == 0 && calculated.list.reflection(k).int_calc >= 10.0f)
      ratio.push_back(calculated.list.reflection(k).int_obs / calculated.list.reflection(k).int_calc);
  ASSERT_GE(ratio.size(), 50u);
  std::sort(ratio.begin(), ratio.end());
  const float scale = ratio[ratio.size() / 2];
  const auto near_scale =
      std::count_if(ratio.begin(), ratio.end(), [scale](float r) { return std::fabs(r / scale - 1.0f) < 0.05f; });
  EXPECT_GE(near_scale, static_cast<std::ptrdiff_t>(ratio.size() * 8 / 10));

  vorx::mat3f u_refined;
  vorx::set_rotation_matrix(refined.orientation.deg, u_refined);
  EXPECT_LT(laue_misorientation(tables, truth.m, u_refined * crystal.cell.BL_M), refined_within);
  EXPECT_NEAR(refined.lengths[1], 7.7f, 0.002f);
  EXPECT_NEAR(refined.lengths[2], 5.4f, 0.002f);

  // Asked for, the same refinement as files: torvelle reads them back and
  // fits what refine fitted, on the values as the files round them. A code
  // with a dot names its peak file as the job file does.
  const sim_test::in_scratch_dir folder(std::string("road_files_") + rc.why);
  const refinement_run::refinement_request request{.vary = {"VARY  b  c", "VARY  Phi_angls"}, .start = found.angles};
  ASSERT_EQ(write_refinement_job("road.mem", crystal, instrument, sets, request), "");
  held_stdout program_lines;
  refinement_run::run_state from_files;
  job_state js;
  refinement_run::torvelle(from_files, js, "road.mem");
  program_lines.take();
  EXPECT_TRUE(from_files.result.converged) << from_files.result.message;
  for (int k = 14; k <= 21; ++k) EXPECT_NEAR(js.off_set(k), refined.off_set(k), 2.0e-4f) << k;
  EXPECT_EQ(from_files.result.end.count, refined.spots);
}

// The goniometer zero, the spindle alone, and spindle, chi and phi together
// (one with negative angles), on the cylinder and on the flat plate: every
// stage that turns the crystal takes the whole setting.
const road_case road_cases[] = {
    {"cylinder_at_zero", false, {}},
    {"cylinder_spindle_30", false, {.spindle = 30.0f}},
    {"cylinder_spindle_chi_phi", false, {.spindle = 30.0f, .chi = 20.0f, .phi = 40.0f}},
    {"cylinder_negative_angles", false, {.spindle = -75.0f, .chi = -35.0f, .phi = 110.0f}},
    {"flat_at_zero", true, {}},
    {"flat_spindle_chi_phi", true, {.spindle = 30.0f, .chi = 20.0f, .phi = 40.0f}},
};
INSTANTIATE_TEST_SUITE_P(Goniometer, RoadAtSetting, testing::ValuesIn(road_cases),
                         [](const testing::TestParamInfo<road_case>& i) { return std::string(i.param.why); });

// Each stage given records that lack what it needs says which, and does
// nothing; none of them prints.
TEST(Road, AStageMissingAnInputSaysSo) {
  held_stdout console;
  const crystal_record crystal = road_crystal(), no_crystal;
  const instrument_record instrument = road_instrument();
  instrument_record no_instrument;
  no_instrument.lauediff.lambda_max = no_instrument.lauediff.d_min = 0.0f;
  pattern_record pattern, empty;
  laue_ref_list_type list;
  const generation_result without_cell = generate_reflections(no_crystal, instrument, pattern, list);
  const generation_result without_band = generate_reflections(crystal, no_instrument, pattern, list);
  crystal_record no_atoms = crystal;
  no_atoms.a = vorx::atom_list_type{};
  const generation_result without_atoms = generate_reflections(no_atoms, instrument, pattern, list);
  const visible_result without_reflections =
      visible_reflections(crystal, instrument, empty, lab_ub{crystal.cell.BL_M}, instrument.lauediff);
  peak_list_type two;
  two.n = 2;
  two.peak.resize(2);
  const orientation_from_peaks without_peaks =
      find_orientation(crystal, instrument.lauediff, two, goniometer_setting{}, indexing_conditions_type{});
  peak_list_type none;
  const indexing_result without_visible = index_peaks(instrument.lauediff, laue_ref_list_type{}, 3.0f, none);
  refinement_run::run_state run;
  const refinement_run::refinement_result without_spots = refine(run, crystal, instrument, {}, {});
  peak_list_type integrated;
  laue_ref_list_type visible;
  const spot_integration_result without_image = integrate_calculated_spots({}, visible, integrated);
  EXPECT_EQ(console.take(), "");

  const struct {
    const char* stage;
    stage_outcome outcome;
    const char* says;
  } cases[] = {{"generation without a cell", without_cell.outcome, "No crystal"},
               {"generation without a band", without_band.outcome, "No instrument"},
               {"visible list without reflections", without_reflections.outcome, "No reflections generated"},
               {"orientation from two peaks", without_peaks.outcome, "at least 3"},
               {"indexing without visible reflections", without_visible.outcome, "No visible reflections"},
               {"refinement without spots", without_spots.outcome, "No indexed spots"},
               {"integration without an image", without_image.outcome, "No image"}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.outcome.status, stage_status::missing_input) << c.stage;
    EXPECT_NE(c.outcome.message.find(c.says), std::string::npos) << c.stage << ": " << c.outcome.message;
  }
  EXPECT_FALSE(without_peaks.ub);
  EXPECT_TRUE(without_atoms.outcome.ok());
  EXPECT_FALSE(without_atoms.structure_factors);
  EXPECT_NE(without_atoms.outcome.message.find("No atoms"), std::string::npos);
}

TEST(Road, ASeriesIsReadSimulatedOrientedAndRefinedWithoutTheApplication) {
  const sim_test::in_scratch_dir folder("road");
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
  best.lab_matrix = found.ranked(1).ub;
  update_orientation(js, best);
  recalc_reflection_list(js, 0.0f, 0.0f, 0.0f, {.ub = js.current_m});
  laue_ref_list_type obs;
  float rms = 0.0f;
  ASSERT_GE(index_observed_peaks(js.lauediff, js.ref_lst, 3.0f, js.peak_list(1), obs, rms), 30);
  ASSERT_TRUE(write_indexed_peak_files("road_000.hbin", {{js.img_spdl(1), 0.0f, 0.0f}, 0.0f}, obs, rms, 3.0f));
  for (int k = 0; k < 3; ++k) {
    js.off_set(13 + k) = js.cell.lengths[k];
    js.off_set(16 + k) = js.cell.angles[k];
    js.off_set(19 + k) = js.curr_u_angles[k];
  }
  const std::vector<std::string> vary{"VARY  b  c", "VARY  Phi_angls"};
  ASSERT_EQ(write_refinement_file(js, "road_ref", vary, 50.0f, 1.0e-6f, 800), "");
  refinement_run::torvelle(refinement, js, "road_ref");
  // --- end of the road ---

  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(js.img_spdl(2), 30.0f);
  orient_tables tables;
  build_orient_tables(js.cell, js.spg, js.lauediff, cond, tables, false);
  ASSERT_TRUE(tables.ok) << tables.message;
  const vorx::mat3f truth = ub_of(js, true_angles);
  // The images are painted on whole pixels: the searches find the crystal
  // within a few hundredths of a degree, the refinement closer.
  EXPECT_LT(laue_misorientation(tables, truth, ub_of(js, js.curr_u_angles.deg)), found_on_pixels);
  const vorx::vec3f refined{{js.off_set(19), js.off_set(20), js.off_set(21)}};
  EXPECT_LT(laue_misorientation(tables, truth, ub_of(js, refined)), 0.01f)
      << out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
  EXPECT_NEAR(js.off_set(14), 7.7f, 0.002f);
  EXPECT_NEAR(js.off_set(15), 5.4f, 0.002f);
  EXPECT_LT(refinement.rms, 0.5f);

  // The same crystal found by the library calls on the second image, at
  // spindle 30: what they find is of that image's frame, and kept through
  // its setting it is the same UB at spindle 0.
  peak_find_threshold(js.fnd_param, js.data2d.plane(2), js.mask2d.plane(2), cexcl_u8(), js.peak_list(2));
  get_orient_from_xz_spots(js.cell, js.spg, js.lauediff, spots_of(2), cond, found, mess);
  ASSERT_GE(found.nsol, 1) << mess;
  const goniometer_setting at30{.spindle = js.img_spdl(2)};
  orientation_update second;
  second.setting = at30;
  second.lab_matrix = found.ranked(1).ub;
  update_orientation(js, second);
  EXPECT_LT(laue_misorientation(tables, truth, js.current_ub.m), found_on_pixels);
  EXPECT_LT(laue_misorientation(tables, truth, to_spindle0(found.ranked(1).ub, at30).m), found_on_pixels);
  // The mask search gives U angles, of the crystal at the goniometer zero.
  orient_mask_input in;
  in.cell = &js.cell;
  in.spg = &js.spg;
  in.ldiff = &js.lauediff;
  in.mask = js.mask2d.plane(2);
  in.at = at30;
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
  EXPECT_LT(laue_misorientation(tables, truth, js.current_ub.m), found_on_pixels);
}

}  // namespace
}  // namespace tessaryne
