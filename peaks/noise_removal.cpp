// peaks/noise_removal.cpp: bright-spot removal. Isolated bright pixels
// (zingers, hot pixels) are replaced by the median of their neighbourhood;
// the older variant finds specks by their slope profile instead.
//
// The neighbourhood is centred on the pixel. A square reaching one pixel
// further down and right than up and left (side K + 1 for an odd K) gave
// the pixels below and right of a sharp spot's peak a median taken mostly
// off the spot, so those were cut and every spot's centre moved up and
// left (half a pixel for spots of sigma 2 px). A centred median alone still
// cuts the cores and steep flanks of narrow spots, which stand above the
// median of any wider square: the centres of spots of sigma 2 px moved by
// up to 0.07 px at K = 5 and 0.4 px at K = 7. Such pixels keep their counts
// when a spot's profile explains them (explained_by_a_spot); what no
// profile explains, a hot pixel or any cluster of them, goes as the median
// takes it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "peaks/image_treatment.hpp"
#include "peaks/peak_search.hpp"
#include "peaks/rounding.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/math_general.hpp"

namespace tessaryne {

namespace {
constexpr int32_t noise_block = 50;

// The narrowest spot the correction leaves whole: sigma in pixels.
constexpr double narrowest_spot = 1.5;
// How far, in counting sigmas, a count may lie off the profile.
constexpr double counting_sigmas = 2.0;

// The least product of two excesses at opposite offsets (dr, dc) from a
// pixel, over its own excess squared, on a spot of sigma narrowest_spot or
// wider, for 0 <= dc <= h, -h <= dr <= h: at [dc * side + dr + h].
std::vector<double> profile_products(int32_t h) {
  const int32_t side = 2 * h + 1;
  std::vector<double> q(static_cast<std::size_t>(h + 1) * static_cast<std::size_t>(side));
  for (int32_t dc = 0; dc <= h; ++dc)
    for (int32_t dr = -h; dr <= h; ++dr)
      q[static_cast<std::size_t>(dc * side + dr + h)] =
          std::exp(-static_cast<double>(dr * dr + dc * dc) / (narrowest_spot * narrowest_spot));
  return q;
}

// Whether a spot's profile explains the count v at (i, j) over the
// background b. On a Gaussian spot of sigma s the excesses e over the
// background at offsets d and -d from any pixel P, wherever P stands on
// the spot, make e(P + d) e(P - d) = e(P)^2 exp(-|d|^2 / s^2), and a wider
// spot's make more. So every pair of the square about P must hold at least
// what a spot of sigma narrowest_spot gives, within their counting noise.
// A hot pixel, and every pixel of a small cluster of them (2 x 2, an L, a
// plus, 3 x 3), has a near pair with one end off it at the background,
// which no such spot has; a cluster the median leaves covers more than half
// the square anyway.
bool explained_by_a_spot(cimage_i32 image, int32_t i, int32_t j, int32_t h, double b, const std::vector<double>& q) {
  const auto noise = [](double count) { return counting_sigmas * std::sqrt(std::max(count, 1.0)); };
  const auto at_most = [&](int32_t count) { return std::max(count - b, 0.0) + noise(count); };
  const double v = image(i, j);
  const double at_least = std::max(v - b - noise(v), 0.0);
  const double e2 = at_least * at_least;
  const int32_t side = 2 * h + 1;
  for (int32_t dc = 0; dc <= h; ++dc) {
    const int32_t* ahead = image.col(j + dc);
    const int32_t* behind = image.col(j - dc);
    for (int32_t dr = dc == 0 ? 1 : -h; dr <= h; ++dr)
      if (at_most(ahead[i + dr - 1]) * at_most(behind[i - dr - 1]) < e2 * q[static_cast<std::size_t>(dc * side + dr + h)])
        return false;
  }
  return true;
}
}  // namespace

void noise_out(int32_t kernel, int32_t percent, image_i32 image, progress_reporter* progress) {
  if (progress != nullptr) progress->progresschangesub("Eliminating bright spots");
  const int32_t nrow = image.nrow, ncol = image.ncol, k = kernel;
  const float f = 1.0f + static_cast<float>(percent) * 0.01f;
  const int32_t h = std::max(1, k / 2);
  const int32_t side = 2 * h + 1;

  // Block thresholds over the whole 50 x 50 blocks.
  const int32_t nby = nrow / noise_block, nbx = ncol / noise_block;
  const bool blocks = !image.empty() && nrow >= noise_block && ncol >= noise_block;
  std::vector<int32_t> thr;
  if (blocks) {
    thr.resize(static_cast<std::size_t>(nby) * nbx);
    for (int32_t a = 0; a < nby; ++a) {
      for (int32_t b = 0; b < nbx; ++b) {
        int32_t vmax = image(a * noise_block + 1, b * noise_block + 1), vmin = vmax;
        for (int32_t x = b * noise_block + 1; x <= (b + 1) * noise_block; ++x)
          for (int32_t z = a * noise_block + 1; z <= (a + 1) * noise_block; ++z) {
            vmax = std::max(vmax, image(z, x));
            vmin = std::min(vmin, image(z, x));
          }
        const int64_t level = vmin + (4 * (static_cast<int64_t>(vmax) - vmin)) / 5;
        float s = 0.0f;
        int32_t n = 0;
        for (int32_t x = b * noise_block + 1; x <= (b + 1) * noise_block; ++x)
          for (int32_t z = a * noise_block + 1; z <= (a + 1) * noise_block; ++z)
            if (image(z, x) <= level) {
              s += static_cast<float>(image(z, x));
              ++n;
            }
        const float m = s / static_cast<float>(n);
        thr[static_cast<std::size_t>(a) * nbx + b] = nint_sp(m + 6.0f * (m > 0.0f ? std::sqrt(m) : 0.0f));
      }
    }
  }

  // The background the profiles stand on, block by block as the
  // thresholds, when a pixel of the block first needs it: the mean of the
  // block's counts without those of its spots. An image smaller than a
  // block is one block.
  std::vector<float> background(blocks ? thr.size() : 1, std::numeric_limits<float>::quiet_NaN());
  std::vector<int32_t> block_counts;
  const auto background_at = [&](int32_t brow, int32_t bcol) {
    float& b = background[blocks ? static_cast<std::size_t>(brow) * nbx + bcol : 0];
    if (std::isnan(b))
      b = blocks ? clipped_block_background(image, brow * noise_block + 1, (brow + 1) * noise_block,
                                            bcol * noise_block + 1, (bcol + 1) * noise_block, block_counts)
                 : clipped_block_background(image, 1, nrow, 1, ncol, block_counts);
    return static_cast<double>(b);
  };

  // Candidates, judged on the unchanged image; replacements come after.
  struct change {
    int32_t z, x, v;
  };
  std::vector<change> changes;
  // Candidates keep a margin of K from the border, which holds the square;
  // asked in 64 bits, since K is typed by the user, and only then is the
  // kernel buffer sized from it.
  const int64_t k64 = k;
  if (k >= 1 && nrow - k64 >= k64 + 1 && ncol - k64 >= k64 + 1) {
    std::vector<float> buf(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
    const std::vector<double> profile = profile_products(h);
    // A pixel above its block's threshold is a bright spot when it stands
    // above f times the median of its square and no spot's profile explains
    // it.
    const auto judge = [&](int32_t i, int32_t j, int32_t v, int32_t brow, int32_t bcol) {
      std::size_t q = 0;
      for (int32_t c = j - h; c <= j + h; ++c) {
        const int32_t* cc = image.col(c);
        for (int32_t r = i - h; r <= i + h; ++r) buf[q++] = static_cast<float>(cc[r - 1]);
      }
      float md = 0.0f;
      vorx::am_median(buf, static_cast<int>(buf.size()), md);
      if (nint_sp(md * f) < v && !explained_by_a_spot(image, i, j, h, background_at(brow, bcol), profile)) {
        const int32_t repl = nint_sp(md);
        // A replacement of 0 reads as "no replacement" and is not made.
        if (repl != 0) changes.push_back({i, j, repl});
      }
    };
    for (int32_t j = k + 1; j <= ncol - k; ++j) {
      const int32_t bcol = blocks ? std::min((j - 1) / noise_block, nbx - 1) : 0;
      const int32_t* col = image.col(j);
      // The rows block by block, each run under one threshold; the last
      // block row takes the rows beyond it. Without blocks there is no
      // threshold (no count is below the least integer).
      for (int32_t brow = 0; brow < std::max(nby, 1); ++brow) {
        const bool last_run = !blocks || brow == nby - 1;
        const int32_t first = std::max(k + 1, blocks ? brow * noise_block + 1 : 1);
        const int32_t last = last_run ? nrow - k : std::min(nrow - k, (brow + 1) * noise_block);
        const int32_t t = blocks ? thr[static_cast<std::size_t>(brow) * nbx + bcol] : std::numeric_limits<int32_t>::min();
        for (int32_t i = first; i <= last; ++i)
          if (col[i - 1] > t) judge(i, j, col[i - 1], brow, bcol);
        if (!blocks) break;
      }
      if (progress != nullptr)
        progress->progressupdate(static_cast<int32_t>(80.0f + 20.0f * static_cast<float>(j) / static_cast<float>(ncol - k)));
    }
  }
  for (const change& c : changes) image(c.z, c.x) = c.v;
  const int32_t n = static_cast<int32_t>(changes.size());
  const float share = image.empty() ? 0.0f
                                    : static_cast<float>(n) * 100.0f /
                                          (static_cast<float>(nrow) * static_cast<float>(ncol));
  std::puts(("=> Number of bright spots removed: " + vorx::write_i(n, 7) + " (" + vorx::write_f(share, 6, 2) + "%)").c_str());
}

void noise_out_old(float xmin, float ymin, float xmax, float ymax, int32_t n_rings, int32_t slope, image_i32 image,
                   progress_reporter* progress) {
  if (image.empty()) return;
  const int32_t nrow = image.nrow, ncol = image.ncol;
  const auto rn = [](float v) { return static_cast<int32_t>(std::clamp(std::round(static_cast<double>(v)), -2.0e9, 2.0e9)); };
  // The window's pixels, clipped to the image; the work runs on its interior.
  const int32_t wx1 = std::max(rn(xmin), 1), wx2 = std::min(rn(xmax), ncol);
  const int32_t wz1 = std::max(rn(ymin), 1), wz2 = std::min(rn(ymax), nrow);
  const int32_t x1 = wx1 + 1, x2 = wx2 - 1, z1 = wz1 + 1, z2 = wz2 - 1;
  std::vector<uint8_t> mark(image.size(), 0), grown(image.size(), 0);
  const image_view<uint8_t> m1(mark.data(), nrow, ncol), m2(grown.data(), nrow, ncol);

  if (progress != nullptr) progress->progresschangesub("Looking for bright spots");
  const cimage_i32 src = image;
  for (int32_t r = 1; r <= n_rings; ++r) {
    const std::array<int32_t, 6> with_r{0, slope, r, 0, 0, 0}, with_r1{0, slope, r + 1, 0, 0, 0};
    for (int32_t x = x1; x <= x2; ++x) {
      for (int32_t z = z1; z <= z2; ++z) {
        if (m1(z, x) != 0) continue;
        bool a = false, b = false;
        slope_check(x, z, xmin, ymin, xmax, ymax, src, with_r, a);
        if (!a) continue;
        slope_check(x, z, xmin, ymin, xmax, ymax, src, with_r1, b);
        if (!b) m1(z, x) = 1;
      }
      if (progress != nullptr)
        progress->progressupdate(static_cast<int32_t>(
            (static_cast<float>(x) / xmax / static_cast<float>(n_rings) +
             static_cast<float>(r - 1) / static_cast<float>(n_rings)) * 80.0f));
    }
  }

  if (progress != nullptr) progress->progresschangesub("Creating denoise mask");
  for (int32_t x = x1; x <= x2; ++x)
    for (int32_t z = z1; z <= z2; ++z)
      if (m1(z, x) != 0)
        for (int32_t c = std::max(x - 1, 1); c <= std::min(x + 1, ncol); ++c)
          for (int32_t r = std::max(z - 1, 1); r <= std::min(z + 1, nrow); ++r) m2(r, c) = 1;
  mark.swap(grown);

  if (progress != nullptr) progress->progresschangesub("Destroying noise");
  // Only marked pixels change and only unmarked ones are read, so the order
  // of the fill does not matter. The nearest unmarked pixel is looked for
  // over the whole window.
  for (int32_t x = x1; x <= x2; ++x) {
    for (int32_t z = z1; z <= z2; ++z) {
      if (m1(z, x) == 0) continue;
      float num = 0.0f, den = 0.0f;
      int found = 0;
      const auto look = [&](int32_t dz, int32_t dx) {
        for (int32_t s = 1;; ++s) {
          const int32_t r = z + s * dz, c = x + s * dx;
          if (r < wz1 || r > wz2 || c < wx1 || c > wx2) return;
          if (m1(r, c) == 0) {
            num += static_cast<float>(image(r, c)) / static_cast<float>(s);
            den += 1.0f / static_cast<float>(s);
            ++found;
            return;
          }
        }
      };
      look(-1, 0);
      look(1, 0);
      look(0, -1);
      look(0, 1);
      image(z, x) = found == 4 ? static_cast<int32_t>(num / den) : 0;
    }
    if (progress != nullptr)
      progress->progressupdate(static_cast<int32_t>(80.0f + static_cast<float>(x) * 20.0f / xmax));
  }
}

}  // namespace tessaryne
