// Peak lists from the mask, the exchange sort, disk integration, the
// background under peaks (against a walk-and-average version written from
// its description) and the lists by mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "peaks/peak_search.hpp"
#include "peaks/rounding.hpp"
#include "spread_reference.hpp"
#include "synthetic_image.hpp"

namespace {

using namespace tessaryne;
using peaks_test::owned_image;
using peaks_test::owned_mask;

peak_type with_intensity(float v, int32_t tag) {
  peak_type p;
  p.intensity = v;
  p.npix = tag;
  return p;
}

TEST(PeakSort, ExchangeSortOrder) {
  struct sort_case {
    std::vector<float> in;
    std::vector<int32_t> want_tags;  // npix carries the original position
  };
  const sort_case cases[] = {
    {{1, 5, 5, 9}, {3, 2, 1, 0}},   // the two 5s change places: not stable
    {{3, 7, 7, 1}, {1, 2, 0, 3}},   // here the first 7 stays first
    {{2}, {0}},
    {{4, 4, 4}, {0, 1, 2}},     // only a strictly greater value moves
  };
  for (const auto& c : cases) {
    std::vector<peak_type> v;
    for (std::size_t i = 0; i < c.in.size(); ++i) v.push_back(with_intensity(c.in[i], static_cast<int32_t>(i)));
    sort_peaklist(v, static_cast<int32_t>(v.size()));
    std::vector<int32_t> got;
    for (const auto& p : v) got.push_back(p.npix);
    EXPECT_EQ(got, c.want_tags);
  }
}

// The exchange sort itself, the order the fast one must reproduce.
std::vector<int32_t> plain_exchange_order(std::vector<float> v) {
  std::vector<int32_t> from(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) from[i] = static_cast<int32_t>(i);
  for (std::size_t i = 0; i + 1 < v.size(); ++i)
    for (std::size_t j = i + 1; j < v.size(); ++j)
      if (v[j] > v[i]) {
        std::swap(v[i], v[j]);
        std::swap(from[i], from[j]);
      }
  return from;
}

TEST(PeakSort, SameOrderAsTheExchangesOnRandomLists) {
  std::mt19937 gen(3);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int trial = 0; trial < 400; ++trial) {
    // Few distinct values, so that ties are many; now and then a NaN, and
    // the two zeros, which compare equal.
    // The long lists hold runs of one value longer and shorter than the
    // ones rotated in place.
    const int32_t n = trial < 390 ? 1 + static_cast<int32_t>(gen() % 60) : 3000;
    const int32_t distinct = 1 + static_cast<int32_t>(gen() % (trial % 3 == 0 ? 3 : trial < 390 ? 25 : 200));
    std::vector<float> v(static_cast<std::size_t>(n));
    for (float& e : v) {
      const uint32_t r = gen() % 100;
      e = r == 0 && trial % 4 == 1 ? nan : r == 1 ? -0.0f : static_cast<float>(gen() % distinct);
    }
    // Lists already in decreasing order, whose ties have nothing greater
    // after them (the stable order is the exchanges'), and such lists with
    // one entry moved up, which gives a run a greater entry after it.
    if (trial % 5 == 2 && trial % 4 != 1) {
      std::sort(v.begin(), v.end(), std::greater<>());
      if (trial % 10 == 7 && n > 2) std::swap(v[1], v[static_cast<std::size_t>(n - 1)]);
    }
    SCOPED_TRACE("trial " + std::to_string(trial));
    ASSERT_EQ(exchange_sort_order(v), plain_exchange_order(v));
  }
}

TEST(ArrangePeaklist, OneEntryPerPeakMark) {
  owned_image img(6, 5, 0);
  for (std::size_t k = 0; k < img.data.size(); ++k) img.data[k] = static_cast<int32_t>(k % 7) * 10;
  owned_mask mask(6, 5);
  peak_list_type list;
  arrange_peaklist(img.cview(), mask.cview(), list, 3);
  EXPECT_EQ(list.n, 0);
  EXPECT_TRUE(list.peak.empty());
  mask.at(2, 4) = mask_peak;
  mask.at(5, 1) = mask_satellite;
  mask.at(4, 3) = mask_selected;
  mask.at(1, 1) = mask_no_seed;
  mask.at(3, 3) = mask_region;
  mask.at(6, 5) = mask_disk;
  arrange_peaklist(img.cview(), mask.cview(), list, 3);
  ASSERT_EQ(list.n, 3);
  for (const peak_type& p : list.peak) {
    const int32_t z = static_cast<int32_t>(p.pos[0]), x = static_cast<int32_t>(p.pos[1]);
    EXPECT_EQ(p.intensity, static_cast<float>(img.at(z, x)));
    EXPECT_EQ(static_cast<bool>(p.satellite), z == 5 && x == 1);
    EXPECT_EQ(p.ref_num, -1);
    EXPECT_EQ(p.sigma, 0);
  }
  EXPECT_GE(list.peak[0].intensity, list.peak[1].intensity);
  EXPECT_GE(list.peak[1].intensity, list.peak[2].intensity);
}

// The integration written out: every pixel of the square tested.
void literal_integration(owned_image& img, owned_image& bg, const peak_type& p, int32_t r, int32_t f, float& inten,
                         float& sigma) {
  int32_t n = 0, b = 0;
  float sum = 0;
  for (int32_t x = std::max(static_cast<int32_t>(std::trunc(p.pos[1] - r)), 1);
       x <= std::min(static_cast<int32_t>(std::trunc(p.pos[1] + r)), img.ncol); ++x)
    for (int32_t z = std::max(static_cast<int32_t>(std::trunc(p.pos[0] - r)), 1);
         z <= std::min(static_cast<int32_t>(std::trunc(p.pos[0] + r)), img.nrow); ++z) {
      const int32_t dx = static_cast<int32_t>(std::trunc(static_cast<float>(x) - p.pos[1]));
      const int32_t dz = static_cast<int32_t>(std::trunc(static_cast<float>(z) - p.pos[0]));
      if (dx * dx + dz * dz >= r * r) continue;
      ++n;
      b += bg.at(z, x);
      sum += static_cast<float>(img.at(z, x) - bg.at(z, x));
    }
  const double rb = std::sqrt(n / std::numbers::pi);
  const int32_t nb = f <= 1 ? static_cast<int32_t>(2 * std::numbers::pi * rb) : static_cast<int32_t>(4 * std::numbers::pi * f * rb);
  inten = sum;
  sigma = std::sqrt(sum + static_cast<float>(b) * (1.0f + static_cast<float>(n) / static_cast<float>(nb)));
}

TEST(IntegratedIntensity, DiskSumAndSigma) {
  owned_image img = peaks_test::poisson_image(60, 70, 40.0, {{20.3, 30.6, 900, 2.0}, {3.2, 4.1, 900, 2.0}});
  owned_image bg(60, 70, 40);
  owned_mask mask(60, 70);
  struct integ_case {
    float z, x;
    int32_t r, f;
  };
  // Inside, at the border (part of the disk outside the image), f = 1, 0 and 5.
  for (const integ_case c : {integ_case{20.3f, 30.6f, 6, 5}, {3.2f, 4.1f, 8, 5}, {20.3f, 30.6f, 6, 1}, {20.5f, 30.5f, 4, 0},
                             {59.9f, 69.9f, 10, 3}}) {
    peak_type p;
    p.pos = {c.z, c.x};
    p.npix = 17;
    integrated_intensity(img.cview(), mask.cview(), bg.cview(), p, c.r, c.f);
    float want_i, want_s;
    literal_integration(img, bg, p, c.r, c.f, want_i, want_s);
    EXPECT_EQ(p.intensity, want_i);
    EXPECT_EQ(p.sigma, want_s);
    EXPECT_EQ(p.npix, 17);  // nothing else changes
  }
  // f = 1 takes 2 pi Rb background pixels, the default ten times more.
  peak_type p;
  p.pos = {20, 30};
  integrated_intensity(img.cview(), mask.cview(), bg.cview(), p);  // radius 10, factor 5
  float wi, ws;
  literal_integration(img, bg, p, 10, 5, wi, ws);
  EXPECT_EQ(p.sigma, ws);
  // A disk off the image: no pixel, intensity and sigma 0.
  p.pos = {500, 500};
  integrated_intensity(img.cview(), mask.cview(), bg.cview(), p, 5, 5);
  EXPECT_EQ(p.intensity, 0);
  EXPECT_EQ(p.sigma, 0);
}

TEST(IntegratedIntensity, FullSizeEqualsTheLiteralSum) {
  // Random counts up to 2 x 10^4 over a full-size image: most disks pass
  // 2^24 counts, where the single-precision sum starts to round.
  const int32_t nrow = 2000, ncol = 4000;
  owned_image img(nrow, ncol), bg(nrow, ncol);
  std::mt19937 gen(23);
  for (std::size_t k = 0; k < img.data.size(); ++k) {
    img.data[k] = static_cast<int32_t>(gen() % 20000);
    bg.data[k] = static_cast<int32_t>(gen() % 60);
  }
  owned_mask mask(nrow, ncol);
  std::uniform_real_distribution<float> uz(-20, nrow + 20), ux(-20, ncol + 20);
  for (int i = 0; i < 300; ++i) {
    peak_type p;
    p.pos = {uz(gen), ux(gen)};
    const int32_t r = 2 + static_cast<int32_t>(gen() % 40);
    integrated_intensity(img.cview(), mask.cview(), bg.cview(), p, r, 5);
    float want_i, want_s;
    literal_integration(img, bg, p, r, 5, want_i, want_s);
    ASSERT_EQ(p.intensity, want_i) << "peak " << i;
    // A disk off the image has no spread (the formula would give 0 / 0).
    ASSERT_EQ(p.sigma, std::isnan(want_s) ? 0.0f : want_s) << "peak " << i;
  }
}

TEST(ArrangePeaklist, IntegratesOverTheBackground) {
  owned_image img = peaks_test::poisson_image(50, 50, 30.0, {{25, 25, 2000, 2.0}, {10, 40, 1000, 2.0}});
  owned_image bg(50, 50, 30);
  owned_mask mask(50, 50);
  mask.at(25, 25) = mask_peak;
  mask.at(10, 40) = mask_peak;
  peak_list_type list;
  testing::internal::CaptureStdout();
  arrange_peaklist(img.cview(), mask.cview(), list, 7, bg.cview());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("=> Integrating\n", 0), 0u);
  EXPECT_NE(out.find("=> Done!"), std::string::npos);
  ASSERT_EQ(list.n, 2);
  EXPECT_EQ(list.peak[0].pos, (std::array<float, 2>{25, 25}));
  float wi, ws;
  literal_integration(img, bg, list.peak[0], 7, 5, wi, ws);
  EXPECT_EQ(list.peak[0].intensity, wi);
  EXPECT_EQ(list.peak[0].sigma, ws);
}

TEST(ArrangePeaklist, FullSizeListEqualsSingleIntegrations) {
  // The list integrates all its disks in one pass over the columns; each
  // entry must be what the single integration gives at its position. Low
  // counts on the left half keep the sums exact in integers, counts up to
  // 2 x 10^4 on the right pass 2^24 where the single-precision sum rounds;
  // the marks reach the image's edges and corners.
  const int32_t nrow = 2000, ncol = 4000;
  owned_image img(nrow, ncol), bg(nrow, ncol);
  std::mt19937 gen(41);
  for (int32_t x = 1; x <= ncol; ++x)
    for (int32_t z = 1; z <= nrow; ++z) {
      img.at(z, x) = static_cast<int32_t>(gen() % (x <= ncol / 2 ? 100 : 20000));
      bg.at(z, x) = static_cast<int32_t>(gen() % 60);
    }
  // Peaks (1, 2, 5) among the other marks.
  owned_mask mask(nrow, ncol);
  const int8_t others[] = {mask_disk, mask_region, -1};
  for (auto& m : mask.data) m = gen() % 4 == 0 ? others[gen() % 3] : int8_t{0};
  const int8_t peak_marks[] = {mask_peak, mask_selected, mask_satellite};
  for (int i = 0; i < 700; ++i)
    mask.at(1 + static_cast<int32_t>(gen() % nrow), 1 + static_cast<int32_t>(gen() % ncol)) = peak_marks[i % 3];
  for (const auto& [z, x] : std::vector<std::array<int32_t, 2>>{{1, 1}, {nrow, ncol}, {1, ncol}, {nrow, 1}, {1000, 1}, {1, 2000}})
    mask.at(z, x) = mask_satellite;
  const auto marked = static_cast<int32_t>(std::count_if(mask.data.begin(), mask.data.end(), is_peak_mark));
  for (const int32_t r : {90, 7}) {
    SCOPED_TRACE("radius " + std::to_string(r));
    peak_list_type list;
    testing::internal::CaptureStdout();
    arrange_peaklist(img.cview(), mask.cview(), list, r, bg.cview());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(list.n, marked);
    EXPECT_GT(marked, 690);
    int32_t rounded = 0;
    for (const peak_type& p : list.peak) {
      peak_type one;
      one.pos = p.pos;
      integrated_intensity(img.cview(), mask.cview(), bg.cview(), one, r, background_factor_default);
      ASSERT_EQ(p.intensity, one.intensity) << p.pos[0] << " " << p.pos[1];
      ASSERT_EQ(p.sigma, one.sigma) << p.pos[0] << " " << p.pos[1];
      EXPECT_EQ(static_cast<bool>(p.satellite), mask.at(static_cast<int32_t>(p.pos[0]), static_cast<int32_t>(p.pos[1])) == mask_satellite);
      rounded += p.pos[1] > ncol / 2 + r;
    }
    EXPECT_GT(rounded, 300);
  }
}

// The background under peaks as described: walk from each flagged pixel to
// the nearest unflagged one in four directions, average the unflagged pixels
// of the squares around them, then smooth, all in single precision; at the
// end each column's run of flagged pixels goes back to counts with the
// rounding error carried down the run. The sums of counts go in 64 bits,
// which no counts wrap.
void literal_cut_peak(float xlo, float zlo, float xhi, float zhi, owned_image& src, owned_mask& mask, owned_image& dst,
                      int32_t h, std::vector<float>* exact = nullptr) {
  dst = src;
  const int32_t nrow = dst.nrow, ncol = dst.ncol;
  const int32_t x1 = std::max(static_cast<int32_t>(std::lround(xlo)), 1), x2 = std::min(static_cast<int32_t>(std::lround(xhi)), ncol);
  const int32_t z1 = std::max(static_cast<int32_t>(std::lround(zlo)), 1), z2 = std::min(static_cast<int32_t>(std::lround(zhi)), nrow);
  std::vector<float> v(dst.data.size());
  for (std::size_t k = 0; k < v.size(); ++k) v[k] = static_cast<float>(src.data[k]);
  const auto at = [&](int32_t z, int32_t x) -> float& { return v[static_cast<std::size_t>(z - 1) + static_cast<std::size_t>(nrow) * (x - 1)]; };
  const auto mean = [&](int32_t zc, int32_t xc, float& out) {
    int64_t s = 0, n = 0;
    for (int32_t c = xc - h; c <= xc + h; ++c)
      for (int32_t r = zc - h; r <= zc + h; ++r)
        if (r > 1 && r < src.nrow && c > 1 && c < src.ncol && mask.at(r, c) == 0) {
          s += src.at(r, c);
          ++n;
        }
    if (n > 0) out = static_cast<float>(s) / static_cast<float>(n);
    return n > 0;
  };
  for (int32_t x = x1; x <= x2; ++x)
    for (int32_t z = z1; z <= z2; ++z) {
      if (mask.at(z, x) == 0) continue;
      float e[4] = {0, 0, 0, 0};  // up, down, left, right
      int32_t n = 0;
      for (int32_t r = z - 1; r >= 1; --r)
        if (mask.at(r, x) == 0) {
          n += mean(r, x, e[0]);
          break;
        }
      for (int32_t r = z + 1; r <= nrow; ++r)
        if (mask.at(r, x) == 0) {
          n += mean(r, x, e[1]);
          break;
        }
      for (int32_t c = x - 1; c >= 1; --c)
        if (mask.at(z, c) == 0) {
          n += mean(z, c, e[2]);
          break;
        }
      for (int32_t c = x + 1; c <= ncol; ++c)
        if (mask.at(z, c) == 0) {
          n += mean(z, c, e[3]);
          break;
        }
      if (n > 0) at(z, x) = (((e[0] + e[1]) + e[2]) + e[3]) / static_cast<float>(n);
    }
  const auto smooth = [&](int32_t z, int32_t x) {
    if (mask.at(z, x) != 0 && x > 1 && x < ncol && z > 1 && z < nrow)
      at(z, x) = 0.25f * ((at(z - 1, x) + at(z + 1, x)) + (at(z, x - 1) + at(z, x + 1)));
  };
  for (int pass = 0; pass < 4; ++pass) {
    for (int32_t x = x1; x <= x2; ++x)
      for (int32_t z = z1; z <= z2; ++z) smooth(z, x);
    for (int32_t x = x2; x >= x1; --x)
      for (int32_t z = z2; z >= z1; --z) smooth(z, x);
  }
  if (exact) *exact = v;
  for (int32_t x = x1; x <= x2; ++x) {
    double carry = 0.0;
    for (int32_t z = z1; z <= z2; ++z) {
      if (mask.at(z, x) == 0) {
        carry = 0.0;
        continue;
      }
      const double t = static_cast<double>(at(z, x)) + carry;
      dst.at(z, x) = nint_dp(t);
      carry = t - dst.at(z, x);
    }
  }
}

TEST(CutPeak, EqualsTheWalkAndAverageDescription) {
  std::mt19937 gen(11);
  struct window {
    float xlo, zlo, xhi, zhi;
  };
  const window windows[] = {{1, 1, 70, 50}, {10.4f, 5.5f, 40.6f, 30.2f}, {60, 1, 90, 12}};
  background_work work;
  for (int trial = 0; trial < 6; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    owned_image src = peaks_test::poisson_image(50, 70, 20.0 + 10 * trial, {{25, 30, 800, 3.0}}, 50 + trial);
    owned_mask mask(50, 70);
    std::bernoulli_distribution flag(0.15 + 0.12 * trial);
    for (auto& m : mask.data) m = flag(gen) ? static_cast<int8_t>(1 + trial % 4) : 0;
    // Whole columns and rows flagged up to the edges, and a disk.
    for (int32_t z = 1; z <= 50; ++z) mask.at(z, 20) = 4;
    for (int32_t x = 1; x <= 70; ++x) mask.at(12, x) = -1;
    for (int32_t x = 1; x <= 70; ++x)
      for (int32_t z = 1; z <= 50; ++z)
        if ((x - 50) * (x - 50) + (z - 35) * (z - 35) < 64) mask.at(z, x) = 3;
    const window w = windows[trial % 3];
    owned_image fast(50, 70), kept(50, 70), slow;
    const int32_t h = 1 + trial % 5;
    testing::internal::CaptureStdout();
    cut_peak(w.xlo, w.zlo, w.xhi, w.zhi, src.cview(), mask.cview(), fast.view(), h, 0);
    // The same with working memory that earlier images of other windows
    // and sizes have used.
    cut_peak(w.xlo, w.zlo, w.xhi, w.zhi, src.cview(), mask.cview(), kept.view(), h, 0, work);
    const owned_image other = peaks_test::poisson_image(90, 40 + 30 * trial, 30.0, {}, 7);
    owned_image other_bg(other.nrow, other.ncol);
    cut_peak(1, 1, static_cast<float>(other.ncol), 90, other.cview(), owned_mask(other, 4).cview(), other_bg.view(), h, 0, work);
    testing::internal::GetCapturedStdout();
    literal_cut_peak(w.xlo, w.zlo, w.xhi, w.zhi, src, mask, slow, h);
    EXPECT_EQ(fast.data, slow.data);
    EXPECT_EQ(kept.data, slow.data);
  }
}

// The mask as the background sees it with a margin: every non-zero mark,
// and the pixels within `margin` rows and columns of a positive one.
owned_mask grown_by_hand(const owned_mask& mask, int32_t margin) {
  owned_mask out(mask.nrow, mask.ncol);
  for (int32_t x = 1; x <= mask.ncol; ++x)
    for (int32_t z = 1; z <= mask.nrow; ++z) {
      bool near = mask.at(z, x) != 0;
      for (int32_t c = x - margin; c <= x + margin; ++c)
        for (int32_t r = z - margin; r <= z + margin; ++r)
          near = near || (r >= 1 && c >= 1 && r <= mask.nrow && c <= mask.ncol && mask.at(r, c) > 0);
      out.at(z, x) = near ? 1 : 0;
    }
  return out;
}

TEST(CutPeak, MarginAroundPeakMarksOnly) {
  // Sparse peak marks and disks, and marks -1 scattered and along a row:
  // with a margin the result is that of no margin on the grown mask, where
  // the -1 marks have grown nothing.
  std::mt19937 gen(17);
  for (const int32_t margin : {1, 2, 3}) {
    SCOPED_TRACE("margin " + std::to_string(margin));
    owned_image src = peaks_test::poisson_image(60, 80, 40.0, {{30, 40, 900, 2.0}, {8, 70, 400, 2.0}}, 90 + margin);
    owned_mask mask(60, 80);
    for (auto& m : mask.data) {
      const uint32_t r = gen() % 100;
      m = r < 1 ? int8_t{1} : r < 11 ? int8_t{-1} : int8_t{0};
    }
    for (int32_t x = 1; x <= 80; ++x) mask.at(45, x) = -1;
    for (int32_t x = 1; x <= 80; ++x)
      for (int32_t z = 1; z <= 60; ++z) {
        if ((x - 40) * (x - 40) + (z - 30) * (z - 30) < 36) mask.at(z, x) = 4;
        if ((x - 70) * (x - 70) + (z - 8) * (z - 8) < 25) mask.at(z, x) = 3;
      }
    mask.at(30, 40) = mask_peak;
    mask.at(8, 70) = mask_satellite;
    const owned_mask grown = grown_by_hand(mask, margin);
    owned_image fast(60, 80), slow;
    testing::internal::CaptureStdout();
    cut_peak(3.4f, 1, 78, 59.6f, src.cview(), mask.cview(), fast.view(), 5, margin);
    testing::internal::GetCapturedStdout();
    owned_mask g = grown;
    literal_cut_peak(3.4f, 1, 78, 59.6f, src, g, slow, 5);
    EXPECT_EQ(fast.data, slow.data);
    // Next to the row of -1 marks, away from any peak mark, pixels keep
    // their counts.
    int32_t kept = 0;
    for (int32_t x = 4; x <= 78; ++x)
      if (grown.at(44, x) == 0) {
        EXPECT_EQ(fast.at(44, x), src.at(44, x));
        ++kept;
      }
    EXPECT_GT(kept, 20);
  }
}

TEST(CutPeak, FullSizeEqualsTheDescription) {
  const int32_t nrow = 2000, ncol = 4000;
  owned_image src(nrow, ncol);
  owned_mask mask(nrow, ncol);
  std::mt19937 gen(29);
  for (std::size_t k = 0; k < src.data.size(); ++k) {
    src.data[k] = 30 + static_cast<int32_t>(gen() % 40);
    mask.data[k] = gen() % 8 == 0 ? 4 : 0;
  }
  for (int i = 0; i < 200; ++i) {
    const int32_t zc = 1 + static_cast<int32_t>(gen() % nrow), xc = 1 + static_cast<int32_t>(gen() % ncol);
    for (int32_t x = std::max(1, xc - 12); x <= std::min(ncol, xc + 12); ++x)
      for (int32_t z = std::max(1, zc - 12); z <= std::min(nrow, zc + 12); ++z)
        if ((x - xc) * (x - xc) + (z - zc) * (z - zc) < 144) mask.at(z, x) = 4;
  }
  // Some counts far from the rest, so that a mean off by one pixel shows.
  for (int i = 0; i < 4000; ++i) src.data[gen() % src.data.size()] = 1000 + static_cast<int32_t>(gen() % 100000);
  for (const int32_t h : {1, 5}) {
    owned_image fast(nrow, ncol), slow;
    testing::internal::CaptureStdout();
    cut_peak(1.4f, 2.6f, 3999.5f, 1998.4f, src.cview(), mask.cview(), fast.view(), h, 0);
    testing::internal::GetCapturedStdout();
    literal_cut_peak(1.4f, 2.6f, 3999.5f, 1998.4f, src, mask, slow, h);
    EXPECT_TRUE(fast.data == slow.data) << "half-width " << h;
  }
}

TEST(CutPeak, WindowsOfEveryShapeOfTheSkewedCopy) {
  // The smoothing copies the window in bands of 32 columns, squares of
  // eight by eight at a time: widths and heights on both sides of those
  // sizes, counts up to 2^16 and 2^22 (and below zero), and the copy kept
  // from window to window.
  struct counts {
    int32_t lo, top;
  };
  background_work work;
  for (const counts c : {counts{0, 65535}, counts{-3, 65535}, counts{0, (1 << 22) - 1}}) {
    std::mt19937 gen(37);
    owned_image src(80, 140);
    for (auto& v : src.data) v = gen() % 50 == 0 ? c.top - static_cast<int32_t>(gen() % 3) : c.lo + static_cast<int32_t>(gen() % 1000);
    owned_mask mask(80, 140);
    for (auto& m : mask.data) m = gen() % 5 < 3 ? int8_t{4} : int8_t{0};
    for (const int32_t nx : {1, 7, 8, 31, 32, 33, 64, 65, 96, 137})
      for (const int32_t nz : {1, 2, 7, 8, 9, 40, 77}) {
        SCOPED_TRACE("counts " + std::to_string(c.lo) + " to " + std::to_string(c.top) + ", window " +
                     std::to_string(nx) + " x " + std::to_string(nz));
        const float x1 = 2, z1 = 2, x2 = static_cast<float>(1 + nx), z2 = static_cast<float>(1 + nz);
        owned_image fast(80, 140), slow;
        testing::internal::CaptureStdout();
        cut_peak(x1, z1, x2, z2, src.cview(), mask.cview(), fast.view(), 2, 0, work);
        testing::internal::GetCapturedStdout();
        literal_cut_peak(x1, z1, x2, z2, src, mask, slow, 2);
        ASSERT_EQ(fast.data, slow.data);
      }
  }
}

TEST(CutPeak, FewFlaggedPixelsAfterAFullyFlaggedImage) {
  // On most images only the spots are flagged, and the smoothing's copy is
  // filled only around them: what an earlier image left in the rest (here
  // counts far above these) must reach no result. Spots and single pixels
  // on both sides of the copy's bands of 32 columns, at the window's edges.
  const int32_t nrow = 300, ncol = 700;
  std::mt19937 gen(41);
  owned_image src(nrow, ncol), earlier(nrow, ncol), earlier_bg(nrow, ncol);
  for (auto& v : src.data) v = 40 + static_cast<int32_t>(gen() % 30);
  for (auto& v : earlier.data) v = 100000 + static_cast<int32_t>(gen() % 1000);
  background_work work;
  testing::internal::CaptureStdout();
  cut_peak(1, 1, ncol, nrow, earlier.cview(), owned_mask(earlier, 4).cview(), earlier_bg.view(), 3, 0, work);
  testing::internal::GetCapturedStdout();
  for (int trial = 0; trial < 3; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    owned_mask mask(nrow, ncol);
    for (int i = 0; i < 25; ++i) {
      const int32_t zc = 1 + static_cast<int32_t>(gen() % nrow), xc = 1 + static_cast<int32_t>(gen() % ncol);
      const int32_t r = 2 + static_cast<int32_t>(gen() % 10);
      for (int32_t x = std::max(1, xc - r); x <= std::min(ncol, xc + r); ++x)
        for (int32_t z = std::max(1, zc - r); z <= std::min(nrow, zc + r); ++z)
          if ((x - xc) * (x - xc) + (z - zc) * (z - zc) < r * r) mask.at(z, x) = 4;
    }
    for (int32_t x = 2 + trial; x <= ncol; x += 32) {
      mask.at(1 + static_cast<int32_t>(gen() % nrow), x) = 1;
      mask.at(1 + static_cast<int32_t>(gen() % nrow), x - 1) = -1;
    }
    mask.at(2, 2 + trial) = 4;
    mask.at(nrow - 1, ncol - 1 - trial) = 4;
    const float x1 = static_cast<float>(1 + 7 * trial), z1 = static_cast<float>(1 + 3 * trial);
    owned_image fast(nrow, ncol), slow;
    testing::internal::CaptureStdout();
    cut_peak(x1, z1, ncol, nrow, src.cview(), mask.cview(), fast.view(), 3, 0, work);
    testing::internal::GetCapturedStdout();
    literal_cut_peak(x1, z1, ncol, nrow, src, mask, slow, 3);
    ASSERT_EQ(fast.data, slow.data);
  }
}

TEST(CutPeak, LargeCountsInSomeColumns) {
  // Counts past 2^24 in a band of columns, where single precision no longer
  // holds every count, beside columns of ordinary counts; in a narrower band
  // counts near 2^31, whose sums leave 32 bits.
  std::mt19937 gen(31);
  owned_image src(61, 150);
  owned_mask mask(61, 150);
  for (int32_t x = 1; x <= 150; ++x)
    for (int32_t z = 1; z <= 61; ++z) {
      const bool big = x >= 70 && x <= 76, huge = x >= 100 && x <= 102 && z % 3 != 0;
      src.at(z, x) = huge  ? 2000000000 + static_cast<int32_t>(gen() % 100000000)
                     : big ? 10000000 + static_cast<int32_t>(gen() % 120000000)
                           : static_cast<int32_t>(gen() % 200);
      mask.at(z, x) = gen() % 3 != 0 ? int8_t{4} : int8_t{0};
    }
  owned_image fast(61, 150), slow;
  testing::internal::CaptureStdout();
  cut_peak(2, 1, 149, 61, src.cview(), mask.cview(), fast.view(), 1, 0);
  testing::internal::GetCapturedStdout();
  literal_cut_peak(2, 1, 149, 61, src, mask, slow, 1);
  EXPECT_EQ(fast.data, slow.data);
}

// Flat Poisson images with disks flagged as the integration flags them: the
// background summed over each disk must estimate the level times the disk's
// pixels without bias. The truth is the image's own mean; the tolerance is
// three standard errors of the mean error over all disks, from their
// scatter. Rounding each step to counts had it high by +3.3 counts at 5,
// +49 at 50, +216 at 500, +267 at 1000 (radius 8); a level between two
// integers (5.3) shows a background that settles on whole counts.
TEST(CutPeak, NoBiasOnFlatPoissonImages) {
  constexpr int32_t nrow = 512, ncol = 1024, step = 32, radius = 8;
  for (const double level : {5.0, 5.3, 50.0, 500.0, 1000.0}) {
    double sum = 0, sum2 = 0;
    int32_t disks = 0;
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      const owned_image img = peaks_test::poisson_image_tabled(nrow, ncol, level, {}, 700 + seed);
      owned_mask mask(nrow, ncol);
      std::vector<std::array<int32_t, 2>> centres;
      for (int32_t x = step / 2; x <= ncol - step / 2; x += step)
        for (int32_t z = step / 2; z <= nrow - step / 2; z += step) {
          centres.push_back({z, x});
          for (int32_t c = x - radius; c <= x + radius; ++c)
            for (int32_t r = z - radius; r <= z + radius; ++r)
              if ((c - x) * (c - x) + (r - z) * (r - z) < radius * radius) mask.at(r, c) = mask_disk;
          mask.at(z, x) = mask_peak;
        }
      owned_image bg(nrow, ncol);
      testing::internal::CaptureStdout();
      cut_peak(1, 1, ncol, nrow, img.cview(), mask.cview(), bg.view(), 5, background_margin_default);
      testing::internal::GetCapturedStdout();
      for (const auto& [z, x] : centres) {
        double b = 0;
        int32_t n = 0;
        for (int32_t c = x - radius; c <= x + radius; ++c)
          for (int32_t r = z - radius; r <= z + radius; ++r)
            if ((c - x) * (c - x) + (r - z) * (r - z) < radius * radius) {
              b += bg.at(r, c);
              ++n;
            }
        const double err = b - level * n;
        sum += err;
        sum2 += err * err;
        ++disks;
      }
    }
    const double mean = sum / disks;
    const double se = std::sqrt((sum2 / disks - mean * mean) / (disks - 1));
    EXPECT_LT(std::fabs(mean), 3.0 * se) << "level " << level << ": mean error " << mean << " +- " << se << " over "
                                          << disks << " disks";
    std::printf("level %g: mean error of the disk background %.3f +- %.3f (%d disks)\n", level, mean, se, disks);
  }
}

// The spread of an intensity over the background: every source count's
// weight in the disk's sum of background, found by changing that count
// alone in the plain description, gives the variance
// sum_q (D_q - W_q)^2 count_q that the integration must report. A blob of
// marks with its margin, scattered marks, marks running off the window, and
// a disk reaching past the blob.
TEST(BackgroundSpread, WeightsOfTheBackgroundsOwnMaking) {
  constexpr int32_t nrow = 36, ncol = 40, h = 2, margin = 1;
  owned_image src = peaks_test::poisson_image(nrow, ncol, 50.0, {{18, 20, 400, 1.5}}, 3);
  owned_mask mask(nrow, ncol);
  std::mt19937 gen(5);
  for (auto& m : mask.data) m = gen() % 25 == 0 ? int8_t{-1} : int8_t{0};
  for (int32_t x = 1; x <= ncol; ++x)
    for (int32_t z = 1; z <= nrow; ++z) {
      if ((x - 20) * (x - 20) + (z - 18) * (z - 18) < 20) mask.at(z, x) = mask_disk;
      if (x == 34 && z > 10) mask.at(z, x) = mask_region;  // a streak reaching the last row
    }
  mask.at(18, 20) = mask_peak;
  const background_recipe how{src.cview(), mask.cview(), 3, 2, 38, 35, h, margin};
  owned_image bg(nrow, ncol);
  testing::internal::CaptureStdout();
  background_work work;
  cut_peak(how, bg.view(), work);
  testing::internal::GetCapturedStdout();
  owned_mask grown = grown_by_hand(mask, margin);
  struct disk {
    int32_t z0, x0, r;
    bool inside(int32_t z, int32_t x) const { return (x - x0) * (x - x0) + (z - z0) * (z - z0) < r * r; }
  };
  const disk disks[] = {{18, 20, 4}, {18, 20, 7}, {30, 33, 3}};
  const auto disk_sum = [&](const disk& d, const std::vector<float>& v) {
    double b = 0;
    for (int32_t x = 1; x <= ncol; ++x)
      for (int32_t z = 1; z <= nrow; ++z)
        if (d.inside(z, x)) b += v[static_cast<std::size_t>(z - 1) + static_cast<std::size_t>(nrow) * (x - 1)];
    return b;
  };
  owned_image out;
  std::vector<float> base, moved;
  literal_cut_peak(3, 2, 38, 35, src, grown, out, h, &base);
  double want[3] = {0, 0, 0};
  for (int32_t x = 1; x <= ncol; ++x)
    for (int32_t z = 1; z <= nrow; ++z) {
      owned_image changed = src;
      changed.at(z, x) += 64;
      literal_cut_peak(3, 2, 38, 35, changed, grown, out, h, &moved);
      for (int i = 0; i < 3; ++i) {
        const double w = (disk_sum(disks[i], moved) - disk_sum(disks[i], base)) / 64.0;
        const double c = (disks[i].inside(z, x) ? 1.0 : 0.0) - w;
        want[i] += c * c * std::max(src.at(z, x), 0);
      }
    }
  for (int i = 0; i < 3; ++i) {
    peak_type p;
    p.pos = {static_cast<float>(disks[i].z0), static_cast<float>(disks[i].x0)};
    integration_options opt;
    opt.recipe = &how;
    integrated_intensity(src.cview(), mask.cview(), bg.cview(), p, disks[i].r, 5, opt);
    EXPECT_NEAR(p.sigma * p.sigma, want[i], 1e-3 * want[i]) << "disk " << i;
  }
}

// The spread the integration gives, against the weights of the whole
// background carried back in double precision (spread_reference.hpp) on
// the same background: the same sigmas to a unit or two of their last
// place (the integration carries the smoothing's weights in single
// precision and leaves out those below 2^-20 of the disk's). Peaks
// scattered over spots and their surroundings (some near the edges and
// outside the window), a field flagged throughout, where no pixel has a
// background and every peak is refused, one flagged but for a lattice of
// lone pixels, where every tile away from the edges is the same (the
// integration then sweeps one of them), a regular grid of the same spots
// at whole and at fractional positions, and marks -1 scattered and along a
// row.
TEST(BackgroundSpread, SameAsThePlainWeightsOfTheWholeImage) {
  struct spread_case {
    const char* what;
    int32_t nrow, ncol, radius, margin, h;
    float xlo, zlo, xhi, zhi;  // the window, 0 for the whole image
    bool flag_all, grid, fractional, noise, streaks = false, lattice = false;
  };
  const spread_case cases[] = {
      {"spots and surroundings", 150, 210, 7, background_margin_default, 5, 0, 0, 0, 0, false, false, false, false},
      {"window inside the image", 150, 210, 9, 1, 3, 20.4f, 15.6f, 180.2f, 130.5f, false, false, false, false},
      {"flagged throughout", 130, 170, 12, background_margin_default, 5, 0, 0, 0, 0, true, true, false, false},
      // Unflagged pixels every 30 along diagonals: every row and column
      // holds some, so every flagged pixel has a background.
      {"flagged but for a lattice", 130, 170, 12, 0, 5, 0, 0, 0, 0, true, true, false, false, false, true},
      {"grid at fractions", 160, 200, 8, background_margin_default, 4, 0, 0, 0, 0, false, true, true, false},
      {"scattered -1 marks", 140, 190, 10, 2, 2, 0, 0, 0, 0, false, false, false, true},
      // Streaks whose ends lie far outside the tiles they cross.
      {"long streaks", 180, 260, 6, 1, 3, 0, 0, 0, 0, false, false, false, false, true},
      // Local means whose squares span three blocks of the squares' table.
      {"wide local means", 150, 210, 8, background_margin_default, 9, 0, 0, 0, 0, false, false, false, true},
      // Squares of more pixels than 16 bits count.
      {"local means wider than the image", 90, 120, 6, 1, 130, 0, 0, 0, 0, false, false, false, true},
  };
  // One record kept through the cases, images of other sizes and flags
  // before each, as the program keeps it between commands.
  integration_work kept;
  for (const spread_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::mt19937 gen(21);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<peaks_test::spot> spots;
    if (c.grid) {
      for (int32_t z = 20; z < c.nrow; z += 30)
        for (int32_t x = 20; x < c.ncol; x += 30) spots.push_back({double(z), double(x), 300.0 + 2000.0 * u(gen), 2.0});
    } else {
      for (int32_t k = 0; k < 14; ++k)
        spots.push_back({2.0 + (c.nrow - 4) * u(gen), 2.0 + (c.ncol - 4) * u(gen), 200.0 + 4000.0 * u(gen), 1.5 + u(gen)});
    }
    const owned_image img = peaks_test::poisson_image(c.nrow, c.ncol, 40.0, spots, 31);
    owned_mask mask(c.nrow, c.ncol);
    if (c.noise)
      for (auto& m : mask.data) m = gen() % 9 == 0 ? int8_t{-1} : int8_t{0};
    if (c.noise)
      for (int32_t x = 1; x <= c.ncol; ++x) mask.at(c.nrow / 3, x) = -1;
    if (c.streaks) {
      for (int32_t x = 5; x <= c.ncol - 12; ++x)
        for (int32_t z = 60; z <= 63; ++z) mask.at(z, x) = mask_region;
      for (int32_t z = 3; z <= c.nrow - 30; ++z) mask.at(z, 130) = mask_region;
    }
    std::vector<peak_type> peaks;
    for (const auto& sp : spots) {
      const int32_t z = static_cast<int32_t>(std::lround(sp.z)), x = static_cast<int32_t>(std::lround(sp.x));
      mask.at(z, x) = mask_peak;
      peak_type p;
      p.pos = {static_cast<float>(z), static_cast<float>(x)};
      if (c.fractional) p.pos = {static_cast<float>(sp.z + 0.37), static_cast<float>(sp.x - 0.21)};
      peaks.push_back(p);
    }
    const std::array<int32_t, 6> fnd{30, 8, 2, 3, 8, 50};
    if (c.flag_all) {
      for (int32_t x = 1; x <= c.ncol; ++x)
        for (int32_t z = 1; z <= c.nrow; ++z) {
          int8_t& m = mask.at(z, x);
          if (m == 0) m = c.lattice && (x - z + 300) % 30 == 7 ? int8_t{0} : mask_disk;
        }
    } else {
      testing::internal::CaptureStdout();
      mask_trt_side_peak(1, 1, c.ncol, c.nrow, img.cview(), mask.view(), fnd, c.radius);
      testing::internal::GetCapturedStdout();
    }
    const bool whole = c.xhi == 0;
    const background_recipe how{img.cview(), mask.cview(), whole ? 1.0f : c.xlo, whole ? 1.0f : c.zlo,
                                whole ? static_cast<float>(c.ncol) : c.xhi, whole ? static_cast<float>(c.nrow) : c.zhi,
                                c.h, c.margin};
    owned_image bg(c.nrow, c.ncol);
    background_work work;
    testing::internal::CaptureStdout();
    cut_peak(how, bg.view(), work);
    testing::internal::GetCapturedStdout();
    // A peak in a corner, one on the last row and one off the image.
    for (const std::array<float, 2> at : {std::array<float, 2>{1, 1}, {float(c.nrow), float(c.ncol) / 2}, {-40, 5}}) {
      peak_type p;
      p.pos = at;
      peaks.push_back(p);
    }
    integration_options opt;
    opt.recipe = &how;
    const integration_found found = integrate_peaks(img.cview(), bg.cview(), peaks, c.radius, 5, opt);
    std::vector<peak_type> again(peaks.size());
    for (std::size_t k = 0; k < peaks.size(); ++k) again[k].pos = peaks[k].pos;
    integrate_peaks(img.cview(), bg.cview(), again, c.radius, 5, opt, kept);
    for (std::size_t k = 0; k < peaks.size(); ++k) {
      EXPECT_EQ(again[k].intensity, peaks[k].intensity);
      EXPECT_EQ(again[k].sigma, peaks[k].sigma);
    }
    const owned_mask grown = grown_by_hand(mask, c.margin);
    const peaks_test::plain_spread plain(img.cview(), grown.data, how.xlo, how.zlo, how.xhi, how.zhi, c.h);
    int32_t compared = 0, refused = 0;
    for (const peak_type& p : peaks) {
      SCOPED_TRACE("peak at " + std::to_string(p.pos[0]) + ", " + std::to_string(p.pos[1]));
      // The single integration reads the same spread.
      peak_type one;
      one.pos = p.pos;
      integrated_intensity(img.cview(), mask.cview(), bg.cview(), one, c.radius, 5, opt);
      EXPECT_EQ(one.sigma, p.sigma);
      EXPECT_EQ(one.intensity, p.intensity);
      if (plain.own_background(p.pos, c.radius)) {
        EXPECT_EQ(p.intensity, 0.0f);
        EXPECT_EQ(p.sigma, -1.0f);
        ++refused;
        continue;
      }
      const double want = plain.variance(p.pos, c.radius);
      const float sigma = static_cast<float>(std::sqrt(want));
      EXPECT_NEAR(p.sigma, sigma, 2.5e-7f * sigma);
      compared += want > 0.0;
    }
    EXPECT_EQ(found.no_background, refused);
    if (c.flag_all && !c.lattice) {
      // Every peak on the image, none off it.
      EXPECT_EQ(refused, static_cast<int32_t>(peaks.size()) - 1);
    } else {
      // A disk without flagged pixels in the window has the source itself
      // for background: no spread. Most spots have one.
      EXPECT_EQ(refused, 0);
      EXPECT_GE(2 * compared, static_cast<int32_t>(spots.size()));
    }
  }
}

TEST(CutPeak, PixelWithNoDirectionKeepsItsValue) {
  // Everything flagged: no direction has a value; the pixels keep the
  // source values before the smoothing, and the outer rows and columns are
  // never smoothed.
  owned_image src(8, 9, 0);
  for (std::size_t k = 0; k < src.data.size(); ++k) src.data[k] = static_cast<int32_t>(k);
  owned_mask mask(8, 9);
  std::fill(mask.data.begin(), mask.data.end(), int8_t{1});
  owned_image dst(8, 9);
  testing::internal::CaptureStdout();
  cut_peak(1, 1, 9, 8, src.cview(), mask.cview(), dst.view());
  testing::internal::GetCapturedStdout();
  for (int32_t x = 1; x <= 9; ++x) {
    EXPECT_EQ(dst.at(1, x), src.at(1, x));
    EXPECT_EQ(dst.at(8, x), src.at(8, x));
  }
  // A linear ramp is its own four-neighbour mean.
  EXPECT_EQ(dst.data, src.data);
}

// The counts a spot puts inside the integration disk of the radius around
// its marked pixel: what an exact background leaves.
double disk_counts(const peaks_test::spot& sp, int32_t radius, int32_t nrow, int32_t ncol) {
  const double zc = std::round(sp.z), xc = std::round(sp.x);
  double sum = 0.0;
  peaks_test::for_each_spot_pixel(sp, nrow, ncol, [&](int32_t z, int32_t x, double mean) {
    if ((z - zc) * (z - zc) + (x - xc) * (x - xc) < radius * radius) sum += mean;
  });
  return sum;
}

// The spots of an image integrated the way the slope-search driver's
// integration mode does it: the disks around the marked peaks
// (mask_trt_side_peak), the background under them (cut_peak, half-width 5),
// then the integration over that background with its recipe
// (arrange_peaklist). Entry k for spot k.
std::vector<peak_type> integrate_spots(const owned_image& img, const std::vector<peaks_test::spot>& spots,
                                       int32_t radius, int32_t margin, std::optional<int32_t> full_scale,
                                       integration_found* found = nullptr, owned_mask* flags = nullptr) {
  owned_mask mask(img.nrow, img.ncol);
  for (const auto& sp : spots) mask.at(static_cast<int32_t>(std::lround(sp.z)), static_cast<int32_t>(std::lround(sp.x))) = mask_peak;
  const std::array<int32_t, 6> fnd{30, 8, 2, radius / 2, 8, 50};
  owned_image bg(img.nrow, img.ncol);
  peak_list_type list;
  testing::internal::CaptureStdout();
  mask_trt_side_peak(1, 1, img.ncol, img.nrow, img.cview(), mask.view(), fnd, radius);
  const background_recipe how{img.cview(), mask.cview(), 1, 1, static_cast<float>(img.ncol),
                              static_cast<float>(img.nrow), 5, margin};
  background_work work;
  cut_peak(how, bg.view(), work);
  integration_options opt;
  opt.recipe = &how;
  opt.full_scale = full_scale;
  const integration_found f = arrange_peaklist(img.cview(), mask.cview(), list, radius, bg.cview(), opt);
  testing::internal::GetCapturedStdout();
  if (found) *found = f;
  if (flags) *flags = grown_by_hand(mask, margin);
  std::vector<peak_type> by_spot(spots.size());
  EXPECT_EQ(list.n, static_cast<int32_t>(spots.size()));
  for (const peak_type& p : list.peak)
    for (std::size_t k = 0; k < spots.size(); ++k)
      if (p.pos[0] == std::round(spots[k].z) && p.pos[1] == std::round(spots[k].x)) by_spot[k] = p;
  return by_spot;
}

// Known spots integrated as integrate_spots does it, with the default
// margin or another. Spots of sigma 2 px at sub-pixel centres, 60 spots of
// 3 x 10^3 to 5 x 10^4 counts on a flat 50.
struct known_spots {
  static constexpr int32_t nrow = 280, ncol = 400;
  static constexpr double level = 50.0;
  std::vector<peaks_test::spot> spots;
  known_spots() {
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> frac(-0.5, 0.5), lg(std::log(120.0), std::log(2000.0));
    for (int32_t i = 0; i < 6; ++i)
      for (int32_t j = 0; j < 10; ++j) spots.push_back({25.0 + 45 * i + frac(gen), 22.0 + 40 * j + frac(gen), std::exp(lg(gen)), 2.0});
  }
  // The expected counts of each spot inside the integration disk of the
  // radius around its marked pixel: what an exact background leaves.
  std::vector<double> counts(int32_t radius) const {
    std::vector<double> out;
    for (const auto& sp : spots) out.push_back(disk_counts(sp, radius, nrow, ncol));
    return out;
  }
  // The integrated list of one noisy image, entry k for spot k.
  std::vector<peak_type> integrate(uint32_t seed, int32_t radius, int32_t margin = background_margin_default) const {
    return integrate_spots(peaks_test::poisson_image(nrow, ncol, level, spots, seed), spots, radius, margin,
                           std::nullopt);
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

TEST(IntegrationFlow, IntensitiesWithoutBiasAtSmallRadii) {
  const known_spots k;
  std::vector<std::size_t> by_counts(k.spots.size());
  for (std::size_t i = 0; i < by_counts.size(); ++i) by_counts[i] = i;
  std::sort(by_counts.begin(), by_counts.end(), [&](std::size_t a, std::size_t b) { return k.spots[a].amplitude < k.spots[b].amplitude; });
  const std::size_t quarter = by_counts.size() / 4;
  for (const int32_t radius : {6, 8, 10}) {
    SCOPED_TRACE("radius " + std::to_string(radius));
    const std::vector<peak_type> got = k.integrate(77, radius);
    const std::vector<double> want = k.counts(radius);
    std::vector<double> ratio(got.size()), weak, strong;
    for (std::size_t i = 0; i < got.size(); ++i) ratio[i] = got[i].intensity / want[i];
    for (std::size_t q = 0; q < quarter; ++q) {
      weak.push_back(ratio[by_counts[q]]);
      strong.push_back(ratio[by_counts[by_counts.size() - 1 - q]]);
    }
    // The true counts are those inside the disk: what a disk can measure.
    // At 6 px (3 sigma) the ring just outside it still holds about 1 % of
    // the peak height; taken for background (no margin) it left every
    // intensity 2.7 % low, the weak quarter 3.5 %.
    EXPECT_NEAR(median(ratio), 1.0, 0.02);
    EXPECT_NEAR(median(weak), median(strong), 0.03 * median(strong));
  }
}

// A ladder of spots on a flat 50, integrated as the slope-search driver
// integrates them (radius 8, the background's recipe, full scale 65535):
// weak spots of 2 to 3 sigma, middling ones, strong ones, and spots whose
// centre the detector clips at full scale. Spots of sigma 2 px at sub-pixel
// centres, 40 px apart.
struct spot_ladder {
  static constexpr int32_t nrow = 320, ncol = 640, radius = 8, full_scale = 65535;
  static constexpr double level = 50.0;
  enum kind { weak, middling, strong, saturated };
  std::vector<peaks_test::spot> spots;
  std::vector<kind> kinds;
  spot_ladder() {
    std::mt19937 gen(9);
    std::uniform_real_distribution<double> frac(-0.5, 0.5), u(0.0, 1.0);
    // The spread of a weak spot's intensity is about that of the background
    // under the disk, sqrt(50 * 197 * (1 + 197 / 230)) = 135 counts; a spot
    // of sigma 2 px holds 8 pi times its amplitude.
    const double one_sigma = 135.0 / (8.0 * std::numbers::pi);
    for (int32_t i = 0; i < 8; ++i)
      for (int32_t j = 0; j < 16; ++j) {
        const int32_t k = i * 16 + j;
        const kind what = k < 48 ? weak : k < 80 ? middling : k < 116 ? strong : saturated;
        const double amp = what == weak       ? one_sigma * (2.0 + u(gen))
                           : what == middling ? one_sigma * (10.0 + 40.0 * u(gen))
                           : what == strong   ? 2000.0 + 40000.0 * u(gen)
                                              : 80000.0 + 40000.0 * u(gen);
        spots.push_back({20.0 + 40 * i + frac(gen), 20.0 + 40 * j + frac(gen), amp, 2.0});
        kinds.push_back(what);
      }
  }
  // The counts the spot puts inside the disk around its marked pixel.
  double truth(std::size_t k) const { return disk_counts(spots[k], radius, nrow, ncol); }
  // One noisy image, clipped at full scale, integrated: entry k for spot k.
  std::vector<peak_type> integrate(uint32_t seed) const {
    owned_image img = peaks_test::poisson_image_tabled(nrow, ncol, level, spots, seed);
    for (int32_t& v : img.data) v = std::min(v, full_scale);
    return integrate_spots(img, spots, radius, background_margin_default, full_scale);
  }
};

// Over repeated noisy images the scatter of each spot's intensity must be
// what its sigma says, for weak and strong spots alike; the mean intensity
// must be the spot's counts inside the disk; a clipped spot must be flagged
// and no other. Pooled over a group of m spots and n images, the ratio
// scatter / sigma has a relative spread of 1 / sqrt(2 m (n - 1)): 1.5 % for
// the 48 weak spots and 1.8 % for the 36 strong ones over 32 images, so
// 0.95 to 1.05 is three of those or more. The weak spots' mean ratio of
// intensity to truth has a spread of about 0.4 / sqrt(48 * 32) = 1 %.
TEST(IntegrationFlow, SigmaMatchesTheScatterForWeakAndStrongSpots) {
  const spot_ladder lad;
  constexpr int32_t repeats = 32;
  const std::size_t n = lad.spots.size();
  std::vector<double> sum(n), sum2(n), var(n);
  std::vector<int32_t> flagged(n);
  for (uint32_t seed = 1; seed <= repeats; ++seed) {
    const std::vector<peak_type> got = lad.integrate(2000 + seed);
    for (std::size_t k = 0; k < n; ++k) {
      sum[k] += got[k].intensity;
      sum2[k] += static_cast<double>(got[k].intensity) * got[k].intensity;
      var[k] += static_cast<double>(got[k].sigma) * got[k].sigma / repeats;
      flagged[k] += got[k].saturated ? 1 : 0;
    }
  }
  for (const auto group : {spot_ladder::weak, spot_ladder::middling, spot_ladder::strong}) {
    double scatter2 = 0, sigma2 = 0, ratio = 0;
    int32_t m = 0;
    for (std::size_t k = 0; k < n; ++k) {
      if (lad.kinds[k] != group) continue;
      const double mean = sum[k] / repeats;
      scatter2 += (sum2[k] - repeats * mean * mean) / (repeats - 1);
      sigma2 += var[k];
      ratio += mean / lad.truth(k);
      ++m;
    }
    const double r = std::sqrt(scatter2 / sigma2);
    EXPECT_GT(r, 0.95) << "group " << group;
    EXPECT_LT(r, 1.05) << "group " << group;
    EXPECT_NEAR(ratio / m, 1.0, group == spot_ladder::weak ? 0.03 : 0.01) << "group " << group;
    std::printf("group %d: scatter / sigma %.3f, intensity / truth %.4f (%d spots)\n", group, r, ratio / m, m);
  }
  for (std::size_t k = 0; k < n; ++k)
    EXPECT_EQ(flagged[k], lad.kinds[k] == spot_ladder::saturated ? repeats : 0) << "spot " << k;
}

// Spots whose disks and margins flag whole rows and columns of the image
// leave pixels from which no direction reaches the background: the
// background there is the spot itself, and such a disk would measure next
// to nothing (the dense benchmark image at radius 60 gave a median I/C of
// 0.0006). Every peak whose disk holds a pixel of a row and a column both
// flagged from edge to edge is refused (0, sigma -1) and counted; the
// others keep their measure. A grid too dense for its radius, the same
// grid at a radius that leaves room, and a cross of two lines of spots,
// one across the image and one down it, where only the disks at the
// crossing lose their background.
TEST(IntegrationFlow, DisksThatLeaveNoBackgroundAreRefused) {
  constexpr int32_t nrow = 140, ncol = 200;
  std::mt19937 gen(17);
  std::uniform_real_distribution<double> frac(-0.4, 0.4), amp(2000.0, 20000.0);
  std::vector<peaks_test::spot> grid, cross;
  for (int32_t z = 10; z < nrow; z += 20)
    for (int32_t x = 10; x < ncol; x += 20) grid.push_back({z + frac(gen), x + frac(gen), amp(gen), 2.0});
  for (int32_t x = 6; x < ncol; x += 12) cross.push_back({75 + frac(gen), x + frac(gen), amp(gen), 2.0});
  for (int32_t z = 6; z < nrow; z += 12)
    if (std::abs(z - 75) >= 12) cross.push_back({z + frac(gen), 102 + frac(gen), amp(gen), 2.0});
  struct flow_case {
    const char* what;
    const std::vector<peaks_test::spot>* spots;
    int32_t radius;
    enum { all, none, some } refused;
  };
  const flow_case cases[] = {{"grid too dense", &grid, 14, flow_case::all},
                             {"grid with room", &grid, 7, flow_case::none},
                             {"cross of two lines", &cross, 9, flow_case::some}};
  for (const flow_case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<peaks_test::spot>& spots = *c.spots;
    const owned_image img = peaks_test::poisson_image(nrow, ncol, 50.0, spots, 41);
    integration_found found;
    owned_mask flags(nrow, ncol);
    const std::vector<peak_type> got =
        integrate_spots(img, spots, c.radius, background_margin_default, std::nullopt, &found, &flags);
    // The rows and the columns flagged from edge to edge.
    std::vector<bool> full_row(nrow + 1, true), full_col(ncol + 1, true);
    for (int32_t x = 1; x <= ncol; ++x)
      for (int32_t z = 1; z <= nrow; ++z)
        if (flags.at(z, x) == 0) full_row[z] = full_col[x] = false;
    int32_t refused = 0;
    std::vector<double> ratio;
    for (std::size_t k = 0; k < spots.size(); ++k) {
      const auto z0 = static_cast<int32_t>(std::lround(spots[k].z)), x0 = static_cast<int32_t>(std::lround(spots[k].x));
      bool alone = false;
      for (int32_t x = std::max(x0 - c.radius, 1); x <= std::min(x0 + c.radius, ncol); ++x)
        for (int32_t z = std::max(z0 - c.radius, 1); z <= std::min(z0 + c.radius, nrow); ++z)
          alone = alone || ((x - x0) * (x - x0) + (z - z0) * (z - z0) < c.radius * c.radius && full_row[z] &&
                            full_col[x]);
      if (alone) {
        EXPECT_EQ(got[k].intensity, 0.0f) << "spot " << k;
        EXPECT_EQ(got[k].sigma, -1.0f) << "spot " << k;
        ++refused;
        continue;
      }
      EXPECT_GT(got[k].sigma, 0.0f) << "spot " << k;
      // What the disk holds of every spot: the neighbours' flanks too.
      double truth = 0.0;
      for (const auto& sp : spots)
        peaks_test::for_each_spot_pixel(sp, nrow, ncol, [&](int32_t z, int32_t x, double mean) {
          if ((z - z0) * (z - z0) + (x - x0) * (x - x0) < c.radius * c.radius) truth += mean;
        });
      ratio.push_back(got[k].intensity / truth);
    }
    EXPECT_EQ(found.no_background, refused);
    switch (c.refused) {
      case flow_case::all: EXPECT_EQ(refused, static_cast<int32_t>(spots.size())); break;
      case flow_case::none: EXPECT_EQ(refused, 0); break;
      case flow_case::some:
        EXPECT_GT(refused, 0);
        EXPECT_LT(refused, 6);
        break;
    }
    if (!ratio.empty()) {
      EXPECT_NEAR(median(ratio), 1.0, 0.03);
    }
  }
}

TEST(CuadAverage, MeanInsideTheBorder) {
  owned_image img(5, 5, 0);
  for (int32_t x = 1; x <= 5; ++x)
    for (int32_t z = 1; z <= 5; ++z) img.at(z, x) = 10 * z + x;
  int32_t r = -7;
  cuad_average(img.cview(), 3, 3, 1, r);
  EXPECT_EQ(r, 33);
  cuad_average(img.cview(), 1, 1, 1, r);  // only (2, 2) is inside the border
  EXPECT_EQ(r, 22);
  cuad_average(img.cview(), 1, 1, 0, r);  // no pixel: 0
  EXPECT_EQ(r, 0);
}

TEST(ArrangeDoublePeaklist, TwoListsByMark) {
  owned_image img(12, 10, 1);
  img.at(10, 5) = 50;
  img.at(3, 8) = 50;
  img.at(6, 2) = 70;
  img.at(4, 4) = 90;
  img.at(7, 7) = 20;
  owned_mask mask(12, 10);
  peak_list_type a, b;
  arrange_double_peaklist(img.cview(), mask.cview(), a, b);
  EXPECT_EQ(a.n, 0);
  EXPECT_EQ(b.n, 0);
  mask.at(10, 5) = mask_peak;
  mask.at(3, 8) = mask_peak;
  mask.at(6, 2) = mask_peak;
  mask.at(4, 4) = mask_selected;
  mask.at(7, 7) = mask_satellite;
  arrange_double_peaklist(img.cview(), mask.cview(), a, b);
  ASSERT_EQ(a.n, 3);
  // Equal intensities: the one in column 5 was walked first and stays first.
  EXPECT_EQ(a.peak[0].pos, (std::array<float, 2>{6, 2}));
  EXPECT_EQ(a.peak[1].pos, (std::array<float, 2>{10, 5}));
  EXPECT_EQ(a.peak[2].pos, (std::array<float, 2>{3, 8}));
  ASSERT_EQ(b.n, 1);
  EXPECT_EQ(b.peak[0].pos, (std::array<float, 2>{4, 4}));
  EXPECT_EQ(b.peak[0].intensity, 90);
}

}  // namespace
