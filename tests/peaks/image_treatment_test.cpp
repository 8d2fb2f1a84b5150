// Image treatment: bright-spot removal, binning, colour map and curve,
// column shift, flips, inversion, cylinder resampling, raw save, and the
// nodal-spot selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "peaks/image_treatment.hpp"
#include "peaks/peak_search.hpp"
#include "tests/scratch_dir.hpp"
#include "synthetic_image.hpp"

namespace {

using namespace tessaryne;
using peaks_test::owned_image;
using peaks_test::owned_mask;

owned_image from_rows(const std::vector<std::vector<int32_t>>& rows) {
  owned_image img(static_cast<int32_t>(rows.size()), static_cast<int32_t>(rows[0].size()));
  for (int32_t z = 1; z <= img.nrow; ++z)
    for (int32_t x = 1; x <= img.ncol; ++x) img.at(z, x) = rows[z - 1][x - 1];
  return img;
}

TEST(NoiseOut, HotPixelTakesTheMedian) {
  owned_image img(100, 120, 0);
  // A flat background of 100 and 101 in alternate columns: median 100.5.
  for (int32_t x = 1; x <= 120; ++x)
    for (int32_t z = 1; z <= 100; ++z) img.at(z, x) = 100 + (x % 2);
  owned_image want = img;
  img.at(40, 60) = 5000;
  want.at(40, 60) = 100;  // the median of the 5 x 5 square centred on it (14 of 100, 10 of 101, itself)
  img.at(3, 3) = 5000;    // closer than K + 1 to the border: never replaced
  want.at(3, 3) = 5000;
  testing::internal::CaptureStdout();
  noise_out(5, 50, img.view());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(img.data, want.data);
  EXPECT_EQ(out, "=> Number of bright spots removed:       1 (  0.01%)\n");
}

TEST(NoiseOut, ZeroMedianKeepsThePixel) {
  owned_image img(60, 60, 0);
  img.at(30, 30) = 900;
  testing::internal::CaptureStdout();
  noise_out(3, 10, img.view());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(img.at(30, 30), 900);
  EXPECT_EQ(out, "=> Number of bright spots removed:       0 (  0.00%)\n");
}

TEST(NoiseOut, KernelsWiderThanTheImageChangeNothing) {
  // Kernel sizes typed far beyond the image: no square fits, nothing moves.
  owned_image img(60, 60, 10);
  img.at(30, 30) = 900;
  const owned_image want = img;
  for (const int32_t k : {30, 100000, 2147483647}) {
    testing::internal::CaptureStdout();
    noise_out(k, 10, img.view());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "=> Number of bright spots removed:       0 (  0.00%)\n") << k;
    EXPECT_EQ(img.data, want.data) << k;
  }
}

// The bright-spot removal as its rule reads, slowly: block thresholds, then
// every pixel above its block's threshold and above (1 + p/100) times the
// median of the centred square of side 2 (K div 2) + 1 takes the median's
// nearest integer (0 leaves it), all judged on the unchanged image. The
// correction must replace what this replaces, but for what a spot's profile
// explains.
owned_image centred_median_correction(const owned_image& in, int32_t k, int32_t p) {
  owned_image out = in;
  const int32_t nrow = in.nrow, ncol = in.ncol, block = 50, h = std::max(1, k / 2);
  const int32_t nby = nrow / block, nbx = ncol / block;
  const cimage_i32 im = in.cview();
  std::vector<int32_t> thr(static_cast<std::size_t>(nby * nbx));
  for (int32_t a = 0; a < nby; ++a)
    for (int32_t b = 0; b < nbx; ++b) {
      std::vector<int32_t> v;
      for (int32_t x = b * block + 1; x <= (b + 1) * block; ++x)
        for (int32_t z = a * block + 1; z <= (a + 1) * block; ++z) v.push_back(im(z, x));
      const int32_t lo = *std::min_element(v.begin(), v.end()), hi = *std::max_element(v.begin(), v.end());
      const int64_t level = lo + (4 * (static_cast<int64_t>(hi) - lo)) / 5;
      float sum = 0.0f;
      int32_t n = 0;
      for (int32_t c : v)
        if (c <= level) {
          sum += static_cast<float>(c);
          ++n;
        }
      const float m = sum / static_cast<float>(n);
      thr[static_cast<std::size_t>(a * nbx + b)] = static_cast<int32_t>(std::lround(m + 6.0f * std::sqrt(m)));
    }
  const float f = 1.0f + static_cast<float>(p) * 0.01f;
  for (int32_t j = k + 1; j <= ncol - k; ++j)
    for (int32_t i = k + 1; i <= nrow - k; ++i) {
      const int32_t v = im(i, j);
      if (v <= thr[static_cast<std::size_t>(std::min((i - 1) / block, nby - 1) * nbx + std::min((j - 1) / block, nbx - 1))])
        continue;
      std::vector<float> sq;
      for (int32_t c = j - h; c <= j + h; ++c)
        for (int32_t r = i - h; r <= i + h; ++r) sq.push_back(static_cast<float>(im(r, c)));
      std::nth_element(sq.begin(), sq.begin() + static_cast<std::ptrdiff_t>(sq.size() / 2), sq.end());
      const float md = sq[sq.size() / 2];
      if (std::lround(md * f) < v && std::lround(md) != 0) out.at(i, j) = static_cast<int32_t>(std::lround(md));
    }
  return out;
}

// Hot pixels alone and in clusters (a pair, lines, an L of three, 2 x 2, a
// plus of five, 2 x 3, 3 x 3 and, where the square holds more than twice
// its pixels, 4 x 4) on a flat Poisson 50, weak and strong: each pixel goes
// exactly as the centred median takes it. A rule that kept a pixel with two
// or more bright neighbours left 16 of the 25 pixels of the 2 x 2, the L
// and the plus of five.
TEST(NoiseOut, ClustersGoAsTheCentredMedianTakesThem) {
  using shape = std::vector<std::array<int32_t, 2>>;
  shape square3, block23, square4;
  for (int32_t a = -1; a <= 1; ++a)
    for (int32_t b = -1; b <= 1; ++b) square3.push_back({a, b});
  for (int32_t a = 0; a < 2; ++a)
    for (int32_t b = 0; b < 3; ++b) block23.push_back({a, b});
  for (int32_t a = 0; a < 4; ++a)
    for (int32_t b = 0; b < 4; ++b) square4.push_back({a, b});
  const shape shapes[] = {{{0, 0}},
                          {{0, 0}, {0, 1}},
                          {{0, -1}, {0, 0}, {0, 1}},
                          {{-1, -1}, {0, 0}, {1, 1}},
                          {{0, 0}, {0, 1}, {1, 0}},
                          {{0, 0}, {0, 1}, {1, 0}, {1, 1}},
                          {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}},
                          block23,
                          square3,
                          square4};
  for (const int32_t k : {4, 5, 7})
    for (const int32_t amplitude : {300, 3000, 30000}) {
      SCOPED_TRACE("K " + std::to_string(k) + ", clusters of " + std::to_string(amplitude) + " over 50");
      owned_image img = peaks_test::poisson_image(200, 400, 50.0, {}, 41 + static_cast<uint32_t>(k));
      int32_t cluster_pixels = 0;
      for (std::size_t s = 0; s < std::size(shapes); ++s) {
        if (shapes[s].size() * 2 >= static_cast<std::size_t>((2 * (k / 2) + 1) * (2 * (k / 2) + 1))) continue;
        for (const int32_t row : {40, 120}) {
          const int32_t z0 = row + static_cast<int32_t>(s % 2) * 20, x0 = 20 + 36 * static_cast<int32_t>(s);
          for (const auto& [dz, dx] : shapes[s]) {
            img.at(z0 + dz, x0 + dx) += amplitude;
            ++cluster_pixels;
          }
        }
      }
      const owned_image want = centred_median_correction(img, k, 50);
      testing::internal::CaptureStdout();
      noise_out(k, 50, img.view());
      testing::internal::GetCapturedStdout();
      int32_t differ = 0;
      for (int32_t x = 1; x <= img.ncol; ++x)
        for (int32_t z = 1; z <= img.nrow; ++z)
          if (img.at(z, x) != want.cview()(z, x) && ++differ <= 5)
            ADD_FAILURE() << "pixel " << z << ", " << x << " is " << img.at(z, x) << ", the median's "
                          << want.cview()(z, x);
      EXPECT_EQ(differ, 0) << "of " << cluster_pixels << " cluster pixels";
    }
}

// Spots on a flat Poisson 50 at sub-pixel centres, with bright points
// scattered among them and one on a spot's flank, treated with kernels of
// 4, 5 and 7 and thresholds of 50 % (the dialog's) and 20 %: every bright
// point goes, and no spot of sigma 2 px or more moves its centre by 0.05
// px, nor any of the 50 strongest loses 2 % of its counts.
// A square reaching one pixel further down and right cut the lower right
// of every sharp spot's core and moved its centre by (-0.48, -0.48) px at
// sigma 2; the centred median alone moves the centres of spots of sigma 2
// by up to 0.07 px at K 5 and 0.4 px at K 7, and cuts a fifth of their
// counts.
TEST(NoiseOut, SpotsKeepTheirCentresAndCounts) {
  struct spot_case {
    double sigma;
    int32_t nrow, ncol, step;
  };
  const spot_case cases[] = {{2.0, 320, 480, 40}, {2.5, 320, 480, 40}, {3.0, 360, 540, 45}, {4.0, 400, 600, 60}};
  for (const spot_case& c : cases)
    for (const int32_t k : {4, 5, 7})
      for (const int32_t percent : {50, 20}) {
        SCOPED_TRACE("sigma " + std::to_string(c.sigma) + ", K " + std::to_string(k) + ", " + std::to_string(percent) +
                     " %");
        std::mt19937 gen(23);
        std::uniform_real_distribution<double> frac(-0.5, 0.5), lg(std::log(300.0), std::log(30000.0));
        std::vector<peaks_test::spot> spots;
        for (int32_t z = c.step / 2; z + c.step / 2 <= c.nrow; z += c.step)
          for (int32_t x = c.step / 2; x + c.step / 2 <= c.ncol; x += c.step)
            spots.push_back({z + frac(gen), x + frac(gen), std::exp(lg(gen)), c.sigma});
        owned_image img = peaks_test::poisson_image(c.nrow, c.ncol, 50.0, spots, 29);
        // Bright points half-way between spots, one of them a pair, and one
        // on the flank of the first spot, three sigma from its centre.
        std::vector<std::array<int32_t, 2>> points;
        for (std::size_t s = 0; s < spots.size(); s += 5) {
          const int32_t z = static_cast<int32_t>(spots[s].z) + c.step / 2,
                        x = static_cast<int32_t>(spots[s].x) + c.step / 2;
          if (z + 8 <= c.nrow && x + 8 <= c.ncol) points.push_back({z, x});
        }
        points.push_back({points[0][0], points[0][1] + 1});
        points.push_back({static_cast<int32_t>(std::lround(spots[0].z + 3.0 * c.sigma)),
                          static_cast<int32_t>(std::lround(spots[0].x))});
        for (const auto& [z, x] : points) img.at(z, x) += 3000;
        const owned_image before = img;
        testing::internal::CaptureStdout();
        noise_out(k, percent, img.view());
        const std::string said = testing::internal::GetCapturedStdout();
        for (const auto& [z, x] : points)
          EXPECT_LT(img.at(z, x), before.cview()(z, x) - 2000) << "point at " << z << ", " << x;
        // Each spot's counts above the background and its centre, over a
        // box of four sigma around it.
        const int32_t reach = static_cast<int32_t>(std::ceil(4.0 * c.sigma));
        const auto measure = [&](const owned_image& im, const peaks_test::spot& s) {
          std::array<double, 3> m{0, 0, 0};  // sum, sum z, sum x
          const auto z0 = static_cast<int32_t>(std::lround(s.z)), x0 = static_cast<int32_t>(std::lround(s.x));
          for (int32_t x = x0 - reach; x <= x0 + reach; ++x)
            for (int32_t z = z0 - reach; z <= z0 + reach; ++z) {
              const double w = im.cview()(z, x) - 50.0;
              m[0] += w;
              m[1] += w * z;
              m[2] += w * x;
            }
          return m;
        };
        std::vector<std::size_t> strongest(spots.size());
        for (std::size_t s = 0; s < spots.size(); ++s) strongest[s] = s;
        std::sort(strongest.begin(), strongest.end(),
                  [&](std::size_t a, std::size_t b) { return spots[a].amplitude > spots[b].amplitude; });
        strongest.resize(std::min<std::size_t>(50, strongest.size()));
        for (std::size_t s = 1; s < spots.size(); ++s) {  // the flank of the first held a bright point
          const std::array<double, 3> a = measure(before, spots[s]), b = measure(img, spots[s]);
          EXPECT_NEAR(b[1] / b[0], a[1] / a[0], 0.05) << "spot " << s << " of amplitude " << spots[s].amplitude;
          EXPECT_NEAR(b[2] / b[0], a[2] / a[0], 0.05) << "spot " << s << " of amplitude " << spots[s].amplitude;
          if (std::find(strongest.begin(), strongest.end(), s) != strongest.end()) {
            EXPECT_NEAR(b[0], a[0], 0.02 * a[0]) << "spot " << s << " of amplitude " << spots[s].amplitude;
          }
        }
        EXPECT_NE(said.find("=> Number of bright spots removed: "), std::string::npos) << said;
      }
}

TEST(Binning, BlockAverages) {
  owned_image img(10, 10);
  for (int32_t x = 1; x <= 10; ++x)
    for (int32_t z = 1; z <= 10; ++z) img.at(z, x) = z + 10 * (x - 1);
  int32_t mr, mc;
  binning_size(10, 10, 3, mr, mc);
  EXPECT_EQ(mr, 3);
  EXPECT_EQ(mc, 3);
  binning_size(9, 9, 3, mr, mc);
  EXPECT_EQ(mr, 2);
  binning_size(3, 10, 3, mr, mc);
  EXPECT_EQ(mr, 0);  // smaller than n + 1: no output
  owned_image out(3, 3, -1);
  binning_matrix_i(img.cview(), 3, out.view());
  // Block (p, q) covers rows 3p-2..3p and columns 3q-2..3q: its mean is the
  // centre value 3p-1 + 10(3q-2).
  for (int32_t q = 1; q <= 3; ++q)
    for (int32_t p = 1; p <= 3; ++p) EXPECT_EQ(out.at(p, q), 3 * p - 1 + 10 * (3 * q - 2));
  owned_image one(1, 1, -1);
  owned_image four(4, 4, 0);
  four.at(1, 1) = 17;
  binning_matrix_i(four.cview(), 3, one.view());
  EXPECT_EQ(one.at(1, 1), 1);  // 17 / 9 truncates
  std::vector<float> rin(16, 2.5f), rout(1, 0);
  binning_matrix_r(cimage_f32(rin.data(), 4, 4), 3, image_f32(rout.data(), 1, 1));
  EXPECT_FLOAT_EQ(rout[0], 2.5f);
}

TEST(ColourMap, ThemesAndBands) {
  struct colour_case {
    int32_t code;
    float level;
    std::array<int32_t, 3> rgb;
  };
  const colour_case cases[] = {
    {2, 0.5f, {0, 127, 128}},
    {4, 1.0f, {50, 0, 50}},
    {1, 0.0f, {0, 0, 0}},
    {1, 0.5f, {255, 127, 0}},
    // (1 - 0.6666667) x 3 x 255 is 254.99998 in single precision: the top
    // of the heat scale is one step short of white in blue.
    {1, 1.0f, {255, 255, 254}},
    {6, 1.0f, {0, 0, 0}},
    {6, 0.0f, {255, 255, 254}},
    {3, 0.5f, {127, 127, 127}},
    {3, 1.0f, {255, 255, 255}},
    {1, -3.0f, {0, 0, 0}},
    {3, 7.0f, {255, 255, 255}},
    {4, 0.0f, {255, 0, 0}},
    {4, 0.375f, {127, 255, 0}},
    {4, 0.875f, {25, 0, 152}},
    {5, 0.0f, {255, 255, 255}},
    {5, 1.0f, {0, 0, 0}},
    {5, 0.5f, {127, 255, 0}},
    {0, 1.0f, {0, 0, 0}},
    {11, 1.0f, {0, 0, 0}},
    {10, 0.0f, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    int32_t r, g, b;
    red_green_blue(c.level, r, g, b, c.code);
    EXPECT_EQ((std::array<int32_t, 3>{r, g, b}), c.rgb) << "code " << c.code << " level " << c.level;
  }
  EXPECT_STREQ(colour_theme_labels[9], "Bright Dark Rainbow");
}

TEST(ColourMap, CurvePoints) {
  std::vector<float> x{1, 2}, y;
  // Control point at the midpoint: 21 evenly spaced points on the line.
  calc_curv_points(5, 10, 0, 0, 10, 20, x, y);
  ASSERT_EQ(x.size(), 21u);
  ASSERT_EQ(y.size(), 21u);
  for (int k = 0; k <= 20; ++k) {
    EXPECT_NEAR(x[k], 0.5f * k, 1e-5);
    EXPECT_NEAR(y[k], 1.0f * k, 1e-5);
  }
  calc_curv_points(0, 1, 0, 0, 1, 1, x, y);
  EXPECT_FLOAT_EQ(x[10], 0.25f);  // pulled towards the control point
  EXPECT_FLOAT_EQ(y[10], 0.75f);
  EXPECT_FLOAT_EQ(x[20], 1.0f);
}

TEST(Transforms, ColumnShiftTable) {
  struct shift_case {
    int32_t s;
    std::vector<int32_t> want;
  };
  const shift_case cases[] = {{1, {2, 3, 4, 1}}, {-1, {4, 1, 2, 3}}, {4, {1, 2, 3, 4}}, {9, {4, 4, 4, 4}},
                              {0, {1, 2, 3, 4}}, {-9, {1, 1, 1, 1}}};
  for (const auto& c : cases) {
    owned_image img = from_rows({{1, 2, 3, 4}});
    offset_mov(img.view(), c.s);
    EXPECT_EQ(img.data, c.want) << "shift " << c.s;
  }
}

TEST(Transforms, FlipsAndInversion) {
  const owned_image orig = from_rows({{1, 2, 3}, {4, 5, 6}});
  owned_image a = orig, b = orig;
  flip_2d(a.view(), true, false);
  EXPECT_EQ(a.data, from_rows({{4, 5, 6}, {1, 2, 3}}).data);
  flip_2d(a.view(), false, true);
  flip_2d(b.view(), true, true);
  EXPECT_EQ(a.data, b.data);
  EXPECT_EQ(b.data, from_rows({{6, 5, 4}, {3, 2, 1}}).data);
  flip_2d(b.view(), true, true);
  EXPECT_EQ(b.data, orig.data);
  flip_2d(b.view(), false, false);
  EXPECT_EQ(b.data, orig.data);
  owned_image c = from_rows({{0, 5, 10}});
  invert_intensities_2d(c.view());
  EXPECT_EQ(c.data, (std::vector<int32_t>{10, 5, 0}));
  owned_image d(3, 3, 7);
  invert_intensities_2d(d.view());
  EXPECT_EQ(d.data, std::vector<int32_t>(9, 0));
}

TEST(FenwoldToCylinder, FaceCentresAndUnreachedPixels) {
  // Eight faces of 100 columns; an all-zero image keeps 0 where detector
  // pixels land and -1 elsewhere.
  owned_image img(201, 800, 0);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(fenwold_to_cylindr(img.view(), 8));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "=> Number of detectors:    8\n");
  int minus = 0, zero = 0;
  for (int32_t v : img.data) (v == -1 ? minus : zero) += (v == -1 || v == 0) ? 1 : 0;
  EXPECT_EQ(minus + zero, static_cast<int>(img.data.size()));
  EXPECT_GT(minus, 0);
  EXPECT_GT(zero, minus);
  // A bright column at the centre of face 0 (column 50) stays in column 50,
  // stretched about row 100 by 2 tan(pi/8) x 8 / (2 pi), about 1.055.
  owned_image line(201, 800, 0);
  for (int32_t z = 1; z <= 201; ++z) line.at(z, 50) = 1000;
  testing::internal::CaptureStdout();
  fenwold_to_cylindr(line.view(), 8);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(line.at(100, 50), 500);  // 2 x 2 means: half of the block is the line
  EXPECT_EQ(line.at(100, 49), 500);
  // No detector: refused, image untouched.
  owned_image keep(4, 4, 3);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(fenwold_to_cylindr(keep.view(), 0));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(keep.data, std::vector<int32_t>(16, 3));
}

std::vector<unsigned char> file_bytes(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(RawSave, ByteLayoutClippingAndFailures) {
  const owned_image img = from_rows({{1, 2, 3, 4}, {4, 5, 6, 70000}, {7, 8, 9, -5}});
  const std::string name = tess_test::scratch_dir() + "/raw_save_test.bin";
  testing::internal::CaptureStdout();
  EXPECT_TRUE(save_zoomed_img(1, 3, 1, 2, img.cview(), name));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(file_bytes(name), (std::vector<unsigned char>{2, 0, 0, 0, 3, 0, 0, 0, 1, 0, 4, 0, 2, 0, 5, 0, 3, 0, 6, 0}));
  EXPECT_EQ(out, "=> Saving in file: " + name + ", the image from (    1,    1) to (    3,    2)\n" +
                     "=> res[dx,dy](pixels)=      3     2\n=> Result image in File: " + name + "\n");
  // Bounds beyond the image stop at its edge; counts beyond 0..65535 clip.
  testing::internal::CaptureStdout();
  EXPECT_TRUE(save_zoomed_img(4, 10000, 0, 3, img.cview(), name));
  const std::string out2 = testing::internal::GetCapturedStdout();
  EXPECT_EQ(file_bytes(name), (std::vector<unsigned char>{3, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0xff, 0xff, 0, 0}));
  EXPECT_NE(out2.find("to (10000,    3)"), std::string::npos);
  EXPECT_NE(out2.find("=> Warning: 2 pixels outside 0..65535 were clipped"), std::string::npos);
  std::remove(name.c_str());
  // An unopenable file is a failure, not a success.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(save_zoomed_img(1, 2, 1, 2, img.cview(), tess_test::scratch_dir() + "/no/such/dir/x.bin"));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("=> Error: the file cannot be created"), std::string::npos);
}

TEST(Nodals, SelectionByBrightnessAndLoneliness) {
  owned_image img(60, 60, 10);
  owned_mask mask(60, 60);
  const std::array<std::array<int32_t, 3>, 4> peaks{{{10, 10, 500}, {12, 14, 300}, {40, 40, 400}, {50, 20, 400}}};
  for (const auto& [z, x, v] : peaks) {
    img.at(z, x) = v;
    mask.at(z, x) = mask_peak;
  }
  const auto selected = [&] {
    std::vector<std::array<int32_t, 2>> s;
    for (int32_t x = 1; x <= 60; ++x)
      for (int32_t z = 1; z <= 60; ++z)
        if (mask.at(z, x) == mask_selected) s.push_back({z, x});
    return s;
  };
  testing::internal::CaptureStdout();
  point_nodals(1, 1, 60, 60, img.cview(), mask.view(), 1, 3);  // brightest
  EXPECT_EQ(selected(), (std::vector<std::array<int32_t, 2>>{{10, 10}}));
  point_nodals(1, 1, 60, 60, img.cview(), mask.view(), 1, 3);  // again: same
  EXPECT_EQ(selected(), (std::vector<std::array<int32_t, 2>>{{10, 10}}));
  point_nodals(1, 1, 60, 60, img.cview(), mask.view(), 2, 4);  // loneliest two
  EXPECT_EQ(selected(), (std::vector<std::array<int32_t, 2>>{{50, 20}, {40, 40}}));
  point_nodals(1, 1, 60, 60, img.cview(), mask.view(), 10, 3);  // fewer than n
  EXPECT_EQ(selected().size(), 4u);
  point_nodals(1, 1, 60, 60, img.cview(), mask.view(), 1, 7);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(selected().empty());  // step 1 undid the earlier selection
  EXPECT_NE(out.find("  3 = only intensity,  4 = only loneliness:    7\nERROR: no selection, nothing to do\n"),
            std::string::npos);
}

}  // namespace
