// peaks/slope_search.cpp: the slope peak search, its pixel slope test and
// the marking of the surroundings of peaks.
//
// Phase 2 keeps a steep pixel when no pixel of its square is "greater": a
// higher value, or an equal value on a greater row, or on the same row in a
// greater column. That is the maximum of the key (value, row, column) over
// the square, which is separable: a running maximum down each column, then
// across the row at the steep pixels only. The cost no longer grows with
// (2d + 1)^2 per steep pixel, so a search that flags many pixels (a radius
// of 0, a slope of 0) stays linear in the window.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "peaks/box_sums.hpp"
#include "peaks/excluded_regions.hpp"
#include "peaks/peak_search.hpp"
#include "peaks/work_record_impl.hpp"

namespace tessaryne {

namespace {

// A bar value: the integer part, kept finite when a window bound is 0.
inline int32_t bar_value(float v) { return std::isfinite(v) ? static_cast<int32_t>(std::clamp(v, -1.0e6f, 1.0e6f)) : 0; }

// The pixels strictly inside the window (and inside the image) that the
// ring means may use. Pixel numbers are exact in single precision, so
// "c > xmin" is "c >= floor(xmin) + 1".
struct ring_window {
  int32_t zlo, zhi, xlo, xhi;
};

ring_window interior_of(float xmin, float ymin, float xmax, float ymax, int32_t nrow, int32_t ncol) {
  const auto lo = [](float v, int32_t n) {
    const double f = std::floor(static_cast<double>(v)) + 1.0;
    return static_cast<int32_t>(std::clamp(f, 1.0, static_cast<double>(n) + 1.0));
  };
  const auto hi = [](float v, int32_t n) {
    const double c = std::ceil(static_cast<double>(v)) - 1.0;
    return static_cast<int32_t>(std::clamp(c, 0.0, static_cast<double>(n)));
  };
  return {lo(ymin, nrow), hi(ymax, nrow), lo(xmin, ncol), hi(xmax, ncol)};
}

// Sum and count of the pixels at Chebyshev distance k from (z, x) that lie
// in the window's interior: the ring's top and bottom rows in full, its side
// columns without the corners.
inline void ring_sum(cimage_i32 img, const ring_window& w, int32_t z, int32_t x, int32_t k, int64_t& sum,
                     int64_t& count) {
  sum = 0;
  count = 0;
  const int32_t r0 = z - k, r1 = z + k, c0 = x - k, c1 = x + k;
  const int32_t cc0 = std::max(c0, w.xlo), cc1 = std::min(c1, w.xhi);
  if (cc0 <= cc1) {
    const std::size_t stride = static_cast<std::size_t>(img.nrow);
    if (r0 >= w.zlo && r0 <= w.zhi) {
      const int32_t* p = &img(r0, cc0);
      for (int32_t c = cc0; c <= cc1; ++c, p += stride) sum += *p;
      count += cc1 - cc0 + 1;
    }
    if (r1 <= w.zhi && r1 >= w.zlo) {
      const int32_t* p = &img(r1, cc0);
      for (int32_t c = cc0; c <= cc1; ++c, p += stride) sum += *p;
      count += cc1 - cc0 + 1;
    }
  }
  const int32_t rr0 = std::max(r0 + 1, w.zlo), rr1 = std::min(r1 - 1, w.zhi);
  if (rr0 <= rr1) {
    if (c0 >= w.xlo && c0 <= w.xhi) {
      const int32_t* p = img.col(c0);
      for (int32_t r = rr0; r <= rr1; ++r) sum += p[r - 1];
      count += rr1 - rr0 + 1;
    }
    if (c1 <= w.xhi && c1 >= w.xlo) {
      const int32_t* p = img.col(c1);
      for (int32_t r = rr0; r <= rr1; ++r) sum += p[r - 1];
      count += rr1 - rr0 + 1;
    }
  }
}

// Ring sums read from a summed-area table of the window's interior: the
// ring is its box less the box inside it, eight look-ups whatever k. The
// searches, which test every pixel of a window, use this form; a single
// slope_check sums the ring's pixels.
struct table_rings {
  const box_sums& t;
  ring_window w;
  const double* inv_count;  // 1 / 8k for the rings k of the search
  void operator()(int32_t z, int32_t x, int32_t k, int64_t& sum, int64_t& count) const {
    int64_t s1, c1, s0, c0;
    t.box(z - k, z + k, x - k, x + k, s1, c1);
    t.box(z - k + 1, z + k - 1, x - k + 1, x + k - 1, s0, c0);
    sum = s1 - s0;
    count = c1 - c0;
  }
};
struct direct_rings {
  cimage_i32 img;
  ring_window w;
  void operator()(int32_t z, int32_t x, int32_t k, int64_t& sum, int64_t& count) const {
    ring_sum(img, w, z, x, k, sum, count);
  }
};

// The slope test: each ring mean (integer division) must stay below the
// previous one by more than the slope. Sums are 64-bit, so they cannot wrap
// where a 32-bit sum would. A ring with no pixel in the window has no mean:
// the pixel is not steep.
template <class Rings>
inline bool steep_pixel(int64_t centre, int32_t z, int32_t x, int32_t rings, int32_t slope, const Rings& ring) {
  if (rings <= 0) return true;
  int64_t prev = centre;
  for (int32_t k = 1; k <= rings; ++k) {
    int64_t sum, count;
    ring(z, x, k, sum, count);
    if (count == 0) return false;
    const int64_t mean = sum / count;
    if (slope + mean >= prev) return false;
    prev = mean;
  }
  return true;
}

// The same test read from the table. Where all the rings lie in the window's
// interior (most pixels), every ring has 8k pixels and each box is the last
// one grown by a ring: four look-ups per ring, no clipping.
inline bool steep_pixel(int64_t centre, int32_t z, int32_t x, int32_t rings, int32_t slope, const table_rings& ring) {
  const ring_window& w = ring.w;
  if (rings <= 0 || z - rings < w.zlo || z + rings > w.zhi || x - rings < w.xlo || x + rings > w.xhi || rings > 100000)
    return steep_pixel<table_rings>(centre, z, x, rings, slope, ring);
  int64_t prev = centre, inner = centre;
  const std::ptrdiff_t zi = ring.t.row_index(z);
  for (int32_t k = 1; k <= rings; ++k) {
    const int64_t* a = ring.t.prefix_column(x - k - 1);
    const int64_t* b = ring.t.prefix_column(x + k);
    const int64_t box = b[zi + k] - b[zi - k - 1] - a[zi + k] + a[zi - k - 1];
    const int64_t sum = box - inner;
    inner = box;
    const int64_t count = 8 * static_cast<int64_t>(k);
    // sum / count towards zero without a division: the product with the
    // reciprocal is off by at most one, which the exact check mends.
    const int64_t mag = sum < 0 ? -sum : sum;
    int64_t q = static_cast<int64_t>(static_cast<double>(mag) * ring.inv_count[k]);
    if (mag >= (int64_t{1} << 50))
      q = mag / count;
    else if (q * count > mag)
      --q;
    else if ((q + 1) * count <= mag)
      ++q;
    const int64_t mean = sum < 0 ? -q : q;
    if (slope + mean >= prev) return false;
    prev = mean;
  }
  return true;
}

// The slope test's rings 1..min(rings, upto) summed from the image itself:
// 0 when the pixel is not steep, 1 when it is, 2 when it passed those rings
// and more remain.
int ring_prefix(cimage_i32 img, const ring_window& w, int64_t centre, int32_t z, int32_t x, int32_t rings,
                int32_t slope, int32_t upto) {
  int64_t prev = centre;
  const int32_t last = std::min(rings, upto);
  for (int32_t k = 1; k <= last; ++k) {
    int64_t sum, count;
    ring_sum(img, w, z, x, k, sum, count);
    if (count == 0) return 0;
    const int64_t mean = sum / count;
    if (slope + mean >= prev) return 0;
    prev = mean;
  }
  return rings > upto ? 2 : 1;
}

using vi8 = int32_t __attribute__((vector_size(32)));
using vw8 = uint32_t __attribute__((vector_size(32)));
// A pixel that passed the first rings: state 1 steep, 2 to be settled from
// a table of its strip, 0 not steep.
struct candidate {
  int32_t z, x, state;
};
using vu8 = uint8_t __attribute__((vector_size(8)));

[[gnu::always_inline]] inline vi8 load8(const int32_t* p) {
  vi8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The sums of three and of five rows around each of n rows of one column
// (col[-2] to col[n + 1] are read): the columns' parts of the boxes that
// rings 1 and 2 are differences of. False, with the sums not to be used,
// when a value read reaches 2^26 in magnitude.
[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
bool vertical_sums(const int32_t* col, int32_t n, int32_t* __restrict v3, int32_t* __restrict v5) {
  constexpr int32_t lim = 1 << 26;
  int32_t i = 0;
  vi8 big{};
  for (; i + 8 <= n; i += 8) {
    // Summed in unsigned lanes: a column with large values wraps harmlessly,
    // its sums are refused below.
    const vi8 c = load8(col + i);
    const vw8 t = vw8(load8(col + i - 1)) + vw8(c) + vw8(load8(col + i + 1));
    const vi8 f = vi8(t + vw8(load8(col + i - 2)) + vw8(load8(col + i + 2)));
    big |= (c >= lim) | (c <= -lim);
    std::memcpy(v3 + i, &t, sizeof t);
    std::memcpy(v5 + i, &f, sizeof f);
  }
  int32_t any = 0;
  for (int q = 0; q < 8; ++q) any |= big[q];
  for (int32_t k = i; k < n; ++k) {
    const uint32_t t = static_cast<uint32_t>(col[k - 1]) + static_cast<uint32_t>(col[k]) + static_cast<uint32_t>(col[k + 1]);
    v3[k] = static_cast<int32_t>(t);
    v5[k] = static_cast<int32_t>(t + static_cast<uint32_t>(col[k - 2]) + static_cast<uint32_t>(col[k + 2]));
  }
  for (int32_t k = -2; k < 0; ++k) any |= (col[k] >= lim) | (col[k] <= -lim);
  for (int32_t k = i; k < n + 2; ++k) any |= (col[k] >= lim) | (col[k] <= -lim);
  return any == 0;
}

// Rings 1 and 2 (only 1 when !two) of n pixels of one column at once, from
// the vertical sums of its neighbours (v3 of columns x - 1..x + 1, v5 of
// x - 2..x + 2): out[i] is 1 when the pixel is above `above` and each ring
// mean (integer division, towards zero) falls below the value before it by
// more than the slope. In 32-bit lanes: the caller holds every value below
// 2^26 in magnitude, so no box of 25 of them can wrap. True when any
// pixel passes.
[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
bool inner_rings_pass(const int32_t* const* v3, const int32_t* const* v5, const int32_t* centre, int32_t n,
                      int32_t slope, int32_t above, bool two, uint8_t* __restrict out) {
  int32_t i = 0;
  const vi8 all = two ? vi8{} : vi8{} - 1;
  vi8 any{};
  for (; i + 8 <= n; i += 8) {
    const vi8 v = load8(centre + i);
    const vi8 b3 = load8(v3[0] + i) + load8(v3[1] + i) + load8(v3[2] + i);
    const vi8 b5 = load8(v5[0] + i) + load8(v5[1] + i) + load8(v5[2] + i) + load8(v5[3] + i) + load8(v5[4] + i);
    const vi8 s1 = b3 - v, s2 = b5 - b3;
    const vi8 m1 = (s1 + ((s1 >> 31) & 7)) >> 3;
    const vi8 m2 = (s2 + ((s2 >> 31) & 15)) >> 4;
    const vi8 pass = (v > above) & (slope + m1 < v) & ((slope + m2 < m1) | all);
    any |= pass;
    const vu8 bytes = __builtin_convertvector(pass & 1, vu8);
    std::memcpy(out + i, &bytes, sizeof bytes);
  }
  int32_t passed = 0;
  for (int q = 0; q < 8; ++q) passed |= any[q];
  for (; i < n; ++i) {
    const int32_t v = centre[i];
    const int32_t s1 = v3[0][i] + v3[1][i] + v3[2][i] - v;
    const int32_t s2 = v5[0][i] + v5[1][i] + v5[2][i] + v5[3][i] + v5[4][i] - (s1 + v);
    const int32_t m1 = s1 / 8, m2 = s2 / 16;
    out[i] = static_cast<uint8_t>((v > above) && (slope + m1 < v) && (!two || slope + m2 < m1));
    passed |= out[i];
  }
  return passed != 0;
}

struct table32_rings {
  const box_sums32& t;
  void operator()(int32_t z, int32_t x, int32_t k, int64_t& sum, int64_t& count) const {
    uint32_t s1, s0;
    int64_t c1, c0;
    t.box(z - k, z + k, x - k, x + k, s1, c1);
    t.box(z - k + 1, z + k - 1, x - k + 1, x + k - 1, s0, c0);
    sum = static_cast<int32_t>(s1 - s0);
    count = c1 - c0;
  }
};

using vd8 = double __attribute__((vector_size(64)));

// The slope test of the eight pixels of rows z..z + 7 of column x whose
// lanes are set in `lanes` (-1), all their rings in the window's interior
// and inside the table: each ring's sum from four looks a lane, its mean by
// a division in double precision, which is the integer quotient exactly
// for any 32-bit sum and a count below 2^21. The lanes that stay steep
// are left set.
[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
void steep_lanes(const box_sums32& t, const int32_t* centre, int32_t z, int32_t x, int32_t rings, int32_t slope,
                 int32_t* lanes_io) {
  vi8 lanes = load8(lanes_io);
  const vi8 v = load8(centre);
  vi8 prev = v, inner = v;
  const std::ptrdiff_t zi = t.row_index(z);
  for (int32_t k = 1; k <= rings; ++k) {
    const int32_t* a = reinterpret_cast<const int32_t*>(t.prefix_column(x - k - 1));
    const int32_t* b = reinterpret_cast<const int32_t*>(t.prefix_column(x + k));
    using vu = uint32_t __attribute__((vector_size(32)));
    const vu box = (vu)load8(b + zi + k) - (vu)load8(b + zi - k - 1) - (vu)load8(a + zi + k) + (vu)load8(a + zi - k - 1);
    const vi8 sum = (vi8)(box - (vu)inner);
    inner = (vi8)box;
    const vd8 q = __builtin_convertvector(sum, vd8) / (8.0 * static_cast<double>(k));
    const vi8 mean = __builtin_convertvector(q, vi8);
    lanes &= slope + mean < prev;
    // Whether any lane is left, in four words: lane by lane, the test held
    // every ring up.
    uint64_t left[4];
    std::memcpy(left, &lanes, sizeof left);
    if ((left[0] | left[1] | left[2] | left[3]) == 0) break;
    prev = mean;
  }
  std::memcpy(lanes_io, &lanes, sizeof lanes);
}

// The steep pixels among `found` (rows of columns of one strip, in order)
// whose state is 2, settled from a table of the strip; or, when they are so
// few that their rings hold fewer pixels than a sixteenth of the strip's
// table, from the image itself (the same exact sums).
void settle_deep(cimage_i32 img, const ring_window& w, int32_t s0, int32_t s1, int32_t rings, int32_t slope,
                 box_sums32& t32, box_sums& t64, const std::vector<double>& inv, std::span<candidate> found) {
  const int32_t reach = std::max(rings, 0);
  const auto deep = static_cast<double>(std::count_if(found.begin(), found.end(), [](const candidate& c) { return c.state == 2; }));
  const double ring_pixels = 4.0 * reach * (reach + 1.0);
  const double table_pixels = (w.zhi - w.zlo + 1.0) * (s1 - s0 + 1.0 + 2.0 * reach);
  if (deep * ring_pixels * 16.0 < table_pixels) {
    const direct_rings ring{img, w};
    for (candidate& c : found)
      if (c.state == 2) c.state = steep_pixel(img(c.z, c.x), c.z, c.x, rings, slope, ring) ? 1 : 0;
    return;
  }
  t32.rebuild(img, w.zlo, w.zhi, std::max(w.xlo, s0 - reach), std::min(w.xhi, s1 + reach));
  if (!t32.fits(rings) || slope <= -(1 << 26) || slope >= (1 << 26) || rings > 100000) {
    t64.rebuild(img, w.zlo, w.zhi, std::max(w.xlo, s0 - reach), std::min(w.xhi, s1 + reach));
    const table_rings ring{t64, w, inv.data()};
    for (candidate& c : found)
      if (c.state == 2) c.state = steep_pixel(img(c.z, c.x), c.z, c.x, rings, slope, ring) ? 1 : 0;
    return;
  }
  const table32_rings ring{t32};
  for (std::size_t i = 0; i < found.size();) {
    candidate& c = found[i];
    if (c.state != 2) {
      ++i;
      continue;
    }
    // Eight rows from this one, when all their rings lie in the interior.
    if (c.x - rings >= w.xlo && c.x + rings <= w.xhi && c.z - rings >= w.zlo && c.z + 7 + rings <= w.zhi) {
      int32_t keep[8] = {};
      std::size_t j = i;
      for (; j < found.size() && found[j].x == c.x && found[j].z <= c.z + 7; ++j)
        if (found[j].state == 2) keep[found[j].z - c.z] = -1;
      steep_lanes(t32, img.col(c.x) + (c.z - 1), c.z, c.x, rings, slope, keep);
      for (std::size_t q = i; q < j; ++q)
        if (found[q].state == 2) found[q].state = keep[found[q].z - c.z] != 0 ? 1 : 0;
      i = j;
      continue;
    }
    c.state = steep_pixel(img(c.z, c.x), c.z, c.x, rings, slope, ring) ? 1 : 0;
    ++i;
  }
}

}  // namespace

// The tables of a search and of the surroundings of peaks, kept by the
// caller from one call to the next: the strip's box sums alone come to
// megabytes on a full image.
template <>
struct work_record<slope_work_tag>::tables {
  // Phase 1: vertical sums of five columns, the pass flags of a column, the
  // tables of a strip, the candidates of a strip and the steep pixels.
  work_vector<int32_t> v3, v5;
  work_vector<uint8_t> pass;
  box_sums table;
  box_sums32 table32;
  std::vector<double> inv;
  work_vector<candidate> found;
  work_vector<std::array<int32_t, 2>> steep;  // (z, x)
  // Phase 2: the column maxima of the square, the monotone queue of a
  // column, the steep pixels that are local maxima.
  work_vector<int64_t> vcol;
  std::vector<int32_t> made, dq;
  work_vector<std::array<int32_t, 2>> local;
  // The exclusion of a regions record, one byte a pixel.
  work_vector<uint8_t> excluded;
  // The disk's half-heights of the surroundings of peaks.
  std::vector<int32_t> half;
};
template class work_record<slope_work_tag>;

namespace {

using slope_tables = slope_work::tables;

// Phase 1 of the search: the steep pixels of the box above 5 and not
// excluded, in column order. Rings 1 and 2 are tested for whole columns at
// once where all their pixels lie in the window's interior; the few pixels
// that pass go on ring by ring from the image, and the rarer ones still
// steep after `direct_rings` rings through a summed-area table of their strip
// of columns, built only for a strip that has such pixels. False when Stop
// was pressed.
//
// Which pixels are tested is up to `only`: those whose byte in only.v is
// only.want (all of them when the view is empty), and above `above` (no
// minimum at the least int64_t).
template <class T>
struct pixel_filter {
  image_view<const T> v;
  T want;
};

template <class T>
bool steep_pixels(cimage_i32 img, const ring_window& w, const pixel_window& box, int32_t rings, int32_t slope,
                  pixel_filter<T> only, int64_t above, float xmax, progress_poll& poll, progress_reporter* progress,
                  slope_tables& scratch) {
  work_vector<std::array<int32_t, 2>>& steep = scratch.steep;
  steep.clear();
  // Room for the steep pixels of a full image at once: grown from nothing,
  // the lists would take fresh pages at every doubling.
  constexpr std::size_t room = std::size_t{1} << 16;
  if (steep.capacity() < room) steep.reserve(room);
  if (scratch.found.capacity() < room) scratch.found.reserve(room);
  constexpr int32_t strip = 256, direct_rings = 4;
  constexpr int32_t lim = 1 << 26;
  // The lanes hold every value below 2^26 in magnitude, so a bound below
  // that is no bound there.
  const int32_t above32 = static_cast<int32_t>(std::clamp<int64_t>(above, -lim, lim));
  const T want = only.want;
  const int32_t reach = std::max(rings, 0);
  // The rows whose rings 1 and 2 lie in the interior, and their vertical
  // sums for five columns in turn.
  const int32_t za = std::max(box.z1, w.zlo + 2), zb = std::min(box.z2, w.zhi - 2);
  const int32_t n = rings >= 1 && slope > -lim && slope < lim ? std::max(zb - za + 1, 0) : 0;
  const std::size_t un = static_cast<std::size_t>(n);
  work_vector<int32_t>& v3 = scratch.v3;
  work_vector<int32_t>& v5 = scratch.v5;
  v3.resize(5 * un);
  v5.resize(5 * un);
  std::array<int32_t, 5> made;
  made.fill(INT32_MIN);
  std::array<bool, 5> small{};
  // Whole words of eight flags are read: the last word's tail is cleared.
  work_vector<uint8_t>& pass = scratch.pass;
  pass.assign((un + 7) / 8 * 8, 0);
  const auto column_sums = [&](int32_t c) {
    const std::size_t slot = static_cast<std::size_t>(c % 5);
    if (made[slot] != c) {
      made[slot] = c;
      small[slot] = vertical_sums(img.col(c) + (za - 1), n, v3.data() + slot * un, v5.data() + slot * un);
    }
    return slot;
  };

  box_sums& table = scratch.table;
  box_sums32& table32 = scratch.table32;
  std::vector<double>& inv = scratch.inv;
  inv.assign(static_cast<std::size_t>(reach) + 1, 0.0);
  for (int32_t k = 1; k <= reach; ++k) inv[static_cast<std::size_t>(k)] = 1.0 / (8.0 * k);
  work_vector<candidate>& found = scratch.found;
  for (int32_t s0 = box.x1; s0 <= box.x2; s0 += strip) {
    const int32_t s1 = std::min(box.x2, s0 + strip - 1);
    found.clear();
    bool deep = false;
    for (int32_t x = s0; x <= s1; ++x) {
      const T* ex = only.v.empty() ? nullptr : only.v.col(x);
      const int32_t* col = img.col(x);
      const auto test = [&](int32_t z) {
        const int r = ring_prefix(img, w, col[z - 1], z, x, rings, slope, direct_rings);
        if (r != 0) found.push_back({z, x, r});
        deep |= r == 2;
      };
      const auto plain = [&](int32_t z) {
        if ((ex == nullptr || ex[z - 1] == want) && col[z - 1] > above) test(z);
      };
      // Rows z0..z1 one by one; under a filter of bytes, eight filter bytes
      // with no pixel to test are passed at once.
      const auto plain_rows = [&](int32_t z0, int32_t z1) {
        int32_t z = z0;
        if (ex != nullptr && sizeof(T) == 1) {
          const uint64_t ones = 0x0101010101010101u, pattern = ones * static_cast<uint8_t>(want);
          for (; z + 7 <= z1; z += 8) {
            uint64_t word;
            std::memcpy(&word, ex + (z - 1), 8);
            const uint64_t diff = word ^ pattern;
            if (((diff - ones) & ~diff & 0x8080808080808080u) == 0) continue;  // no byte is `want`
            for (int32_t q = z; q < z + 8; ++q) plain(q);
          }
        }
        for (; z <= z1; ++z) plain(z);
      };
      // A column with few pixels to test (the disks of the surroundings
      // are a few percent of an image) takes them one by one: the whole
      // column's rings would cost more.
      bool few = false;
      if (ex != nullptr) {
        int32_t wanted = 0;
        for (int32_t z = box.z1; z <= box.z2; ++z) wanted += ex[z - 1] == want;
        few = wanted * 8 < box.z2 - box.z1 + 1;
      }
      bool vec = !few && n > 0 && x - 2 >= w.xlo && x + 2 <= w.xhi;
      std::array<std::size_t, 5> slot{};
      for (int32_t j = 0; j < 5 && vec; ++j) {
        slot[static_cast<std::size_t>(j)] = column_sums(x - 2 + j);
        vec = small[slot[static_cast<std::size_t>(j)]];
      }
      if (!vec) {
        plain_rows(box.z1, box.z2);
      } else {
        plain_rows(box.z1, za - 1);
        const int32_t* s3[3] = {v3.data() + slot[1] * un, v3.data() + slot[2] * un, v3.data() + slot[3] * un};
        const int32_t* s5[5] = {v5.data() + slot[0] * un, v5.data() + slot[1] * un, v5.data() + slot[2] * un,
                                v5.data() + slot[3] * un, v5.data() + slot[4] * un};
        const bool passed = inner_rings_pass(s3, s5, col + (za - 1), n, slope, above32, rings >= 2, pass.data());
        if (passed && ex != nullptr)
          for (int32_t i = 0; i < n; ++i)
            pass[static_cast<std::size_t>(i)] &= static_cast<uint8_t>(ex[za - 1 + i] == want);
        // Few pixels pass: whole words of eight flags at a time, four words
        // looked at together.
        for (std::size_t i = 0; passed && i < un; i += 8) {
          if (i % 32 == 0 && i + 32 <= un) {
            uint64_t four[4];
            std::memcpy(four, pass.data() + i, sizeof four);
            if ((four[0] | four[1] | four[2] | four[3]) == 0) {
              i += 24;
              continue;
            }
          }
          uint64_t bits;
          std::memcpy(&bits, pass.data() + i, 8);
          for (; bits != 0; bits &= bits - 1) {
            const int32_t z = za + static_cast<int32_t>(i) + std::countr_zero(bits) / 8;
            found.push_back({z, x, rings <= 2 ? 1 : 2});
            deep |= rings > 2;
          }
        }
        plain_rows(zb + 1, box.z2);
      }
      // Stop leaves the mask as it was: nothing has been written to it yet.
      if (poll.poll()) return false;
      if (progress != nullptr) progress->progressupdate(bar_value(static_cast<float>(x) * 80.0f / xmax));
    }
    if (deep) settle_deep(img, w, s0, s1, rings, slope, table32, table, inv, found);
    for (const candidate& c : found)
      if (c.state == 1) steep.push_back({c.z, c.x});
  }
  return true;
}

}  // namespace

void slope_check(int32_t x, int32_t z, float xmin, float ymin, float xmax, float ymax, cimage_i32 image,
                 fnd_params fnd_param, bool& steep) {
  if (!image.inside(z, x)) {
    steep = false;
    return;
  }
  const direct_rings ring{image, interior_of(xmin, ymin, xmax, ymax, image.nrow, image.ncol)};
  steep = steep_pixel(image(z, x), z, x, fnd_param[2], fnd_param[1], ring);
}

bool peak_find(float xmin, float ymin, float xmax, float ymax, cimage_i32 image, mask_i8 mask, cexcl_u8 excluded,
               fnd_params fnd_param, peak_list_type& peak_list, progress_reporter* progress) {
  slope_work work;
  return peak_find(xmin, ymin, xmax, ymax, image, mask, excluded, fnd_param, peak_list, work, progress);
}

bool peak_find(float xmin, float ymin, float xmax, float ymax, cimage_i32 image, mask_i8 mask, cexcl_u8 excluded,
               fnd_params fnd_param, peak_list_type& peak_list, slope_work& work, progress_reporter* progress) {
  slope_tables& scratch = work.get();
  peak_list.clear();
  const int32_t nrow = image.nrow, ncol = image.ncol;
  if (image.empty() || !mask.same_shape(image) || (!excluded.empty() && !excluded.same_shape(image))) {
    if (progress != nullptr) progress->progressupdate(100);
    return true;
  }
  const pixel_window box = window_pixels(xmin, ymin, xmax, ymax, nrow, ncol);
  const ring_window w = interior_of(xmin, ymin, xmax, ymax, nrow, ncol);
  const int32_t rings = fnd_param[2], slope = fnd_param[1], d = fnd_param[0];
  if (progress != nullptr) progress->progresschangesub("Finding points with big slope");

  // Phase 1: the steep pixels, column by column.
  progress_poll poll(progress);
  if (!steep_pixels(image, w, box, rings, slope, pixel_filter<uint8_t>{excluded, 0}, 5, xmax, poll, progress, scratch))
    return false;
  const work_vector<std::array<int32_t, 2>>& steep = scratch.steep;  // (z, x)
  if (progress != nullptr) {
    progress->progresssetstopstate(false);
    progress->progresschangesub("Filtering too close peaks");
  }

  // The search completes from here on: the window's old marks go.
  for (int32_t x = box.x1; x <= box.x2; ++x)
    std::fill(mask.col(x) + (box.z1 - 1), mask.col(x) + box.z2, mask_none);

  // Phase 2, column by column over the steep pixels. vcol holds, for the
  // 2d + 1 columns around the current one, the largest key of each column
  // over rows z - d .. z + d; a column's maxima are made only when a steep
  // pixel needs them.
  int32_t count = 0;
  if (!steep.empty()) {
    const auto key = [&](int32_t r, int32_t c) {
      return static_cast<int64_t>(image(r, c)) * 4294967296LL +
             static_cast<int64_t>(static_cast<uint32_t>(r) * static_cast<uint32_t>(ncol + 1) + static_cast<uint32_t>(c));
    };
    constexpr int64_t none = std::numeric_limits<int64_t>::min();
    // A distance beyond the image's extent looks at the whole image, as that
    // extent does: held there, x +- d cannot overflow, and the store keeps no
    // more columns than the image has.
    const int32_t dd = std::clamp(d, 0, std::max(nrow, ncol));
    const int32_t bh = box.z2 - box.z1 + 1;
    const int32_t slots = std::min(2 * dd + 1, ncol);
    // A slot's maxima are all written before they are read.
    work_vector<int64_t>& vcol = scratch.vcol;
    vcol.resize(static_cast<std::size_t>(slots) * static_cast<std::size_t>(bh));
    std::vector<int32_t>& made = scratch.made;  // column held by each slot
    made.assign(static_cast<std::size_t>(slots), INT32_MIN);
    std::vector<int32_t>& dq = scratch.dq;
    dq.resize(static_cast<std::size_t>(nrow) + 1);
    const auto column_maxima = [&](int32_t c) -> const int64_t* {
      const std::size_t slot = static_cast<std::size_t>(c % slots);
      int64_t* v = vcol.data() + slot * static_cast<std::size_t>(bh);
      if (made[slot] == c) return v;
      made[slot] = c;
      int32_t head = 0, tail = 0;  // rows in dq[head..tail), keys decreasing
      int32_t next = std::max(2, box.z1 - dd);
      for (int32_t z = box.z1; z <= box.z2; ++z) {
        const int32_t lo = std::max(2, z - dd), hi = std::min(nrow - 1, z + dd);
        for (; next <= hi; ++next) {
          const int64_t k = key(next, c);
          while (tail > head && key(dq[tail - 1], c) <= k) --tail;
          dq[tail++] = next;
        }
        while (tail > head && dq[head] < lo) ++head;
        v[z - box.z1] = tail > head ? key(dq[head], c) : none;
      }
      return v;
    };
    // A steep pixel next to a greater one goes at once: on the flanks of a
    // spot that is nearly every steep pixel, and only the local maxima are
    // left for their whole square.
    work_vector<std::array<int32_t, 2>>& local = scratch.local;
    local.clear();
    const int32_t near = std::min(dd, 1);
    for (const auto& [z, x] : steep) {
      if (d < 0) {
        local.push_back({z, x});
        continue;
      }
      const int64_t own = key(z, x);
      bool greater = false;
      for (int32_t c = std::max(2, x - near); c <= std::min(ncol - 1, x + near); ++c)
        for (int32_t r = std::max(2, z - near); r <= std::min(nrow - 1, z + near); ++r) greater |= key(r, c) > own;
      if (!greater) local.push_back({z, x});
    }
    // Their squares pixel by pixel, or the maxima of every column they
    // need, whichever reads fewer pixels.
    const double side = 2.0 * dd + 1.0;
    const double direct = static_cast<double>(local.size()) * side * side;
    const double by_columns = std::min(static_cast<double>(ncol), static_cast<double>(local.size()) * side) *
                              (static_cast<double>(bh) + side) * 4.0;
    for (std::size_t i = 0; i < local.size(); ++i) {
      const auto [z, x] = local[i];
      bool keep = true;
      if (d >= 0 && direct <= by_columns) {
        const int32_t v = image(z, x);
        const int32_t r0 = std::max(2, z - dd), r1 = std::min(nrow - 1, z + dd);
        for (int32_t c = std::max(2, x - dd); c <= std::min(ncol - 1, x + dd) && keep; ++c) {
          const int32_t* col = image.col(c);
          int32_t top = INT32_MIN;
          for (int32_t r = r0; r <= r1; ++r) top = std::max(top, col[r - 1]);
          if (top > v) keep = false;
          if (top != v) continue;
          for (int32_t r = r0; r <= r1 && keep; ++r) keep = !(col[r - 1] == v && (r > z || (r == z && c > x)));
        }
      } else if (d >= 0) {
        const int64_t own = key(z, x);
        for (int32_t c = std::max(2, x - dd); c <= std::min(ncol - 1, x + dd) && keep; ++c)
          keep = column_maxima(c)[z - box.z1] <= own;
      }
      if (keep) {
        mask(z, x) = mask_peak;
        local[static_cast<std::size_t>(count++)] = {z, x};  // the peaks, in the order of the list
      }
    }
  }
  if (progress != nullptr) {
    progress->progressupdate(95);
    progress->progresschangesub("Finishing jobs");
  }
  // Phase 3: the list, column by column, down each column: the order of
  // the steep pixels, which the peaks kept at the front of `local`.
  peak_list.n = count;
  peak_list.peak.assign(static_cast<std::size_t>(count), peak_type{});
  for (std::size_t e = 0; e < peak_list.peak.size(); ++e) {
    const auto [z, x] = scratch.local[e];
    peak_type& p = peak_list.peak[e];
    p.pos = {static_cast<float>(z), static_cast<float>(x)};
    p.intensity = static_cast<float>(image(z, x));
  }
  if (progress != nullptr) progress->progressupdate(100);
  return true;
}

bool peak_find(float xmin, float ymin, float xmax, float ymax, cimage_i32 image, mask_i8 mask,
               const excluded_regions_type& exclr, const excl_mask_type& mask_excl, fnd_params fnd_param,
               peak_list_type& peak_list, slope_work& work, progress_reporter* progress) {
  // The two point tests, asked once per pixel of the window before the
  // search, so that its inner loop reads one byte. Only the window's bytes
  // are read.
  work_vector<uint8_t>& excluded = work.get().excluded;
  excluded.resize(image.empty() ? 0 : image.size());
  const image_view<uint8_t> ex(excluded.data(), image.nrow, image.ncol);
  const pixel_window box = window_pixels(xmin, ymin, xmax, ymax, image.nrow, image.ncol);
  for (int32_t x = box.x1; x <= box.x2; ++x)
    for (int32_t z = box.z1; z <= box.z2; ++z)
      ex(z, x) = in_rect_excluded_region(z, x, exclr, mask_excl) || in_circ_excluded_region(z, x, exclr, mask_excl);
  return peak_find(xmin, ymin, xmax, ymax, image, mask, cexcl_u8(ex), fnd_param, peak_list, work, progress);
}

void mask_trt_side_peak(float xmin, float ymin, float xmax, float ymax, cimage_i32 image, mask_i8 mask,
                        fnd_params fnd_param, int32_t integration_radius) {
  slope_work work;
  mask_trt_side_peak(xmin, ymin, xmax, ymax, image, mask, fnd_param, integration_radius, work);
}

void mask_trt_side_peak(float xmin, float ymin, float xmax, float ymax, cimage_i32 image, mask_i8 mask,
                        fnd_params fnd_param, int32_t integration_radius, slope_work& work) {
  slope_tables& scratch = work.get();
  const int32_t nrow = image.nrow, ncol = image.ncol;
  if (image.empty() || !mask.same_shape(image)) return;
  const pixel_window box = window_pixels(xmin, ymin, xmax, ymax, nrow, ncol);
  if (box.empty()) return;
  for (int32_t x = box.x1; x <= box.x2; ++x) {
    int8_t* m = mask.col(x);
    for (int32_t z = box.z1; z <= box.z2; ++z)
      if (m[z - 1] == mask_region || m[z - 1] == mask_disk) m[z - 1] = mask_none;
  }
  const int64_t r = integration_radius;
  if (r > 0) {
    // The disk's half-height at each column offset, once for all peaks:
    // rows with (c - x)^2 + (row - z)^2 < r^2 are |row - z| <= half[|c - x|].
    // A disk wider than the image is cut to it.
    const int64_t reach = std::min<int64_t>(r - 1, std::max(nrow, ncol));
    std::vector<int32_t>& half = scratch.half;
    half.resize(static_cast<std::size_t>(reach) + 1);
    for (int64_t dc = 0; dc <= reach; ++dc) {
      const int64_t room = r * r - dc * dc - 1;
      int64_t h = static_cast<int64_t>(std::sqrt(static_cast<double>(room)));
      while (h * h > room) --h;
      while ((h + 1) * (h + 1) <= room) ++h;
      half[static_cast<std::size_t>(dc)] = static_cast<int32_t>(std::min<int64_t>(h, nrow));
    }
    for (int32_t x = box.x1; x <= box.x2; ++x) {
      const int8_t* peaks = mask.col(x);
      for (int32_t z = box.z1; z <= box.z2; ++z) {
        if (!is_peak_mark(peaks[z - 1])) continue;
        const int32_t c0 = static_cast<int32_t>(std::max<int64_t>(x - reach, 1));
        const int32_t c1 = static_cast<int32_t>(std::min<int64_t>(x + reach, ncol));
        for (int32_t c = c0; c <= c1; ++c) {
          const int32_t h = half[static_cast<std::size_t>(c < x ? x - c : c - x)];
          const int32_t rr0 = std::max(z - h, 1), rr1 = std::min(z + h, nrow);
          // Written whole, so that it goes in vectors: a pixel that is not
          // empty keeps its own mark.
          int8_t* m = mask.col(c);
          for (int32_t rr = rr0; rr <= rr1; ++rr) {
            const int8_t v = m[rr - 1];
            m[rr - 1] = v == mask_none ? mask_disk : v;
          }
        }
      }
    }
  }
  // The disk pixels of the window that are steep themselves, found as the
  // search finds its steep pixels, without its least value.
  const ring_window w = interior_of(xmin, ymin, xmax, ymax, nrow, ncol);
  const int32_t rings = fnd_param[2], slope = fnd_param[1];
  progress_poll poll(nullptr);
  steep_pixels(image, w, box, rings, slope, pixel_filter<int8_t>{cmask_i8(mask), mask_disk},
               std::numeric_limits<int64_t>::min(), static_cast<float>(box.x2), poll, nullptr, scratch);
  for (const auto& [z, x] : scratch.steep) mask(z, x) = mask_region;
}

}  // namespace tessaryne
