// Integration at the calculated spots of the current image: the marks, the
// peaks, the observed intensities and the integrated-intensity file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "laue/job/background_under_peaks.hpp"
#include "laue/integration/spot_integration.hpp"
#include "laue/orientation/laue_orientation.hpp"
#include "laue/simulation/laue_pattern.hpp"
#include "peaks/excluded_regions.hpp"
#include "tests/laue/simulation/simulation_fixtures.hpp"

namespace {

using namespace tessaryne;

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Columns 1-12 of a line: h, k, l in four columns each.
std::string indices_columns(const laue_ref_type& r) {
  char text[16];
  std::snprintf(text, sizeof text, "%4d%4d%4d", static_cast<int>(std::lround(r.indices[0])),
                static_cast<int>(std::lround(r.indices[1])), static_cast<int>(std::lround(r.indices[2])));
  return text;
}

TEST(SpotIntegration, FileNames) {
  struct row { const char* image; const char* want; };
  const row rows[] = {
      {"run12.tif", "run12_IntegInt.hkl"},
      {"a.b.img", "a.b_IntegInt.hkl"},
      {"noext   ", "noext_IntegInt.hkl"},
      {".img", "_IntegInt.hkl"},
      // A dot in a directory is no extension.
      {"data/run.1/img0001", "data/run.1/img0001_IntegInt.hkl"},
      {"data/run.1/img0001.tif", "data/run.1/img0001_IntegInt.hkl"},
  };
  for (const row& r : rows) EXPECT_EQ(integrated_file_name(r.image), r.want) << r.image;
  // The flagged spots' file keeps the list's stem.
  EXPECT_EQ(flagged_spots_file_name("run12_IntegInt.hkl"), "run12_IntegInt_flags.txt");
  EXPECT_EQ(flagged_spots_file_name("data/run.1/img0001_IntegInt.hkl"), "data/run.1/img0001_IntegInt_flags.txt");
}

TEST(SpotIntegration, MaskAroundCalculatedSpots) {
  js.vref_mask.allocate(20, 20);
  js.vref_mask(10, 10) = 7;
  js.vref_mask(2, 19) = 3;
  js.vref_mask(15, 15) = -1;  // an excluded pixel is no spot
  std::vector<int8_t> m(400, 5);
  image_view<int8_t> mask(m.data(), 20, 20);
  mask_trt_f_calculated_pos(js, 9.6f, 2.4f, 25.0f, 30.0f, {}, 3, mask);  // columns 10..20, rows 2..20
  EXPECT_EQ(mask(10, 10), mask_peak);
  EXPECT_EQ(mask(10, 13), mask_none) << "distance 3 is not inside radius 3";
  EXPECT_EQ(mask(12, 12), mask_disk) << "distance^2 8 is";
  EXPECT_EQ(mask(10, 8), 5) << "outside the box only pixels that were 0 are marked";
  EXPECT_EQ(mask(1, 15), 5) << "row 1 is outside the box";
  EXPECT_EQ(mask(2, 19), mask_peak);
  EXPECT_EQ(mask(1, 19), 5);
  EXPECT_EQ(mask(3, 20), mask_disk);
  EXPECT_EQ(mask(15, 15), mask_none);
  // An empty box changes nothing.
  const std::vector<int8_t> before = m;
  mask_trt_f_calculated_pos(js, 15.0f, 5.0f, 10.0f, 8.0f, {}, 3, mask);
  EXPECT_EQ(m, before);
  js.vref_mask.release();
}

// The job holds one image of nrow x ncol named `name`; with a level, its
// counts and its background are that level everywhere.
void one_image_job(int32_t nrow, int32_t ncol, const char* name, std::optional<int32_t> level = std::nullopt) {
  js.n_img = js.img_n = 1;
  js.nrow = nrow;
  js.ncol = ncol;
  js.data2d.allocate(js.nrow, js.ncol, 1);
  js.mask2d.allocate(js.nrow, js.ncol, 1);
  if (level) {
    js.background2d.allocate(js.nrow, js.ncol);
    std::fill(js.data2d.all().begin(), js.data2d.all().end(), *level);
    std::fill(js.background2d.all().begin(), js.background2d.all().end(), *level);
  }
  js.peak_list.allocate(1);
  js.vref_list.allocate(1);
  js.file_im.allocate(1, std::string(name));
}

// One image of 40 rows by 60 columns, 1 mm pixels from pixel (0, 0), a flat
// level of 5 with the background at 5, and two visible reflections.
struct integration_image {
  integration_image() {
    sim_test::reset_simulation();
    sim_test::load_cubic(5.0f, "P m -3 m");
    init_laue_instrm(js.lauediff);
    js.lauediff.np_h = 60;
    js.lauediff.np_v = 40;
    js.lauediff.dim_h = 59.0f;
    js.lauediff.dim_v = 39.0f;
    js.lauediff.xo = js.lauediff.zo = 0.0f;
    js.lauediff.lambda_min = 1.0f;
    js.lauediff.lambda_max = 2.0f;
    js.lauediff.d_min = 0.5f;
    js.apply_offsets = false;
    one_image_job(40, 60, "run12.tif", 5);
    js.hkl_mask.allocate(js.nrow, js.ncol);
    js.mask_excl = excl_mask_type{};
    js.background_made = background_making{};  // the background is the test's own
    laue_ref_list_type& v = js.vref_list(1);
    allocate_laue_ref_list(v, 2);
    const float spots[2][2] = {{20.0f, 10.0f}, {40.0f, 30.0f}};  // (x, z) mm = (column, row)
    for (int i = 0; i < 2; ++i) {
      laue_ref_type& r = v.reflection(i + 1);
      r.indices = vorx::vec3f{{1.0f, 2.0f, 3.0f}};
      r.d_spacing = 5.0f / std::sqrt(14.0f);
      r.lambda = 1.5f;
      r.two_theta = 30.0f + 10.0f * static_cast<float>(i);
      r.x = spots[i][0];
      r.z = spots[i][1];
      js.hkl_mask(static_cast<int32_t>(r.z), static_cast<int32_t>(r.x)) = 100 + i;
    }
    js.data2d(10, 20, 1) += 100;
    js.data2d(30, 40, 1) -= 50;
  }
  ~integration_image() {
    js.mask_excl = excl_mask_type{};
    js.hkl_mask.release();
  }
};

TEST(SpotIntegration, IntensitiesReachTheVisibleReflections) {
  const sim_test::in_scratch_dir dir("integration");
  const integration_image img;
  testing::internal::CaptureStdout();
  integrate_circular_boundary(js, 3, 2);
  const std::string out = testing::internal::GetCapturedStdout();
  const peak_list_type& pl = js.peak_list(1);
  ASSERT_EQ(pl.n, 2);
  EXPECT_EQ(pl.peak[0].ref_num, 1);  // the brighter first
  EXPECT_FLOAT_EQ(pl.peak[0].intensity, 100.0f);
  EXPECT_EQ(pl.peak[0].pos, (std::array<float, 2>{10.0f, 20.0f}));
  EXPECT_FLOAT_EQ(pl.peak[1].intensity, -50.0f);
  const laue_ref_list_type& v = js.vref_list(1);
  EXPECT_FLOAT_EQ(v.reflection(1).int_obs, 100.0f);
  EXPECT_FLOAT_EQ(v.reflection(2).int_obs, 0.1f) << "a negative intensity is stored as 0.1";
  EXPECT_EQ(v.reflection(1).sigma_obs, pl.peak[0].sigma);
  EXPECT_EQ(out.rfind("=> Integrating Intensities\n", 0), 0u);
  EXPECT_NE(out.find("=> Done!\n"), std::string::npos);

  const auto lines = sim_test::read_lines("run12_IntegInt.hkl");
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "       -------------------------------------------------------- ");
  EXPECT_EQ(lines[1], "       ------- Integrated Reflection List from Tessaryne ------ ");
  EXPECT_EQ(lines[2], lines[0]);
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "  => The list of visible reflections (Status=0) is output with integrated intensity");
  EXPECT_EQ(lines[7].size(), 140u);
  EXPECT_EQ(lines[8].size(), 138u);
  EXPECT_EQ(lines[8].substr(0, 24), "   1   2   3       100.0");
  // Pixel position of the spot, columns 107-126.
  EXPECT_EQ(lines[8].substr(106, 20), "     20.00     10.00");
}

// A spot whose disk lies where the marks flag whole rows and columns of the
// image has no background: the background under peaks leaves those pixels
// at their own counts, and the disk would measure the spot against itself.
// It is flagged no-background and not integrated; a spot whose rows reach
// unflagged pixels is.
TEST(SpotIntegration, SpotsWhoseBackgroundIsTheirOwnCountsAreNotIntegrated) {
  const sim_test::in_scratch_dir dir("integration_own_counts");
  const integration_image img;
  // Flagged but for a block of columns 50..60, rows 26..34: the rows of the
  // second spot (row 30, column 40) reach it, those of the first (row 10,
  // column 20) reach nothing.
  for (int32_t x = 1; x <= js.ncol; ++x)
    for (int32_t z = 1; z <= js.nrow; ++z)
      js.mask2d(z, x, 1) = x >= 50 && z >= 26 && z <= 34 ? mask_none : mask_disk;
  background_work work;
  ASSERT_TRUE(make_background(js, 1, 1.0f, 1.0f, 60.0f, 40.0f, 2, 0, work));
  testing::internal::CaptureStdout();
  const spot_integration_result res = integrate_circular_boundary(js, 3, 2);
  testing::internal::GetCapturedStdout();
  const laue_ref_list_type& v = js.vref_list(1);
  EXPECT_EQ(res.outcome.status, stage_status::done);
  EXPECT_EQ(res.no_background, 1);
  EXPECT_EQ(res.flags[0], spot_no_background);
  EXPECT_EQ(v.reflection(1).int_obs, 0.0f);
  EXPECT_EQ(v.reflection(1).sigma_obs, -1.0f) << "nothing measured";
  EXPECT_EQ(res.flags[1] & spot_no_background, 0u);
  EXPECT_GT(v.reflection(2).sigma_obs, 0.0f);
  js.background_made = background_making{};
}

// Without calculated spots there is nothing to integrate: the routine says
// so, writes no file and leaves the earlier one as it was.
TEST(SpotIntegration, WithoutCalculatedSpotsNothingIsWritten) {
  const sim_test::in_scratch_dir dir("integration_none");
  const integration_image img;
  js.vref_list(1).count = 0;
  testing::internal::CaptureStdout();
  const spot_integration_result res = integrate_circular_boundary(js, 3, 2);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(res.ran);
  EXPECT_FALSE(res.written);
  EXPECT_EQ(res.outcome.status, stage_status::missing_input);
  EXPECT_EQ(res.outcome.message, "No calculated spots: compute the visible reflections of the image first");
  EXPECT_NE(out.find(" => No calculated spots"), std::string::npos) << out;
  EXPECT_EQ(out.find("=> Done!"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists("run12_IntegInt.hkl"));
}

// A calculated spot for the list's layout: (x, z) mm = (column, row).
laue_ref_type listed(float h, float k, float l, float col, float row, float two_theta, float d, float lambda, float obs,
                     float sigma) {
  laue_ref_type r;
  r.indices = vorx::vec3f{{h, k, l}};
  r.x = col;
  r.z = row;
  r.two_theta = two_theta;
  r.d_spacing = d;
  r.lambda = lambda;
  r.int_obs = obs;
  r.sigma_obs = sigma;
  return r;
}

// The reflections of the flags' image: (x, z) mm = (column, row) on the 60 x
// 40 image of 1 mm pixels, radius 3.
laue_ref_type placed(float h, float k, float l, float col, float row, float two_theta) {
  return listed(h, k, l, col, row, two_theta, 5.0f / std::sqrt(h * h + k * k + l * l), 1.2f, 0.0f, 0.0f);
}

TEST(SpotIntegration, SpotsThatCannotBeGoodSayWhy) {
  const sim_test::in_scratch_dir dir("integration_flags");
  const integration_image img;
  struct row {
    laue_ref_type r;
    uint32_t flags;
    bool integrated;
    const char* word;
  };
  const row table[] = {
      {placed(1, 2, 3, 20, 10, 11), 0, true, ""},
      {placed(1, 2, 4, 30, 2, 12), spot_edge, true, "edge"},
      {placed(1, 2, 5, 10, 30, 13), spot_overlap, true, "overlap"},  // disks of the next two cross
      {placed(1, 3, 5, 14, 30, 14), spot_overlap, true, "overlap"},
      {placed(1, 4, 5, 45, 20, 15), spot_excluded, false, "excluded"},  // its own pixel excluded
      {placed(2, 4, 5, 45, 30, 16), spot_excluded, true, "excluded"},   // a pixel of its disk
      {placed(1, 0, 0, 50, 10, 17), spot_saturated, true, "saturated"},
      {placed(3, 4, 5, -20, 10, 18), spot_off_image, false, "off-image"},
      {placed(1, 1, 2, 30, 20, 19), spot_overlap, true, "overlap"},  // two rows of reflections on one pixel
      {placed(1, 1, 3, 30, 20, 20), spot_overlap, true, "overlap"},
  };
  laue_ref_list_type& v = js.vref_list(1);
  allocate_laue_ref_list(v, static_cast<int32_t>(std::size(table)));
  for (std::size_t i = 0; i < std::size(table); ++i) v.reflection(static_cast<int32_t>(i + 1)) = table[i].r;
  js.mask_excl.exists = true;
  js.mask_excl.rows = js.nrow;
  js.mask_excl.cols = js.ncol;
  js.mask_excl.v.assign(static_cast<std::size_t>(js.nrow * js.ncol), 0);
  const auto exclude = [&](int32_t r, int32_t c) {
    js.mask_excl.v[static_cast<std::size_t>(r - 1) + static_cast<std::size_t>(js.nrow) * (c - 1)] = 1;
  };
  exclude(20, 45);
  exclude(31, 45);
  js.hd.allocate(1);
  js.hd(1).nbits = 16;
  js.data2d(10, 50, 1) = 65535;
  testing::internal::CaptureStdout();
  const spot_integration_result res = integrate_circular_boundary(js, 3, 2);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(res.ran);
  EXPECT_TRUE(res.written);
  EXPECT_TRUE(res.flags_written);
  EXPECT_EQ(res.flags_file, "run12_IntegInt_flags.txt");
  ASSERT_EQ(res.flags.size(), std::size(table));
  // The list holds the integrated spots alone, flagged or not, each line in
  // its 138 columns with a sigma of 0 or more; the flags' file names every
  // flagged spot with its cause, and whether it has a line.
  const auto lines = sim_test::read_lines("run12_IntegInt.hkl");
  const auto flagged = sim_test::read_lines("run12_IntegInt_flags.txt");
  ASSERT_EQ(flagged.size(), 4u + std::size(table) - 1);
  EXPECT_EQ(flagged[3], "   h   k   l    X(pix)    Z(Pix)  Listed  Causes");
  std::size_t line = 8, flag_line = 4;
  for (std::size_t i = 0; i < std::size(table); ++i) {
    const row& t = table[i];
    const laue_ref_type& r = v.reflection(static_cast<int32_t>(i + 1));
    EXPECT_EQ(res.flags[i], t.flags) << i;
    if (t.flags == 0) {
      EXPECT_FLOAT_EQ(r.int_obs, 100.0f);
    }
    if (t.integrated) {
      EXPECT_GT(r.sigma_obs, 0.0f) << i;
    } else {
      EXPECT_EQ(r.int_obs, 0.0f) << i;
      EXPECT_EQ(r.sigma_obs, -1.0f) << "nothing measured, " << i;
    }
    // Both files follow 2theta, the order of the table.
    const std::string hkl = indices_columns(r);
    if (t.integrated) {
      ASSERT_LT(line, lines.size());
      const std::string& l = lines[line++];
      EXPECT_EQ(l.size(), 138u) << l;
      EXPECT_EQ(l.substr(0, 12), hkl);
      EXPECT_GT(std::stof(l.substr(24, 12)), 0.0f) << l;
    }
    if (t.flags != 0) {
      ASSERT_LT(flag_line, flagged.size());
      const std::string& f = flagged[flag_line++];
      EXPECT_EQ(f.substr(0, 12), hkl) << f;
      EXPECT_EQ(f.substr(32), std::string(t.integrated ? "  yes     " : "  no      ") + t.word) << f;
    }
  }
  EXPECT_EQ(line, lines.size());
  EXPECT_EQ(res.spots, 8) << "the two rows on one pixel are one spot";
  EXPECT_EQ(res.good, 1);
  EXPECT_EQ(res.overlap, 3);
  EXPECT_EQ(res.excluded, 2);
  EXPECT_EQ(res.off_image, 1);
  const peak_list_type& pl = js.peak_list(1);
  int32_t saturated = 0;
  for (int32_t p = 0; p < pl.n; ++p) saturated += pl.peak[static_cast<std::size_t>(p)].saturated ? 1 : 0;
  EXPECT_EQ(saturated, 1) << "the saturated spot's peak is flagged for the display";
  js.hd.release();

  // Without a background image nothing is integrated: that has failed, and
  // the files of before stay as they were.
  js.background2d.release();
  testing::internal::CaptureStdout();
  const spot_integration_result bare = integrate_circular_boundary(js, 3, 2);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(bare.outcome.status, stage_status::failed);
  EXPECT_EQ(bare.no_background, bare.spots);
  EXPECT_EQ(bare.flags[0], spot_no_background);
  EXPECT_EQ(v.reflection(1).sigma_obs, -1.0f);
  EXPECT_FALSE(bare.written);
  EXPECT_EQ(said.find("=> Done!"), std::string::npos) << said;
  EXPECT_NE(said.find("run12_IntegInt.hkl is not written"), std::string::npos) << said;
  EXPECT_EQ(sim_test::read_lines("run12_IntegInt.hkl"), lines);
  EXPECT_EQ(sim_test::read_lines("run12_IntegInt_flags.txt"), flagged);
}

TEST(SpotIntegration, PixelsFromTheInstrumentInForce) {
  const sim_test::in_scratch_dir dir("integration_in_force");
  const integration_image img;
  // The refined copy of the image puts the origin 5 pixels to the right.
  js.apply_offsets = true;
  js.mod_ldiff.allocate(1);
  js.mod_ldiff(1) = js.lauediff;
  js.mod_ldiff(1).xo = 5.0f;
  js.data2d(10, 25, 1) += 300;
  testing::internal::CaptureStdout();
  const spot_integration_result res = integrate_circular_boundary(js, 3, 2);
  testing::internal::GetCapturedStdout();
  js.apply_offsets = false;
  js.mod_ldiff.release();
  EXPECT_TRUE(res.written);
  EXPECT_EQ(js.vref_mask(10, 25), 1) << "the map is the refined instrument's";
  EXPECT_FLOAT_EQ(js.vref_list(1).reflection(1).int_obs, 300.0f);
  const auto lines = sim_test::read_lines("run12_IntegInt.hkl");
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[8].substr(106, 20), "     25.00     10.00");

  // A file that cannot be made is reported.
  js.file_im(1) = "no_such_folder/run12.tif";
  testing::internal::CaptureStdout();
  const spot_integration_result lost = integrate_circular_boundary(js, 3, 2);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(lost.ran);
  EXPECT_FALSE(lost.written);
  EXPECT_EQ(lost.file, "no_such_folder/run12_IntegInt.hkl");
}

// The counts of a Gaussian spot of total `total` and width sigma centred at
// (pz, px) that fall on pixel (row, col), whose centre is at (row, col).
double gaussian_share(double total, double sigma, double pz, double px, int32_t row, int32_t col) {
  const auto part = [&](double centre, int32_t pixel) {
    const double s = sigma * std::sqrt(2.0);
    return 0.5 * (std::erf((pixel + 0.5 - centre) / s) - std::erf((pixel - 0.5 - centre) / s));
  };
  return total * part(pz, row) * part(px, col);
}

// A Laue image of a cubic crystal on a detector of 800 x 400 pixels: every
// calculated reflection a Gaussian spot at its exact position, its counts
// in proportion to its calculated intensity (the harmonics of one direction
// on top of each other), over a flat background of 50, all Poisson-drawn.
// The integration at the calculated spots gives every strong spot that
// stands clear of the others within 2 % of the counts put into it.
TEST(SpotIntegration, StrongSpotsOfASimulatedImageMatchTheirTruth) {
  const sim_test::in_scratch_dir dir("integration_simulated");
  sim_test::simulate_setup(5.0f, "P m -3 m", 0.8f, 3.2f, 0.7f);
  js.lauediff.np_h = 800;
  js.lauediff.np_v = 400;
  js.lauediff.xo = 400.0f;
  js.lauediff.zo = 200.0f;
  recalc_reflection_list(js, 10.0f, 20.0f, 30.0f);
  const laue_ref_list_type& list = js.ref_lst;
  ASSERT_GT(list.count, 50);
  one_image_job(400, 800, "laue.tif");
  js.mask_excl = excl_mask_type{};
  js.vref_list(1) = list;

  // The spots painted: exact positions, totals scaled so that the brightest
  // direction holds 400000 counts.
  struct painted {
    double pz, px, total;
  };
  std::vector<painted> spots;
  float top = 0.0f;
  for (int32_t i = 1; i <= list.count; ++i) top = std::max(top, list.reflection(i).int_calc);
  ASSERT_GT(top, 0.0f);
  std::vector<double> expected(static_cast<std::size_t>(js.nrow) * js.ncol, 50.0);
  const double sigma = 1.5, scale = 400000.0 / top;
  for (int32_t i = 1; i <= list.count; ++i) {
    const laue_ref_type& r = list.reflection(i);
    float px = 0.0f, pz = 0.0f;
    mil_to_pix(js.lauediff, r.x, r.z, px, pz);
    spots.push_back({pz, px, scale * r.int_calc});
    for (int32_t c = static_cast<int32_t>(px) - 8; c <= static_cast<int32_t>(px) + 8; ++c)
      for (int32_t row = static_cast<int32_t>(pz) - 8; row <= static_cast<int32_t>(pz) + 8; ++row)
        if (row >= 1 && row <= js.nrow && c >= 1 && c <= js.ncol)
          expected[static_cast<std::size_t>(row - 1) + static_cast<std::size_t>(js.nrow) * (c - 1)] +=
              gaussian_share(scale * r.int_calc, sigma, pz, px, row, c);
  }
  std::mt19937 gen(2024);
  int32_t* counts = js.data2d.plane(1).data;
  for (std::size_t k = 0; k < expected.size(); ++k)
    counts[k] = std::poisson_distribution<int32_t>(expected[k])(gen);

  // The dialog's path: the spots marked, the background made under them,
  // the integration.
  set_mask_hkl(js, js.lauediff, js.vref_list(1));
  const float right = static_cast<float>(js.ncol), bottom = static_cast<float>(js.nrow);
  mask_trt_f_calculated_pos(js, 1.0f, 1.0f, right, bottom, js.data2d.plane(1), 6, js.mask2d.plane(1));
  background_work work;
  ASSERT_TRUE(make_background(js, 1, 1.0f, 1.0f, right, bottom, 3, background_margin_default, work));
  testing::internal::CaptureStdout();
  const spot_integration_result res = integrate_circular_boundary(js, 6, 3);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(res.written);

  // The truth of a reflection: the counts of every spot painted on its own
  // position.
  const laue_ref_list_type& v = js.vref_list(1);
  int32_t strong = 0, strong_harmonics = 0;
  for (int32_t i = 1; i <= v.count; ++i) {
    const painted& me = spots[static_cast<std::size_t>(i - 1)];
    double truth = 0.0;
    int32_t on_it = 0;
    for (const painted& o : spots)
      if (std::hypot(o.pz - me.pz, o.px - me.px) < 0.01) {
        truth += o.total;
        ++on_it;
      }
    const uint32_t f = res.flags[static_cast<std::size_t>(i - 1)];
    const laue_ref_type& r = v.reflection(i);
    EXPECT_FALSE(r.int_obs == 0.0f && r.sigma_obs == 0.0f) << "reflection " << i;
    if (f != 0 || truth < 40000.0) continue;
    ++strong;
    strong_harmonics += on_it > 1;
    EXPECT_NEAR(r.int_obs / truth, 1.0, 0.02) << "reflection " << i << " of " << on_it << " on its spot";
    EXPECT_GT(r.sigma_obs, 0.0f);
  }
  EXPECT_GE(strong, 20);
  EXPECT_GE(strong_harmonics, 3);
  for (const std::string& line : sim_test::read_lines("laue_IntegInt.hkl"))
    EXPECT_EQ(line.find("         0.0         0.0"), std::string::npos) << line;
  js.data2d.release();
  js.mask2d.release();
  js.background2d.release();
  js.background_made = background_making{};
  js.vref_mask.release();
}

TEST(SpotIntegration, ExcludedPixelsLengthenThePeakList) {
  const sim_test::in_scratch_dir dir("integration_excl");
  const integration_image img;
  js.mask_excl.exists = true;
  js.mask_excl.rows = js.nrow;
  js.mask_excl.cols = js.ncol;
  js.mask_excl.v.assign(static_cast<std::size_t>(js.nrow * js.ncol), 0);
  js.mask_excl.v[0] = js.mask_excl.v[1] = js.mask_excl.v[2] = 1;
  testing::internal::CaptureStdout();
  integrate_circular_boundary(js, 3, 2);
  testing::internal::GetCapturedStdout();
  const peak_list_type& pl = js.peak_list(1);
  ASSERT_EQ(pl.n, 5);
  for (int p = 2; p < 5; ++p) {
    EXPECT_EQ(pl.peak[p].ref_num, -1);
    EXPECT_EQ(pl.peak[p].intensity, 0.0f);
  }
  EXPECT_FLOAT_EQ(js.vref_list(1).reflection(1).int_obs, 100.0f);
}

TEST(SpotIntegration, HarmonicsShareTheirSpot) {
  const sim_test::in_scratch_dir dir("integration_harmonics");
  sim_test::reset_simulation();
  sim_test::load_cubic(5.0f, "P m -3 m");
  init_laue_instrm(js.lauediff);
  js.lauediff.lambda_min = 0.9f;
  js.lauediff.lambda_max = 3.1f;
  js.lauediff.d_min = 0.5f;
  laue_ref_list_type list;
  allocate_laue_ref_list(list, 4);
  // (n00), n = 1..3, on one spot: lambda / n stays in the band up to n = 3.
  for (int n = 1; n <= 3; ++n) {
    laue_ref_type& r = list.reflection(n);
    r.indices = vorx::vec3f{{float(n), 0.0f, 0.0f}};
    r.d_spacing = 5.0f / float(n);
    r.lambda = 3.0f / float(n);
    r.two_theta = 35.0f;
    r.x = 12.0f;
    r.z = 4.0f;
    r.int_obs = 77.0f;
    r.sigma_obs = 8.0f;
  }
  laue_ref_type& single = list.reflection(4);
  single.indices = vorx::vec3f{{1.0f, 2.0f, 3.0f}};
  single.d_spacing = 5.0f / std::sqrt(14.0f);
  single.lambda = 1.5f;
  single.two_theta = 20.0f;
  single.int_obs = 5.0f;
  testing::internal::CaptureStdout();
  write_integrated_reflections(js, "harmonics.hkl", list);
  testing::internal::GetCapturedStdout();
  const auto lines = sim_test::read_lines("harmonics.hkl");
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[8].substr(0, 24), "   1   2   3         5.0");
  for (int i = 9; i <= 11; ++i) {
    EXPECT_EQ(lines[i].substr(126, 6), "     3") << "multiplicity, line " << i;
    EXPECT_EQ(lines[i].substr(106, 20), lines[9].substr(106, 20)) << "one pixel position";
  }
  EXPECT_EQ(lines[9].substr(12, 24), "        -1.0         0.1");
  EXPECT_EQ(lines[10].substr(12, 24), "        -1.0         0.1");
  EXPECT_EQ(lines[11].substr(12, 24), "        77.0         8.0");
}

// The lines of the list in the columns of their layout, each written here
// field by field from the rule: a good spot, a flagged one (its sigma as
// measured, its flag in the flags' file alone), one not integrated (no
// line), and two rows of harmonics whose mirror images lie at their 2theta
// to the rounding: each row's lines stand together on its own pixel, the
// last one with the row's intensity.
TEST(SpotIntegration, ListLinesKeepTheirColumns) {
  const sim_test::in_scratch_dir dir("integration_layout");
  const integration_image img;
  js.lauediff.lambda_min = 0.8f;  // (1 1 0) and (2 2 0) at 1.8 and 0.9 angstrom share a spot
  laue_ref_list_type& v = js.vref_list(1);
  v.reflections = {
      listed(1, -2, 3, 20, 10, 45.1234f, 1.2346f, 1.5f, 1234.5f, 35.27f),
      listed(2, 0, 1, 40, 30, 50.0f, 2.2361f, 1.5f, 50.0f, 7.5f),
      listed(3, 1, 1, -20, 10, 55.0f, 1.5076f, 1.5f, 0.0f, -1.0f),
      listed(1, 1, 0, 30, 20, 29.99f, 3.5355f, 1.8f, 500.0f, 22.0f),
      listed(1, -1, 0, 30, 5, 30.00f, 3.5355f, 1.8f, 300.0f, 17.0f),
      listed(2, 2, 0, 30, 20, 30.01f, 1.7678f, 0.9f, 500.0f, 22.0f),
      listed(2, -2, 0, 30, 5, 30.02f, 1.7678f, 0.9f, 300.0f, 17.0f),
  };
  v.count = 7;
  v.reflection(1).gamma = -12.5f;
  v.reflection(1).nu = 3.25f;
  const std::vector<uint32_t> flags = {0, spot_edge, spot_off_image, 0, 0, 0, 0};
  testing::internal::CaptureStdout();
  const integrated_files w = write_integrated_reflections(js, "layout_IntegInt.hkl", v, flags, &js.lauediff);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(w.list);
  EXPECT_TRUE(w.flags);
  EXPECT_EQ(w.lines, 6);
  EXPECT_EQ(w.flagged, 2);
  EXPECT_EQ(w.left_out, 1);
  //            h   k   l   Integ-Intens     Sigma      2theta   d-spacing      Gamma         Nu      Lambda
  //        X(mm)     Z(mm)       X(pix)     Z(Pix)   Mult  Nodal
  const std::vector<std::string> want = {
      "   1   1   0" "        -1.0" "         0.1" "   29.9900" "    3.5355" "    0.0000" "    0.0000" "    1.8000"
      "     30.00" "     20.00" "     30.00" "     20.00" "     2" "     1",
      "   2   2   0" "       500.0" "        22.0" "   30.0100" "    1.7678" "    0.0000" "    0.0000" "    0.9000"
      "     30.00" "     20.00" "     30.00" "     20.00" "     2" "     2",
      "   1  -1   0" "        -1.0" "         0.1" "   30.0000" "    3.5355" "    0.0000" "    0.0000" "    1.8000"
      "     30.00" "      5.00" "     30.00" "      5.00" "     2" "     1",
      "   2  -2   0" "       300.0" "        17.0" "   30.0200" "    1.7678" "    0.0000" "    0.0000" "    0.9000"
      "     30.00" "      5.00" "     30.00" "      5.00" "     2" "     2",
      "   1  -2   3" "      1234.5" "        35.3" "   45.1234" "    1.2346" "  -12.5000" "    3.2500" "    1.5000"
      "     20.00" "     10.00" "     20.00" "     10.00" "     1" "     1",
      "   2   0   1" "        50.0" "         7.5" "   50.0000" "    2.2361" "    0.0000" "    0.0000" "    1.5000"
      "     40.00" "     30.00" "     40.00" "     30.00" "     1" "     1",
  };
  const auto lines = sim_test::read_lines("layout_IntegInt.hkl");
  ASSERT_EQ(lines.size(), 8u + want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(want[i].size(), 138u);
    EXPECT_EQ(lines[8 + i], want[i]) << "line " << 9 + i;
  }
  const std::vector<std::string> flagged = {
      "  => Spots of layout_IntegInt.hkl integrated with a flag, or not integrated: 2 spots",
      "  => h k l: the reflection whose line carries the spot's intensity; Listed no: the spot has no line",
      "",
      "   h   k   l    X(pix)    Z(Pix)  Listed  Causes",
      "   2   0   1" "     40.00" "     30.00" "  yes     edge",
      "   3   1   1" "    -20.00" "     10.00" "  no      off-image",
  };
  EXPECT_EQ(sim_test::read_lines("layout_IntegInt_flags.txt"), flagged);
}

// A cubic crystal with its axes on the laboratory's (U the identity): the
// mirror images of a row scatter at its 2theta. Each spot painted on its one
// pixel with counts of its own over a flat background: every row of
// harmonics of the visible list (one direction: the same co-prime indices)
// has its lines together, as many as the row holds, on its own pixel, the
// last one carrying its spot's counts; a row without lines is named in the
// flags' file.
TEST(SpotIntegration, EveryRowHasItsLinesWhenMirrorsShareTheir2Theta) {
  const sim_test::in_scratch_dir dir("integration_mirrors");
  sim_test::simulate_setup(5.0f, "P m -3 m", 0.8f, 3.2f, 0.7f);
  js.lauediff.np_h = 800;
  js.lauediff.np_v = 400;
  js.lauediff.xo = 400.0f;
  js.lauediff.zo = 200.0f;
  recalc_reflection_list(js, 0.0f, 0.0f, 0.0f);
  const laue_ref_list_type list = js.ref_lst;
  ASSERT_GT(list.count, 50);
  one_image_job(400, 800, "mirrors.tif", 50);
  js.background_made = background_making{};
  js.mask_excl = excl_mask_type{};
  js.vref_list(1) = list;

  // The rows by their co-prime indices; each row's spot painted on its
  // pixel with 1000 + 10 k counts, k the row's number.
  struct truth_row {
    std::vector<int32_t> members;
    int32_t col = 0, row = 0;
    double counts = 0.0;
    float two_theta = 0.0f;
  };
  std::map<std::array<int32_t, 3>, truth_row> rows;
  for (int32_t i = 1; i <= list.count; ++i) {
    const laue_ref_type& r = list.reflection(i);
    std::array<int32_t, 3> h{};
    for (int q = 0; q < 3; ++q) h[static_cast<std::size_t>(q)] = static_cast<int32_t>(std::lround(r.indices[q]));
    const int32_t g = std::gcd(std::gcd(std::abs(h[0]), std::abs(h[1])), std::abs(h[2]));
    for (int32_t& c : h) c /= g;
    truth_row& t = rows[h];
    t.members.push_back(i);
    float px = 0.0f, pz = 0.0f;
    mil_to_pix(js.lauediff, r.x, r.z, px, pz);
    t.col = static_cast<int32_t>(std::lround(px));
    t.row = static_cast<int32_t>(std::lround(pz));
    t.two_theta = r.two_theta;
  }
  int32_t k = 0, mirrored = 0;
  for (auto& [h, t] : rows) {
    t.counts = 1000.0 + 10.0 * ++k;
    if (t.row >= 1 && t.row <= js.nrow && t.col >= 1 && t.col <= js.ncol)
      js.data2d(t.row, t.col, 1) += static_cast<int32_t>(t.counts);
    for (const auto& [h2, o] : rows) mirrored += h2 != h && o.two_theta == t.two_theta;
  }
  ASSERT_GE(mirrored, 20) << "rows that share their 2theta with another";

  testing::internal::CaptureStdout();
  const spot_integration_result res = integrate_circular_boundary(js, 3, 1);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(res.written && res.flags_written) << res.outcome.message;

  struct line_read {
    std::array<int32_t, 3> h;
    double intensity, sigma;
    float px, pz;
  };
  std::vector<line_read> lines;
  const auto text = sim_test::read_lines("mirrors_IntegInt.hkl");
  for (std::size_t i = 8; i < text.size(); ++i) {
    const std::string& l = text[i];
    ASSERT_EQ(l.size(), 138u) << l;
    line_read e{};
    for (std::size_t q = 0; q < 3; ++q) e.h[q] = std::stoi(l.substr(4 * q, 4));
    e.intensity = std::stod(l.substr(12, 12));
    e.sigma = std::stod(l.substr(24, 12));
    e.px = std::stof(l.substr(106, 10));
    e.pz = std::stof(l.substr(116, 10));
    EXPECT_GE(e.sigma, 0.0) << l;
    lines.push_back(e);
  }
  std::set<std::array<int32_t, 3>> left_out;
  for (const std::string& l : sim_test::read_lines("mirrors_IntegInt_flags.txt"))
    if (l.size() > 40 && l.substr(32, 8) == "  no    ")
      left_out.insert({std::stoi(l.substr(0, 4)), std::stoi(l.substr(4, 4)), std::stoi(l.substr(8, 4))});

  int32_t checked = 0;
  for (const auto& [h0, t] : rows) {
    std::set<std::array<int32_t, 3>> members;
    for (const int32_t i : t.members) {
      const laue_ref_type& r = list.reflection(i);
      members.insert({static_cast<int32_t>(std::lround(r.indices[0])), static_cast<int32_t>(std::lround(r.indices[1])),
                      static_cast<int32_t>(std::lround(r.indices[2]))});
    }
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (members.count(lines[i].h)) at.push_back(i);
    const std::string name = std::to_string(h0[0]) + " " + std::to_string(h0[1]) + " " + std::to_string(h0[2]);
    if (at.empty()) {
      bool named = false;
      for (const auto& m : members) named = named || left_out.count(m);
      EXPECT_TRUE(named) << "row " << name << " has neither lines nor a flag";
      continue;
    }
    ASSERT_EQ(at.size(), t.members.size()) << "row " << name;
    EXPECT_EQ(at.back() - at.front() + 1, at.size()) << "the lines of row " << name << " stand together";
    for (const std::size_t i : at) {
      EXPECT_NEAR(lines[i].px, static_cast<float>(t.col), 0.5f) << "row " << name;
      EXPECT_NEAR(lines[i].pz, static_cast<float>(t.row), 0.5f) << "row " << name;
      if (i != at.back()) {
        EXPECT_EQ(lines[i].intensity, -1.0) << "row " << name;
      }
    }
    const uint32_t f = res.flags[static_cast<std::size_t>(t.members.front() - 1)];
    if (f == 0) {
      EXPECT_NEAR(lines[at.back()].intensity, t.counts, 0.05) << "row " << name;
      ++checked;
    }
  }
  EXPECT_GE(checked, 30);
  js.data2d.release();
  js.mask2d.release();
  js.background2d.release();
  js.vref_mask.release();
}

TEST(SpotIntegration, ConsoleShowsTheFirst200) {
  const sim_test::in_scratch_dir dir("integration_many");
  sim_test::reset_simulation();
  sim_test::load_cubic(5.0f, "P m -3 m");
  init_laue_instrm(js.lauediff);
  laue_ref_list_type list;
  allocate_laue_ref_list(list, 250);
  for (int32_t k = 1; k <= 250; ++k) {
    laue_ref_type& r = list.reflection(k);
    r.indices = vorx::vec3f{{1.0f, 2.0f, 3.0f}};
    r.two_theta = 250.0f - float(k) * 0.5f;  // the file reverses the order
  }
  testing::internal::CaptureStdout();
  write_integrated_reflections(js, "many.hkl", list);
  const auto console = split_lines(testing::internal::GetCapturedStdout());
  const auto lines = sim_test::read_lines("many.hkl");
  EXPECT_EQ(lines.size(), 8u + 250u);
  ASSERT_EQ(console.size(), 7u + 200u);
  EXPECT_EQ(console[3], "  => The list of the first 200 visible reflections is output in the screen");
  EXPECT_EQ(console[7], lines[8]);
  EXPECT_EQ(console.back(), lines[8 + 199]);
}

}  // namespace
