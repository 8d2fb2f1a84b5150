// tests/view/display_kernels_test.cpp: the display copy's block mean and the
// texel kernel, checked against the rules written out slowly.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "peaks/image_treatment.hpp"
#include "view/display_kernels.hpp"

namespace {

using namespace tessaryne;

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
  const row rows[] = {
      {300000, 0, 0, 0, 65025, "mean 75000 capped at 255 squared"},
      {-5, -1, -1, -1, 0, "negative sum"},
      {-1, 2, 0, 0, 0, "mean 0 of a positive sum"},
      {2000000000, 2000000000, 2000000000, 2000000000, 65025, "a sum past 32 bits stays bright"},
      {65025, 65025, 65025, 65026, 65025, "mean 65025 itself"},
  };
  for (const row& r : rows) {
    plane img(2, 2);
    img.at(1, 1) = r.a, img.at(2, 1) = r.b, img.at(1, 2) = r.c, img.at(2, 2) = r.d;
    plane copy(1, 1);
    block_mean_copy(img.cview(), copy.view(), 2);
    EXPECT_EQ(copy.at(1, 1), r.want) << r.why;
  }
}

TEST(BlockMean, LastRowDroppedWhenRowsAreOdd) {
  // 5 rows halved to 2: f = 2, row 5 is not represented.
  plane img(5, 2, 4);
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
  EXPECT_EQ(copy.at(1, 1), (3 * 1 + 6 * 4) / 9);
}

TEST(BlockMean, FactorOneCopiesNegativeCountsUnchanged) {
  plane img(2, 3);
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
  EXPECT_EQ(contrast_level(std::nanf(""), xb, yb), 0.0f);
  EXPECT_NEAR(contrast_level(0.25f, {}, {}), 0.25f, 0.0f) << "no curve is the identity";
}

// The texel of one count written out from the rules, without the table.
void slow_texel(int32_t v, int32_t lo, int32_t hi, const std::vector<float>& xb, const std::vector<float>& yb,
                int32_t theme, int32_t out[3]) {
  const float flo = static_cast<float>(lo), t = (static_cast<float>(v) - flo) / (static_cast<float>(hi) - flo);
  red_green_blue(contrast_level(t, xb, yb), out[0], out[1], out[2], theme);
}

TEST(TextureTexels, TableAgreesWithTheRulesInsideAndOutsideTheLimits) {
  const std::vector<float> xb{0.0f, 0.3f, 1.0f}, yb{0.0f, 0.7f, 1.0f};
  plane copy(3, 5);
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
        const std::size_t o = static_cast<std::size_t>(((r - 1) * tex_w + (c - 1)) * 3);
        for (int q = 0; q < 3; ++q)
          EXPECT_EQ(texels[o + q], want[q]) << "theme " << theme << " pixel " << r << "," << c;
      }
    // Padding texels stay black.
    EXPECT_EQ(texels[static_cast<std::size_t>((0 * tex_w + 6) * 3)], 0);
    EXPECT_EQ(texels[static_cast<std::size_t>((3 * tex_w + 0) * 3)], 0);
  }
}

TEST(TextureTexels, UniformImageTakesTheColourOfLevelZero) {
  plane copy(2, 2, 77);
  std::vector<uint8_t> texels(2 * 2 * 3, 9);
  texture_texels(copy.cview(), 77, 77, {}, {}, 1, 2, texels);
  for (uint8_t b : texels) EXPECT_EQ(b, 0);  // theme 1 at level 0 is black
}

TEST(IntensityLimits, WindowIsClippedToTheImage) {
  plane img(4, 4);
  for (int k = 0; k < 16; ++k) img.v[static_cast<std::size_t>(k)] = k;  // value = (r-1) + 4 (c-1)
  int32_t lo = INT32_MAX, hi = INT32_MIN;
  intensity_limits(img.cview(), 2, 3, 2, 9, lo, hi);
  EXPECT_EQ(lo, 1 + 4);
  EXPECT_EQ(hi, 2 + 12);
  int32_t lo2 = INT32_MAX, hi2 = INT32_MIN;
  intensity_limits(img.cview(), 5, 9, 1, 4, lo2, hi2);
  EXPECT_EQ(lo2, INT32_MAX);
  EXPECT_EQ(hi2, INT32_MIN);
}

}  // namespace
