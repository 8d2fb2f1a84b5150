// Threshold peak search: a full-size synthetic image with known spots, the
// empty and overfull cases, the cleaning rules on small hand-made images, and
// the one-sweep scan checked against a literal row-rescanning search.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "peaks/peak_search.hpp"
#include "peaks/threshold_search_kernels.hpp"
#include "synthetic_image.hpp"
#include "vorx/text_math/math_general.hpp"

namespace {

using namespace tessaryne;
using peaks_test::owned_image;
using peaks_test::owned_mask;
using peaks_test::spot;

constexpr std::array<int32_t, 6> defaults{30, 8, 30, 3, 8, 50};

int32_t nint(float v) { return static_cast<int32_t>(std::lround(v)); }

// ---------------------------------------------------------------------------
// The search as literally described: the scan restarts at the start of the
// seed's row after every region, and the row extents are reset for every row
// before each scan. Beyond the image every pixel is outside: a region at the
// edge is traced as if the image went on, and filled from its top row.
// ---------------------------------------------------------------------------
void literal_threshold(std::array<int32_t, 6> fnd, cimage_i32 img, mask_i8 mask, cexcl_u8 excl, peak_list_type& out) {
  out.clear();
  const int32_t nrow = img.nrow, ncol = img.ncol, b = fnd[5];
  for (int32_t x = 1; x <= ncol; ++x)
    for (int32_t z = 1; z <= nrow; ++z) {
      mask(z, x) = 0;
      if (img(z, x) == 0) mask(z, x) = -1;
      if (!excl.empty() && excl(z, x)) mask(z, x) = -1;
    }
  const int32_t nbz = nrow / b, nbx = ncol / b;
  std::vector<int32_t> bkg(static_cast<std::size_t>(nbz) * nbx), thr(bkg.size());
  const float c = static_cast<float>(fnd[4]);
  for (int32_t br = 0; br < nbz; ++br)
    for (int32_t bc = 0; bc < nbx; ++bc) {
      int32_t n = 0;
      float s = 0;
      for (int32_t x = bc * b + 1; x <= bc * b + b; ++x)
        for (int32_t z = br * b + 1; z <= br * b + b; ++z)
          if (mask(z, x) != -1) {
            ++n;
            s += static_cast<float>(img(z, x));
          }
      const std::size_t k = static_cast<std::size_t>(br) * nbx + bc;
      if (n == 0) continue;
      float m = s / static_cast<float>(n);
      // Counts more than five counting sigmas above the mean are a spot's,
      // not the background's: left out, round after round, until no more
      // drop out.
      while (m > 0.0f) {
        const double lim = m + 5.0 * std::sqrt(static_cast<double>(m));
        int32_t kept = 0;
        float t = 0;
        bool out = false;
        for (int32_t x = bc * b + 1; x <= bc * b + b; ++x)
          for (int32_t z = br * b + 1; z <= br * b + b; ++z) {
            if (mask(z, x) == -1) continue;
            if (img(z, x) > lim) {
              out = true;
            } else {
              ++kept;
              t += static_cast<float>(img(z, x));
            }
          }
        if (!out || kept == 0) break;
        const float next = t / static_cast<float>(kept);
        const bool settled = !(next > 0.0f) || next + 5.0 * std::sqrt(static_cast<double>(std::max(next, 0.0f))) >= lim;
        m = next;
        if (settled) break;
      }
      bkg[k] = nint(m);
      thr[k] = nint(m + c * std::sqrt(m));
    }
  // The test images are multiples of the block size: every pixel has a block.
  const auto T = [&](int32_t z, int32_t x) { return thr[static_cast<std::size_t>((z - 1) / b) * nbx + (x - 1) / b]; };
  const auto B = [&](int32_t z, int32_t x) { return bkg[static_cast<std::size_t>((z - 1) / b) * nbx + (x - 1) / b]; };
  std::vector<int32_t> wd(img.data, img.data + img.size());
  const image_i32 work(wd.data(), nrow, ncol);
  std::vector<peak_type> list(15000);
  std::vector<int32_t> xmin(nrow + 2), xmax(nrow + 2);
  const auto in = [&](int32_t z, int32_t x) {
    return z >= 1 && x >= 1 && z <= nrow && x <= ncol && work(z, x) > T(z, x);
  };
  int32_t p = 0, s = 3;
  for (;;) {
    for (int32_t z = 0; z <= nrow + 1; ++z) {
      xmax[z] = 0;
      xmin[z] = ncol + 1;
    }
    int32_t z0 = 0, x0 = 0;
    for (int32_t z = s; z <= nrow - 2 && z0 == 0; ++z)
      for (int32_t x = 3; x <= ncol - 2; ++x)
        if (mask(z, x) != -1 && work(z, x) > T(z, x)) {
          z0 = z;
          x0 = x;
          break;
        }
    if (z0 != 0) ++p;
    if (p == 15000) {
      p = 14999;
      break;
    }
    if (z0 == 0) break;
    int32_t zmax = z0, ztop = z0, z = z0, x = x0, dz = 0, dx = 1;
    for (;;) {
      if (in(z, x)) {
        xmax[z] = std::max(xmax[z], x);
        xmin[z] = std::min(xmin[z], x);
        zmax = std::max(zmax, z);
        ztop = std::min(ztop, z);
        const int32_t t = dz;
        dz = dx;
        dx = -t;
      } else {
        const int32_t t = dz;
        dz = -dx;
        dx = t;
      }
      z += dz;
      x += dx;
      if (z == z0 && x == x0 && (dz == -1 || dx == 1)) break;
    }
    int32_t npix = 0, S = 0;
    float I = 0, Sz = 0, Sx = 0, Szv = 0, Sxv = 0;
    for (int32_t r = ztop; r <= zmax; ++r)
      for (int32_t q = xmin[r]; q <= xmax[r]; ++q)
        if (work(r, q) > T(r, q)) {
          const int32_t v = work(r, q) - B(r, q);
          ++npix;
          S += v;
          I += static_cast<float>(v);
          Sz += static_cast<float>(r);
          Sx += static_cast<float>(q);
          Szv += static_cast<float>(r) * static_cast<float>(v);
          Sxv += static_cast<float>(q) * static_cast<float>(v);
          work(r, q) = 0;
          mask(r, q) = 3;
        }
    s = z0;
    if (npix < fnd[2]) {
      for (int32_t r = ztop; r <= zmax; ++r)
        for (int32_t q = xmin[r]; q <= xmax[r]; ++q)
          if (mask(r, q) == 3) mask(r, q) = 0;
      --p;
      continue;
    }
    peak_type e;
    e.cdm = {Sz / npix, Sx / npix};
    e.pos = {Szv / I, Sxv / I};
    const int32_t zr = nint(e.pos[0]), xr = nint(e.pos[1]);
    if (zr < 1 || xr < 1 || zr > nrow || xr > ncol) {
      --p;
      continue;
    }
    mask(zr, xr) = 1;
    float sxx = 0, szz = 0, szx = 0;
    for (int32_t r = ztop; r <= zmax; ++r)
      for (int32_t q = xmin[r]; q <= xmax[r]; ++q)
        if (img(r, q) > T(r, q)) {
          const float w = static_cast<float>(img(r, q) - B(r, q)) / I;
          const float ddz = static_cast<float>(r) - e.pos[0], ddx = static_cast<float>(q) - e.pos[1];
          sxx += w * ddx * ddx;
          szz += w * ddz * ddz;
          szx += w * ddz * ddx;
        }
    sigma_ellipse({{{sxx, szx}, {szx, szz}}}, e.lmax, e.lmin, e.axis_angle);
    e.npix = npix;
    e.intensity = static_cast<float>(S);
    list[p - 1] = e;
  }
  if (p == 0) return;
  std::vector<int32_t> kz(p), kx(p), id(p), q1(p), q2(p);
  for (int32_t i = 0; i < p; ++i) {
    kz[i] = nint(list[i].pos[0]);
    kx[i] = nint(list[i].pos[1]);
    id[i] = i + 1;
  }
  vorx::in_sort(kz, p, id, q1);
  vorx::in_sort(kx, p, q1, q2);
  std::vector<peak_type> o(p);
  for (int32_t i = 0; i < p; ++i) o[i] = list[q2[i] - 1];
  std::vector<bool> gone(p, false);
  for (int32_t i = 0; i < p; ++i)
    if ((!excl.empty() && excl(nint(o[i].pos[0]), nint(o[i].pos[1]))) || o[i].intensity < 1.0f) {
      gone[i] = true;
      mask(nint(o[i].pos[0]), nint(o[i].pos[1])) = 0;
    }
  const int32_t d = fnd[0];
  for (int32_t i = 0; i < p - 1; ++i)
    for (int32_t j = i + 1; j < p; ++j) {
      if (nint(o[j].pos[1]) - nint(o[i].pos[1]) > d) break;
      const float a = o[i].pos[0] - o[j].pos[0], bb = o[i].pos[1] - o[j].pos[1];
      if (a * a + bb * bb < static_cast<float>(d * d)) {
        const int32_t k = o[i].intensity <= o[j].intensity ? i : j;
        gone[k] = true;
        mask(nint(o[k].pos[0]), nint(o[k].pos[1])) = 0;
      }
    }
  std::vector<peak_type> kept;
  for (int32_t i = 0; i < p; ++i)
    if (!gone[i]) kept.push_back(o[i]);
  const int32_t n = static_cast<int32_t>(kept.size());
  std::vector<float> v(n);
  std::vector<int32_t> ix(n);
  for (int32_t i = 0; i < n; ++i) v[i] = kept[i].intensity;
  if (n > 0) vorx::sort_r(v, n, ix);
  out.n = n;
  for (int32_t i = 0; i < n; ++i) out.peak.push_back(kept[ix[n - 1 - i] - 1]);
}

void expect_same_peak(const peak_type& a, const peak_type& b, int i) {
  SCOPED_TRACE("peak " + std::to_string(i));
  EXPECT_EQ(a.npix, b.npix);
  EXPECT_EQ(a.pos, b.pos);
  EXPECT_EQ(a.cdm, b.cdm);
  EXPECT_EQ(a.intensity, b.intensity);
  EXPECT_EQ(a.lmax, b.lmax);
  EXPECT_EQ(a.lmin, b.lmin);
  EXPECT_EQ(a.axis_angle, b.axis_angle);
}

// The search with every table of kernels this processor runs gives the
// same list and mask as with the machine's own.
void expect_every_table_same(const std::array<int32_t, 6>& fnd, const owned_image& img, cexcl_u8 excl,
                             const peak_list_type& list, const owned_mask& mask) {
  for (const threshold_kernels& k : threshold_kernel_tables()) {
    if (!threshold_kernels_run_here(k) || &k == &threshold_kernels_for_machine()) continue;
    SCOPED_TRACE(k.name);
    threshold_work work;
    threshold_work_use(work, k);
    owned_mask other_mask(img);
    peak_list_type other;
    testing::internal::CaptureStdout();
    peak_find_threshold(fnd, img.cview(), other_mask.view(), excl, other, work);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(other.n, list.n);
    for (int32_t i = 0; i < list.n; ++i) expect_same_peak(other.peak[i], list.peak[i], i);
    EXPECT_EQ(other_mask.data, mask.data);
  }
}

// The search as literally described gives the same list and mask.
void expect_as_literal(const std::array<int32_t, 6>& fnd, const owned_image& img, cexcl_u8 excl,
                       const peak_list_type& list, const owned_mask& mask) {
  owned_mask literal_mask(img);
  peak_list_type literal;
  literal_threshold(fnd, img.cview(), literal_mask.view(), excl, literal);
  ASSERT_EQ(literal.n, list.n);
  for (int32_t i = 0; i < list.n; ++i) expect_same_peak(list.peak[i], literal.peak[i], i);
  EXPECT_EQ(mask.data, literal_mask.data);
}

// ---------------------------------------------------------------------------

TEST(ThresholdSearch, FullSizeImageFindsTheSpotsInOrder) {
  const int32_t nrow = 2000, ncol = 4000;
  std::vector<spot> spots;
  // Twelve spots well apart, in the middle of their blocks, with distinct
  // brightness; then one inside an excluded rectangle and a close pair.
  for (int k = 0; k < 12; ++k)
    spots.push_back({175.0 + 150.0 * k + 0.13 * k, 325.0 + 300.0 * k - 0.21 * k + 0.37, 1500.0 + 400.0 * k, 1.6});
  const spot excluded{1025.4, 3525.7, 6000.0, 1.6};
  const spot strong{1725.3, 2025.6, 5000.0, 1.6}, weak{1725.8, 2045.2, 2500.0, 1.6};  // 19.6 px apart
  spots.push_back(excluded);
  spots.push_back(strong);
  spots.push_back(weak);
  owned_image img = peaks_test::poisson_image(nrow, ncol, 40.0, spots);
  std::vector<uint8_t> excl(img.data.size(), 0);
  for (int32_t x = 3480; x <= 3580; ++x)
    for (int32_t z = 980; z <= 1080; ++z) excl[static_cast<std::size_t>(z - 1) + static_cast<std::size_t>(nrow) * (x - 1)] = 1;
  owned_mask mask(img);
  peak_list_type list;
  peak_find_threshold(defaults, img.cview(), mask.view(), cexcl_u8(excl.data(), nrow, ncol), list);

  std::vector<spot> want(spots.begin(), spots.begin() + 12);
  want.push_back(strong);
  std::sort(want.begin(), want.end(), [](const spot& a, const spot& b) { return a.amplitude > b.amplitude; });
  ASSERT_EQ(list.n, static_cast<int32_t>(want.size()));
  ASSERT_EQ(list.peak.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("peak " + std::to_string(i));
    const peak_type& p = list.peak[i];
    EXPECT_NEAR(p.pos[0], want[i].z, 0.05);
    EXPECT_NEAR(p.pos[1], want[i].x, 0.05);
    EXPECT_GE(p.npix, 30);
    EXPECT_NEAR(p.lmax, p.lmin, 0.3 * p.lmax);  // round spots
    EXPECT_EQ(mask.at(nint(p.pos[0]), nint(p.pos[1])), mask_peak);
    if (i > 0) {
      EXPECT_GT(list.peak[i - 1].intensity, p.intensity);
    }
  }
  // The excluded spot and the weaker of the pair leave no peak mark.
  EXPECT_NE(mask.at(nint(static_cast<float>(excluded.z)), nint(static_cast<float>(excluded.x))), mask_peak);
  EXPECT_EQ(mask.at(1726, 2045), mask_none);
  // Zero counts and excluded pixels are -1 where no region covers them.
  EXPECT_EQ(mask.at(990, 3490), mask_no_seed);
  // The search as described gives the same list and mask at full size, with
  // either set of kernels.
  expect_as_literal(defaults, img, cexcl_u8(excl.data(), nrow, ncol), list, mask);
  expect_every_table_same(defaults, img, cexcl_u8(excl.data(), nrow, ncol), list, mask);
}

// Wide strong spots (sigma 10 px, the size of image-plate spots) every 141 px
// on blocks of 50 px: one peak each, at its centre. A block's plain mean is
// the spot's own when it holds the spot's core; its threshold then cut the spot, and the flanks in the next blocks,
// whose threshold is the true background's, came out as peaks of their own
// 30 px and more from the centre (507 peaks for 392 such spots at full size).
TEST(ThresholdSearch, WideSpotsAcrossBlockEdgesAreOnePeakEach) {
  const int32_t nrow = 550, ncol = 1000;
  const std::vector<spot> spots = peaks_test::spot_grid(nrow, ncol, 141, 3000.0, 30000.0, 10.0);
  const owned_image img = peaks_test::poisson_image(nrow, ncol, 50.0, spots);
  owned_mask mask(img);
  peak_list_type list;
  peak_find_threshold(defaults, img.cview(), mask.view(), cexcl_u8(), list);
  ASSERT_EQ(list.n, static_cast<int32_t>(spots.size()));
  for (const spot& s : spots) {
    SCOPED_TRACE("spot at " + std::to_string(s.z) + ", " + std::to_string(s.x));
    const auto near = std::count_if(list.peak.begin(), list.peak.end(), [&](const peak_type& p) {
      return std::hypot(p.pos[0] - s.z, p.pos[1] - s.x) < 1.0;
    });
    EXPECT_EQ(near, 1);
  }
  expect_as_literal(defaults, img, cexcl_u8(), list, mask);
}

TEST(ThresholdSearch, EmptyImageGivesEmptyListAndAllMinusOneMask) {
  owned_image img(100, 150, 0);
  owned_mask mask(img);
  peak_list_type list;
  list.n = 1;
  list.peak.resize(1);
  peak_find_threshold(defaults, img.cview(), mask.view(), cexcl_u8(), list);
  EXPECT_EQ(list.n, 0);
  EXPECT_TRUE(list.peak.empty());
  EXPECT_TRUE(std::all_of(mask.data.begin(), mask.data.end(), [](int8_t v) { return v == -1; }));
}

TEST(ThresholdSearch, TooManyBlobsPrintTheWarningAndKeep14999) {
  // 2 x 2 blobs every 4 pixels on a 600 x 600 image: 22350 blobs.
  owned_image img(600, 600, 10);
  for (int32_t x = 4; x + 1 <= 598; x += 4)
    for (int32_t z = 4; z + 1 <= 598; z += 4)
      for (int32_t dx = 0; dx < 2; ++dx)
        for (int32_t dz = 0; dz < 2; ++dz) img.at(z + dz, x + dx) = 1000;
  owned_mask mask(img);
  peak_list_type list;
  const std::array<int32_t, 6> fnd{1, 8, 2, 3, 8, 50};
  testing::internal::CaptureStdout();
  peak_find_threshold(fnd, img.cview(), mask.view(), cexcl_u8(), list);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "=> WARNING! maximum number of peaks reached!  14999 ... Increase the CutOff!, now at:   8\n");
  EXPECT_EQ(list.n, 14999);
}

// Hand-made spots for the cleaning rules: square blobs of 3 x 3 at chosen
// pixels on a flat background; min area 9, distance d.
owned_image blobs(const std::vector<std::array<int32_t, 3>>& zxv) {
  owned_image img(100, 200, 10);
  for (const auto& [z, x, v] : zxv)
    for (int32_t dx = -1; dx <= 1; ++dx)
      for (int32_t dz = -1; dz <= 1; ++dz) img.at(z + dz, x + dx) = v;
  return img;
}

TEST(ThresholdSearch, CleaningRules) {
  struct cleaning_case {
    const char* why;
    std::vector<std::array<int32_t, 3>> blobs;  // (z, x, value)
    int32_t d;
    std::vector<std::array<int32_t, 2>> kept;   // (z, x), by decreasing intensity
  };
  const cleaning_case cases[] = {
    {"closer than d: the weaker goes", {{25, 60, 500}, {25, 70, 400}}, 15, {{25, 60}}},
    {"exactly d apart: both stay", {{25, 60, 500}, {25, 75, 400}}, 15, {{25, 60}, {25, 75}}},
    {"equal intensities: the first in column order goes", {{25, 60, 500}, {27, 70, 500}}, 15, {{27, 70}}},
    {"5, 9, 7 in a row: the middle one removes both", {{25, 60, 300}, {25, 70, 700}, {25, 80, 500}}, 15, {{25, 70}}},
    {"a region below the minimum area is no peak", {{25, 60, 500}}, 15, {{25, 60}}},
    {"a distance beyond the image: only the brightest stays", {{25, 60, 500}, {80, 170, 400}}, 50000, {{25, 60}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    owned_image img = blobs(c.blobs);
    if (std::string(c.why).find("minimum area") != std::string::npos) img.at(20, 150) = 900;  // a lone pixel
    owned_mask mask(img);
    peak_list_type list;
    peak_find_threshold(std::array<int32_t, 6>{c.d, 8, 9, 3, 8, 50}, img.cview(), mask.view(), cexcl_u8(), list);
    ASSERT_EQ(list.n, static_cast<int32_t>(c.kept.size()));
    for (std::size_t i = 0; i < c.kept.size(); ++i) {
      EXPECT_FLOAT_EQ(list.peak[i].pos[0], static_cast<float>(c.kept[i][0]));
      EXPECT_FLOAT_EQ(list.peak[i].pos[1], static_cast<float>(c.kept[i][1]));
      EXPECT_EQ(list.peak[i].npix, 9);
    }
    EXPECT_EQ(mask.at(20, 150), 0);  // never a peak, never a region mark
  }
}

TEST(ThresholdSearch, OneSweepScanEqualsTheRowRescanningSearch) {
  // Noisy images at low cut-offs: many regions per row, regions that run off
  // the image, regions over excluded and zero pixels, too small regions. The
  // last trials are taller and wider, so that the seeds come from several
  // bands of rows and words of columns with regions across their borders,
  // and they start from a mask left with working values and flags. The last
  // holds spots of up to 10^6 counts, whose blocks' first limits lie beyond
  // the values the background's rounds count one by one. The very last
  // crosses spots with whole columns of excluded pixels brighter than any
  // other, which the spots' regions take.
  std::mt19937 gen(99);
  for (int trial = 0; trial < 17; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const bool big = trial >= 12 && trial < 15;
    const int32_t nrow = big ? 200 + 40 * (trial - 12) : 60 + 20 * (trial % 3);
    const int32_t ncol = big ? 160 + 20 * (trial - 12) : 80 + 20 * (trial % 2);
    std::vector<spot> spots;
    std::uniform_real_distribution<double> uz(1, nrow), ux(1, ncol), ua(50, trial == 15 ? 1.0e6 : 400), us(0.8, big ? 6.0 : 3.0);
    for (int k = 0; k < (big ? 60 : 25); ++k) spots.push_back({uz(gen), ux(gen), ua(gen), us(gen)});
    owned_image img = peaks_test::poisson_image(nrow, ncol, 5.0 + trial, spots, 1000 + trial);
    std::bernoulli_distribution zero(0.03), ex(0.02);
    std::vector<uint8_t> excl(img.data.size(), 0);
    for (std::size_t k = 0; k < img.data.size(); ++k) {
      if (zero(gen)) img.data[k] = 0;
      if (ex(gen)) excl[k] = 1;
    }
    if (trial == 16)
      for (std::size_t s = 0; s < 6; ++s) {
        // A whole column two beside a spot's centre, excluded and bright.
        const auto col = static_cast<int32_t>(spots[s].x) + 2;
        if (col < 1 || col > ncol) continue;
        for (int32_t r = 1; r <= nrow; ++r) {
          const auto k = static_cast<std::size_t>(col - 1) * static_cast<std::size_t>(nrow) + static_cast<std::size_t>(r - 1);
          img.data[k] = 20000;
          excl[k] = 1;
        }
      }
    const std::array<int32_t, 6> fnd{3 + trial % 5, 8, 1 + trial % 4, 3, 1 + trial % 3, 10 + 10 * (trial % 2)};
    owned_mask m1(img, big ? int8_t{0x41} : int8_t{0}), m2(img);
    if (big)
      for (std::size_t k = 0; k < m1.data.size(); k += 7) m1.data[k] = static_cast<int8_t>(k % 3 == 0 ? -1 : 0x4A);
    peak_list_type fast, slow;
    const cexcl_u8 ev(excl.data(), nrow, ncol);
    testing::internal::CaptureStdout();
    peak_find_threshold(fnd, img.cview(), m1.view(), ev, fast);
    literal_threshold(fnd, img.cview(), m2.view(), ev, slow);
    testing::internal::GetCapturedStdout();
    ASSERT_GT(slow.n, 0);
    ASSERT_EQ(fast.n, slow.n);
    for (int32_t i = 0; i < fast.n; ++i) expect_same_peak(fast.peak[i], slow.peak[i], i);
    EXPECT_EQ(m1.data, m2.data);
    expect_every_table_same(fnd, img, ev, fast, m1);
  }
}

// A region whose box is too large for the search's copy of it is read from
// the image itself, with the same results: the rim of a plateau of 700 x 700
// pixels over most of the image (its blocks inside stand at its level), with
// a few spots on it and beside it.
TEST(ThresholdSearch, ARegionLargerThanItsCopyIsReadFromTheImage) {
  const int32_t nrow = 750, ncol = 800;
  owned_image img = peaks_test::poisson_image(
      nrow, ncol, 20.0, {{380.3, 400.2, 4000.0, 6.0}, {150.6, 700.4, 900.0, 3.0}, {700.1, 90.8, 1500.0, 2.5}}, 77);
  for (int32_t x = 40; x <= 740; ++x)
    for (int32_t z = 30; z <= 730; ++z) img.at(z, x) += 400 + (z * 7 + x * 3) % 50;
  owned_mask mask(img);
  peak_list_type list;
  const std::array<int32_t, 6> fnd{10, 8, 20, 3, 8, 50};
  peak_find_threshold(fnd, img.cview(), mask.view(), cexcl_u8(), list);
  ASSERT_GE(list.n, 1);
  EXPECT_GT(list.peak[0].npix, 50000);
  expect_as_literal(fnd, img, cexcl_u8(), list, mask);
  expect_every_table_same(fnd, img, cexcl_u8(), list, mask);
}

// A region takes the pixels above its threshold whether excluded or not. A
// column's stretch of a block whose counted pixels all lie under the
// threshold holds bright pixels still when the bright ones are excluded: a
// blob of 3 x 3 with an excluded bright stretch of 11 rows in the column
// beside it is one region of 20 pixels, all 500 above the background.
TEST(ThresholdSearch, ARegionTakesTheExcludedBrightStretchBesideIt) {
  owned_image img = blobs({{25, 60, 510}});
  std::vector<uint8_t> excl(img.data.size(), 0);
  for (int32_t z = 20; z <= 30; ++z) {
    img.at(z, 62) = 510;
    excl[static_cast<std::size_t>(z - 1) + static_cast<std::size_t>(img.nrow) * (62 - 1)] = 1;
  }
  const cexcl_u8 ev(excl.data(), img.nrow, img.ncol);
  owned_mask mask(img);
  peak_list_type list;
  const std::array<int32_t, 6> fnd{15, 8, 9, 3, 8, 50};
  peak_find_threshold(fnd, img.cview(), mask.view(), ev, list);
  ASSERT_EQ(list.n, 1);
  EXPECT_EQ(list.peak[0].npix, 20);
  EXPECT_FLOAT_EQ(list.peak[0].intensity, 20 * 500.0f);
  EXPECT_FLOAT_EQ(list.peak[0].pos[0], 25.0f);
  EXPECT_FLOAT_EQ(list.peak[0].pos[1], (3 * 59 + 3 * 60 + 3 * 61 + 11 * 62) / 20.0f);
  EXPECT_EQ(mask.at(20, 62), mask_region);
  expect_as_literal(fnd, img, ev, list, mask);
}

// Spots that reach the image's outer rows or columns are kept and named as
// cut by the edge: one at the left edge, a strong one 3.8 px from the top
// (its trace used to step off the image, and the spot was lost), with two
// spots sharing the first one's rows, one with the same first row, one
// starting lower, which stay whole.
TEST(ThresholdSearch, SpotsAtTheEdgeAreKeptAndNamed) {
  const int32_t nrow = 200, ncol = 300;
  const spot edge{100.3, 1.8, 2000.0, 1.6}, top{3.8, 200.4, 20000.0, 2.0}, same_rows{100.4, 150.6, 1800.0, 1.6},
      lower{103.7, 250.2, 1500.0, 1.6};
  owned_image img = peaks_test::poisson_image(nrow, ncol, 40.0, {edge, top, same_rows, lower});
  owned_mask mask(img);
  peak_list_type list;
  const std::array<int32_t, 6> fnd{30, 8, 9, 3, 8, 50};
  const threshold_found found = peak_find_threshold(fnd, img.cview(), mask.view(), cexcl_u8(), list);
  ASSERT_EQ(list.n, 4);
  const auto number_of = [&](const spot& sp) {
    for (int32_t i = 0; i < list.n; ++i)
      if (std::hypot(list.peak[i].pos[0] - sp.z, list.peak[i].pos[1] - sp.x) < 1.5) return i + 1;
    return 0;
  };
  for (const spot& sp : {same_rows, lower}) {
    const int32_t i = number_of(sp);
    ASSERT_GT(i, 0);
    EXPECT_NEAR(list.peak[i - 1].pos[0], sp.z, 0.2);
    EXPECT_NEAR(list.peak[i - 1].pos[1], sp.x, 0.2);
  }
  std::vector<int32_t> want{number_of(edge), number_of(top)};
  std::sort(want.begin(), want.end());
  EXPECT_GT(want[0], 0);
  std::vector<int32_t> got = found.edge_peaks;
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);
  // Cut by the edge, the centre leans inwards.
  EXPECT_GT(list.peak[number_of(top) - 1].pos[0], top.z);
  EXPECT_EQ(mask.at(1, 200), mask_region);
  expect_as_literal(fnd, img, cexcl_u8(), list, mask);
}

// The lists and masks of two images of 1000 x 2000 pixels, each with two
// sets of parameters, pinned as hashes of every field the search writes
// and of the mask, from when the kernels were rewritten for every lane
// width (and the same before it): a grid of wide strong spots, whose every
// block takes the background's clipping, and a grid of narrow spots over
// three decades, with zero counts and an excluded rectangle. Any change of
// a bit in a result shows here, with every table of kernels.
uint64_t result_hash(const peak_list_type& list, const threshold_found& found, const owned_mask& mask) {
  uint64_t h = 1469598103934665603ull;
  const auto add = [&](const auto& v) {
    unsigned char b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    for (const unsigned char c : b) h = (h ^ c) * 1099511628211ull;
  };
  add(list.n);
  for (const peak_type& p : list.peak) {
    add(p.npix);
    add(p.cdm);
    add(p.pos);
    add(p.lmax);
    add(p.lmin);
    add(p.axis_angle);
    add(p.intensity);
  }
  for (const int32_t e : found.edge_peaks) add(e);
  for (const int8_t m : mask.data) add(m);
  return h;
}

TEST(ThresholdSearch, ResultsArePinned) {
  struct pinned_case {
    int image;
    std::array<int32_t, 6> fnd;
    int32_t peaks;
    uint64_t hash;
  };
  const pinned_case cases[] = {
      {0, {30, 8, 30, 3, 8, 50}, 200, 0x9260913780a5384cull},
      {0, {10, 8, 9, 3, 3, 37}, 217, 0x8971ad7f0e7a0380ull},
      {1, {30, 8, 30, 3, 8, 50}, 194, 0x26f3ae36809d69dfull},
      {1, {10, 8, 9, 3, 3, 37}, 195, 0x6e402ac393f9d858ull},
  };
  const int32_t nrow = 1000, ncol = 2000;
  std::array<owned_image, 2> images;
  std::array<std::vector<uint8_t>, 2> excl;
  for (int which = 0; which < 2; ++which) {
    std::vector<spot> spots = peaks_test::spot_grid(nrow, ncol, 100, 3000.0, 30000.0, which == 0 ? 10.0 : 2.0);
    if (which == 1)
      for (std::size_t i = 0; i < spots.size(); ++i) spots[i].amplitude = 30.0 + 97.0 * static_cast<double>((i * 7919) % 300);
    images[which] = peaks_test::poisson_image_tabled(nrow, ncol, 50.0, spots, 31 + which);
    excl[which].assign(images[which].data.size(), 0);
    if (which == 1) {
      for (int32_t x = 700; x <= 900; ++x)
        for (int32_t z = 200; z <= 420; ++z) excl[1][static_cast<std::size_t>(z - 1) + static_cast<std::size_t>(nrow) * (x - 1)] = 1;
      for (std::size_t k = 0; k < images[1].data.size(); k += 97) images[1].data[k] = 0;
    }
  }
  for (const threshold_kernels& k : threshold_kernel_tables()) {
    if (!threshold_kernels_run_here(k)) continue;
    threshold_work work;
    threshold_work_use(work, k);
    for (const pinned_case& c : cases) {
      SCOPED_TRACE(std::string(k.name) + ", image " + std::to_string(c.image) + ", blocks " + std::to_string(c.fnd[5]));
      const owned_image& img = images[c.image];
      owned_mask mask(img);
      peak_list_type list;
      const threshold_found found =
          peak_find_threshold(c.fnd, img.cview(), mask.view(), cexcl_u8(excl[c.image].data(), nrow, ncol), list, work);
      EXPECT_EQ(list.n, c.peaks);
      EXPECT_EQ(result_hash(list, found, mask), c.hash);
    }
  }
}

TEST(ThresholdSearch, EllipseOfMomentsAndOfItsQuadraticForm) {
  struct ellipse_case {
    mat2f m;  // [[Sxx, Szx], [Szx, Szz]]
    float lmax, lmin, angle;
  };
  const float r2 = std::sqrt(2.0f);
  const ellipse_case cases[] = {
    {{{{2, 0}, {0, 2}}}, 2, 2, 0},                             // circle: angle 0
    {{{{8, 0}, {0, 2}}}, 4, 2, 0},                             // long along x
    {{{{2, 0}, {0, 8}}}, 4, 2, 90},                            // long along z
    {{{{5, 3}, {3, 5}}}, 4, 2, 45},                            // eigenvalues 8 and 2 at 45 degrees
    {{{{5, -3}, {-3, 5}}}, 4, 2, -45},
    {{{{1, 0}, {0, 0}}}, r2, 0, 0},                            // one row only
  };
  for (const auto& c : cases) {
    float a, b, t;
    sigma_ellipse(c.m, a, b, t);
    EXPECT_NEAR(a, c.lmax, 1e-5);
    EXPECT_NEAR(b, c.lmin, 1e-5);
    EXPECT_NEAR(t, c.angle, 1e-4);
    const float det = c.m[0][0] * c.m[1][1] - c.m[0][1] * c.m[1][0];
    if (det == 0) continue;
    const mat2f q{{{c.m[1][1] / (2 * det), -c.m[0][1] / (2 * det)}, {-c.m[1][0] / (2 * det), c.m[0][0] / (2 * det)}}};
    itens_ellipse(q, a, b, t);
    EXPECT_NEAR(a, c.lmax, 1e-5);
    EXPECT_NEAR(b, c.lmin, 1e-5);
    EXPECT_NEAR(t, c.angle, 1e-4);
  }
  int32_t a = 1, b = 10, c = 10;
  check_limits(a, b, c, 4.7f, 3.2f, 12.0f);
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 3);
  EXPECT_EQ(c, 10);
}

}  // namespace
