// peaks/threshold_search.cpp: the threshold peak search. Spots are regions
// above a block-wise threshold, traced along their boundary, filled row by
// row, measured (centroid, ellipse, intensity) and then cleaned.
//
// Speed: after each region the search goes on from the row of its seed. The
// pixels of that row before the seed were already found not to be seeds and
// a region only ever takes pixels (their work value becomes 0), so the scan
// resumes at the seed itself instead of the start of the row: one sweep over
// the image instead of one row rescan per region. The only pixel a region can
// turn into a seed is the one its centroid marks 1 (a pixel that was -1); the
// scan resumes there when it lies before the seed in the seed's row.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "peaks/excluded_regions.hpp"
#include "peaks/peak_search.hpp"
#include "peaks/rounding.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/math_general.hpp"

namespace tessaryne {

namespace {


// Background and threshold per block, with the tables that take a pixel to
// its block. Pixels beyond the last whole block take the nearest block; an
// image smaller than one block in a direction is one block that way.
struct block_table {
  int32_t height = 1, width = 1, nbz = 1, nbx = 1;
  std::vector<int32_t> bkg, thr;
  std::vector<int32_t> row_base;  // row z (from 1) -> block row * nbx
  std::vector<int32_t> col_off;   // column x (from 1) -> block column

  int32_t index(int32_t z, int32_t x) const { return row_base[z] + col_off[x]; }
};

void build_blocks(cimage_i32 image, cmask_i8 mask, int32_t b, float cutoff, block_table& t,
                  progress_reporter* progress) {
  const int32_t nrow = image.nrow, ncol = image.ncol;
  t.nbz = nrow / b;
  t.nbx = ncol / b;
  t.height = b;
  t.width = b;
  if (t.nbz == 0) {
    t.nbz = 1;
    t.height = nrow;
  }
  if (t.nbx == 0) {
    t.nbx = 1;
    t.width = ncol;
  }
  t.bkg.assign(static_cast<std::size_t>(t.nbz) * t.nbx, 0);
  t.thr.assign(t.bkg.size(), 0);
  t.row_base.assign(static_cast<std::size_t>(nrow) + 1, 0);
  t.col_off.assign(static_cast<std::size_t>(ncol) + 1, 0);
  for (int32_t z = 1; z <= nrow; ++z) t.row_base[z] = std::min((z - 1) / t.height, t.nbz - 1) * t.nbx;
  for (int32_t x = 1; x <= ncol; ++x) t.col_off[x] = std::min((x - 1) / t.width, t.nbx - 1);

  for (int32_t br = 0; br < t.nbz; ++br) {
    for (int32_t bc = 0; bc < t.nbx; ++bc) {
      int32_t n = 0;
      float s = 0.0f;
      for (int32_t x = bc * t.width + 1; x <= bc * t.width + t.width; ++x) {
        const int32_t* d = image.col(x);
        const int8_t* m = mask.col(x);
        for (int32_t z = br * t.height + 1; z <= br * t.height + t.height; ++z) {
          if (m[z - 1] == mask_no_seed) continue;
          ++n;
          s += static_cast<float>(d[z - 1]);
        }
      }
      const std::size_t k = static_cast<std::size_t>(br) * t.nbx + bc;
      if (n == 0) continue;  // bkg and thr stay 0
      const float mean = s / static_cast<float>(n);
      // A block of negative counts has no counting sigma; its threshold is
      // held at 0 or more, so that a taken pixel (work value 0) can never be
      // a seed again and the scan always ends.
      const float root = mean > 0.0f ? std::sqrt(mean) : 0.0f;
      t.bkg[k] = nint_sp(mean);
      t.thr[k] = std::max(nint_sp(mean + cutoff * root), 0);
    }
    if (progress != nullptr)
      progress->progressupdate(static_cast<int32_t>(30.0f * static_cast<float>(br * t.height + 1) /
                                                    static_cast<float>(nrow)));
  }
}

// One region's sums, in the order the fill takes its pixels.
struct region_sums {
  int32_t npix = 0;
  int64_t s = 0;  // a 32-bit sum in the original arithmetic; 64 bits cannot wrap
  float i = 0, sz = 0, sx = 0, szv = 0, sxv = 0;
};

}  // namespace

void sigma_ellipse(const mat2f& m, float& lmax, float& lmin, float& angle) {
  const double a = m[0][0], b = m[0][1], c = m[1][1];
  const double h = 0.5 * (a + c);
  const double d = std::sqrt(0.25 * (a - c) * (a - c) + b * b);
  const double l1 = h + d, l2 = h - d;
  lmax = static_cast<float>(l1 > 0.0 ? std::sqrt(2.0 * l1) : 0.0);
  lmin = static_cast<float>(l2 > 0.0 ? std::sqrt(2.0 * l2) : 0.0);
  // atan2(0, 0) is 0: a circle, or a region without spread, has angle 0.
  double t = 0.5 * std::atan2(2.0 * b, a - c) * vorx::to_deg;
  if (t <= -90.0) t += 180.0;
  angle = static_cast<float>(t);
}

void itens_ellipse(const mat2f& q, float& lmax, float& lmin, float& angle) {
  // q = m^-1 / 2 shares the axes of m; its smaller eigenvalue mu belongs to
  // the major axis, whose semi-axis is 1 / sqrt(mu).
  const double a = q[0][0], b = q[0][1], c = q[1][1];
  const double h = 0.5 * (a + c);
  const double d = std::sqrt(0.25 * (a - c) * (a - c) + b * b);
  const double mu_big = h + d, mu_small = h - d;
  lmax = static_cast<float>(mu_small > 0.0 ? 1.0 / std::sqrt(mu_small) : 0.0);
  lmin = static_cast<float>(mu_big > 0.0 ? 1.0 / std::sqrt(mu_big) : 0.0);
  if (d == 0.0) {
    angle = 0.0f;
    return;
  }
  double t = 0.5 * std::atan2(2.0 * b, a - c) * vorx::to_deg + 90.0;
  if (t > 90.0) t -= 180.0;
  angle = static_cast<float>(t);
}

void check_limits(int32_t& a, int32_t& b, int32_t& c, float x, float y, float z) {
  if (x > static_cast<float>(a)) a = static_cast<int32_t>(x);
  if (y < static_cast<float>(b)) b = static_cast<int32_t>(y);
  if (z < static_cast<float>(c)) c = static_cast<int32_t>(z);
}

void peak_find_threshold(fnd_params fnd_param, cimage_i32 image, mask_i8 mask, cexcl_u8 mask_excl,
                         peak_list_type& peak_list, progress_reporter* progress) {
  peak_list.clear();
  if (progress != nullptr) progress->progresschangesub("Preparation");
  const int32_t nrow = image.nrow, ncol = image.ncol;
  if (image.empty() || !mask.same_shape(image)) {
    std::puts("=> Threshold peak search: the peak mask does not match the image; nothing searched");
    return;
  }
  const bool have_excl = !mask_excl.empty();
  if (have_excl && !mask_excl.same_shape(image)) {
    std::puts("=> Threshold peak search: the exclusion mask does not match the image; nothing searched");
    return;
  }
  const int32_t b = fnd_param[5];
  if (b < 1) {
    std::puts("=> Threshold peak search: the block size must be 1 or more; nothing searched");
    return;
  }
  const int32_t min_dist = fnd_param[0];
  const int32_t min_area = fnd_param[2];
  const float cutoff = static_cast<float>(fnd_param[4]);
  const std::size_t npx = image.size();

  // Mask: 0, then -1 on zero counts and excluded pixels.
  for (std::size_t k = 0; k < npx; ++k) {
    const bool dead = image.data[k] == 0 || (have_excl && mask_excl.data[k] != 0);
    mask.data[k] = dead ? mask_no_seed : mask_none;
  }

  if (progress != nullptr) progress->progresschangesub("Local background calculation");
  block_table blk;
  build_blocks(image, mask, b, cutoff, blk, progress);

  std::vector<int32_t> work(image.data, image.data + npx);
  image_i32 wk(work.data(), nrow, ncol);
  if (progress != nullptr) progress->progresschangesub("Processing frames");

  const auto thr_at = [&](int32_t z, int32_t x) { return blk.thr[blk.index(z, x)]; };
  const auto bkg_at = [&](int32_t z, int32_t x) { return blk.bkg[blk.index(z, x)]; };

  // Seed candidates, row-major (z - 1) * ncol + (x - 1), so that the scan
  // for the next seed runs over contiguous bytes. A flag may be stale (its
  // pixel taken since); the scan checks the live condition when it stops.
  const int32_t zs_lo = 3, zs_hi = nrow - 2, xs_lo = 3, xs_hi = ncol - 2;
  std::vector<uint8_t> cand;
  const bool can_seed = zs_lo <= zs_hi && xs_lo <= xs_hi;
  if (can_seed) {
    cand.assign(npx, 0);
    for (int32_t x = xs_lo; x <= xs_hi; ++x) {
      const int32_t* d = image.col(x);
      const int8_t* m = mask.col(x);
      for (int32_t z = zs_lo; z <= zs_hi; ++z)
        if (m[z - 1] != mask_no_seed && d[z - 1] > thr_at(z, x))
          cand[static_cast<std::size_t>(z - 1) * ncol + (x - 1)] = 1;
    }
  }
  const auto is_seed = [&](int32_t z, int32_t x) { return mask(z, x) != mask_no_seed && wk(z, x) > thr_at(z, x); };

  std::vector<int32_t> xmin_r(static_cast<std::size_t>(nrow) + 2, ncol + 1), xmax_r(static_cast<std::size_t>(nrow) + 2, 0);
  std::vector<peak_type> found(max_threshold_peaks);
  int32_t p = 0;
  int32_t scan_z = zs_lo, scan_x = xs_lo;  // where the search for the next seed starts

  while (can_seed) {
    // Step 5: the next seed at or after (scan_z, scan_x) in row order.
    int32_t z0 = 0, x0 = 0;
    for (int32_t z = scan_z; z <= zs_hi && z0 == 0; ++z) {
      uint8_t* row = cand.data() + static_cast<std::size_t>(z - 1) * ncol;
      int32_t x = (z == scan_z) ? scan_x : xs_lo;
      while (x <= xs_hi) {
        void* hit = std::memchr(row + (x - 1), 1, static_cast<std::size_t>(xs_hi - x + 1));
        if (hit == nullptr) break;
        x = static_cast<int32_t>(static_cast<uint8_t*>(hit) - row) + 1;
        if (is_seed(z, x)) {
          z0 = z;
          x0 = x;
          break;
        }
        row[x - 1] = 0;
        ++x;
      }
    }
    if (z0 != 0) ++p;
    if (progress != nullptr) progress->progressupdate(30 + p % 60);
    if (p == max_threshold_peaks) {
      std::puts(("=> WARNING! maximum number of peaks reached! " + vorx::write_i(max_threshold_peaks - 1, 6) +
                 " ... Increase the CutOff!, now at: " + vorx::write_i(fnd_param[4], 3))
                    .c_str());
      p = max_threshold_peaks - 1;
      break;
    }
    if (z0 == 0) break;

    // Step 6: square tracing of the region's boundary.
    int32_t zmax = z0, ztop = z0;
    {
      int32_t z = z0, x = x0, dz = 0, dx = 1;
      bool off = false;
      for (;;) {
        if (wk(z, x) > thr_at(z, x)) {
          xmax_r[z] = std::max(xmax_r[z], x);
          xmin_r[z] = std::min(xmin_r[z], x);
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
        if (z < 1 || x < 1 || z > nrow || x > ncol) {
          off = true;
          break;
        }
        if (z == z0 && x == x0 && (dz == -1 || dx == 1)) break;
      }
      if (off) {
        --p;
        for (int32_t r = ztop; r <= zmax; ++r) {
          xmin_r[r] = ncol + 1;
          xmax_r[r] = 0;
        }
        scan_z = z0 + 1;
        scan_x = xs_lo;
        continue;
      }
    }

    // Step 7: fill rows z0..zmax over their extents, row by row.
    region_sums r;
    for (int32_t z = z0; z <= zmax; ++z) {
      for (int32_t x = xmin_r[z]; x <= xmax_r[z]; ++x) {
        int32_t& w = wk(z, x);
        if (!(w > thr_at(z, x))) continue;
        const int32_t v = w - bkg_at(z, x);
        ++r.npix;
        r.s += v;
        const float fv = static_cast<float>(v), fz = static_cast<float>(z), fx = static_cast<float>(x);
        r.i += fv;
        r.sz += fz;
        r.sx += fx;
        r.szv += fz * fv;
        r.sxv += fx * fv;
        w = 0;
        mask(z, x) = mask_region;
      }
    }

    scan_z = z0;
    scan_x = x0;
    if (r.npix < min_area) {
      // Step 8.1: too small; its pixels stay taken.
      for (int32_t z = z0; z <= zmax; ++z)
        for (int32_t x = xmin_r[z]; x <= xmax_r[z]; ++x)
          if (mask(z, x) == mask_region) mask(z, x) = mask_none;
      --p;
    } else {
      peak_type& e = found[static_cast<std::size_t>(p - 1)];
      e = peak_type{};
      e.cdm = {r.sz / static_cast<float>(r.npix), r.sx / static_cast<float>(r.npix)};
      e.pos = {r.szv / r.i, r.sxv / r.i};
      // A region whose values do not stand above its background (a negative
      // cut-off) has no weighted centre; it is dropped like one whose centre
      // lies off the image.
      const bool centred = std::isfinite(e.pos[0]) && std::isfinite(e.pos[1]) &&
                           std::fabs(e.pos[0]) < 2.0e9f && std::fabs(e.pos[1]) < 2.0e9f;
      const int32_t zr = centred ? nint_sp(e.pos[0]) : 0, xr = centred ? nint_sp(e.pos[1]) : 0;
      if (zr < 1 || xr < 1 || zr > nrow || xr > ncol) {
        std::puts("  WARNING: indices of peak outside the frame!  ... peak discarded");
        --p;
      } else {
        mask(zr, xr) = mask_peak;
        // The one pixel a region can turn into a seed: see the file comment.
        if (zr >= zs_lo && zr <= zs_hi && xr >= xs_lo && xr <= xs_hi && is_seed(zr, xr)) {
          cand[static_cast<std::size_t>(zr - 1) * ncol + (xr - 1)] = 1;
          if (zr == z0 && xr < x0) scan_x = xr;
        }
        // Step 9: moments over the same ranges, from the image itself.
        float sxx = 0, szz = 0, szx = 0;
        for (int32_t z = z0; z <= zmax; ++z) {
          for (int32_t x = xmin_r[z]; x <= xmax_r[z]; ++x) {
            const int32_t d = image(z, x);
            if (!(d > thr_at(z, x))) continue;
            const float w = static_cast<float>(d - bkg_at(z, x)) / r.i;
            const float ddz = static_cast<float>(z) - e.pos[0], ddx = static_cast<float>(x) - e.pos[1];
            sxx += w * ddx * ddx;
            szz += w * ddz * ddz;
            szx += w * ddz * ddx;
          }
        }
        const mat2f m{{{sxx, szx}, {szx, szz}}};
        sigma_ellipse(m, e.lmax, e.lmin, e.axis_angle);
        e.npix = r.npix;
        e.intensity = static_cast<float>(r.s);
      }
    }
    for (int32_t z = ztop; z <= zmax; ++z) {
      xmin_r[z] = ncol + 1;
      xmax_r[z] = 0;
    }
  }

  // Step 10 onwards: cleaning.
  if (progress != nullptr) {
    progress->progressupdate(90);
    progress->progresschangesub("Cleaning found peaks");
  }
  if (p == 0) return;

  std::vector<int32_t> key_z(static_cast<std::size_t>(p)), key_x(key_z.size()), ident(key_z.size()), by_z(key_z.size()),
      order(key_z.size());
  for (int32_t i = 0; i < p; ++i) {
    key_z[i] = nint_sp(found[i].pos[0]);
    key_x[i] = nint_sp(found[i].pos[1]);
    ident[i] = i + 1;
  }
  vorx::in_sort(key_z, p, ident, by_z);
  vorx::in_sort(key_x, p, by_z, order);
  std::vector<peak_type> ordered(static_cast<std::size_t>(p));
  for (int32_t i = 0; i < p; ++i) ordered[i] = found[static_cast<std::size_t>(order[i] - 1)];
  found.clear();
  found.shrink_to_fit();
  std::vector<uint8_t> gone(ordered.size(), 0);
  const auto near_pixel = [&](const peak_type& e) -> int8_t& { return mask(nint_sp(e.pos[0]), nint_sp(e.pos[1])); };

  for (int32_t i = 0; i < p; ++i) {
    const peak_type& e = ordered[i];
    if (have_excl && mask_excl(nint_sp(e.pos[0]), nint_sp(e.pos[1])) != 0) {
      gone[i] = 1;
      near_pixel(e) = mask_none;
    }
  }
  for (int32_t i = 0; i < p; ++i) {
    if (ordered[i].intensity < 1.0f) {
      gone[i] = 1;
      near_pixel(ordered[i]) = mask_none;
    }
  }
  // d squared in 64 bits: a distance from a job file may exceed 46340.
  const float d2 = static_cast<float>(static_cast<int64_t>(min_dist) * min_dist);
  for (int32_t i = 0; i + 1 < p; ++i) {
    const peak_type& a = ordered[i];
    const int32_t ax = nint_sp(a.pos[1]);
    for (int32_t j = i + 1; j < p; ++j) {
      const peak_type& c = ordered[j];
      if (nint_sp(c.pos[1]) - ax > min_dist) break;
      const float ddz = a.pos[0] - c.pos[0], ddx = a.pos[1] - c.pos[1];
      if (ddz * ddz + ddx * ddx < d2) {
        if (a.intensity <= c.intensity) {
          gone[i] = 1;
          near_pixel(a) = mask_none;
        } else {
          gone[j] = 1;
          near_pixel(c) = mask_none;
        }
      }
    }
  }

  std::vector<peak_type> kept;
  kept.reserve(ordered.size());
  for (int32_t i = 0; i < p; ++i)
    if (!gone[i]) kept.push_back(ordered[i]);
  const int32_t n = static_cast<int32_t>(kept.size());
  std::vector<float> inten(kept.size());
  for (int32_t i = 0; i < n; ++i) inten[i] = kept[i].intensity;
  std::vector<int32_t> idx(kept.size());
  if (n > 0) vorx::sort_r(inten, n, idx);
  peak_list.n = n;
  peak_list.peak.resize(kept.size());
  for (int32_t i = 0; i < n; ++i) peak_list.peak[i] = kept[static_cast<std::size_t>(idx[n - 1 - i] - 1)];
  if (progress != nullptr) progress->progressupdate(100);
}

void peak_find_threshold(fnd_params fnd_param, cimage_i32 image, mask_i8 mask, const excluded_regions_type& /*exclr*/,
                         peak_list_type& peak_list, progress_reporter* progress) {
  peak_find_threshold(fnd_param, image, mask, mask_excl.view(), peak_list, progress);
}

}  // namespace tessaryne
