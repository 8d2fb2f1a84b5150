// Slope peak search: the slope test against its ring-by-ring description,
// phase 2 against a plain local-maximum filter, the tie and border rules,
// exclusion, Stop, and the marking of peak surroundings.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "peaks/excluded_regions.hpp"
#include "peaks/peak_search.hpp"
#include "synthetic_image.hpp"

namespace {

using namespace tessaryne;
using peaks_test::owned_image;
using peaks_test::owned_mask;

std::array<int32_t, 6> params(int32_t dist, int32_t slope, int32_t rings) { return {dist, slope, rings, 3, 8, 50}; }

// The slope test word for word: each ring pixel is tested against the
// unrounded window bounds in single precision.
bool literal_slope(int32_t x, int32_t z, float xmin, float ymin, float xmax, float ymax, owned_image& img, int32_t slope,
                   int32_t rings) {
  if (rings <= 0) return true;
  int64_t prev = img.at(z, x);
  for (int32_t k = 1; k <= rings; ++k) {
    int64_t sum = 0, n = 0;
    for (int32_t c = x - k; c <= x + k; ++c) {
      if (!(static_cast<float>(c) > xmin && static_cast<float>(c) < xmax)) continue;
      if (static_cast<float>(z - k) > ymin) sum += img.at(z - k, c), ++n;
      if (static_cast<float>(z + k) < ymax) sum += img.at(z + k, c), ++n;
    }
    for (int32_t r = z - k + 1; r <= z + k - 1; ++r) {
      if (!(static_cast<float>(r) > ymin && static_cast<float>(r) < ymax)) continue;
      if (static_cast<float>(x - k) > xmin) sum += img.at(r, x - k), ++n;
      if (static_cast<float>(x + k) < xmax) sum += img.at(r, x + k), ++n;
    }
    if (n == 0) return false;
    const int64_t mean = sum / n;
    if (slope + mean >= prev) return false;
    prev = mean;
  }
  return true;
}

TEST(SlopeSearch, SlopeCheckEqualsTheRingByRingTest) {
  std::vector<peaks_test::spot> spots;
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> uz(1, 60), ux(1, 80), ua(100, 3000), us(1.0, 4.0);
  for (int k = 0; k < 30; ++k) spots.push_back({uz(gen), ux(gen), ua(gen), us(gen)});
  owned_image img = peaks_test::poisson_image(60, 80, 20.0, spots);
  struct window {
    float xmin, ymin, xmax, ymax;
  };
  const window windows[] = {{1, 1, 80, 60}, {3.5f, 2.4f, 70.5f, 51.6f}, {10.49f, 10.5f, 11.5f, 40}, {20, 5, 22, 7}};
  const std::array<int32_t, 6> fnds[] = {params(5, 8, 6), params(5, 0, 12), params(5, 20, 3), params(5, 2, 0)};
  for (const window& w : windows)
    for (const auto& f : fnds)
      for (int32_t x = std::max(1, static_cast<int32_t>(w.xmin)); x <= static_cast<int32_t>(w.xmax); ++x)
        for (int32_t z = std::max(1, static_cast<int32_t>(w.ymin)); z <= static_cast<int32_t>(w.ymax); ++z) {
          bool steep = false;
          slope_check(x, z, w.xmin, w.ymin, w.xmax, w.ymax, img.cview(), f, steep);
          ASSERT_EQ(steep, literal_slope(x, z, w.xmin, w.ymin, w.xmax, w.ymax, img, f[1], f[2]))
              << "pixel (" << z << ", " << x << ") window " << w.xmin << " " << w.ymin << " " << w.xmax << " " << w.ymax
              << " slope " << f[1] << " rings " << f[2];
        }
}

TEST(SlopeSearch, PhaseOneFlagsExactlyTheSteepPixels) {
  // Wide enough for the search's ring tables to come in several strips of
  // columns; with d = 0 every steep pixel above 5 is kept, so the mask shows
  // phase 1 itself.
  std::vector<peaks_test::spot> spots;
  for (int k = 0; k < 40; ++k) spots.push_back({10.0 + (k * 7) % 45, 15.0 + 17.3 * k, 400.0 + 90 * k, 1.5 + (k % 4)});
  owned_image img = peaks_test::poisson_image(60, 700, 8.0, spots);
  struct window {
    float xmin, ymin, xmax, ymax;
  };
  for (const window w : {window{1, 1, 700, 60}, window{3.5f, 2.5f, 640.4f, 55.5f}})
    for (const auto& f : {params(0, 8, 6), params(0, 3, 14)}) {
      owned_mask mask(img);
      peak_list_type list;
      ASSERT_TRUE(peak_find(w.xmin, w.ymin, w.xmax, w.ymax, img.cview(), mask.view(), cexcl_u8(), f, list));
      int32_t n = 0;
      for (int32_t x = 1; x <= 700; ++x)
        for (int32_t z = 1; z <= 60; ++z) {
          const bool in = x >= std::lround(w.xmin) && x <= std::lround(w.xmax) && z >= std::lround(w.ymin) &&
                          z <= std::lround(w.ymax);
          bool steep = false;
          if (in && img.at(z, x) > 5) slope_check(x, z, w.xmin, w.ymin, w.xmax, w.ymax, img.cview(), f, steep);
          ASSERT_EQ(mask.at(z, x), steep ? 1 : 0) << "pixel (" << z << ", " << x << ")";
          n += steep;
        }
      EXPECT_EQ(list.n, n);
      EXPECT_GT(n, 0);
    }
}

TEST(SlopeSearch, PhaseOneHoldsForLargeCountsAndLowSlopes) {
  // The search sums rings in 32-bit lanes where no sum can wrap and in 64
  // bits elsewhere: counts scaled past each of those bounds, and a negative
  // slope under which nearly every pixel is steep through all its rings.
  std::vector<peaks_test::spot> spots;
  for (int k = 0; k < 30; ++k) spots.push_back({12.0 + (k * 11) % 50, 20.0 + 21.7 * k, 300.0 + 70 * k, 2.0 + (k % 3)});
  const owned_image base = peaks_test::poisson_image(70, 680, 10.0, spots);
  struct case_ {
    int32_t scale, slope, rings;
  };
  for (const case_ c : {case_{1, -3, 9}, case_{30000, 8, 14}, case_{5000000, 8, 5}, case_{1, -20, 40}}) {
    owned_image img = base;
    // The brightest scaled counts pass the 32-bit range: they stop at its top.
    for (int32_t& v : img.data) v = static_cast<int32_t>(std::min<int64_t>(int64_t{v} * c.scale, INT32_MAX));
    owned_mask mask(img);
    peak_list_type list;
    const auto f = params(0, c.slope * c.scale, c.rings);
    ASSERT_TRUE(peak_find(1.5f, 1, 679.5f, 70, img.cview(), mask.view(), cexcl_u8(), f, list));
    int32_t n = 0;
    for (int32_t x = 2; x <= 680; ++x)
      for (int32_t z = 1; z <= 70; ++z) {
        bool steep = false;
        if (img.at(z, x) > 5) slope_check(x, z, 1.5f, 1, 679.5f, 70, img.cview(), f, steep);
        ASSERT_EQ(mask.at(z, x), steep ? 1 : 0) << "scale " << c.scale << " pixel (" << z << ", " << x << ")";
        n += steep;
      }
    EXPECT_GT(n, 0) << "scale " << c.scale;
  }
}

TEST(SlopeSearch, FullSizeSearchEqualsThePlainTests) {
  // A full-size image of noise and smooth spots: the search's steep pixels
  // (d = 0) against slope_check pixel by pixel, and its peaks (d = 30)
  // against the plain square around each of them.
  const int32_t nrow = 2000, ncol = 4000;
  owned_image img(nrow, ncol);
  std::mt19937 gen(17);
  for (int32_t& v : img.data) v = 20 + static_cast<int32_t>(gen() % 15);
  std::uniform_real_distribution<double> uz(1, nrow), ux(1, ncol), ua(300, 5000), us(3.0, 10.0);
  for (int k = 0; k < 200; ++k) {
    const double zc = uz(gen), xc = ux(gen), a = ua(gen), sg = us(gen);
    const int32_t reach = static_cast<int32_t>(4 * sg);
    for (int32_t x = std::max(1, static_cast<int32_t>(xc) - reach); x <= std::min(ncol, static_cast<int32_t>(xc) + reach); ++x)
      for (int32_t z = std::max(1, static_cast<int32_t>(zc) - reach); z <= std::min(nrow, static_cast<int32_t>(zc) + reach); ++z)
        img.at(z, x) += static_cast<int32_t>(a * std::exp(-((z - zc) * (z - zc) + (x - xc) * (x - xc)) / (2 * sg * sg)));
  }
  owned_mask steep_mask(img), peaks(img);
  peak_list_type list;
  const float w[4] = {1.4f, 2.6f, 3999.5f, 1998.5f};  // xmin, ymin, xmax, ymax
  ASSERT_TRUE(peak_find(w[0], w[1], w[2], w[3], img.cview(), steep_mask.view(), cexcl_u8(), params(0, 3, 12), list));
  ASSERT_TRUE(peak_find(w[0], w[1], w[2], w[3], img.cview(), peaks.view(), cexcl_u8(), params(30, 3, 12), list));
  int32_t n_steep = 0, n_peaks = 0;
  for (int32_t x = 1; x <= ncol; ++x)
    for (int32_t z = 1; z <= nrow; ++z) {
      bool steep = false;
      const bool in = x >= 1 && x <= 4000 && z >= 3 && z <= 1999;  // the rounded window
      if (in && img.at(z, x) > 5) slope_check(x, z, w[0], w[1], w[2], w[3], img.cview(), params(0, 3, 12), steep);
      ASSERT_EQ(steep_mask.at(z, x), steep ? 1 : 0) << "pixel (" << z << ", " << x << ")";
      n_steep += steep;
      bool top = steep;
      for (int32_t c = std::max(2, x - 30); c <= std::min(ncol - 1, x + 30) && top; ++c)
        for (int32_t r = std::max(2, z - 30); r <= std::min(nrow - 1, z + 30) && top; ++r) {
          const int32_t v = img.at(r, c), own = img.at(z, x);
          top = !(v > own || (v == own && (r > z || (r == z && c > x))));
        }
      ASSERT_EQ(peaks.at(z, x), top ? 1 : 0) << "pixel (" << z << ", " << x << ")";
      n_peaks += top;
    }
  EXPECT_GT(n_steep, 1000);
  EXPECT_GT(n_peaks, 100);
}

TEST(SlopeSearch, SteepOrNot) {
  owned_image img(40, 40, 10);
  // A lone bright pixel falls far at the first ring, then stays flat.
  img.at(20, 20) = 200;
  bool steep = true;
  slope_check(20, 20, 1, 1, 40, 40, img.cview(), params(5, 8, 1), steep);
  EXPECT_TRUE(steep);
  slope_check(20, 20, 1, 1, 40, 40, img.cview(), params(5, 8, 2), steep);
  EXPECT_FALSE(steep);  // the second ring mean does not fall below the first
  // A plateau whose first ring is within the slope of the centre.
  for (int32_t x = 8; x <= 12; ++x)
    for (int32_t z = 8; z <= 12; ++z) img.at(z, x) = 100;
  img.at(10, 10) = 105;
  slope_check(10, 10, 1, 1, 40, 40, img.cview(), params(5, 8, 1), steep);
  EXPECT_FALSE(steep);
  // A window of one pixel has no ring pixel: not steep, no division by 0.
  slope_check(20, 20, 19.5f, 19.5f, 20.5f, 20.5f, img.cview(), params(5, 0, 1), steep);
  EXPECT_FALSE(steep);
  // Outside the image: not steep.
  slope_check(0, 20, 1, 1, 40, 40, img.cview(), params(5, 0, 1), steep);
  EXPECT_FALSE(steep);
}

// The plain filter: the pixel is the largest of its square, the image's
// outer rows and columns left out of the comparison.
std::vector<int8_t> local_maxima(owned_image& img, int32_t d, int32_t x1, int32_t x2, int32_t z1, int32_t z2) {
  std::vector<int8_t> out(img.data.size(), 0);
  for (int32_t x = x1; x <= x2; ++x)
    for (int32_t z = z1; z <= z2; ++z) {
      if (img.at(z, x) <= 5) continue;
      bool top = true;
      const int64_t dd = d;
      for (int64_t c = std::max<int64_t>(2, x - dd); c <= std::min<int64_t>(img.ncol - 1, x + dd) && top; ++c)
        for (int64_t r = std::max<int64_t>(2, z - dd); r <= std::min<int64_t>(img.nrow - 1, z + dd); ++r)
          if (img.at(static_cast<int32_t>(r), static_cast<int32_t>(c)) > img.at(z, x)) {
            top = false;
            break;
          }
      if (top) out[static_cast<std::size_t>(z - 1) + static_cast<std::size_t>(img.nrow) * (x - 1)] = 1;
    }
  return out;
}

TEST(SlopeSearch, PhaseTwoIsALocalMaximumFilter) {
  // Distinct values: a shuffled ramp; with no rings every pixel above 5 is
  // steep and phase 2 alone decides.
  owned_image img(70, 90);
  std::iota(img.data.begin(), img.data.end(), 1);
  std::shuffle(img.data.begin(), img.data.end(), std::mt19937(3));
  struct window {
    float xmin, ymin, xmax, ymax;
  };
  for (const window w : {window{1, 1, 90, 70}, window{12.6f, 7.4f, 61.5f, 44.5f}})
    // A distance from a job file may be far beyond the image.
    for (const int32_t d : {0, 1, 3, 8, 40, 2000000000}) {
      SCOPED_TRACE("d " + std::to_string(d) + " window from " + std::to_string(w.xmin));
      owned_mask mask(img);
      peak_list_type list;
      ASSERT_TRUE(peak_find(w.xmin, w.ymin, w.xmax, w.ymax, img.cview(), mask.view(), cexcl_u8(), params(d, 8, 0), list));
      const int32_t x1 = static_cast<int32_t>(std::lround(w.xmin)), x2 = static_cast<int32_t>(std::lround(w.xmax));
      const int32_t z1 = static_cast<int32_t>(std::lround(w.ymin)), z2 = static_cast<int32_t>(std::lround(w.ymax));
      const std::vector<int8_t> want = local_maxima(img, d, x1, x2, z1, z2);
      EXPECT_EQ(mask.data, want);
      const int32_t marks = static_cast<int32_t>(std::count(want.begin(), want.end(), 1));
      ASSERT_EQ(list.n, marks);
      // The list runs column by column and carries the pixel and its value.
      for (int32_t i = 0; i < list.n; ++i) {
        const peak_type& p = list.peak[i];
        EXPECT_EQ(p.intensity, static_cast<float>(img.at(static_cast<int32_t>(p.pos[0]), static_cast<int32_t>(p.pos[1]))));
        EXPECT_EQ(p.ref_num, -1);
        if (i > 0) {
          const peak_type& q = list.peak[i - 1];
          EXPECT_TRUE(q.pos[1] < p.pos[1] || (q.pos[1] == p.pos[1] && q.pos[0] < p.pos[0]));
        }
      }
    }
}

TEST(SlopeSearch, TiesBordersAndExclusion) {
  struct tie_case {
    const char* why;
    std::vector<std::array<int32_t, 3>> pixels;  // (z, x, value) on a background of 1
    std::vector<std::array<int32_t, 2>> excluded;
    std::vector<std::array<int32_t, 2>> found;   // in list order
  };
  const tie_case cases[] = {
    {"equal maxima on two rows: the greater row", {{10, 10, 50}, {14, 12, 50}}, {}, {{14, 12}}},
    {"equal maxima on one row: the greater column", {{10, 10, 50}, {10, 13, 50}}, {}, {{10, 13}}},
    {"a brighter pixel in the first row is never compared", {{2, 10, 50}, {1, 11, 90}}, {{1, 11}}, {{2, 10}}},
    {"a brighter excluded pixel still suppresses", {{10, 10, 50}, {12, 12, 90}}, {{12, 12}}, {}},
    {"values of 5 or less are never peaks", {{10, 10, 5}}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    owned_image img(30, 30, 1);
    for (const auto& [z, x, v] : c.pixels) img.at(z, x) = v;
    std::vector<uint8_t> ex(img.data.size(), 0);
    for (const auto& [z, x] : c.excluded) ex[static_cast<std::size_t>(z - 1) + 30u * (x - 1)] = 1;
    owned_mask mask(img);
    peak_list_type list;
    peak_find(1, 1, 30, 30, img.cview(), mask.view(), cexcl_u8(ex.data(), 30, 30), params(5, 8, 0), list);
    ASSERT_EQ(list.n, static_cast<int32_t>(c.found.size()));
    for (std::size_t i = 0; i < c.found.size(); ++i) {
      EXPECT_EQ(list.peak[i].pos[0], static_cast<float>(c.found[i][0]));
      EXPECT_EQ(list.peak[i].pos[1], static_cast<float>(c.found[i][1]));
    }
  }
}

TEST(SlopeSearch, FindsSpotsAndHonoursTheRegionsRecord) {
  const std::vector<peaks_test::spot> spots{{40.2, 50.3, 20000, 2.0}, {90.7, 150.1, 30000, 2.0}, {140.5, 60.5, 25000, 2.5}};
  owned_image img = peaks_test::poisson_image(200, 220, 30.0, spots);
  owned_mask mask(img);
  peak_list_type list;
  excluded_regions_type exclr;
  exclr.imax = 200;
  exclr.jmax = 220;
  exclr.nrect = 1;
  exclr.rect.push_back({130, 50, 150, 70});
  const excl_mask_type mask_excl;  // no mask built: the rectangle decides
  slope_work work;
  ASSERT_TRUE(peak_find(1, 1, 220, 200, img.cview(), mask.view(), exclr, mask_excl, params(30, 8, 3), list, work));
  ASSERT_EQ(list.n, 2);
  EXPECT_EQ(list.peak[0].pos, (std::array<float, 2>{40, 50}));
  EXPECT_EQ(list.peak[1].pos, (std::array<float, 2>{91, 150}));
  // A record whose maximum indices are still 0 excludes every pixel.
  excluded_regions_type unset;
  peak_find(1, 1, 220, 200, img.cview(), mask.view(), unset, mask_excl, params(30, 8, 3), list, work);
  EXPECT_EQ(list.n, 0);
}

// A progress window that asks to stop at its first poll and records calls.
struct stopping_window final : progress_reporter {
  int polls = 0;
  bool stop_greyed = false;
  std::vector<std::string> subs;
  void progresschangesub(std::string_view t) override { subs.emplace_back(t); }
  void progressupdate(int32_t) override {}
  bool progressteststate() override {
    ++polls;
    return stop_at_first;
  }
  void progresssetstopstate(bool enabled) override { stop_greyed = !enabled; }
  bool stop_at_first = true;
};

TEST(SlopeSearch, StopLosesNoEarlierPeak) {
  owned_image img = peaks_test::poisson_image(120, 140, 30.0, {{60.3, 70.2, 30000, 2.0}});
  owned_mask mask(img);
  // Peaks found or clicked before: inside the window, and a satellite.
  mask.at(20, 30) = mask_peak;
  mask.at(25, 35) = mask_selected;
  mask.at(90, 100) = mask_satellite;
  const std::vector<int8_t> before = mask.data;
  peak_list_type list;
  list.n = 1;
  list.peak.resize(1);
  stopping_window win;
  EXPECT_FALSE(peak_find(1, 1, 140, 120, img.cview(), mask.view(), cexcl_u8(), params(10, 8, 3), list, &win));
  EXPECT_EQ(win.polls, 1);
  EXPECT_EQ(list.n, 0);
  EXPECT_TRUE(list.peak.empty());
  EXPECT_EQ(mask.data, before);

  // Run to the end: the window's old marks are replaced, the Stop button
  // is greyed once the search can no longer stop.
  stopping_window go;
  go.stop_at_first = false;
  EXPECT_TRUE(peak_find(1, 1, 140, 120, img.cview(), mask.view(), cexcl_u8(), params(10, 8, 3), list, &go));
  EXPECT_GE(go.polls, 1);
  EXPECT_TRUE(go.stop_greyed);
  EXPECT_EQ(go.subs, (std::vector<std::string>{"Finding points with big slope", "Filtering too close peaks", "Finishing jobs"}));
  ASSERT_EQ(list.n, 1);
  EXPECT_EQ(list.peak[0].pos, (std::array<float, 2>{60, 70}));
  EXPECT_EQ(mask.at(20, 30), 0);
  EXPECT_EQ(mask.at(90, 100), 0);
}

TEST(SlopeSearch, EmptyWindowFindsNothing) {
  owned_image img(20, 20, 50);
  owned_mask mask(img, mask_peak);
  peak_list_type list;
  stopping_window go;
  go.stop_at_first = false;
  EXPECT_TRUE(peak_find(12, 5, 10, 9, img.cview(), mask.view(), cexcl_u8(), params(3, 0, 0), list, &go));
  EXPECT_EQ(list.n, 0);
  EXPECT_TRUE(std::all_of(mask.data.begin(), mask.data.end(), [](int8_t v) { return v == mask_peak; }));
}

TEST(SlopeSearch, SurroundingsOfPeaks) {
  // Two spots; the second sits on the first one's integration disk.
  owned_image img = peaks_test::poisson_image(80, 80, 20.0, {{30, 30, 3000, 2.0}, {30, 42, 3000, 2.0}});
  owned_mask mask(img);
  mask.at(30, 30) = mask_peak;
  mask.at(30, 42) = mask_satellite;
  mask.at(70, 10) = mask_selected;
  mask.at(5, 5) = mask_no_seed;
  const int32_t r = 9;
  const auto fnd = params(10, 8, 3);
  mask_trt_side_peak(1, 1, 80, 80, img.cview(), mask.view(), fnd, r);
  const std::vector<int8_t> once = mask.data;
  for (int32_t x = 1; x <= 80; ++x)
    for (int32_t z = 1; z <= 80; ++z) {
      const int8_t v = mask.at(z, x);
      const auto in_disk = [&](int32_t zc, int32_t xc) { return (z - zc) * (z - zc) + (x - xc) * (x - xc) < r * r; };
      const bool disk = in_disk(30, 30) || in_disk(30, 42) || in_disk(70, 10);
      if ((z == 30 && (x == 30 || x == 42)) || (z == 70 && x == 10) || (z == 5 && x == 5)) continue;
      if (!disk) {
        EXPECT_EQ(v, 0) << z << " " << x;
        continue;
      }
      bool steep = false;
      slope_check(x, z, 1, 1, 80, 80, img.cview(), fnd, steep);
      EXPECT_EQ(v, steep ? mask_region : mask_disk) << z << " " << x;
    }
  EXPECT_EQ(mask.at(30, 30), mask_peak);
  EXPECT_EQ(mask.at(30, 42), mask_satellite);
  EXPECT_EQ(mask.at(70, 10), mask_selected);
  EXPECT_EQ(mask.at(5, 5), mask_no_seed);
  // Pixels next to the spot cores are steep.
  EXPECT_GT(std::count(mask.data.begin(), mask.data.end(), mask_region), 0);
  mask_trt_side_peak(1, 1, 80, 80, img.cview(), mask.view(), fnd, r);
  EXPECT_EQ(mask.data, once);
}

// The surroundings step by step as described, with the slope test of one
// pixel: the fast marking must match it on a full-size image, for the whole
// image and for a window with fractional bounds, with old marks 3 and 4 and
// a few values too large for 32-bit box sums lying about.
void plain_surroundings(float xmin, float ymin, float xmax, float ymax, const owned_image& img, owned_mask& mask,
                        const std::array<int32_t, 6>& fnd, int32_t r) {
  const auto rn = [](float v) { return static_cast<int32_t>(std::lround(v)); };
  const int32_t x1 = std::max(rn(xmin), 1), x2 = std::min(rn(xmax), img.ncol);
  const int32_t z1 = std::max(rn(ymin), 1), z2 = std::min(rn(ymax), img.nrow);
  for (int32_t x = x1; x <= x2; ++x)
    for (int32_t z = z1; z <= z2; ++z)
      if (mask.at(z, x) == mask_region || mask.at(z, x) == mask_disk) mask.at(z, x) = mask_none;
  for (int32_t x = x1; x <= x2; ++x)
    for (int32_t z = z1; z <= z2; ++z) {
      const int8_t v = mask.at(z, x);
      if (v != mask_peak && v != mask_selected && v != mask_satellite) continue;
      for (int32_t c = std::max(x - r, 1); c <= std::min(x + r, img.ncol); ++c)
        for (int32_t q = std::max(z - r, 1); q <= std::min(z + r, img.nrow); ++q)
          if (mask.at(q, c) == mask_none && (c - x) * (c - x) + (q - z) * (q - z) < r * r) mask.at(q, c) = mask_disk;
    }
  for (int32_t x = x1; x <= x2; ++x)
    for (int32_t z = z1; z <= z2; ++z) {
      if (mask.at(z, x) != mask_disk) continue;
      bool steep = false;
      slope_check(x, z, xmin, ymin, xmax, ymax, img.cview(), fnd, steep);
      if (steep) mask.at(z, x) = mask_region;
    }
}

TEST(SlopeSearch, SurroundingsMatchThePlainStepsOnAFullImage) {
  constexpr int32_t nrow = 2000, ncol = 4000;
  owned_image img = peaks_test::poisson_image(nrow, ncol, 50.0, peaks_test::spot_grid(nrow, ncol, 100, 3000.0, 30000.0, 10.0));
  std::mt19937 gen(26);
  std::uniform_int_distribution<int32_t> zs(1, nrow), xs(1, ncol);
  for (int i = 0; i < 20; ++i) img.at(zs(gen), xs(gen)) = 1 << 28;
  owned_mask found(img);
  peak_list_type list;
  const auto search = params(30, 8, 30);
  peak_find(1, 1, ncol, nrow, img.cview(), found.view(), cexcl_u8(), search, list);
  ASSERT_GT(list.n, 500);
  for (int i = 0; i < 2000; ++i) {
    int8_t& m = found.at(zs(gen), xs(gen));
    if (m == mask_none) m = i % 3 == 0 ? mask_region : i % 3 == 1 ? mask_disk : mask_selected;
  }
  struct window_case {
    float xmin, ymin, xmax, ymax;
    std::array<int32_t, 6> fnd;
    int32_t radius;
  };
  for (const window_case& w : {window_case{1, 1, ncol, nrow, search, 30}, window_case{1, 1, ncol, nrow, search, 90},
                               window_case{700.4f, 350.6f, 3100.5f, 1650.2f, params(3, 0, 2), 25},
                               window_case{0.2f, 2.5f, 3990.7f, 2000, params(3, 2, 5), 12}}) {
    owned_mask fast = found, plain = found;
    mask_trt_side_peak(w.xmin, w.ymin, w.xmax, w.ymax, img.cview(), fast.view(), w.fnd, w.radius);
    plain_surroundings(w.xmin, w.ymin, w.xmax, w.ymax, img, plain, w.fnd, w.radius);
    EXPECT_GT(std::count(plain.data.begin(), plain.data.end(), mask_region), 0) << w.xmin << " r " << w.radius;
    EXPECT_TRUE(fast.data == plain.data) << w.xmin << " r " << w.radius;
  }
}

}  // namespace
