// The pattern record, its writers and the processing of patterns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "tests/scratch_dir.hpp"
#include "vorx/powder/diffraction_patterns.hpp"

namespace {

using namespace vorx;

// The patterns built here have constant y and an even step, so expected results can be worked out
// by hand. Allocation comes first because it sizes x, y and sigma before the loop writes into
// them.
diffraction_pattern_type pattern(float x0, float step, int32_t n, float y = 100.0f) {
  diffraction_pattern_type p;
  allocate_diffraction_pattern(p, n);
  for (int32_t i = 0; i < n; ++i) {
    p.x[static_cast<std::size_t>(i)] = x0 + static_cast<float>(i) * step;
    p.y[static_cast<std::size_t>(i)] = y;
    // sigma holds a variance, and for counts the variance equals the count, so y goes in
    // unchanged.
    p.sigma[static_cast<std::size_t>(i)] = y;
  }
  p.x_min = x0;
  // n points span n - 1 steps: 25 points from 10 by 0.5 end at 10 + 24 * 0.5 = 22, the end value
  // in the free-format header.
  p.x_max = x0 + static_cast<float>(n - 1) * step;
  p.step = step;
  p.y_max = y;
  p.constant_step = true;
  return p;
}

// A file that cannot be opened gives an empty list, so the tests assert the number of lines before
// they index.
std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream f(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  return lines;
}

TEST(pattern_record, allocation) {
  diffraction_pattern_type p;
  EXPECT_TRUE(p.sigma_is_variance);
  EXPECT_FALSE(p.y_present || p.x_allocated);
  // The error flag and its message are shared state that outlives a call, so they are cleared
  // before the checks that read them.
  init_err_diffpatt();
  allocate_diffraction_pattern(p, 0);
  EXPECT_EQ(err_diffpatt_mess, " Attempt to allocate Diffraction_Pattern with 0-dimension ");
  EXPECT_TRUE(p.x.empty());
  // Without a size argument the allocation takes its length from num_points.
  p.num_points = 5;
  allocate_diffraction_pattern(p);
  EXPECT_TRUE(err_diffpatt);  // a later success does not clear the pair
  EXPECT_EQ(p.status, std::vector<int32_t>(5, 1));
  EXPECT_EQ(p.contributions, std::vector<int32_t>(5, 0));
  EXPECT_TRUE(p.y_present && p.y_calc_present && p.background_present && p.sigma_present && p.x_allocated &&
              p.status_allocated);
}

TEST(pattern_writers, free_format_rounds_bridges_and_wraps) {
  diffraction_pattern_type p = pattern(10.0f, 0.5f, 25);
  p.title = "sample";
  // Halves round away from zero: 2.5 is written as 3 and -2.5 as -3, each in a field of eight
  // characters.
  p.y[0] = 2.5f;
  p.y[1] = -2.5f;
  p.y[2] = 100.0f;
  // Points 3 and 4 are excluded, so their kept neighbours are y[2] = 100 and y[5] = 300, and both
  // become (100 + 300) / 2 = 200.
  p.y[5] = 300.0f;
  std::vector<bool> excluded(25, false);
  excluded[3] = excluded[4] = true;
  const std::string path = tess_test::scratch_dir() + "/pattern_free.dat";
  // std::vector<bool> packs its flags into bits and offers no array of bool, so they are copied to
  // bytes of 0 or 1. The span is a view of ex, which has to outlive the call.
  std::vector<char> ex(excluded.begin(), excluded.end());
  const bool* flags = reinterpret_cast<const bool*>(ex.data());
  init_err_diffpatt();
  write_pattern_freeformat(path, p, std::span<const bool>(flags, 25));
  ASSERT_FALSE(err_diffpatt) << err_diffpatt_mess;
  EXPECT_FLOAT_EQ(p.y[3], 200.0f);  // mean of the kept neighbours, kept in the pattern
  EXPECT_FLOAT_EQ(p.y[4], 200.0f);
  const auto lines = read_lines(path);
  // Ten values go on a line, so 25 points make lines of 10, 10 and 5 after the header.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "      10.000000       0.500000      22.000000  sample");
  EXPECT_EQ(lines[1].substr(0, 24), "       3      -3     100");
  EXPECT_EQ(lines[3].size(), 5u * 8u);
  write_pattern_freeformat("/nonexistent-directory/x.dat", p);
  EXPECT_EQ(err_diffpatt_mess, " Error opening the file: /nonexistent-directory/x.dat for writing!");
  std::remove(path.c_str());
}

TEST(pattern_writers, xysigma_header_and_points) {
  diffraction_pattern_type p = pattern(1.0f, 1.0f, 60, 4.0f);
  p.scatter_variable = "TOF";
  std::vector<char> ex(60, 0);
  // Excluding the first 50 of 60 points leaves ten to write and makes the list of excluded indices
  // long enough to be cut.
  for (int i = 0; i < 50; ++i) ex[static_cast<std::size_t>(i)] = 1;
  const std::string path = tess_test::scratch_dir() + "/pattern.xys";
  write_pattern_xysig(path, p, std::span<const bool>(reinterpret_cast<const bool*>(ex.data()), 60), 45.0f);
  const auto lines = read_lines(path);
  ASSERT_GE(lines.size(), 11u);
  EXPECT_EQ(lines[0], "XYDATA");
  // rfind from position 0 tests whether the line begins with the text; what follows the prefix is
  // left open.
  EXPECT_EQ(lines[3].rfind("FILE: " + path + "   TOF Dtt1, Dtt2: ", 0), 0u);
  EXPECT_EQ(lines[5].substr(0, 29), "INTER   1.0000  1.0000  2 1.0");
  EXPECT_EQ(lines[6], "! MONITOR & N POINTS         0.00      10");
  // 42 whole indices of 6 columns and four columns of the 43rd fill the 256
  // characters; those four are the blanks before "43", cut with the rest.
  const std::string prefix = "! Excluded points (absent in the file):";
  ASSERT_EQ(lines[8].rfind(prefix, 0), 0u);
  EXPECT_EQ(lines[8].size(), prefix.size() + 42u * 6u);
  EXPECT_EQ(lines[8].substr(lines[8].size() - 6), "    42");
  EXPECT_EQ(lines.size(), 10u + 10u);
  EXPECT_EQ(lines.back(), "      60.00000       4.00000       2.00000");  // sigma = sqrt(variance)
  std::remove(path.c_str());
}

TEST(pattern_background, clip_smooth_interpolate_and_polynomial) {
  diffraction_pattern_type p = pattern(1.0f, 1.0f, 5, 10.0f);
  p.y[2] = 100.0f;
  init_err_diffpatt();
  calc_background(p, 0, 1);
  ASSERT_FALSE(err_diffpatt) << err_diffpatt_mess;
  // The clip level is mean + 2 * (mean - minimum): (4 * 10 + 100) / 5 = 28, then 28 + 2 * 18 = 64.
  EXPECT_FLOAT_EQ(p.background[2], 64.0f);  // mean 28, minimum 10: clipped at 64
  calc_background(p, 1, 1);
  // One smoothing pass brings the clipped 64 down to the flat level without letting it raise its
  // neighbours.
  for (float b : p.background) EXPECT_FLOAT_EQ(b, 10.0f);
  calc_background(p, 1, 1, 1.5f);
  EXPECT_EQ(err_diffpatt_mess, "Error in total numbers of points into the defined range");
  calc_background(p, 1, 1, 20.0f, 30.0f);
  EXPECT_EQ(err_diffpatt_mess, "No background points was determined into the range");

  diffraction_pattern_type q = pattern(10.0f, 1.0f, 81);
  // Two entries are in use, as the count passed below says; the third is room for the end point
  // that the call writes.
  std::vector<float> pos{10, 50, 0}, val{100, 200, 0};
  set_background_inter(q, val, pos, 2);
  EXPECT_FLOAT_EQ(pos[2], 90.0f);  // the end point is added to the caller's list
  EXPECT_FLOAT_EQ(q.background[0], 100.0f);
  // x = 30 lies midway between 10 and 50, giving 150. At x = 70 the last value, 200, is carried on
  // to the added end point.
  EXPECT_FLOAT_EQ(q.background[20], 150.0f);
  EXPECT_FLOAT_EQ(q.background[60], 200.0f);
  const std::vector<float> coefficients{100, 10};
  q.x[0] = 40.0f;
  q.x[1] = 80.0f;
  // The polynomial variable is x / 40 - 1, so x = 40 gives 100 + 10 * 0 = 100 and x = 80 gives 100
  // + 10 * 1 = 110.
  set_background_poly(q, 40.0f, coefficients, 2);
  EXPECT_FLOAT_EQ(q.background[0], 100.0f);
  EXPECT_FLOAT_EQ(q.background[1], 110.0f);
}

TEST(pattern_spikes, noisy_points_are_replaced_in_turn) {
  diffraction_pattern_type p = pattern(1.0f, 1.0f, 9, 100.0f);
  p.y[4] = 400.0f;
  int32_t n = 0;
  delete_noisy_points(p, n);
  EXPECT_EQ(n, 1);
  EXPECT_FLOAT_EQ(p.y[4], 100.0f);
  // Monotonic runs are left; a zero count shields its window.
  const std::vector<float> mono{100, 120, 400, 500, 600, 700, 800};
  diffraction_pattern_type m = pattern(1.0f, 1.0f, 7);
  m.y = mono;
  delete_noisy_points(m, n);
  // n still held 1 from the first pattern, so this also shows that the count starts afresh in a
  // new call.
  EXPECT_EQ(n, 0);
  diffraction_pattern_type z = pattern(1.0f, 1.0f, 5, 100.0f);
  z.y[2] = 400.0f;
  // The zero sits two points from the spike at index 2, so the window has to reach at least that
  // far for the spike to be left.
  z.y[0] = 0.0f;
  delete_noisy_points(z, n);
  EXPECT_EQ(n, 0);
  diffraction_pattern_type empty;
  delete_noisy_points(empty, n);
  EXPECT_EQ(err_diffpatt_mess, "No Pattern points are defined");
}

TEST(pattern_peaks, fwhm_of_a_triangle_and_purging) {
  diffraction_pattern_type p = pattern(45.0f, 0.1f, 101, 0.0f);
  // The peak loses 10 per step of 0.1, so it is at half height 0.5 on either side of 50 and its
  // full width there is 1.
  for (std::size_t i = 0; i < 101; ++i) p.y[i] = std::max(0.0f, 100.0f - 10.0f * std::fabs(p.x[i] - 50.0f) / 0.1f);
  EXPECT_NEAR(calc_fwhm_peak(p, 50.0f, 100.0f, 0.0f, 1.0f), 1.0f, 1e-4f);
  // NaN compares false with any x, so no interval is found; the result is then -1 and the message
  // is set.
  EXPECT_FLOAT_EQ(calc_fwhm_peak(p, std::nanf(""), 100.0f, 0.0f), -1.0f);
  EXPECT_EQ(err_diffpatt_mess, "The index for X(i1) <= x < X(i1+1) was zero!");
  // The three calls work on the same pattern and free more as they go, so their order matters:
  // background and y_calc go with "graph", sigma and status with "DATA", and x stays.
  purge_diffraction_pattern(p, "datax");
  EXPECT_FALSE(p.background.empty());
  purge_diffraction_pattern(p, "graph");
  EXPECT_TRUE(p.background.empty() && p.y_calc.empty());
  EXPECT_FALSE(p.sigma.empty() || p.status.empty());
  purge_diffraction_pattern(p, "DATA");
  EXPECT_TRUE(p.sigma.empty() && p.status.empty() && !p.sigma_allocated);
  EXPECT_EQ(p.x.size(), 101u);
}

TEST(pattern_merge, common_grid_scaling_and_variances) {
  std::vector<diffraction_pattern_type> ps{pattern(10.0f, 0.05f, 201, 500.0f), pattern(15.0f, 0.02f, 751, 2000.0f),
                                           pattern(0.0f, 1.0f, 100, 1.0f)};
  std::vector<char> on{1, 1, 0};
  const std::span<const bool> active(reinterpret_cast<const bool*>(on.data()), 3);
  diffraction_pattern_type merged;
  init_err_diffpatt();
  // The active patterns cover 10 to 20 by 0.05 and 15 to 30 by 0.02, so the merged grid has (30 -
  // 10) / 0.02 + 1 = 1001 points.
  add_diffraction_patterns(ps, 3, active, merged, 1000.0f);
  ASSERT_FALSE(err_diffpatt) << err_diffpatt_mess;
  EXPECT_EQ(merged.num_points, 1001);  // 10 to 30 by the finer step; the inactive pattern does not widen it
  EXPECT_FLOAT_EQ(merged.x_min, 10.0f);
  // Index 500 is x = 10 + 500 * 0.02 = 20, inside the overlap of 15 to 20, so both patterns
  // contribute.
  EXPECT_EQ(merged.contributions[500], 2);
  EXPECT_NEAR(merged.y[500], 1000.0f, 0.01f);  // both scaled to 1000
  EXPECT_FLOAT_EQ(merged.monitor, 1000.0f);
  std::vector<diffraction_pattern_type> twins{pattern(1, 1, 20, 50), pattern(1, 1, 20, 50)};
  add_diffraction_patterns(twins, 2, std::span<const bool>(reinterpret_cast<const bool*>(on.data()), 2), merged);
  EXPECT_FLOAT_EQ(merged.y[3], 50.0f);
  // The variance of a mean of two is the sum of the variances over two squared: (50 + 50) / 4 =
  // 25.
  EXPECT_FLOAT_EQ(merged.sigma[3], 25.0f);  // two variances of 50 over four
}

}  // namespace
