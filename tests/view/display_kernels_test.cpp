// tests/view/display_kernels_test.cpp: the display copy's block mean and the
// texel kernel, checked against the rules written out slowly.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <vector>

#include "peaks/image_treatment.hpp"
#include "view/display_kernels.hpp"

namespace {

using namespace tessaryne;

// Counts are stored column by column with one-based indices: in a plane of 4 rows, at(2, 3) is v[1
// + 4 * 2] = v[9]. The views point into v, so a test that assigns v must keep its size at nr * nc
// and take its view afterwards.
struct plane {
  int32_t nr, nc;
  std::vector<int32_t> v;
  plane(int32_t r, int32_t c, int32_t fill = 0) : nr(r), nc(c), v(static_cast<std::size_t>(r * c), fill) {}
  int32_t& at(int32_t r, int32_t c) { return v[static_cast<std::size_t>((r - 1) + nr * (c - 1))]; }
  image_i32 view() { return {v.data(), nr, nc}; }
  cimage_i32 cview() { return {v.data(), nr, nc}; }
};

TEST(BlockMean, TruncatedMeanOfTwoByTwoBlocks) {
  plane img(4, 4);
  // Block (1,1) sums to 1+2+3+5 = 11: mean 2 (truncated), block (2,2) 4 x 7.
  img.at(1, 1) = 1, img.at(2, 1) = 2, img.at(1, 2) = 3, img.at(2, 2) = 5;
  for (int r = 3; r <= 4; ++r)
    for (int c = 3; c <= 4; ++c) img.at(r, c) = 7;
  // The fill of -9 can't be a right answer here, so the zeros expected below show that blocks
  // (1,2) and (2,1) were written and not merely left alone.
  plane copy(2, 2, -9);
  block_mean_copy(img.cview(), copy.view(), 2);
  EXPECT_EQ(copy.at(1, 1), 2);
  EXPECT_EQ(copy.at(2, 2), 7);
  EXPECT_EQ(copy.at(1, 2), 0);
  EXPECT_EQ(copy.at(2, 1), 0);
}

TEST(BlockMean, BrightBlockIsCappedAndNegativeBlockIsZero) {
  struct row {
    int32_t a, b, c, d, want;
    const char* why;
  };
  // The four counts of 2000000000 sum to 8000000000. Wrapped to 32 bits that would be -589934592,
  // and the block would come out as 0, the value of a negative sum, instead of the cap. In the
  // last row the sum 260101 gives 65025.25, truncated to the cap itself.
  const row rows[] = {
      {300000, 0, 0, 0, 65025, "mean 75000 capped at 255 squared"},
      {-5, -1, -1, -1, 0, "negative sum"},
      {-1, 2, 0, 0, 0, "mean 0 of a positive sum"},
      {2000000000, 2000000000, 2000000000, 2000000000, 65025, "a sum past 32 bits stays bright"},
      {65025, 65025, 65025, 65026, 65025, "mean 65025 itself"},
  };
  for (const row& r : rows) {
    plane img(2, 2);
    // The counts a and b fill the first column, c and d the second.
    img.at(1, 1) = r.a, img.at(2, 1) = r.b, img.at(1, 2) = r.c, img.at(2, 2) = r.d;
    plane copy(1, 1);
    block_mean_copy(img.cview(), copy.view(), 2);
    EXPECT_EQ(copy.at(1, 1), r.want) << r.why;
  }
}

TEST(BlockMean, LastRowDroppedWhenRowsAreOdd) {
  // 5 rows halved to 2: f = 2, row 5 is not represented.
  plane img(5, 2, 4);
  // The bright last row makes a wrong split visible: a block over rows 4 and 5 would give (4 + 4 +
  // 1000 + 1000) / 4 = 502 instead of 4.
  img.at(5, 1) = 1000;
  img.at(5, 2) = 1000;
  plane copy(2, 1);
  block_mean_copy(img.cview(), copy.view(), 2);
  EXPECT_EQ(copy.at(1, 1), 4);
  EXPECT_EQ(copy.at(2, 1), 4);
}

TEST(BlockMean, OverhangingBlockRepeatsTheLastColumn) {
  // 3 rows, 2 columns reduced to 1 x 1 gives f = 3: columns 1, 2, 2.
  plane img(3, 2);
  for (int r = 1; r <= 3; ++r) img.at(r, 1) = 1, img.at(r, 2) = 4;
  plane copy(1, 1);
  block_mean_copy(img.cview(), copy.view(), 3);
  // The sum 27 over 9 gives 3. Dropping the overhanging column would give 15 / 6, truncated to 2,
  // and counting it as zeros 15 / 9, truncated to 1, so the three treatments can be told apart.
  EXPECT_EQ(copy.at(1, 1), (3 * 1 + 6 * 4) / 9);
}

TEST(BlockMean, FactorOneCopiesNegativeCountsUnchanged) {
  plane img(2, 3);
  // The values run from -90000 to 160000 in steps of 50000, so they pass both zero and 65025: at
  // factor 1 neither the zeroing nor the cap may act.
  for (int k = 0; k < 6; ++k) img.v[static_cast<std::size_t>(k)] = k * 50000 - 90000;
  plane copy(2, 3);
  block_mean_copy(img.cview(), copy.view(), 1);
  EXPECT_EQ(copy.v, img.v);
}

TEST(ContrastLevel, CurveRules) {
  const std::vector<float> xb{0.2f, 0.5f, 0.8f}, yb{0.0f, 0.6f, 0.9f};
  struct row {
    float t, want;
    const char* why;
  };
  // Outside the points the level is 0 or 1, not the end point's ordinate: 0.9 gives 1 although the
  // curve ends at 0.9. Between points it is linear: 0.35 lies halfway from 0.2 to 0.5, so the
  // level is halfway from 0 to 0.6.
  const row rows[] = {
      {0.0f, 0.0f, "t = 0"},
      {-0.1f, 0.0f, "below the range"},
      {1.0f, 1.0f, "t = 1 exactly"},
      {1.5f, 0.0f, "above the range gives 0, not 1"},
      {0.1f, 0.0f, "below the curve's first point"},
      {0.9f, 1.0f, "above its last point"},
      {0.35f, 0.3f, "between points 0 and 1"},
      {0.5f, 0.6f, "on a point"},
      {0.65f, 0.75f, "between points 1 and 2"},
  };
  for (const row& r : rows) EXPECT_NEAR(contrast_level(r.t, xb, yb), r.want, 1e-6f) << r.why;
  // A NaN arises as 0 / 0 when both limits equal the count, so this rule decides the colour of a
  // flat image.
  EXPECT_EQ(contrast_level(std::nanf(""), xb, yb), 0.0f);
  EXPECT_NEAR(contrast_level(0.25f, {}, {}), 0.25f, 0.0f) << "no curve is the identity";
}

// The texel of one count written out from the rules, without the table.
void slow_texel(int32_t v, int32_t lo, int32_t hi, const std::vector<float>& xb, const std::vector<float>& yb,
                int32_t theme, int32_t out[3]) {
  // The limits and the count become floats before they are subtracted, so large limits can't
  // overflow an integer difference. With lo equal to hi the division gives NaN or an infinity,
  // which contrast_level has to turn into a level.
  const float flo = static_cast<float>(lo), t = (static_cast<float>(v) - flo) / (static_cast<float>(hi) - flo);
  red_green_blue(contrast_level(t, xb, yb), out[0], out[1], out[2], theme);
}

TEST(TextureTexels, TableAgreesWithTheRulesInsideAndOutsideTheLimits) {
  const std::vector<float> xb{0.0f, 0.3f, 1.0f}, yb{0.0f, 0.7f, 1.0f};
  plane copy(3, 5);
  // The counts lie below, on, just beside and far above the limits 0 and 400, so a table lookup
  // without a range check would show.
  const int32_t values[15] = {-50, 0, 10, 99, 100, 250, 400, 401, 1000, 7, 123, 399, 5, 60, 100000};
  for (int k = 0; k < 15; ++k) copy.v[static_cast<std::size_t>(k)] = values[k];
  const int32_t tex_w = 8, tex_h = 4;
  for (int32_t theme : {1, 3, 4, 7, 10}) {
    std::vector<uint8_t> texels(static_cast<std::size_t>(tex_w * tex_h * 3), 0);
    texture_texels(copy.cview(), 0, 400, xb, yb, theme, tex_w, texels);
    for (int32_t r = 1; r <= 3; ++r)
      for (int32_t c = 1; c <= 5; ++c) {
        int32_t want[3];
        slow_texel(copy.at(r, c), 0, 400, xb, yb, theme, want);
        // Texels run row by row with a stride of tex_w, while the copy runs column by column:
        // pixel (2,3) starts at byte ((1 * 8) + 2) * 3 = 30.
        const std::size_t o = static_cast<std::size_t>(((r - 1) * tex_w + (c - 1)) * 3);
        for (int q = 0; q < 3; ++q)
          EXPECT_EQ(texels[o + q], want[q]) << "theme " << theme << " pixel " << r << "," << c;
      }
    // Padding texels stay black.
    EXPECT_EQ(texels[static_cast<std::size_t>((0 * tex_w + 6) * 3)], 0);
    // This texel is in the fourth row, below the copy's three; the one before it lies to the right
    // of the copy's five columns.
    EXPECT_EQ(texels[static_cast<std::size_t>((3 * tex_w + 0) * 3)], 0);
  }
}

TEST(TextureTexels, UniformImageTakesTheColourOfLevelZero) {
  plane copy(2, 2, 77);
  // The buffer starts at 9, so a zero afterwards was written by the call.
  std::vector<uint8_t> texels(2 * 2 * 3, 9);
  texture_texels(copy.cview(), 77, 77, {}, {}, 1, 2, texels);
  for (uint8_t b : texels) EXPECT_EQ(b, 0);  // theme 1 at level 0 is black
}

TEST(IntensityLimits, WindowIsClippedToTheImage) {
  plane img(4, 4);
  for (int k = 0; k < 16; ++k) img.v[static_cast<std::size_t>(k)] = k;  // value = (r-1) + 4 (c-1)
  int32_t lo = INT32_MAX, hi = INT32_MIN;
  // The columns 2 to 9 are cut to 2 to 4, so the extremes are at (2,2) and (3,4).
  intensity_limits(img.cview(), 2, 3, 2, 9, lo, hi);
  EXPECT_EQ(lo, 1 + 4);
  EXPECT_EQ(hi, 2 + 12);
  // Rows 5 to 9 lie wholly outside the four rows, and such a window must leave the caller's
  // starting values as they were.
  int32_t lo2 = INT32_MAX, hi2 = INT32_MIN;
  intensity_limits(img.cview(), 5, 9, 1, 4, lo2, hi2);
  EXPECT_EQ(lo2, INT32_MAX);
  EXPECT_EQ(hi2, INT32_MIN);
}

// The vector kernels against the plain rules on random counts of a full-size
// display copy (2000 x 1000, counts wider than the image so that no colour
// table is built): every texel and the limits to the bit.
std::vector<int32_t> random_counts(std::size_t n, int32_t lo, int32_t hi, unsigned seed) {
  // The fixed seed repeats the same counts from run to run. The expected values are computed from
  // these counts, so no test depends on which numbers are drawn.
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int32_t> u(lo, hi);
  std::vector<int32_t> v(n);
  for (int32_t& x : v) x = u(gen);
  return v;
}

// Returns the number of wrong bytes, and reports only the first five mismatches inside the copy,
// so a broken kernel doesn't flood the log with millions of lines. The width tex_w must be at
// least copy.nc, or the texels of neighbouring rows would overlap.
int count_texel_errors(const plane& copy, int32_t lo, int32_t hi, const std::vector<float>& xb,
                       const std::vector<float>& yb, int32_t theme, int32_t tex_w) {
  std::vector<uint8_t> texels(static_cast<std::size_t>(tex_w) * 3 * static_cast<std::size_t>(copy.nr), 0);
  texture_texels({copy.v.data(), copy.nr, copy.nc}, lo, hi, xb, yb, theme, tex_w, texels);
  int errors = 0;
  for (int32_t c = 1; c <= copy.nc; ++c)
    for (int32_t r = 1; r <= copy.nr; ++r) {
      int32_t want[3];
      // The element is indexed by hand because at() is not const and the copy is.
      slow_texel(copy.v[static_cast<std::size_t>((r - 1) + copy.nr * (c - 1))], lo, hi, xb, yb, theme, want);
      const std::size_t o = (static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(tex_w) + (c - 1)) * 3;
      for (int q = 0; q < 3; ++q)
        if (texels[o + q] != static_cast<uint8_t>(want[q]) && ++errors <= 5)
          ADD_FAILURE() << "theme " << theme << " pixel " << r << "," << c << " byte " << q;
    }
  // Texels beyond the copy's columns stay black.
  for (int32_t r = 1; r <= copy.nr; ++r)
    for (int32_t b = copy.nc * 3; b < tex_w * 3; ++b)
      errors += texels[static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(tex_w) * 3 + b] != 0;
  return errors;
}

TEST(TextureTexels, DirectKernelAgreesWithTheRulesOnAFullSizeCopy) {
  plane copy(1000, 2000);
  // The counts go past both limits, 0 and 60000000, so levels outside the range occur beside those
  // on the curve.
  copy.v = random_counts(copy.v.size(), -3000000, 70000000, 3);
  std::vector<float> xb, yb;
  for (int i = 0; i <= 20; ++i) {  // a bent contrast curve of 21 points, as the dialog makes it
    const float t = static_cast<float>(i) / 20.0f;
    // The abscissae cover only 0.05 to 0.95, so levels before the first point and after the last
    // one are reached too.
    xb.push_back(0.05f + 0.9f * t);
    yb.push_back(t * (2.0f - t));
  }
  EXPECT_EQ(count_texel_errors(copy, 0, 60000000, xb, yb, 4, 2048), 0);
}

TEST(TextureTexels, DirectKernelAgreesWithTheRulesForEveryThemeAndCurve) {
  // 37 rows: four vectors and a scalar tail in every column.
  plane copy(37, 64);
  copy.v = random_counts(copy.v.size(), -200000, 1200000, 5);
  copy.v[0] = 0;  // exactly the lower limit: level 0
  copy.v[1] = 1000000;  // exactly the upper limit: level 1
  // Curves that turn back or repeat an abscissa have no single natural reading, so the kernel must
  // pick the same segment as contrast_level does.
  const std::vector<std::vector<float>> curves[] = {
      {{0.0f, 0.3f, 1.0f}, {0.0f, 0.7f, 1.0f}},
      // Points that turn back, a repeated abscissa, a single point, none.
      {{0.1f, 0.6f, 0.4f, 0.4f, 0.9f}, {0.0f, 0.5f, 0.2f, 0.8f, 1.0f}},
      {{0.2f, 0.5f, 0.5f, 0.8f}, {0.1f, 0.3f, 0.9f, 1.0f}},
      {{0.5f}, {0.5f}},
      {{}, {}}};
  for (const auto& cv : curves)
    for (int32_t theme = 0; theme <= 11; ++theme)
      EXPECT_EQ(count_texel_errors(copy, 0, 1000000, cv[0], cv[1], theme, 66), 0)
          << "theme " << theme << ", curve of " << cv[0].size() << " points";
  // A flat image: every count at the one limit (0 / 0).
  plane flat(9, 3, 77);
  EXPECT_EQ(count_texel_errors(flat, 77, 77, curves[0][0], curves[0][1], 2, 4), 0);
}

TEST(IntensityLimits, VectorPassAgreesWithAPlainLoopOnAFullSizeImage) {
  plane img(2000, 4000);
  img.v = random_counts(img.v.size(), -1000000, 1000000, 7);
  // With 2000 rows this is row 346 of column 7, and the maximum below is row 322 of column 3828.
  // Both lie in the first and third windows and in none of the others, which must not pick them
  // up.
  img.v[12345] = INT32_MIN;
  img.v[7654321] = INT32_MAX;
  struct window {
    int32_t r0, r1, c0, c1;
  };
  // The windows range from the whole image to one column, one row and seven rows of one column, so
  // starts off the column's top and very short runs are covered. All stay inside the image, since
  // the plain loop below does no clipping.
  for (const window w : {window{1, 2000, 1, 4000}, window{1, 2000, 3, 3}, window{17, 1033, 5, 3999},
                         window{6, 6, 1, 4000}, window{1, 7, 2, 2}}) {
    int32_t lo = INT32_MAX, hi = INT32_MIN, want_lo = INT32_MAX, want_hi = INT32_MIN;
    intensity_limits(img.cview(), w.r0, w.r1, w.c0, w.c1, lo, hi);
    for (int32_t c = w.c0; c <= w.c1; ++c) {
      const int32_t* col = img.v.data() + static_cast<std::size_t>(img.nr) * static_cast<std::size_t>(c - 1);
      // The window's rows are one-based and inclusive, so the zero-based loop starts at r0 - 1 and
      // stops before r1.
      for (int32_t r = w.r0 - 1; r < w.r1; ++r) {
        want_lo = std::min(want_lo, col[r]);
        want_hi = std::max(want_hi, col[r]);
      }
    }
    EXPECT_EQ(lo, want_lo) << w.r0 << " " << w.r1 << " " << w.c0 << " " << w.c1;
    EXPECT_EQ(hi, want_hi) << w.r0 << " " << w.r1 << " " << w.c0 << " " << w.c1;
  }
}

}  // namespace
