// Integration at the calculated spots of the current image: the marks, the
// peaks, the observed intensities and the integrated-intensity file.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "peaks/excluded_regions.hpp"
#include "simulation_fixtures.hpp"

namespace {

using namespace tessaryne;

// Splits captured console text as read_lines splits a file, so the two can be compared line by
// line; a final newline adds no empty last line.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Only the last dot of the name's final path component starts an extension, so a.b.img keeps a.b.
// Trailing blanks are dropped before the suffix is added, and a name that is all extension leaves
// an empty stem.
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
}

TEST(SpotIntegration, MaskAroundCalculatedSpots) {
  // Row comes first, then column, both counted from 1. The entries 7 and 3 are reflection numbers;
  // the mask must treat them alike, because only their being positive makes a spot.
  js.vref_mask.allocate(20, 20);
  js.vref_mask(10, 10) = 7;
  js.vref_mask(2, 19) = 3;
  js.vref_mask(15, 15) = -1;  // an excluded pixel is no spot
  // Filling with 5 tells a pixel that was never touched from one inside the box that was reset to
  // mask_none.
  std::vector<int8_t> m(400, 5);
  image_view<int8_t> mask(m.data(), 20, 20);
  // The limits are rounded and then cut to the image: 9.6 becomes column 10, 2.4 becomes row 2,
  // and 25 and 30 both end at 20.
  mask_trt_f_calculated_pos(js, 9.6f, 2.4f, 25.0f, 30.0f, {}, 3, mask);  // columns 10..20, rows 2..20
  EXPECT_EQ(mask(10, 10), mask_peak);
  EXPECT_EQ(mask(10, 13), mask_none) << "distance 3 is not inside radius 3";
  EXPECT_EQ(mask(12, 12), mask_disk) << "distance^2 8 is";
  // This pixel lies only 2 from the spot at (10, 10), so the box alone keeps it from becoming part
  // of the disk.
  EXPECT_EQ(mask(10, 8), 5) << "outside the box only pixels that were 0 are marked";
  EXPECT_EQ(mask(1, 15), 5) << "row 1 is outside the box";
  EXPECT_EQ(mask(2, 19), mask_peak);
  EXPECT_EQ(mask(1, 19), 5);
  EXPECT_EQ(mask(3, 20), mask_disk);
  EXPECT_EQ(mask(15, 15), mask_none);
  // An empty box changes nothing.
  const std::vector<int8_t> before = m;
  // The lower column 15 exceeds the upper column 10, so no column qualifies, although rows 5 to 8
  // would.
  mask_trt_f_calculated_pos(js, 15.0f, 5.0f, 10.0f, 8.0f, {}, 3, mask);
  EXPECT_EQ(m, before);
  // The job is one global record shared by the tests of this binary, so the map must not outlive
  // this test.
  js.vref_mask.release();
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
    // Sixty pixels span 59 intervals, so 59 mm gives a pitch of exactly 1 mm, and with the origin
    // at zero a spot's x and z in mm are its column and row.
    js.lauediff.dim_h = 59.0f;
    js.lauediff.dim_v = 39.0f;
    js.lauediff.xo = js.lauediff.zo = 0.0f;
    js.lauediff.lambda_min = 1.0f;
    js.lauediff.lambda_max = 2.0f;
    js.lauediff.d_min = 0.5f;
    js.apply_offsets = false;
    js.n_img = js.img_n = 1;
    js.nrow = 40;
    js.ncol = 60;
    js.data2d.allocate(js.nrow, js.ncol, 1);
    js.mask2d.allocate(js.nrow, js.ncol, 1);
    js.background2d.allocate(js.nrow, js.ncol);
    std::fill(js.data2d.all().begin(), js.data2d.all().end(), 5);
    std::fill(js.background2d.all().begin(), js.background2d.all().end(), 5);
    js.peak_list.allocate(1);
    js.vref_list.allocate(1);
    js.file_im.allocate(1, std::string("run12.tif"));
    js.hkl_mask.allocate(js.nrow, js.ncol);
    js.mask_excl = excl_mask_type{};
    laue_ref_list_type& v = js.vref_list(1);
    allocate_laue_ref_list(v, 2);
    const float spots[2][2] = {{20.0f, 10.0f}, {40.0f, 30.0f}};  // (x, z) mm = (column, row)
    for (int i = 0; i < 2; ++i) {
      laue_ref_type& r = v.reflection(i + 1);
      r.indices = vorx::vec3f{{1.0f, 2.0f, 3.0f}};
      // For (1 2 3) in the cubic cell d = a / sqrt(1 + 4 + 9), about 1.34. Its second order would
      // need wavelength 0.75, below the band's 1.0, so the spot has no harmonic partner.
      r.d_spacing = 5.0f / std::sqrt(14.0f);
      r.lambda = 1.5f;
      r.two_theta = 30.0f + 10.0f * static_cast<float>(i);
      r.x = spots[i][0];
      r.z = spots[i][1];
      // The values 100 and 101 differ from the list numbers 1 and 2, so a peak's ref_num of 1
      // cannot be a plain copy of this map.
      js.hkl_mask(static_cast<int32_t>(r.z), static_cast<int32_t>(r.x)) = 100 + i;
    }
    // One pixel per spot departs from the background: 105 - 5 leaves a net 100, and -45 - 5 leaves
    // -50. The remaining pixels of each disk add zero, so the expected sums are exact.
    js.data2d(10, 20, 1) += 100;
    js.data2d(30, 40, 1) -= 50;
  }
  // Clears the exclusion mask and the reflection map, which would otherwise carry over into later
  // tests through the shared job.
  ~integration_image() {
    js.mask_excl = excl_mask_type{};
    js.hkl_mask.release();
  }
};

TEST(SpotIntegration, IntensitiesReachTheVisibleReflections) {
  // Declared before the image because the output file is named relative to the working directory;
  // the old directory comes back when the test ends, even after a failed ASSERT.
  const sim_test::in_scratch_dir dir("integration");
  const integration_image img;
  testing::internal::CaptureStdout();
  integrate_circular_boundary(js, 3, 2);
  const std::string out = testing::internal::GetCapturedStdout();
  const peak_list_type& pl = js.peak_list(1);
  // Must stop the test on failure, since both entries are indexed below. Peaks count from 0,
  // reflections from 1.
  ASSERT_EQ(pl.n, 2);
  EXPECT_EQ(pl.peak[0].ref_num, 1);  // the brighter first
  EXPECT_FLOAT_EQ(pl.peak[0].intensity, 100.0f);
  // The position is stored as (row, column), the reverse of the reflection's (x, z) = (20, 10).
  EXPECT_EQ(pl.peak[0].pos, (std::array<float, 2>{10.0f, 20.0f}));
  EXPECT_FLOAT_EQ(pl.peak[1].intensity, -50.0f);
  const laue_ref_list_type& v = js.vref_list(1);
  EXPECT_FLOAT_EQ(v.reflection(1).int_obs, 100.0f);
  EXPECT_FLOAT_EQ(v.reflection(2).int_obs, 0.1f) << "a negative intensity is stored as 0.1";
  EXPECT_EQ(v.reflection(1).sigma_obs, pl.peak[0].sigma);
  EXPECT_EQ(out.rfind("=> Integrating Intensities\n", 0), 0u);
  EXPECT_NE(out.find("=> Done!\n"), std::string::npos);

  const auto lines = sim_test::read_lines("run12_IntegInt.hkl");
  // Eight heading lines precede one line per reflection, so the first reflection is lines[8].
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "       -------------------------------------------------------- ");
  EXPECT_EQ(lines[1], "       ------- Integrated Reflection List from Tessaryne ------ ");
  EXPECT_EQ(lines[2], lines[0]);
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "  => The list of visible reflections (Status=0) is output with integrated intensity");
  EXPECT_EQ(lines[7].size(), 140u);
  EXPECT_EQ(lines[8].size(), 138u);
  // Three indices of width 4 and an intensity of width 12 fill these 24 columns.
  EXPECT_EQ(lines[8].substr(0, 24), "   1   2   3       100.0");
  // Pixel position of the spot, columns 107-126.
  EXPECT_EQ(lines[8].substr(106, 20), "     20.00     10.00");
}

TEST(SpotIntegration, ExcludedPixelsLengthenThePeakList) {
  const sim_test::in_scratch_dir dir("integration_excl");
  const integration_image img;
  js.mask_excl.exists = true;
  js.mask_excl.rows = js.nrow;
  js.mask_excl.cols = js.ncol;
  js.mask_excl.v.assign(static_cast<std::size_t>(js.nrow * js.ncol), 0);
  // The mask runs down the columns, so these are rows 1 to 3 of column 1, far from both spots.
  js.mask_excl.v[0] = js.mask_excl.v[1] = js.mask_excl.v[2] = 1;
  testing::internal::CaptureStdout();
  integrate_circular_boundary(js, 3, 2);
  testing::internal::GetCapturedStdout();
  const peak_list_type& pl = js.peak_list(1);
  // Two spots plus one entry for each of the three excluded pixels; those follow the real peaks,
  // with ref_num -1 and no intensity.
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
  // With wavelength 3 for n = 1, the orders fall at 3, 1.5 and 1; n = 4 would give 0.75, below
  // 0.9, hence a multiplicity of 3.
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
    // All three orders start with the same observed values, so the -1.0 and 0.1 found below come
    // from the writer.
    r.int_obs = 77.0f;
    r.sigma_obs = 8.0f;
  }
  laue_ref_type& single = list.reflection(4);
  single.indices = vorx::vec3f{{1.0f, 2.0f, 3.0f}};
  single.d_spacing = 5.0f / std::sqrt(14.0f);
  single.lambda = 1.5f;
  // Lines are sorted by rising two_theta, so this 20 degree reflection, listed last, is written
  // before the harmonics at 35.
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
  // The shared intensity is written once, on the last line of the group; the earlier orders carry
  // -1.0 with sigma 0.1.
  EXPECT_EQ(lines[9].substr(12, 24), "        -1.0         0.1");
  EXPECT_EQ(lines[10].substr(12, 24), "        -1.0         0.1");
  EXPECT_EQ(lines[11].substr(12, 24), "        77.0         8.0");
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
    // Angles fall from 249.5 to 125 without ties, so the sorted order is unique.
    r.two_theta = 250.0f - float(k) * 0.5f;  // the file reverses the order
  }
  testing::internal::CaptureStdout();
  write_integrated_reflections(js, "many.hkl", list);
  const auto console = split_lines(testing::internal::GetCapturedStdout());
  const auto lines = sim_test::read_lines("many.hkl");
  EXPECT_EQ(lines.size(), 8u + 250u);
  // The console has seven heading lines against the file's eight, so console[7 + i] matches
  // lines[8 + i] up to i = 199.
  ASSERT_EQ(console.size(), 7u + 200u);
  EXPECT_EQ(console[3], "  => The list of the first 200 visible reflections is output in the screen");
  EXPECT_EQ(console[7], lines[8]);
  EXPECT_EQ(console.back(), lines[8 + 199]);
}

}  // namespace
