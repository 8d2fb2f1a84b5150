// peaks/peak_integration.cpp: peak lists rebuilt from the mask, disk
// integration above a background image, the sort by intensity, and the
// background under peaks (flagged pixels filled from their unflagged
// neighbours, then smoothed).
//
// Speed of the background: the nearest unflagged pixel in each of the four
// directions comes from one sweep per direction (the last unflagged pixel
// seen so far), and the local mean around such a pixel is taken once for all
// the flagged pixels that share it, so the cost stays linear in the image
// however much of it is flagged. The smoothing's in-place sweeps run along
// anti-diagonals of a skewed copy, whose pixels do not depend on one another,
// in vectors; the copy is filled and emptied by squares of eight rows by
// eight columns, filled only where a sweep will read (on most images the
// spots are a few percent of the pixels), and the finished values are
// rounded in the copy, whose storage rows hold 32 chains of carries side by
// side. The walks over the columns pass stretches of unflagged pixels
// eight at a time.
//
// No rounding before the end: the local means, the interpolated means and
// the smoothing are kept in single precision (a flagged pixel of the window
// holds the bits of its value while the background is made), and only the
// finished values go back to counts, each column's run of flagged pixels
// carrying its rounding error on to the next pixel. Rounding every step, as
// integer counts would, raised the background by up to a count per pixel
// (halves up in all eight sweeps) and let a smooth level between two
// integers settle on one of them; the carried rounding keeps the sum of any
// run within one count of the exact one.
//
// Speed of the integration: the disks of a peak list take their runs from
// one pass over the columns of the image and the background, and the sums
// that have left the exact integers go eight disks side by side.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <xmmintrin.h>

#include "peaks/bit_matrix.hpp"
#include "peaks/peak_search.hpp"
#include "peaks/rounding.hpp"
#include "peaks/work_record_impl.hpp"

namespace tessaryne {

namespace {


// Values of the background while it is made: the bits of a single-precision
// value in a 32-bit word, so that they travel through the destination and
// the copies of the counts unchanged.
inline int32_t fbits(float v) { return std::bit_cast<int32_t>(v); }
inline float fval(int32_t b) { return std::bit_cast<float>(b); }

// Marker of a direction without a value: the bits of a NaN that no
// arithmetic on finite values produces.
constexpr int32_t no_value = -1;

using i32x8 = int32_t __attribute__((vector_size(32)));
using f32x8 = float __attribute__((vector_size(32)));

// The mean (its bits) of the source over the unflagged pixels (mask 0) of
// the square of half-width h around (z, x) that lie strictly inside the
// image's border; a square without such a pixel has no mean. Flagged pixels
// are left out because they are what is being replaced: near a spot they
// are its own flanks, and taking them in raised the background under every
// spot.
inline int32_t local_mean(cimage_i32 src, cmask_i8 mask, int32_t z, int32_t x, int32_t h) {
  const int32_t r0 = std::max(z - h, 2), r1 = std::min(z + h, src.nrow - 1);
  const int32_t c0 = std::max(x - h, 2), c1 = std::min(x + h, src.ncol - 1);
  if (r0 > r1 || c0 > c1) return no_value;
  int64_t sum = 0, count = 0;
  for (int32_t c = c0; c <= c1; ++c) {
    const int32_t* col = src.col(c);
    const int8_t* m = mask.col(c);
    for (int32_t r = r0; r <= r1; ++r) {
      const bool free = m[r - 1] == 0;
      sum += free ? col[r - 1] : 0;
      count += free;
    }
  }
  if (count == 0) return no_value;
  return fbits(static_cast<float>(sum) / static_cast<float>(count));
}

// The local means of one image and mask from box sums: for each column the
// sums of values and of counts of unflagged pixels over the rows of each
// pixel's square, built for blocks of rows as the sweeps first ask for them,
// so that a mean costs 2 (2h + 1) look-ups in place of (2h + 1)^2 pixels.
// The means around the ends of flagged runs cluster along the runs' edges,
// and neighbouring means share most columns. The sums are the same 64-bit
// integers as the plain mean's, so the means are the same.
// Its tables, kept by the caller's work record.
struct local_mean_tables {
  work_vector<int64_t> sum;
  work_vector<int32_t> count;
  std::vector<int32_t> tag;  // column whose block of sums a slot holds, 0 for none
  std::vector<int64_t> lo_sum;
  std::vector<int32_t> lo_count;
};

class local_means {
 public:
  local_means(cimage_i32 src, cmask_i8 mask, int32_t h, local_mean_tables& t) : src_(src), mask_(mask), h_(h), t_(t) {
    // Wider squares than the columns kept: the plain mean.
    boxed_ = h >= 0 && 2 * static_cast<int64_t>(h) + 1 < slots && src.nrow > 2 && src.ncol > 2;
    if (!boxed_) return;
    blocks_ = (src.nrow + block - 1) / block;
    // A slot's sums are written by fill() before they are read.
    const std::size_t n = static_cast<std::size_t>(src.nrow) * slots;
    t.sum.resize(n);
    t.count.resize(n);
    t.tag.assign(static_cast<std::size_t>(blocks_) * slots, 0);
    t.lo_sum.resize(static_cast<std::size_t>(block + 2 * h + 2));
    t.lo_count.resize(t.lo_sum.size());
  }

  int32_t operator()(int32_t z, int32_t x) {
    if (!boxed_) return local_mean(src_, mask_, z, x, h_);
    const int32_t r0 = std::max(z - h_, 2), r1 = std::min(z + h_, src_.nrow - 1);
    const int32_t c0 = std::max(x - h_, 2), c1 = std::min(x + h_, src_.ncol - 1);
    if (r0 > r1 || c0 > c1) return no_value;
    const int32_t b = (z - 1) / block;
    int64_t sum = 0, count = 0;
    for (int32_t c = c0; c <= c1; ++c) {
      const std::size_t slot = static_cast<std::size_t>(c % slots);
      int32_t& tag = t_.tag[slot * static_cast<std::size_t>(blocks_) + static_cast<std::size_t>(b)];
      if (tag != c) {
        fill(slot, c, b);
        tag = c;
      }
      const std::size_t at = slot * static_cast<std::size_t>(src_.nrow) + static_cast<std::size_t>(z - 1);
      sum += t_.sum[at];
      count += t_.count[at];
    }
    if (count == 0) return no_value;
    return fbits(static_cast<float>(sum) / static_cast<float>(count));
  }

 private:
  static constexpr int32_t slots = 64, block = 32;

  // Column c's sums for the rows of block b, from running sums over the
  // rows those squares reach.
  void fill(std::size_t slot, int32_t c, int32_t b) {
    const int32_t za = b * block + 1, zb = std::min(za + block - 1, src_.nrow);
    const int32_t lo = std::max(za - h_, 2), hi = std::min(zb + h_, src_.nrow - 1);
    const int32_t* v = src_.col(c);
    const int8_t* m = mask_.col(c);
    int64_t run = 0;
    int32_t n = 0;
    int64_t* const lo_sum = t_.lo_sum.data();
    int32_t* const lo_count = t_.lo_count.data();
    lo_sum[0] = 0;
    lo_count[0] = 0;
    for (int32_t r = lo; r <= hi; ++r) {
      const bool free = m[r - 1] == 0;
      run += free ? v[r - 1] : 0;
      n += free;
      lo_sum[static_cast<std::size_t>(r - lo + 1)] = run;
      lo_count[static_cast<std::size_t>(r - lo + 1)] = n;
    }
    int64_t* s = t_.sum.data() + slot * static_cast<std::size_t>(src_.nrow);
    int32_t* k = t_.count.data() + slot * static_cast<std::size_t>(src_.nrow);
    for (int32_t z = za; z <= zb; ++z) {
      const int32_t r0 = std::max(z - h_, 2), r1 = std::min(z + h_, src_.nrow - 1);
      if (r0 > r1) {
        s[z - 1] = 0;
        k[z - 1] = 0;
        continue;
      }
      s[z - 1] = lo_sum[static_cast<std::size_t>(r1 - lo + 1)] - lo_sum[static_cast<std::size_t>(r0 - lo)];
      k[z - 1] = lo_count[static_cast<std::size_t>(r1 - lo + 1)] - lo_count[static_cast<std::size_t>(r0 - lo)];
    }
  }

  cimage_i32 src_;
  cmask_i8 mask_;
  int32_t h_;
  local_mean_tables& t_;
  bool boxed_ = false;
  int32_t blocks_ = 0;
};

// The count of a finished background value, nint of the value and the
// error carried from the pixel before, which then carries this one's.
inline int32_t carried_count(float v, double& carry) {
  const double t = static_cast<double>(v) + carry;
  const int32_t r = nint_dp(t);
  carry = std::isfinite(t) ? t - r : 0.0;
  return r;
}

// The high bit of each byte of w that is 0 set, where the lowest such bit is
// exact (a borrow may set those above it): whether eight mask bytes hold an
// unflagged pixel, and the first one.
inline uint64_t zero_bytes(uint64_t w) { return (w - 0x0101010101010101u) & ~w & 0x8080808080808080u; }

// The first row from z to e whose mask byte is not 0, or e + 1: eight bytes
// at a time, since on most images the flagged pixels are few.
inline int32_t next_flagged(const int8_t* m, int32_t z, int32_t e) {
  for (; z + 7 <= e; z += 8) {
    uint64_t w;
    std::memcpy(&w, m + (z - 1), 8);
    if (w != 0) return z + std::countr_zero(w) / 8;
  }
  while (z <= e && m[z - 1] == 0) ++z;
  return z;
}

// The first row from z on (1 .. nrow) whose mask byte is 0, or nrow + 1:
// eight bytes at a time, since under a wide disk the runs of flagged
// pixels are whole columns.
inline int32_t next_unflagged(const int8_t* m, int32_t z, int32_t nrow) {
  for (; z + 7 <= nrow; z += 8) {
    uint64_t w;
    std::memcpy(&w, m + (z - 1), 8);
    const uint64_t zero = zero_bytes(w);
    if (zero != 0) return z + std::countr_zero(zero) / 8;
  }
  while (z <= nrow && m[z - 1] != 0) ++z;
  return z;
}

// Rows 0 .. n - 1 of a column (mask bytes m) whose pixel is unflagged now
// have column x as their nearest unflagged one, and its mean is not known
// yet unless it was already that column's. Eight rows at a time: under wide
// disks whole stretches are flagged and change nothing.
inline void take_unflagged_rows(const int8_t* __restrict m, int32_t n, int32_t x, int32_t* __restrict at,
                                uint8_t* __restrict known) {
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, m + i, 8);
    if (zero_bytes(w) == 0) continue;
    if (w == 0) {
      // On most images nearly every pixel is unflagged, and a column is
      // taken once: eight rows that all change go at once.
      // In halves the width of the vectors every processor has.
      using i32x4 = int32_t __attribute__((vector_size(16)));
      i32x4 a[2];
      std::memcpy(a, at + i, sizeof a);
      const i32x4 same = (a[0] == x) | (a[1] == x);
      uint64_t s[2];
      std::memcpy(s, &same, sizeof s);
      if ((s[0] | s[1]) == 0) {
        std::fill_n(at + i, 8, x);
        std::memset(known + i, 0, 8);
        continue;
      }
    }
    for (int32_t q = i; q < i + 8; ++q) {
      const bool here = m[q] == 0 && at[q] != x;
      at[q] = here ? x : at[q];
      known[q] = here ? uint8_t{0} : known[q];
    }
  }
  for (; i < n; ++i) {
    const bool here = m[i] == 0 && at[i] != x;
    at[i] = here ? x : at[i];
    known[i] = here ? uint8_t{0} : known[i];
  }
}

// The flagged pixels d[0 .. len - 1] of one run of a column: the mean of
// the values of the four directions that have one, (up + down) + left +
// right with a missing one counting 0, those up and down already summed in
// s_ud (n_ud of them), those left in `left` and those right in d itself; a
// pixel without any direction keeps its own count. Values are bits.
[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
void interpolate_run(int32_t* d, const int32_t* own, const int32_t* left, int32_t len, float s_ud, int32_t n_ud) {
  int32_t k = 0;
  for (; k + 8 <= len; k += 8) {
    i32x8 l, r, o;
    std::memcpy(&l, left + k, sizeof l);
    std::memcpy(&r, d + k, sizeof r);
    std::memcpy(&o, own + k, sizeof o);
    const i32x8 has_l = l != no_value, has_r = r != no_value;
    const f32x8 sum = (s_ud + reinterpret_cast<f32x8>(l & has_l)) + reinterpret_cast<f32x8>(r & has_r);
    const i32x8 cnt = n_ud - has_l - has_r;
    const f32x8 mean = sum / __builtin_convertvector(cnt > 0 ? cnt : 1, f32x8);
    const i32x8 out = cnt > 0 ? reinterpret_cast<i32x8>(mean) : reinterpret_cast<i32x8>(__builtin_convertvector(o, f32x8));
    std::memcpy(d + k, &out, sizeof out);
  }
  for (; k < len; ++k) {
    const int32_t v_left = left[k], v_right = d[k];
    const float sum = (s_ud + (v_left != no_value ? fval(v_left) : 0.0f)) + (v_right != no_value ? fval(v_right) : 0.0f);
    const int32_t cnt = n_ud + (v_left != no_value) + (v_right != no_value);
    d[k] = cnt > 0 ? fbits(sum / static_cast<float>(cnt)) : fbits(static_cast<float>(own[k]));
  }
}

// The smoothing in waves. The window's columns go in waves of wave_lanes;
// in its wave, column j keeps its row i at storage row i + j + 1, so that a
// storage row holds one anti-diagonal. The pixels of an anti-diagonal do not
// depend on one another in either sweep: a forward sweep takes the storage
// rows in ascending order, a backward one in descending order, each row in
// vectors, and every pixel still sees the neighbours the plain sweep gives
// it. The column before a wave and the one after it are read where they
// live, in the neighbouring waves (the same skew puts row i of the last
// column of wave g - 1 at its storage row i + wave_lanes, and of the first
// column of wave g + 1 at i + 1) or in the two fixed columns beside the
// window; rows -1 and nz are the sweep's fixed ends. A storage row's flags
// are the bits of one word. The copy holds the bits of single-precision
// values, as the window does while the background is made.
constexpr int32_t wave_vectors = 4, wave_lanes = 8 * wave_vectors;
static_assert(wave_lanes == 32, "one flag word per storage row");
// Rows of zeros before and after the fixed columns: the first and last
// storage rows of a wave look at rows of its neighbours that lie off the
// window, and what they find there feeds only lanes that are not kept.
constexpr int32_t edge_pad = 40;

// Eight values of the copy to and from the lanes of the arithmetic.
template <class T>
inline i32x8 load8(const T* p) {
  static_assert(sizeof(T) == 4);
  i32x8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class T>
inline void store8(T* p, i32x8 v) {
  static_assert(sizeof(T) == 4);
  std::memcpy(p, &v, sizeof v);
}

// The waves of one window in memory set up by the caller.
template <class T>
struct waves {
  int32_t nz = 0, nx = 0, count = 0, rows = 0;
  T* value = nullptr;        // count x rows x wave_lanes, then the two fixed columns
  uint32_t* flag = nullptr;  // count x rows, bit j for lane j; none outside the window
  waves(int32_t sx1, int32_t sx2, int32_t sz1, int32_t sz2)
      : nz(sz2 - sz1 + 1),
        nx(sx2 - sx1 + 1),
        count((nx + wave_lanes - 1) / wave_lanes),
        rows((nz + wave_lanes + 1 + 7) / 8 * 8) {}
  std::size_t wave_values() const { return static_cast<std::size_t>(count) * rows * wave_lanes; }
  std::size_t edge_values() const { return static_cast<std::size_t>(nz) + 2 + 2 * edge_pad; }
  std::size_t values() const { return wave_values() + 2 * edge_values(); }
  std::size_t flags() const { return static_cast<std::size_t>(count) * rows; }
  T* at(int32_t g, int32_t s) const { return value + (static_cast<std::ptrdiff_t>(g) * rows + s) * wave_lanes; }
  const uint32_t* flags(int32_t g) const { return flag + static_cast<std::size_t>(g) * rows; }
  int32_t used(int32_t g) const { return std::min(wave_lanes, nx - g * wave_lanes); }
  // The fixed column before the window (side 0) or after it (side 1):
  // element i is its row i, for i from -edge_pad to nz + edge_pad - 1.
  T* fixed(int side) const {
    return value + wave_values() + static_cast<std::size_t>(side) * edge_values() + edge_pad + 1;
  }
};

// A column beside a wave: element i * step is its row i.
template <class T>
struct side_column {
  const T* at;
  std::ptrdiff_t step;
};

// One pass over the anti-diagonals s0 .. s1 of a wave, ascending (dir 1) or
// descending. The flagged pixel becomes the mean of its four neighbours,
// those along its column (prev and a0) added first, then those along its
// row (side and a1), in either direction, so that every way through the
// sweeps gives the same single-precision result. Forward, the updated neighbours are the storage
// row before (same lane and lane - 1), backward the row after (same lane and
// lane + 1); the others are the row ahead, lanes shifted the other way. At
// storage row s, lane 0's row is s - 1 and the last lane's s - wave_lanes.
template <int dir, class T>
[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
void wave_pass(T* value, const uint32_t* flag, side_column<T> before, side_column<T> after, int32_t s0, int32_t s1) {
  constexpr i32x8 bit{1, 2, 4, 8, 16, 32, 64, 128};
  i32x8 prev[wave_vectors];
  const int32_t start = dir > 0 ? s0 : s1;
  bool behind = true;  // prev does not hold the row before
  for (int32_t n = 0; n <= s1 - s0; ++n) {
    const int32_t srow = start + dir * n;
    // A storage row without flags keeps its values: it is neither computed
    // nor stored, and the row after it takes it as its prev from memory.
    if (flag[srow] == 0) {
      behind = true;
      continue;
    }
    if (behind) {
      for (int32_t v = 0; v < wave_vectors; ++v) prev[v] = load8(value + static_cast<std::ptrdiff_t>(srow - dir) * wave_lanes + 8 * v);
      behind = false;
    }
    T* row = value + static_cast<std::ptrdiff_t>(srow) * wave_lanes;
    const T* ahead = row + dir * wave_lanes;  // not yet swept
    const i32x8 first = i32x8{} + static_cast<int32_t>(before.at[static_cast<std::ptrdiff_t>(srow - 1) * before.step]);
    const i32x8 last = i32x8{} + static_cast<int32_t>(after.at[static_cast<std::ptrdiff_t>(srow - wave_lanes) * after.step]);
    const uint32_t word = flag[srow];
    i32x8 a0[wave_vectors], out[wave_vectors];
    for (int32_t v = 0; v < wave_vectors; ++v) a0[v] = load8(ahead + 8 * v);
#pragma GCC unroll 4
    for (int32_t v = 0; v < wave_vectors; ++v) {
      const i32x8 cur = load8(row + 8 * v);
      const i32x8 f = ((i32x8{} + static_cast<int32_t>((word >> (8 * v)) & 0xffu)) & bit) != 0;
      i32x8 side, a1;
      if constexpr (dir > 0) {
        side = __builtin_shufflevector(v == 0 ? first : prev[v - 1], prev[v], 7, 8, 9, 10, 11, 12, 13, 14);
        a1 = __builtin_shufflevector(a0[v], v == wave_vectors - 1 ? last : a0[v + 1], 1, 2, 3, 4, 5, 6, 7, 8);
      } else {
        side = __builtin_shufflevector(prev[v], v == wave_vectors - 1 ? last : prev[v + 1], 1, 2, 3, 4, 5, 6, 7, 8);
        a1 = __builtin_shufflevector(v == 0 ? first : a0[v - 1], a0[v], 7, 8, 9, 10, 11, 12, 13, 14);
      }
      const f32x8 sum = (reinterpret_cast<f32x8>(prev[v]) + reinterpret_cast<f32x8>(a0[v])) +
                        (reinterpret_cast<f32x8>(side) + reinterpret_cast<f32x8>(a1));
      const i32x8 q = reinterpret_cast<i32x8>(0.25f * sum);
      out[v] = f != 0 ? q : cur;
    }
    for (int32_t v = 0; v < wave_vectors; ++v) {
      prev[v] = out[v];
      store8(row + 8 * v, out[v]);
    }
  }
}

// Eight vectors as the rows of a square, turned into its columns.
inline void transpose8(i32x8 r[8]) {
  i32x8 t[8], u[8];
  for (int k = 0; k < 8; k += 2) {
    t[k] = __builtin_shufflevector(r[k], r[k + 1], 0, 8, 1, 9, 4, 12, 5, 13);
    t[k + 1] = __builtin_shufflevector(r[k], r[k + 1], 2, 10, 3, 11, 6, 14, 7, 15);
  }
  for (int k = 0; k < 8; k += 4)
    for (int e = 0; e < 2; ++e) {
      u[k + 2 * e] = __builtin_shufflevector(t[k + e], t[k + e + 2], 0, 1, 8, 9, 4, 5, 12, 13);
      u[k + 2 * e + 1] = __builtin_shufflevector(t[k + e], t[k + e + 2], 2, 3, 10, 11, 6, 7, 14, 15);
    }
  // u[0..3] hold columns (0, 4), (1, 5), (2, 6), (3, 7) of rows 0-3, u[4..7]
  // the same of rows 4-7.
  for (int c = 0; c < 4; ++c) {
    r[c] = __builtin_shufflevector(u[c], u[c + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    r[c + 4] = __builtin_shufflevector(u[c], u[c + 4], 4, 5, 6, 7, 12, 13, 14, 15);
  }
}

// One bit per byte of eight mask bytes: bit p when byte p is not 0.
inline uint32_t nonzero_bits(const int8_t* m) {
  uint64_t w;
  std::memcpy(&w, m, 8);
  const uint64_t high = ((w & 0x7f7f7f7f7f7f7f7fu) + 0x7f7f7f7f7f7f7f7fu) | w;
  return static_cast<uint32_t>(((high & 0x8080808080808080u) * 0x0002040810204081u) >> 56);
}

// An 8 x 8 matrix of bits, byte q holding row q (bit p its column p),
// transposed in place.
inline uint64_t transpose_bits(uint64_t x) {
  uint64_t t = (x ^ (x >> 7)) & 0x00aa00aa00aa00aau;
  x ^= t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000cccc0000ccccu;
  x ^= t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000f0f0f0f0u;
  x ^= t ^ (t << 28);
  return x;
}

// Eight mask bytes as lanes: -1 where flagged, 0 elsewhere.
inline i32x8 flagged8(const int8_t* m) {
  using i8x8 = int8_t __attribute__((vector_size(8)));
  i8x8 b;
  std::memcpy(&b, m, sizeof b);
  return __builtin_convertvector(b != 0, i32x8);
}

// The window's columns sx1..sx2 and rows sz1 - 1 .. sz2 + 1 into waves, and
// the columns beside the window into the fixed columns, all as bits: the
// flagged pixels hold theirs, the ring around the area was given its bits,
// and the unflagged counts are converted here. Every square a sweep reads
// is written whole, zeros where no pixel belongs, so that nothing from an
// earlier image reaches a kept lane. Squares of eight storage rows by eight lanes
// whose pixels all lie in the window go through registers: lane q of the
// square reads eight consecutive rows of its column, and the transposed
// square is eight rows of the copy.
template <class T>
[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
void fill_waves(cimage_i32 d, cmask_i8 mask, int32_t sx1, int32_t sz1, const waves<T>& w, uint8_t* need) {
  const int32_t nz = w.nz;
  for (int side = 0; side < 2; ++side) {
    T* e = w.fixed(side);
    std::fill(e - edge_pad - 1, e - edge_pad - 1 + w.edge_values(), T{0});
    const int32_t* col = d.col(side == 0 ? sx1 - 1 : sx1 + w.nx) + (sz1 - 1);
    for (int32_t i = -1; i <= nz; ++i) e[i] = static_cast<T>(col[i]);
  }
  // The flags of every storage row first: which squares the sweeps read
  // follows from them.
  for (int32_t g = 0; g < w.count; ++g) {
    const int32_t used = w.used(g), x0 = sx1 + g * wave_lanes;
    const int8_t* m[wave_lanes];
    for (int32_t j = 0; j < wave_lanes; ++j) m[j] = mask.col(x0 + std::min(j, used - 1)) + (sz1 - 1);
    uint32_t* flags = w.flag + static_cast<std::size_t>(g) * w.rows;
    for (int32_t j0 = 0; j0 < wave_lanes; j0 += 8)
      for (int32_t s = 0; s < w.rows; s += 8) {
        const int32_t top = s - j0 - 8, bottom = s - j0 + 6;  // rows reached
        uint32_t word[8] = {};
        if (j0 + 8 <= used && top >= 0 && bottom <= nz - 1) {
          uint64_t bits = 0;
          for (int q = 0; q < 8; ++q)
            bits |= static_cast<uint64_t>(nonzero_bits(m[j0 + q] + (s - j0 - q - 1))) << (8 * q);
          if (bits != 0) {
            bits = transpose_bits(bits);
            for (int p = 0; p < 8; ++p) word[p] = static_cast<uint32_t>((bits >> (8 * p)) & 0xffu) << j0;
          }
        } else {
          for (int p = 0; p < 8; ++p)
            for (int q = 0; q < 8; ++q) {
              const int32_t j = j0 + q, i = s + p - j - 1;
              if (j < used && i >= 0 && i < nz && m[j][i] != 0) word[p] |= uint32_t{1} << j;
            }
        }
        for (int p = 0; p < 8; ++p) flags[s + p] = j0 == 0 ? word[p] : flags[s + p] | word[p];
      }
  }
  // A sweep reads the storage rows of a flagged one's square and the rows
  // beside it in its wave, and the columns beside its wave, which the skew
  // puts 31 storage rows later in the wave before and 31 earlier in the
  // wave after: only those squares are filled (on most images the flagged
  // pixels are few). The others are read by no lane that is kept.
  const int32_t blocks = w.rows / 8;
  const auto flagged_block = [&](int32_t g, int32_t b) {
    if (g < 0 || g >= w.count || b < 0 || b >= blocks) return false;
    const uint32_t* f = w.flags(g) + 8 * b;
    return (f[0] | f[1] | f[2] | f[3] | f[4] | f[5] | f[6] | f[7]) != 0;
  };
  for (int32_t g = 0; g < w.count; ++g) {
    bool any = false;
    for (int32_t b = 0; b < blocks; ++b) {
      need[b] = flagged_block(g, b - 1) || flagged_block(g, b) || flagged_block(g, b + 1) ||
                flagged_block(g - 1, b + 3) || flagged_block(g - 1, b + 4) || flagged_block(g + 1, b - 4) ||
                flagged_block(g + 1, b - 3);
      any = any || need[b] != 0;
    }
    if (!any) continue;
    const int32_t used = w.used(g), x0 = sx1 + g * wave_lanes;
    // Lanes with counts: the wave's columns and, in a last wave short of
    // lanes, the column after the window in the lane after them.
    const int32_t filled = std::min(used + 1, wave_lanes);
    const int32_t* col[wave_lanes];
    const int8_t* m[wave_lanes];
    for (int32_t j = 0; j < wave_lanes; ++j) {
      const int32_t x = x0 + std::min(j, filled - 1);
      col[j] = d.col(x) + (sz1 - 1);
      m[j] = mask.col(x) + (sz1 - 1);
    }
    T* base = w.at(g, 0);
    // Eight lanes at a time down the whole wave: eight columns of counts
    // and of flags are read as streams.
    for (int32_t j0 = 0; j0 < wave_lanes; j0 += 8)
      for (int32_t s = 0; s < w.rows; s += 8) {
        if (need[s / 8] == 0) continue;
        // Lane j0 + q, storage row s + p: row s + p - j0 - q - 1.
        const int32_t top = s - j0 - 8, bottom = s - j0 + 6;  // rows reached
        if (j0 + 8 <= used && top >= -1 && bottom <= nz) {
          constexpr i32x8 step{0, 1, 2, 3, 4, 5, 6, 7};
          i32x8 r[8];
          for (int q = 0; q < 8; ++q) {
            const int32_t i0 = s - j0 - q - 1;
            std::memcpy(&r[q], col[j0 + q] + i0, sizeof(i32x8));
            const i32x8 rows = i0 + step;
            const i32x8 bits = flagged8(m[j0 + q] + i0) | (rows == -1) | (rows == nz);
            r[q] = bits != 0 ? r[q] : reinterpret_cast<i32x8>(__builtin_convertvector(r[q], f32x8));
          }
          transpose8(r);
          for (int p = 0; p < 8; ++p) store8(base + (s + p) * wave_lanes + j0, r[p]);
        } else {
          for (int p = 0; p < 8; ++p)
            for (int q = 0; q < 8; ++q) {
              const int32_t j = j0 + q, i = s + p - j - 1;
              int32_t v = j < filled && i >= -1 && i <= nz ? col[j][i] : 0;
              if (j < used && i >= 0 && i < nz && m[j][i] == 0) v = fbits(static_cast<float>(v));
              base[(s + p) * wave_lanes + j] = static_cast<T>(v);
            }
        }
      }
  }
}

// The neighbours of wave g: the last column of the wave before (or the
// fixed column before the window) and the first of the wave after (or the
// fixed column after it; a last wave short of lanes holds that one itself).
template <class T>
side_column<T> before_wave(const waves<T>& w, int32_t g) {
  if (g == 0) return {w.fixed(0), 1};
  return {w.at(g - 1, wave_lanes) + (wave_lanes - 1), wave_lanes};
}
template <class T>
side_column<T> after_wave(const waves<T>& w, int32_t g) {
  if (g + 1 == w.count) return {w.fixed(1), 1};
  return {w.at(g + 1, 1), wave_lanes};
}

template <int dir, class T>
void sweep_waves(const waves<T>& w) {
  for (int32_t k = 0; k < w.count; ++k) {
    const int32_t g = dir > 0 ? k : w.count - 1 - k;
    wave_pass<dir, T>(w.at(g, 0), w.flags(g), before_wave(w, g), after_wave(w, g), 1, w.nz + w.used(g) - 1);
  }
}

// The window's rows and columns back from the waves, squares of eight by
// eight through registers as in the filling; only the flagged pixels, the
// others keep their counts. Squares of storage rows without flags are
// passed over.
template <class T>
[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
void empty_waves(const waves<T>& w, image_i32 d, cmask_i8 mask, int32_t sx1, int32_t sz1) {
  const int32_t nz = w.nz;
  for (int32_t g = 0; g < w.count; ++g) {
    const int32_t used = w.used(g), x0 = sx1 + g * wave_lanes;
    int32_t* col[wave_lanes];
    const int8_t* m[wave_lanes];
    for (int32_t j = 0; j < wave_lanes; ++j) {
      col[j] = d.col(x0 + std::min(j, used - 1)) + (sz1 - 1);
      m[j] = mask.col(x0 + std::min(j, used - 1)) + (sz1 - 1);
    }
    const T* base = w.at(g, 0);
    const uint32_t* flags = w.flags(g);
    for (int32_t j0 = 0; j0 < used; j0 += 8)
      for (int32_t s = 0; s < w.rows; s += 8) {
        uint32_t any = 0;
        for (int p = 0; p < 8; ++p) any |= flags[s + p] >> j0 & 0xffu;
        if (any == 0) continue;
        if (j0 + 8 <= used && s - j0 - 8 >= 0 && s - j0 + 6 <= nz - 1) {
          i32x8 r[8];
          for (int p = 0; p < 8; ++p) r[p] = load8(base + (s + p) * wave_lanes + j0);
          transpose8(r);
          for (int q = 0; q < 8; ++q) {
            int32_t* out = col[j0 + q] + (s - j0 - q - 1);
            i32x8 old;
            std::memcpy(&old, out, sizeof old);
            const i32x8 keep = flagged8(m[j0 + q] + (s - j0 - q - 1));
            const i32x8 v = keep != 0 ? r[q] : old;
            std::memcpy(out, &v, sizeof v);
          }
        } else {
          for (int p = 0; p < 8; ++p)
            for (int q = 0; q < 8; ++q) {
              const int32_t j = j0 + q, i = s + p - j - 1;
              if (j < used && i >= 0 && i < nz && m[j][i] != 0) col[j][i] = base[(s + p) * wave_lanes + j];
            }
        }
      }
  }
}

// The flags of the background under peaks: every non-zero mark, and the
// pixels within `margin` rows and columns of a positive one (a peak, its
// disk, a spot region). A disk just as wide as the integration leaves its
// flanks in the first pixels outside it, a percent of the peak height at
// three sigma; taken as background they lower every intensity, the weak
// ones most. The marks -1 (zero counts, excluded pixels) grow nothing: on a
// weak image they are scattered everywhere, and margins around them would
// leave little to interpolate from.
void grow_marks(cmask_i8 mask, int32_t margin, int8_t* out, std::vector<int8_t>& across) {
  const int32_t nrow = mask.nrow, ncol = mask.ncol;
  across.resize(static_cast<std::size_t>(nrow));
  // Through a pointer of its own: the byte stores below could reach the
  // vector's fields, which would be read again at every pixel.
  int8_t* const a = across.data();
  for (int32_t x = 1; x <= ncol; ++x) {
    std::fill(a, a + nrow, int8_t{0});
    for (int32_t c = std::max(x - margin, 1); c <= std::min(x + margin, ncol); ++c) {
      const int8_t* m = mask.col(c);
      for (int32_t z = 0; z < nrow; ++z) a[z] |= static_cast<int8_t>(m[z] > 0);
    }
    const int8_t* m = mask.col(x);
    int8_t* o = out + static_cast<std::size_t>(nrow) * static_cast<std::size_t>(x - 1);
    for (int32_t z = 0; z < nrow; ++z) o[z] = static_cast<int8_t>(m[z] != 0);
    for (int32_t d = -std::min(margin, nrow); d <= std::min(margin, nrow); ++d) {
      const int32_t lo = std::max(0, -d), hi = std::min(nrow, nrow - d);
      for (int32_t z = lo; z < hi; ++z) o[z] |= a[z + d];
    }
  }
}

// Peak pixels of the mask (1, 2, 5) in row order: rows outer, columns inner.
// A column of the mask goes 32 bytes at a time: the peaks are a few pixels
// among millions.
[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
void peak_pixels_of_column(const int8_t* m, int32_t nrow, int32_t x, std::vector<std::array<int32_t, 2>>& zx) {
  using i8x32 = int8_t __attribute__((vector_size(32)));
  int32_t z = 0;
  for (; z + 32 <= nrow; z += 32) {
    i8x32 v;
    std::memcpy(&v, m + z, sizeof v);
    const i8x32 hit = (v == mask_peak) | (v == mask_selected) | (v == mask_satellite);
    uint64_t any[4];
    std::memcpy(any, &hit, sizeof any);
    if ((any[0] | any[1] | any[2] | any[3]) == 0) continue;
    for (int32_t k = z; k < z + 32; ++k)
      if (is_peak_mark(m[k])) zx.push_back({k + 1, x});
  }
  for (; z < nrow; ++z)
    if (is_peak_mark(m[z])) zx.push_back({z + 1, x});
}

void peak_pixels_by_rows(cmask_i8 mask, std::vector<std::array<int32_t, 2>>& zx) {
  zx.clear();
  for (int32_t x = 1; x <= mask.ncol; ++x) peak_pixels_of_column(mask.col(x), mask.nrow, x, zx);
  // Collected column by column; a stable sort by row gives row order.
  std::stable_sort(zx.begin(), zx.end(), [](const auto& a, const auto& b) { return a[0] < b[0]; });
}

// Sums over one column's run of the disk: the background, the differences
// image - background and their magnitudes, in 64 bits (no image wraps them),
// and the run's greatest count.
struct run_sums {
  int64_t background = 0, difference = 0, magnitude = 0;
  int32_t top = INT32_MIN;
};

[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
run_sums sum_run(const int32_t* im, const int32_t* bg, int32_t len) {
  int64_t bs = 0, s = 0, a = 0;
  int32_t top = INT32_MIN;
  for (int32_t k = 0; k < len; ++k) {
    const int64_t d = static_cast<int64_t>(im[k]) - bg[k];
    bs += bg[k];
    s += d;
    a += d < 0 ? -d : d;
    top = std::max(top, im[k]);
  }
  return {bs, s, a, top};
}

}  // namespace

namespace {

// The arithmetic of carried_count in four lanes of double, for the rounding
// in the smoothing's copy: the saturated and undefined cases chosen by
// masks (a lane is flagged where its mask is all ones), the same values.
using f64x4 = double __attribute__((vector_size(32)));
using i64x4 = int64_t __attribute__((vector_size(32)));
using i32x4 = int32_t __attribute__((vector_size(16)));
using f32x4 = float __attribute__((vector_size(16)));

[[gnu::always_inline]] inline i32x4 carried_counts4(f64x4 v, i64x4 flagged, f64x4& carry) {
  const f64x4 t = v + carry;
  const f64x4 half = t >= 0 ? t + 0.5 : t - 0.5;
  const auto in_range = (t > -2147483648.5) & (t < 2147483647.5);
  const f64x4 near = __builtin_convertvector(__builtin_convertvector(in_range ? half : f64x4{}, i32x4), f64x4);
  const f64x4 wide = t != t ? f64x4{} : (t < 0 ? f64x4{} - 2147483648.0 : f64x4{} + 2147483647.0);
  const f64x4 r = in_range ? near : wide;
  const f64x4 kept = (t - t) == 0 ? t - r : f64x4{};
  carry = flagged != 0 ? kept : f64x4{};
  return __builtin_convertvector(r, i32x4);
}

// The same where every t = v + carry is known to lie well inside the 32-bit
// range (and so is a number): the saturated and undefined cases cannot
// arise, and the steps left are those the masks would choose.
[[gnu::always_inline]] inline i32x4 carried_counts4_in_range(f64x4 v, i64x4 flagged, f64x4& carry) {
  const f64x4 t = v + carry;
  const i32x4 r = __builtin_convertvector(t >= 0 ? t + 0.5 : t - 0.5, i32x4);
  carry = flagged != 0 ? t - __builtin_convertvector(r, f64x4) : f64x4{};
  return r;
}

// The flagged pixels of columns x1..x2 from bits back to counts, each
// column's run rounded with the error carried (carried_count): the columns
// beside the smoothing's copy, and a window of one row or one column, which
// has none.
void round_to_counts(image_i32 destination, cmask_i8 mask, int32_t x1, int32_t x2, int32_t z1, int32_t z2) {
  for (int32_t x = x1; x <= x2; ++x) {
    int32_t* d = destination.col(x);
    const int8_t* m = mask.col(x);
    double carry = 0.0;
    for (int32_t z = z1; z <= z2; ++z) {
      if (m[z - 1] == 0) {
        carry = 0.0;
        continue;
      }
      d[z - 1] = carried_count(fval(d[z - 1]), carry);
    }
  }
}

// The flagged pixels of the smoothing's copy back to counts in place, each
// column's run rounded with the error carried, as round_to_counts does in
// the image. In the skew a storage row holds one row of each of the wave's
// columns, so its 32 chains of carries go side by side with no turning of
// squares. A column's chain starts in the row above the copy when that row
// is in the window (top) and ends in the row below it (bottom); those two
// are rounded in the destination. A lane whose column has no row at a
// storage row keeps its carry.
[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
void round_waves(const waves<int32_t>& w, image_i32 destination, cmask_i8 mask, int32_t sx1, int32_t sz1, bool top,
                 bool bottom) {
  const int32_t nz = w.nz;
  for (int32_t g = 0; g < w.count; ++g) {
    const int32_t used = w.used(g), x0 = sx1 + g * wave_lanes;
    double carry[wave_lanes] = {};
    // The row above the copy is row sz1 - 1, element sz1 - 2 of a column.
    if (top)
      for (int32_t j = 0; j < used; ++j) {
        int32_t* p = destination.col(x0 + j) + (sz1 - 2);
        if (mask.col(x0 + j)[sz1 - 2] != 0) *p = carried_count(fval(*p), carry[j]);
      }
    f64x4 c[2 * wave_vectors];
    for (int32_t k = 0; k < 2 * wave_vectors; ++k) std::memcpy(&c[k], carry + 4 * k, sizeof c[k]);
    int32_t* base = w.at(g, 0);
    const uint32_t* flags = w.flags(g);
    for (int32_t s = 1; s <= nz + used - 1; ++s) {
      const uint32_t word = flags[s];
      // Lane j holds row s - j - 1 of its column: lanes s - nz .. s - 1.
      const bool all_lanes = s >= wave_lanes && s <= nz;
      if (word == 0 && all_lanes) {
        for (f64x4& k : c) k = f64x4{};
        continue;
      }
      int32_t* row = base + static_cast<std::ptrdiff_t>(s) * wave_lanes;
      // Four lanes at a time, their flags as masks of the width of the
      // carries: eight chains in flight and no turning of masks between
      // widths. Magnitudes of 2^30 and more (and NaN), or a carry left
      // large by one, take the general steps.
      for (int32_t q = 0; q < 2 * wave_vectors; ++q) {
        i32x4 v;
        std::memcpy(&v, row + 4 * q, sizeof v);
        const int32_t nibble = static_cast<int32_t>((word >> (4 * q)) & 0xfu);
        const i32x4 f32 = ((i32x4{} + nibble) & i32x4{1, 2, 4, 8}) != 0;
        const i64x4 f64 = ((i64x4{} + nibble) & i64x4{1, 2, 4, 8}) != 0;
        const f64x4 x = __builtin_convertvector(reinterpret_cast<f32x4>(v), f64x4);
        const i32x4 big = f32 & ((v & 0x7fffffff) >= 0x4e800000);
        const i64x4 wide = ~((c[q] < 2.0) & (c[q] > -2.0));
        uint64_t test[6];
        std::memcpy(test, &big, sizeof big);
        std::memcpy(test + 2, &wide, sizeof wide);
        const f64x4 kept = c[q];
        const bool general = (test[0] | test[1] | test[2] | test[3] | test[4] | test[5]) != 0;
        const i32x4 r = general ? carried_counts4(x, f64, c[q]) : carried_counts4_in_range(x, f64, c[q]);
        if (!all_lanes) {
          const i64x4 j = 4 * q + i64x4{0, 1, 2, 3};
          c[q] = ((j >= s - nz) & (j <= s - 1)) ? c[q] : kept;
        }
        const i32x4 out = f32 != 0 ? r : v;
        std::memcpy(row + 4 * q, &out, sizeof out);
      }
    }
    for (int32_t k = 0; k < 2 * wave_vectors; ++k) std::memcpy(carry + 4 * k, &c[k], sizeof c[k]);
    // The row below the copy is row sz1 + nz, element sz1 + nz - 1.
    if (bottom)
      for (int32_t j = 0; j < used; ++j) {
        int32_t* p = destination.col(x0 + j) + (sz1 + nz - 1);
        if (mask.col(x0 + j)[sz1 + nz - 1] != 0) *p = carried_count(fval(*p), carry[j]);
      }
  }
}

}  // namespace

// The working memory of the background under peaks, kept by the caller:
// the grown flags, the skewed copy of the smoothing and its flags, the
// local means' sums, the nearest unflagged columns of the rows. Every table
// is written before it is read, but for the squares of the smoothing's copy
// that no sweep needs: those are left as they were, and only lanes whose
// results are thrown away look at them.
template <>
struct work_record<background_work_tag>::tables {
  work_vector<int8_t> grown;
  std::vector<int8_t> across;
  work_vector<uint32_t> flag;
  work_vector<int32_t> value;
  local_mean_tables means;
  std::vector<int32_t> row_at, row_mean;
  std::vector<uint8_t> row_known;
  std::vector<uint8_t> need;  // the squares of a wave the sweeps read
};
template class work_record<background_work_tag>;

namespace {

// A run of a column whose differences go into a single-precision sum one
// term after another, in row order.
struct float_run {
  const int32_t* im;
  const int32_t* bg;
  int32_t len;
  float* sum;
};

// Up to eight such runs of different disks side by side, one disk to a
// lane: each lane adds its terms in its own order, so every sum is the one
// the terms added one by one give, while the eight chains of dependent
// additions run together. Eight terms of each lane are read as a row and
// the square of them transposed, so that a vector holds one step of every
// lane.
[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
void add_float_runs(const float_run* runs, int32_t n) {
  using f32x8 = float __attribute__((vector_size(32)));
  f32x8 sum{};
  i32x8 len{};
  int32_t longest = 0;
  for (int32_t l = 0; l < n; ++l) {
    sum[l] = *runs[l].sum;
    len[l] = runs[l].len;
    longest = std::max(longest, runs[l].len);
  }
  for (int32_t k0 = 0; k0 < longest; k0 += 8) {
    i32x8 t[8];
    for (int32_t l = 0; l < 8; ++l) {
      t[l] = i32x8{};
      if (l >= n || k0 >= runs[l].len) continue;
      const float_run& r = runs[l];
      if (k0 + 8 <= r.len) {
        i32x8 a, b;
        std::memcpy(&a, r.im + k0, sizeof a);
        std::memcpy(&b, r.bg + k0, sizeof b);
        t[l] = a - b;
      } else {
        for (int32_t k = k0; k < r.len; ++k) t[l][k - k0] = r.im[k] - r.bg[k];
      }
    }
    transpose8(t);
    for (int32_t p = 0; p < 8; ++p) {
      const f32x8 term = __builtin_convertvector(t[p], f32x8);
      sum = (i32x8{} + (k0 + p)) < len ? sum + term : sum;
    }
  }
  for (int32_t l = 0; l < n; ++l) *runs[l].sum = sum[l];
}

// The trunc of the integration, as the conversion to an integer gives it
// for any finite value held to the range.
inline int64_t trunc_held(float v) { return static_cast<int64_t>(std::clamp(v, -4.0e9f, 4.0e9f)); }

// The rows lo..hi (within za..zb) of a column whose pixels lie in a disk,
// trunc(z - z0)^2 < room, zt = trunc(z0); false when there are none.
// trunc(z - z0) grows with z: the rows before the run are a prefix of the
// column and those after it a suffix. Both ends lie near z0 -+ the root of
// room; from there each is walked to the exact test (the float offsets can
// move it by a row).
inline bool disk_rows(float z0, int64_t zt, int64_t room, int32_t za, int32_t zb, int32_t& lo, int32_t& hi) {
  if (room <= 0) return false;
  const auto dz = [&](int32_t z) { return trunc_held(static_cast<float>(z) - z0); };
  const auto before = [&](int32_t z) { return dz(z) < 0 && dz(z) * dz(z) >= room; };
  const auto after = [&](int32_t z) { return dz(z) > 0 && dz(z) * dz(z) >= room; };
  const auto reach = static_cast<int64_t>(std::sqrt(static_cast<double>(room)));
  lo = static_cast<int32_t>(std::clamp<int64_t>(zt - reach, za, static_cast<int64_t>(zb) + 1));
  hi = static_cast<int32_t>(std::clamp<int64_t>(zt + reach, static_cast<int64_t>(za) - 1, zb));
  while (lo > za && !before(lo - 1)) --lo;
  while (lo <= zb && before(lo)) ++lo;
  while (hi < zb && !after(hi + 1)) ++hi;
  while (hi >= za && after(hi)) --hi;
  return lo <= hi;
}

// The integration of one disk, a column at a time in ascending columns:
// every peak of a list can then take its columns from one pass over the
// image, the columns of the image and the background in cache while every
// disk that crosses them takes its run, and each disk still sums its
// pixels in the order of the single integration.
class disk_sum {
 public:
  // False when the position is not a number: the peak is left alone.
  bool start(const peak_type& peak, int32_t radius, int32_t nrow, int32_t ncol) {
    z0_ = peak.pos[0];
    x0_ = peak.pos[1];
    if (!std::isfinite(z0_) || !std::isfinite(x0_)) return false;
    const float r = static_cast<float>(radius);
    xa_ = static_cast<int32_t>(std::max<int64_t>(trunc_held(x0_ - r), 1));
    xb_ = static_cast<int32_t>(std::min<int64_t>(trunc_held(x0_ + r), ncol));
    za_ = static_cast<int32_t>(std::max<int64_t>(trunc_held(z0_ - r), 1));
    zb_ = static_cast<int32_t>(std::min<int64_t>(trunc_held(z0_ + r), nrow));
    // A disk without rows has no columns either.
    if (za_ > zb_) xa_ = xb_ + 1;
    r2_ = static_cast<int64_t>(radius) * radius;
    zt_ = trunc_held(z0_);
    return true;
  }

  int32_t first_column() const { return xa_; }
  int32_t last_column() const { return xb_; }
  int32_t first_row() const { return za_; }

  // The disk's run of column x, xa <= x <= xb. Once the sum has left the
  // integers, the run's terms are left in `pending` for the caller to add
  // (add_float_runs) before the disk's next column.
  void column(int32_t x, cimage_i32 image, cimage_i32 background, std::vector<float_run>& pending) {
    const int64_t dx = trunc_held(static_cast<float>(x) - x0_);
    int32_t lo = 0, hi = -1;
    if (!disk_rows(z0_, zt_, r2_ - dx * dx, za_, zb_, lo, hi)) return;
    const int32_t* im = image.col(x) + (lo - 1);
    const int32_t* bg = background.col(x) + (lo - 1);
    const int32_t len = hi - lo + 1;
    const run_sums rs = sum_run(im, bg, len);
    b_ += rs.background;
    n_ += len;
    top_ = std::max(top_, rs.top);
    // The single-precision sum is exact while the magnitudes of its terms
    // add up to less than 2^24: every partial sum is then an integer it
    // holds. Up to there the sum runs in integers, in lanes; from the column
    // where the bound would be passed on, term by term in single precision,
    // in the same order, from the same exact value.
    if (!in_float_ && bound_ + rs.magnitude < 16777216) {
      exact_ += rs.difference;
      bound_ += rs.magnitude;
      return;
    }
    if (!in_float_) {
      in_float_ = true;
      sum_ = static_cast<float>(exact_);
    }
    pending.push_back({im, bg, len, &sum_});
  }

  void finish(peak_type& peak, int32_t factor, std::optional<int32_t> full_scale) const {
    const float sum = in_float_ ? sum_ : static_cast<float>(exact_);
    peak.intensity = sum;
    peak.saturated = full_scale && n_ > 0 && top_ >= *full_scale;
    if (n_ == 0) {
      // No pixel in the disk: nothing measured, no spread.
      peak.sigma = 0.0f;
      return;
    }
    const double rb = std::sqrt(static_cast<double>(n_) / std::numbers::pi);
    const int32_t nb = factor <= 1 ? static_cast<int32_t>(2.0 * std::numbers::pi * rb)
                                   : static_cast<int32_t>(4.0 * std::numbers::pi * factor * rb);
    const float bterm = static_cast<float>(b_) * (1.0f + static_cast<float>(n_) / static_cast<float>(nb));
    float var = sum + bterm;
    // An image well below its background gives a negative count estimate;
    // its spread is then at least that of the background itself.
    if (var < 0.0f) var = bterm > 0.0f ? bterm : 0.0f;
    peak.sigma = std::sqrt(var);
  }

 private:
  float z0_ = 0, x0_ = 0;
  int32_t xa_ = 1, xb_ = 0, za_ = 1, zb_ = 0;
  int64_t r2_ = 0, zt_ = 0;
  int32_t n_ = 0;
  int32_t top_ = INT32_MIN;
  int64_t b_ = 0;  // a 32-bit sum in the original arithmetic; 64 bits cannot wrap
  int64_t exact_ = 0, bound_ = 0;
  bool in_float_ = false;
  float sum_ = 0.0f;
};

// The window of cut_peak, rows and columns from 1, clipped to the image.
struct window_bounds {
  int32_t x1 = 1, x2 = 0, z1 = 1, z2 = 0;
  window_bounds(float xlo, float zlo, float xhi, float zhi, int32_t nrow, int32_t ncol) {
    const auto rn = [](float v) {
      return static_cast<int32_t>(std::clamp(std::round(static_cast<double>(v)), -2.0e9, 2.0e9));
    };
    x1 = std::max(rn(xlo), 1);
    x2 = std::min(rn(xhi), ncol);
    z1 = std::max(rn(zlo), 1);
    z2 = std::min(rn(zhi), nrow);
  }
  bool contains(int32_t z, int32_t x) const { return x >= x1 && x <= x2 && z >= z1 && z <= z2; }
};

// The spread of an intensity over a background that cut_peak made, taken
// from the making itself. A disk's sum of background is a linear sum of
// source counts, sum_q W_q src_q; the weights W come from running the steps
// backwards: the transpose of every smoothing update in reverse order, then
// of the interpolation and of the local means. With Poisson counts the
// variance of sum_disk (image - background) is sum_q (D_q - W_q)^2 lambda_q,
// D being 1 on the disk, and each lambda_q is estimated by the count itself.
// The smoothing's many small weights make the background rest on fewer
// independent pixels than the squares of its local means hold, so no fixed
// count of background pixels gives this spread.
//
// Along a chain of flagged pixels a sweep passes on at most half of a
// weight per pixel: the weights are followed within `reach` pixels of the
// disk (the peak's tile), beyond which less than 2^-20 of them is left.
//
// Speed. The transposed sweeps of a tile run in waves of anti-diagonals,
// as the smoothing's own sweeps do, in single precision (see
// transposed_wave). What they give depends on the tile's moved pixels and
// its disk alone: a tile whose moved pixels and disk are those of one of the
// tiles kept takes the weights found there (disks wider than the spacing of
// their spots flag nearly the whole field, and then most peaks have the
// same tile); the peaks go in bands across the image, so that a tile's
// counts and bitmaps are mostly still in the cache from the last one. The nearest unflagged pixels come from bitmaps of the
// unflagged pixels by columns and by rows, made once per image, one look-up
// for a whole run of flagged pixels; each run hands the weights of its
// pixels to the local means at its two ends at once, and a column's share
// of the variance is taken while its pixels are at hand.

// Bitmaps of a line of pixels: bit p of the line (from 0) in bit p % 64 of
// word p / 64, with the line's nearest set bits beyond each word: before[w]
// the last set bit of the words before w, after[w] the first of those
// after it (-1 for none). The last set bit before p and the first after it,
// -1 for none, without a walk over the words between (on a field flagged
// throughout a run's ends lie far off), and the set bits of lo..hi.
void nearest_set_bits(const uint64_t* line, int32_t words, int32_t* before, int32_t* after) {
  int32_t last = -1;
  for (int32_t w = 0; w < words; ++w) {
    before[w] = last;
    if (line[w] != 0) last = 64 * w + 63 - std::countl_zero(line[w]);
  }
  int32_t next = -1;
  for (int32_t w = words - 1; w >= 0; --w) {
    after[w] = next;
    if (line[w] != 0) next = 64 * w + std::countr_zero(line[w]);
  }
}
inline int32_t last_set_before(const uint64_t* line, const int32_t* before, int32_t p) {
  if (p <= 0) return -1;
  const int32_t w = (p - 1) / 64;
  const uint64_t bits = line[w] & (~uint64_t{0} >> (63 - (p - 1) % 64));
  return bits != 0 ? 64 * w + 63 - std::countl_zero(bits) : before[w];
}
inline int32_t first_set_after(const uint64_t* line, const int32_t* after, int32_t words, int32_t p) {
  const int32_t q = p + 1;
  if (q >= 64 * words) return -1;
  const int32_t w = q / 64;
  const uint64_t bits = line[w] & (~uint64_t{0} << (q % 64));
  return bits != 0 ? 64 * w + std::countr_zero(bits) : after[w];
}
inline int32_t set_bits_between(const uint64_t* line, int32_t lo, int32_t hi) {
  if (lo > hi) return 0;
  const int32_t w0 = lo / 64, w1 = hi / 64;
  const uint64_t m0 = ~uint64_t{0} << (lo % 64), m1 = ~uint64_t{0} >> (63 - hi % 64);
  if (w0 == w1) return std::popcount(line[w0] & m0 & m1);
  int32_t n = std::popcount(line[w0] & m0) + std::popcount(line[w1] & m1);
  for (int32_t w = w0 + 1; w < w1; ++w) n += std::popcount(line[w]);
  return n;
}
// f(a, b) for every run a..b of clear bits within lo..hi, in order; the
// line's words reach past hi.
template <class F>
void clear_runs(const uint64_t* line, int32_t lo, int32_t hi, F&& f) {
  int32_t p = lo;
  while (p <= hi) {
    int32_t w = p / 64;
    uint64_t bits = ~line[w] & (~uint64_t{0} << (p % 64));
    while (bits == 0) {
      if (64 * ++w > hi) return;
      bits = ~line[w];
    }
    const int32_t a = 64 * w + std::countr_zero(bits);
    if (a > hi) return;
    bits = line[w] & (~uint64_t{0} << (a % 64));
    while (bits == 0 && 64 * (w + 1) <= hi) bits = line[++w];
    const int32_t b = bits == 0 ? hi : std::min(hi, 64 * w + std::countr_zero(bits) - 1);
    f(a, b);
    p = b + 2;
  }
}

// The bits of x spread along the runs of set bits of g that hold them,
// towards the higher bits (up) or the lower.
inline uint64_t fill_along(uint64_t x, uint64_t g, bool up) {
  for (int32_t step = 1; step < 64; step *= 2) {
    if (up) {
      x |= g & (x << step);
      g &= g << step;
    } else {
      x |= g & (x >> step);
      g &= g >> step;
    }
  }
  return x;
}

// A tile's weights as the transposed sweeps left them, with what they
// depend on: its size, its pixels that the smoothing moves and its disk.
struct spread_tile {
  int32_t nx = 0, nz = 0;
  uint64_t hash = 0, used = 0, born = 0;  // used: how often taken in this spread
  int32_t words = 0;                         // of a column of moved
  std::vector<uint64_t> moved;               // by columns, bit i for row i
  std::vector<std::array<int32_t, 2>> disk;  // per column: its rows lo..hi in the disk, from 0
  std::vector<float> y;                      // by columns
};

// A run of flagged pixels of a tile's column (rows a..b, from 0) or row
// (columns a..b): the unflagged pixels at its two ends (row or column from
// 1), the pixels of their local means (0 where there is no such pixel or
// mean), how many ends have a mean, and the weight the run hands them.
struct flagged_run {
  int32_t line = 0, a = 0, b = 0;
  int32_t end[2] = {0, 0};
  int32_t count[2] = {0, 0};
  int32_t ends = 0;
  double weight = 0.0;
};

// The weights of the local means on the pixels of their squares, in blocks
// of square_side x square_side pixels (by columns), found by their number
// (block column x the blocks of a column + block row) in an open table.
constexpr int32_t square_side = 16;
class square_blocks {
 public:
  double* at(int64_t key) { return values_.data() + index_of(key) * block_size; }
  // The block's number, a new block of zeros if it had none (which moves
  // the blocks: pointers into them do not outlive it, numbers do).
  std::size_t index_of(int64_t key) {
    if (slots_.empty() || 2 * (keys_.size() + 1) > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
      if (slots_[i] < 0) {
        slots_[i] = static_cast<int32_t>(keys_.size());
        keys_.push_back(key);
        values_.resize(keys_.size() * block_size, 0.0);
        return keys_.size() - 1;
      }
      if (keys_[static_cast<std::size_t>(slots_[i])] == key) return static_cast<std::size_t>(slots_[i]);
    }
  }
  double* block(std::size_t k) { return values_.data() + k * block_size; }
  std::size_t used() const { return keys_.size(); }
  int64_t key_of(std::size_t k) const { return keys_[k]; }
  const double* block(std::size_t k) const { return values_.data() + k * block_size; }
  void clear() {
    if (keys_.empty()) return;
    std::fill(slots_.begin(), slots_.end(), -1);
    keys_.clear();
    values_.clear();
  }

 private:
  static constexpr std::size_t block_size = static_cast<std::size_t>(square_side) * square_side;
  static std::size_t hash(int64_t key) {
    return static_cast<std::size_t>(static_cast<uint64_t>(key) * 0x9e3779b97f4a7c15u >> 20);
  }
  void grow() {
    slots_.assign(std::max<std::size_t>(64, 2 * slots_.size()), -1);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = 0; k < keys_.size(); ++k) {
      std::size_t i = hash(keys_[k]) & mask;
      while (slots_[i] >= 0) i = (i + 1) & mask;
      slots_[i] = static_cast<int32_t>(k);
    }
  }
  std::vector<int32_t> slots_;
  std::vector<int64_t> keys_;
  std::vector<double> values_;
};

// The tables of the spread, kept with the integration's work record: the
// flags and their bitmaps for an image, the tile in hand, the last tiles
// swept, the smoothing's waves of a tile and the runs of flagged pixels.
struct spread_tables {
  work_vector<int8_t> flag;
  std::vector<int8_t> across;
  work_vector<uint64_t> by_col, by_row;  // set where unflagged
  work_vector<int32_t> col_before, col_after, row_before, row_after;  // their nearest set bits beyond each word
  spread_tile tile;
  std::array<spread_tile, 16> seen;
  uint64_t clock = 0;
  std::vector<float> wave_values, wave_edges;
  bool waves_clear = false;  // wave_values all zero, as the last copy-out left them
  std::vector<uint32_t> wave_flags;
  std::vector<flagged_run> col_runs, row_runs;
  std::vector<int32_t> col_first, row_first, rows_with_ends;
  std::vector<int32_t> starts, starts_first, row_now;  // the row runs by the column they start at
  // Per row of the tile, for a column's run with 0, 1 or 2 ends that have a
  // mean (nz rows each, rounded up to eight): 1 / the ends with a mean of
  // both runs through the pixel (0 for none), and whether there are any.
  std::vector<double> row_inverse;
  std::vector<int8_t> row_on;
  std::vector<double> row_parts;
  std::vector<int8_t> hands;  // per pixel of the tile: 1 where it hands its weight to local means
  square_blocks squares;
  std::vector<int32_t> square_order;
  work_vector<uint16_t> free_sums;  // unflagged pixels inside the border, summed over rows and columns
  std::vector<uint64_t> reached, passing;  // by columns of the tile, as its moved bits
  std::vector<double> frame;               // the squares' differences around the tile, zero between tiles
  std::vector<uint8_t> frame_touched;      // per block of the frame
  std::vector<int32_t> frame_blocks;       // the blocks touched, in the order touched
};

// The transposed sweeps in waves, as the smoothing's own sweeps go (see
// wave_pass): a wave holds tile_lanes columns of the tile, column j's row i
// at storage row i + j + 1, so that a storage row is an anti-diagonal whose
// pixels do not depend on one another. A transposed update takes what its
// earlier neighbours passed to it (the storage row before: the same lane
// and the lane before ascending, the lane after descending), adds it to
// what it holds in the order the plain transposed sweep adds it, passes a
// quarter of the sum on and keeps nothing; its later neighbours' quarters
// come to it from the storage row after. The column before a wave is read
// from the quarters its wave passed (side), and the quarters a wave's edge
// column passes to the wave swept before it are added when it is done.
// Storage rows 0 and nz + tile_lanes hold no pixel. In single precision:
// the weights are then good to some 10^-7 of themselves, as the spread's
// own cut of the weights beyond the tile is to 2^-20 of the disk's.
using tile_vector = float __attribute__((vector_size(32)));
using tile_mask = int32_t __attribute__((vector_size(32)));
// A tile vector as it lies in a storage row (rows are 128 bytes, their
// vectors need no more than a float's alignment).
using tile_vector_ref = float __attribute__((vector_size(32), aligned(4), may_alias));
constexpr int32_t tile_width = 8, tile_lanes = 4 * tile_width;
static_assert(tile_lanes == 32, "one flag word per storage row");

// Where column j of a wave of m vectors lies in its storage rows: its
// neighbours along the row are then the same lane of the vectors beside
// (but for the columns at the vectors' ends, one lane on), which spares
// all lane shifts but one each way. A wave's first and last columns stay
// at the row's ends.
constexpr int32_t wave_lane(int32_t j, int32_t m) { return j % m * tile_width + j / m; }
static_assert(wave_lane(0, 4) == 0 && wave_lane(tile_lanes - 1, 4) == tile_lanes - 1);

// Lanes a[7], b[0 .. 6], and a[1 .. 7], b[0].
inline tile_vector lanes_after(tile_vector a, tile_vector b) {
  return __builtin_shufflevector(a, b, 7, 8, 9, 10, 11, 12, 13, 14);
}
inline tile_vector lanes_before(tile_vector a, tile_vector b) {
  return __builtin_shufflevector(a, b, 1, 2, 3, 4, 5, 6, 7, 8);
}

// One wave's transposed sweep, storage rows ascending (dir 1) or
// descending. side[i]: the quarter the column beside the wave that was
// swept first passed along row i (none without it); first[i] and last[i]:
// those the wave's first and last columns pass. A wave of M vectors holds
// 8 M columns (all but a tile's last wave: four).
template <int dir, int M>
[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
void transposed_wave(float* value, const uint32_t* flag, int32_t nz, const float* side, float* first, float* last) {
  using V = tile_vector;
  constexpr int32_t W = tile_width, N = M * tile_width;
  // Lane l of vector v holds the wave's column M l + v (see wave_lane)
  // and tests that bit of a storage row's flag word.
  tile_mask bits[M];
  for (int32_t v = 0; v < M; ++v)
    for (int32_t l = 0; l < W; ++l) bits[v][l] = static_cast<int32_t>(uint32_t{1} << (M * l + v));
  std::fill(first, first + nz, 0.0f);
  std::fill(last, last + nz, 0.0f);
  const int32_t rows = nz + N + 1;
  V qp[M], hp[M];
  bool live = false;  // qp and hp hold the quarters and the kept sums of the row behind
  bool behind_full = false;  // and all its pixels moved: hp holds zeros
  const uint32_t full_word = N == 32 ? ~uint32_t{0} : (uint32_t{1} << N) - 1;
  // Whole vectors straight from and to the storage row: copies through
  // memcpy went by the stack, a sixth of the time of a wave.
  const auto load = [&](int32_t s, V* out) {
    const tile_vector_ref* p = reinterpret_cast<const tile_vector_ref*>(value + static_cast<std::ptrdiff_t>(s) * N);
#pragma GCC unroll 4
    for (int32_t v = 0; v < M; ++v) out[v] = p[v];
  };
  const auto store = [&](int32_t s, const V* in) {
    tile_vector_ref* p = reinterpret_cast<tile_vector_ref*>(value + static_cast<std::ptrdiff_t>(s) * N);
#pragma GCC unroll 4
    for (int32_t v = 0; v < M; ++v) p[v] = in[v];
  };
  for (int32_t n = 0; n < rows - 1; ++n) {
    const int32_t s = dir > 0 ? 1 + n : rows - 2 - n;
    const int32_t behind = s - dir;  // the storage row swept before, whose sums this one finishes
    // The side lane's row: lane 0's ascending, the last lane's descending.
    const int32_t i_side = dir > 0 ? s - 1 : s - N;
    const float in = side != nullptr && i_side >= 0 && i_side < nz ? side[i_side] : 0.0f;
    // Rows that neither move a weight nor take one keep theirs.
    if (flag[s] == 0 && flag[behind] == 0 && in == 0.0f) {
      if (live) store(behind, hp);
      live = false;
      behind_full = false;
      continue;
    }
    if (!live) {
      for (V& q : qp) q = V{};
      load(behind, hp);
    }
    V cur[M], q[M], held[M];
    load(s, cur);
    const tile_mask word = tile_mask{} + static_cast<int32_t>(flag[s]);
    const V edge = V{} + in;
    // A row whose pixels all move keeps nothing, and the row after it adds
    // nothing kept to what it passes back: the same sums without the
    // choices lane by lane (on a field flagged throughout nearly every row).
    const bool full = flag[s] == full_word;
#pragma GCC unroll 4
    for (int32_t v = 0; v < M; ++v) {
      // From the earlier neighbour along the row, then along the column.
      V along;
      if constexpr (dir > 0)
        along = v > 0 ? qp[v - 1] : lanes_after(edge, qp[M - 1]);
      else
        along = v < M - 1 ? qp[v + 1] : lanes_before(qp[0], edge);
      const V sum = (cur[v] + along) + qp[v];
      if (full) {
        q[v] = 0.25f * sum;
        held[v] = V{};
      } else {
        const tile_mask moved = (word & bits[v]) != 0;
        q[v] = moved ? 0.25f * sum : V{};
        held[v] = moved ? V{} : sum;
      }
    }
    V out[M];
#pragma GCC unroll 4
    for (int32_t v = 0; v < M; ++v) {
      // The row behind takes this one's quarters: along its column first,
      // then along its row (the lane after ascending, before descending; at
      // the wave's edge from the wave swept later).
      V along;
      if constexpr (dir > 0)
        along = v < M - 1 ? q[v + 1] : lanes_before(q[0], V{});
      else
        along = v > 0 ? q[v - 1] : lanes_after(V{}, q[M - 1]);
      out[v] = (behind_full ? q[v] : hp[v] + q[v]) + along;
    }
    store(behind, out);
    if (s - 1 >= 0 && s - 1 < nz) first[s - 1] = q[0][0];
    if (s - N >= 0 && s - N < nz) last[s - N] = q[M - 1][W - 1];
    for (int32_t v = 0; v < M; ++v) {
      qp[v] = q[v];
      hp[v] = held[v];
    }
    live = true;
    behind_full = full;
  }
  if (live) store(dir > 0 ? rows - 1 : 0, hp);
}

// The columns of a wave of m vectors (cols of them) out of its storage
// rows, column j to out + j nz. Squares of eight storage rows by a vector's
// eight lanes turned over: lane l of vector v holds column m l + v, so that
// a square's turned rows are eight rows each of eight columns, one after
// another. Column by column, a float from each storage row, each read came
// from a line of its own. The storage is left all zero, ready for the next
// tile.
[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
void wave_columns(float* value, int32_t m, int32_t cols, int32_t nz, float* out) {
  const int32_t width = m * tile_width, rows = nz + width + 1;
  for (int32_t v = 0; v < m; ++v)
    for (int32_t s0 = 0; s0 < rows; s0 += 8) {
      i32x8 r[8];
      for (int32_t a = 0; a < 8; ++a) {
        r[a] = i32x8{};
        if (s0 + a >= rows) continue;
        float* at = value + static_cast<std::ptrdiff_t>(s0 + a) * width + 8 * v;
        std::memcpy(&r[a], at, sizeof r[a]);
        std::memset(at, 0, sizeof r[a]);
      }
      transpose8(r);
      for (int32_t l = 0; l < 8; ++l) {
        const int32_t j = m * l + v;
        if (j >= cols) continue;
        // Storage row s holds row s - j - 1 of column j.
        const int32_t first = s0 - j - 1;
        float* o = out + static_cast<std::ptrdiff_t>(j) * nz;
        if (first >= 0 && first + 8 <= nz) {
          std::memcpy(o + first, &r[l], sizeof r[l]);
          continue;
        }
        for (int32_t a = 0; a < 8; ++a)
          if (first + a >= 0 && first + a < nz) o[first + a] = std::bit_cast<float>(r[l][a]);
      }
    }
}

// A tile's eight transposed sweeps in waves, from its disk and moved pixels
// to the weights in k.y, the last sweep first, each in the reverse of its
// order. A moved pixel's weight goes a quarter to each neighbour; weights
// that leave the tile are dropped.
void sweep_tile(spread_tile& k, std::vector<float>& store, bool& clear, std::vector<uint32_t>& flags,
                std::vector<float>& edges) {
  constexpr int32_t N = tile_lanes;
  const int32_t nz = k.nz, nx = k.nx;
  const int32_t count = (nx + N - 1) / N;
  // The last wave as narrow as its columns allow: of the usual tiles' 229
  // columns it holds 5, and at full width it cost an eighth of the sweeps.
  const int32_t rest = nx - (count - 1) * N;
  const int32_t last_m = rest <= tile_width ? 1 : rest <= 2 * tile_width ? 2 : 4;
  const auto m_of = [&](int32_t g) { return g + 1 < count ? 4 : last_m; };
  const auto width = [&](int32_t g) { return m_of(g) * tile_width; };
  const auto rows_of = [&](int32_t g) { return nz + width(g) + 1; };
  // Wave g's values from (rows + 1) N g, its flags from (rows + 1) g: all
  // waves before the last are full.
  const std::size_t full_rows = static_cast<std::size_t>(nz + N + 1);
  const std::size_t last_size = static_cast<std::size_t>(rows_of(count - 1)) * width(count - 1);
  // The waves from a cache line's start: a storage row's vectors that
  // straddle two lines cost two loads and two stores each.
  // The copy-out leaves the waves' storage all zero: a tile of the size of
  // the last needs no clearing of its own.
  const std::size_t size = full_rows * N * (count - 1) + last_size + 16;
  if (!clear || store.size() != size) store.assign(size, 0.0f);
  clear = false;
  float* const base = store.data() + (16 - reinterpret_cast<std::uintptr_t>(store.data()) / sizeof(float) % 16) % 16;
  flags.assign(full_rows * count, 0);
  edges.resize(2 * static_cast<std::size_t>(nz) * count);
  const auto value = [&](int32_t g) { return base + full_rows * N * g; };
  const auto flag = [&](int32_t g) { return flags.data() + full_rows * g; };
  const auto first = [&](int32_t g) { return edges.data() + static_cast<std::size_t>(2 * g) * nz; };
  const auto last = [&](int32_t g) { return edges.data() + static_cast<std::size_t>(2 * g + 1) * nz; };
  for (int32_t c = 0; c < nx; ++c) {
    const int32_t g = c / N, j = c % N, w_g = width(g);
    float* col = value(g) + wave_lane(j, m_of(g));
    uint32_t* f = flag(g) + j + 1;
    const auto [lo, hi] = k.disk[static_cast<std::size_t>(c)];
    for (int32_t i = lo; i <= hi; ++i) col[static_cast<std::size_t>(i + j + 1) * w_g] = 1.0f;
    // Every bit of a word at once (in vectors): nearly all pixels of a
    // tile move on a field flagged throughout.
    const uint64_t* m = k.moved.data() + static_cast<std::size_t>(c) * k.words;
    for (int32_t w = 0; w < k.words; ++w) {
      const uint64_t bits = m[w];
      if (bits == 0) continue;
      uint32_t* fw = f + 64 * w;
      const int32_t len = std::min(64, nz - 64 * w);
      const uint32_t bit = uint32_t{1} << j;
      // The column's last word too: it holds the tile's last rows alone.
      if (bits == (len == 64 ? ~uint64_t{0} : (uint64_t{1} << len) - 1)) {
        for (int32_t i = 0; i < len; ++i) fw[i] |= bit;
        continue;
      }
      for (int32_t i = 0; i < len; ++i) fw[i] |= static_cast<uint32_t>((bits >> i) & 1u) << j;
    }
  }
  // Weights carried along a sweep lose three quarters a pixel and pass
  // below the least normal float within some 60 pixels: arithmetic on
  // subnormal values costs the processor many times a normal one, and such
  // weights (under 10^-37 of the disk's) change no variance. They are taken
  // as zero while the tile is swept.
  const unsigned int csr = _mm_getcsr();
  _mm_setcsr(csr | 0x8040u);  // flush to zero, subnormal inputs as zero
  const auto wave = [&](auto dir, int32_t g, const float* side) {
    constexpr int d = decltype(dir)::value;
    switch (m_of(g)) {
      case 1: transposed_wave<d, 1>(value(g), flag(g), nz, side, first(g), last(g)); break;
      case 2: transposed_wave<d, 2>(value(g), flag(g), nz, side, first(g), last(g)); break;
      default: transposed_wave<d, 4>(value(g), flag(g), nz, side, first(g), last(g)); break;
    }
  };
  for (int32_t sweep = 0; sweep < 8; ++sweep) {
    if (sweep % 2 == 0) {
      for (int32_t g = 0; g < count; ++g) {
        wave(std::integral_constant<int, 1>{}, g, g > 0 ? last(g - 1) : nullptr);
        if (g > 0)
          for (int32_t i = 0; i < nz; ++i) value(g - 1)[static_cast<std::size_t>(i + N) * N + (N - 1)] += first(g)[i];
      }
    } else {
      for (int32_t g = count - 1; g >= 0; --g) {
        wave(std::integral_constant<int, -1>{}, g, g + 1 < count ? first(g + 1) : nullptr);
        if (g + 1 < count) {
          const std::size_t w1 = static_cast<std::size_t>(width(g + 1));
          for (int32_t i = 0; i < nz; ++i) value(g + 1)[static_cast<std::size_t>(i + 1) * w1] += last(g)[i];
        }
      }
    }
  }
  _mm_setcsr(csr);
  k.y.resize(static_cast<std::size_t>(nz) * nx);
  for (int32_t g = 0; g < count; ++g)
    wave_columns(value(g), m_of(g), std::min(N, nx - g * N), nz, k.y.data() + static_cast<std::size_t>(g) * N * nz);
  clear = true;
}

// One stretch of a column for the tile's sum of (d - w)^2 max(count, 0),
// w the weight a pixel keeps and d 1 on the disk's rows dlo .. dhi - 1 (of
// the stretch), taken in the same pass as the hand-over where the stretch
// lies in a run of flagged pixels (Hand): there a pixel whose run and row
// run have e ends with a mean between them hands y / e to each (held in
// row_parts for its row's run, their sum added to handed) and keeps
// nothing; inverse[i] is 1 / e, 0 for none, and hands[i] = on[i] says
// whether it hands. Elsewhere it keeps y. One pass over the weights and
// counts in place of one for the hand-over and one for the sums, both bound
// by fetching them, and the reciprocals read from a row's table in place of
// chosen lane by lane; the disk's rows chosen lane by lane only in the
// eight pixels that cross its edge, in place of a call for each side of it.
// Eight pixels at a time, those eight that hand nothing without the parts:
// on a field flagged throughout most runs reach no mean, yet cross a row
// that does.
template <bool Hand>
[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
double stretch_terms(const float* y, const int32_t* counts, const double* inverse, const int8_t* on, int32_t n,
                     int32_t dlo, int32_t dhi, int8_t* hands, double* row_parts, double& handed) {
  using f64x4 = double __attribute__((vector_size(32)));
  using f32x4 = float __attribute__((vector_size(16)));
  using i32x4 = int32_t __attribute__((vector_size(16)));
  using i64x4 = int64_t __attribute__((vector_size(32)));
  // Two sums side by side: one waits on the last addition of the other.
  f64x4 acc[2] = {}, parts_acc[2] = {};
  const auto load_y = [&](int32_t at) {
    f32x4 yv;
    std::memcpy(&yv, y + at, sizeof yv);
    return __builtin_convertvector(yv, f64x4);
  };
  const auto load_counts = [&](int32_t at) {
    i32x4 cv;
    std::memcpy(&cv, counts + at, sizeof cv);
    return __builtin_convertvector(cv > 0 ? cv : i32x4{}, f64x4);
  };
  // d of four pixels from at: 1 on the disk's rows.
  const auto disk_of = [&](int32_t at) {
    const i64x4 row = i64x4{0, 1, 2, 3} + at;
    return row >= dlo && row < dhi ? f64x4{} + 1.0 : f64x4{};
  };
  const auto add_term = [&](int32_t at, int32_t half, f64x4 d, f64x4 w) {
    const f64x4 dw = d - w;
    acc[half] += dw * dw * load_counts(at);
  };
  // The parts of four pixels; what they keep.
  const auto hand_four = [&](int32_t at, int32_t half) {
    const f64x4 yd = load_y(at);
    f64x4 inv, r;
    std::memcpy(&inv, inverse + at, sizeof inv);
    const f64x4 part = yd * inv;
    std::memcpy(&r, row_parts + at, sizeof r);
    r += part;
    std::memcpy(row_parts + at, &r, sizeof r);
    parts_acc[half] += part;
    return inv == 0.0 ? yd : f64x4{};
  };
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t h = 0;
    if constexpr (Hand) {
      std::memcpy(&h, on + i, sizeof h);
      std::memcpy(hands + i, &h, sizeof h);
    }
    const bool inside = i >= dlo && i + 8 <= dhi, outside = i + 8 <= dlo || i >= dhi;
    const f64x4 d0 = inside ? f64x4{} + 1.0 : outside ? f64x4{} : disk_of(i);
    const f64x4 d1 = inside ? f64x4{} + 1.0 : outside ? f64x4{} : disk_of(i + 4);
    if (h == 0) {
      add_term(i, 0, d0, load_y(i));
      add_term(i + 4, 1, d1, load_y(i + 4));
      continue;
    }
    const f64x4 w0 = hand_four(i, 0), w1 = hand_four(i + 4, 1);
    if (h != 0x0101010101010101u || !(inside || outside)) {
      add_term(i, 0, d0, w0);
      add_term(i + 4, 1, d1, w1);
    } else if (inside) {
      // All eight hand their weights on: d^2 count is the count itself,
      // and outside the disk nothing, whose counts are then not read.
      acc[0] += load_counts(i);
      acc[1] += load_counts(i + 4);
    }
  }
  const f64x4 both = acc[0] + acc[1], parts = parts_acc[0] + parts_acc[1];
  double s = (both[0] + both[1]) + (both[2] + both[3]);
  double p = (parts[0] + parts[1]) + (parts[2] + parts[3]);
  for (; i < n; ++i) {
    double w = static_cast<double>(y[i]);
    if constexpr (Hand) {
      hands[i] = on[i];
      if (inverse[i] != 0.0) {
        const double part = w * inverse[i];
        row_parts[i] += part;
        p += part;
        w = 0.0;
      }
    }
    const double c = (i >= dlo && i < dhi ? 1.0 : 0.0) - w;
    s += c * c * std::max(counts[i], 0);
  }
  if constexpr (Hand) handed += p;
  return s;
}

// The squares' weights u on one column of a block outside the tile:
// the sum of u^2 max(count, 0) over its rows open (bit i for row i of the
// sixteen). All sixteen at once, those closed chosen out: pixel by pixel
// the sum waited on each addition and on a branch per pixel.
[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
double open_square_terms(const double* u, const int32_t* counts, uint32_t open) {
  using f64x4 = double __attribute__((vector_size(32)));
  using i32x4 = int32_t __attribute__((vector_size(16)));
  using i64x4 = int64_t __attribute__((vector_size(32)));
  static_assert(square_side == 16, "four vectors a column");
  f64x4 acc[4];
  const i64x4 bits = {1, 2, 4, 8};
#pragma GCC unroll 4
  for (int32_t q = 0; q < 4; ++q) {
    f64x4 uv;
    std::memcpy(&uv, u + 4 * q, sizeof uv);
    i32x4 cv;
    std::memcpy(&cv, counts + 4 * q, sizeof cv);
    const f64x4 c = __builtin_convertvector(cv > 0 ? cv : i32x4{}, f64x4);
    const i64x4 on = ((i64x4{} + static_cast<int64_t>(open >> (4 * q))) & bits) != 0;
    acc[q] = on ? uv * uv * c : f64x4{};
  }
  const f64x4 sum = (acc[0] + acc[1]) + (acc[2] + acc[3]);
  return (sum[0] + sum[1]) + (sum[2] + sum[3]);
}

class background_spread {
 public:
  static constexpr int32_t reach = 24;

  background_spread(const background_recipe& how, spread_tables& t)
      : t_(t),
        src_(how.source),
        nrow_(how.source.nrow),
        ncol_(how.source.ncol),
        h_(how.half_width),
        win_(how.xlo, how.zlo, how.xhi, how.zhi, how.source.nrow, how.source.ncol) {
    usable_ = !src_.empty() && how.mask.same_shape(src_);
    if (!usable_) return;
    t.flag.resize(src_.size());
    if (how.margin > 0) {
      grow_marks(how.mask, std::min(how.margin, std::max(nrow_, ncol_)), t.flag.data(), t.across);
    } else {
      for (std::size_t k = 0; k < t.flag.size(); ++k) t.flag[k] = static_cast<int8_t>(how.mask.data[k] != 0);
    }
    sx1_ = std::max(win_.x1, 2);
    sx2_ = std::min(win_.x2, ncol_ - 1);
    sz1_ = std::max(win_.z1, 2);
    sz2_ = std::min(win_.z2, nrow_ - 1);
    make_bitmaps();
    make_free_sums();
    // Tiles of an earlier spread are another image's, or this one's again
    // (a repeated command should cost what the first did).
    for (spread_tile& s : t.seen) {
      s.nx = s.nz = 0;
      s.used = s.born = 0;
    }
    blocks_per_column_ = (nrow_ + square_side - 1) / square_side;
  }

  bool usable() const { return usable_; }

  // The variance of the intensity of the disk of the radius around pos,
  // with the disk's pixels chosen as the integration chooses them.
  double variance(const std::array<float, 2>& pos, int32_t radius) {
    const float z0 = pos[0], x0 = pos[1];
    if (!std::isfinite(z0) || !std::isfinite(x0)) return 0.0;
    const float r = static_cast<float>(radius);
    const int32_t xa = static_cast<int32_t>(std::max<int64_t>(trunc_held(x0 - r), 1));
    const int32_t xb = static_cast<int32_t>(std::min<int64_t>(trunc_held(x0 + r), ncol_));
    const int32_t za = static_cast<int32_t>(std::max<int64_t>(trunc_held(z0 - r), 1));
    const int32_t zb = static_cast<int32_t>(std::min<int64_t>(trunc_held(z0 + r), nrow_));
    if (xa > xb || za > zb) return 0.0;
    const int64_t r2 = static_cast<int64_t>(radius) * radius;
    // The tile the weights are followed in, and the disk's rows in it.
    tx1_ = std::max(xa - reach, 1);
    tx2_ = std::min(xb + reach, ncol_);
    tz1_ = std::max(za - reach, 1);
    tz2_ = std::min(zb + reach, nrow_);
    nx_ = tx2_ - tx1_ + 1;
    nz_ = tz2_ - tz1_ + 1;
    spread_tile& k = t_.tile;
    k.nx = nx_;
    k.nz = nz_;
    k.disk.assign(static_cast<std::size_t>(nx_), {0, -1});
    const int64_t zt = trunc_held(z0);
    bool any = false;
    for (int32_t x = xa; x <= xb; ++x) {
      const int64_t dx = trunc_held(static_cast<float>(x) - x0);
      int32_t lo = 0, hi = -1;
      if (!disk_rows(z0, zt, r2 - dx * dx, za, zb, lo, hi)) continue;
      k.disk[static_cast<std::size_t>(x - tx1_)] = {lo - tz1_, hi - tz1_};
      any = true;
    }
    if (!any) return 0.0;
    moved_bits(k);
    shrink_to_reach(k);
    const spread_tile& s = weights();  // the tile in hand is now another
    flagged_runs();
    t_.squares.clear();
    set_frame();
    // Where no run hands a weight to a local mean every pixel keeps what
    // the sweeps left it.
    handed_ = !t_.rows_with_ends.empty() || any_column_end_;
    double var = 0.0;
    if (handed_) {
      var = hand_to_means(s);
    } else {
      for (int32_t c = 0; c < nx_; ++c) var += column_variance(s, c);
    }
    settle_squares();
    return var + squares_variance(s);
  }

  // Whether the disk of the radius around pos holds a pixel whose
  // background is its own count: flagged, in the window, and none of the
  // four directions from it reaches an unflagged pixel with a local mean
  // (on a dense pattern its whole row and column are flagged). Such a
  // pixel's background is the spot itself, and the disk measures nothing
  // there. A column's flagged run has a value where either of its ends has
  // a mean; only the rows of runs without one are looked at across.
  bool own_background(const std::array<float, 2>& pos, int32_t radius) const {
    const float z0 = pos[0], x0 = pos[1];
    if (!std::isfinite(z0) || !std::isfinite(x0)) return false;
    const float r = static_cast<float>(radius);
    const int32_t xa = static_cast<int32_t>(std::max<int64_t>(trunc_held(x0 - r), win_.x1));
    const int32_t xb = static_cast<int32_t>(std::min<int64_t>(trunc_held(x0 + r), win_.x2));
    const int32_t za = static_cast<int32_t>(std::max<int64_t>(trunc_held(z0 - r), win_.z1));
    const int32_t zb = static_cast<int32_t>(std::min<int64_t>(trunc_held(z0 + r), win_.z2));
    const int64_t r2 = static_cast<int64_t>(radius) * radius, zt = trunc_held(z0);
    const auto mean_at = [&](int32_t z, int32_t x) {
      return z >= 1 && z <= nrow_ && x >= 1 && x <= ncol_ && count_of(z, x) > 0;
    };
    for (int32_t x = xa; x <= xb; ++x) {
      const int64_t dx = trunc_held(static_cast<float>(x) - x0);
      int32_t lo = 0, hi = -1;
      if (!disk_rows(z0, zt, r2 - dx * dx, za, zb, lo, hi)) continue;
      const bit_line col = column_line(x);
      bool alone = false;
      clear_runs(col.bits, lo - 1, hi - 1, [&](int32_t a, int32_t b) {
        if (alone) return;
        const auto [up, down] = col.ends_of(a, b);
        if (mean_at(up, x) || mean_at(down, x)) return;
        for (int32_t z = a + 1; z <= b + 1 && !alone; ++z) {
          const auto [left, right] = row_line(z).ends_of(x - 1, x - 1);
          alone = !mean_at(z, left) && !mean_at(z, right);
        }
      });
      if (alone) return true;
    }
    return false;
  }

 private:
  const uint64_t* column_bits(int32_t x) const { return t_.by_col.data() + static_cast<std::size_t>(x - 1) * wc_; }
  const int8_t* flags(int32_t x) const { return t_.flag.data() + static_cast<std::size_t>(x - 1) * nrow_; }

  // Bit z - 1 of column x's words and bit x - 1 of row z's are set where
  // (z, x) is unflagged; the rows' words are the columns' turned 64 x 64.
  void make_bitmaps() {
    wc_ = (nrow_ + 63) / 64;
    wr_ = (ncol_ + 63) / 64;
    t_.by_col.resize(static_cast<std::size_t>(wc_) * ncol_);
    t_.by_row.resize(static_cast<std::size_t>(wr_) * nrow_);
    for (int32_t x = 1; x <= ncol_; ++x) {
      const int8_t* f = flags(x);
      uint64_t* out = t_.by_col.data() + static_cast<std::size_t>(x - 1) * wc_;
      for (int32_t w = 0; w < wc_; ++w) {
        const int32_t z0 = 64 * w, n = std::min(64, nrow_ - z0);
        uint64_t bits = 0;
        int32_t q = 0;
        for (; q + 8 <= n; q += 8) bits |= static_cast<uint64_t>(nonzero_bits(f + z0 + q)) << q;
        for (; q < n; ++q) bits |= static_cast<uint64_t>(f[z0 + q] != 0) << q;
        out[w] = ~bits & (n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1);
      }
    }
    uint64_t a[64];
    for (int32_t rb = 0; rb < wc_; ++rb)
      for (int32_t cb = 0; cb < wr_; ++cb) {
        for (int32_t i = 0; i < 64; ++i) {
          const int32_t x = 64 * cb + i + 1;
          a[i] = x <= ncol_ ? t_.by_col[static_cast<std::size_t>(x - 1) * wc_ + rb] : 0;
        }
        transpose64(a);
        for (int32_t i = 0; i < 64 && 64 * rb + i < nrow_; ++i)
          t_.by_row[static_cast<std::size_t>(64 * rb + i) * wr_ + cb] = a[i];
      }
    t_.col_before.resize(t_.by_col.size());
    t_.col_after.resize(t_.by_col.size());
    t_.row_before.resize(t_.by_row.size());
    t_.row_after.resize(t_.by_row.size());
    for (int32_t x = 0; x < ncol_; ++x) {
      const std::size_t at = static_cast<std::size_t>(x) * wc_;
      nearest_set_bits(t_.by_col.data() + at, wc_, t_.col_before.data() + at, t_.col_after.data() + at);
    }
    for (int32_t z = 0; z < nrow_; ++z) {
      const std::size_t at = static_cast<std::size_t>(z) * wr_;
      nearest_set_bits(t_.by_row.data() + at, wr_, t_.row_before.data() + at, t_.row_after.data() + at);
    }
  }

  // The unflagged pixels strictly inside the border of rows 1..z and
  // columns 1..x, at x (rows + 1) + z, modulo 2^16: a local mean's divisor
  // from four of them, exact while a square holds fewer pixels than that
  // (half-widths to 127; wider squares count their bits). The ends of the
  // runs of tens of thousands of small tiles ask for a divisor each, and
  // 16 bits halve the pages a call clears.
  static constexpr int32_t widest_summed = 127;
  void make_free_sums() {
    if (h_ > widest_summed) return;
    const std::size_t rows = static_cast<std::size_t>(nrow_) + 1;
    work_vector<uint16_t>& s = t_.free_sums;
    s.resize(rows * (static_cast<std::size_t>(ncol_) + 1));
    std::fill(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(rows), uint16_t{0});
    for (int32_t x = 1; x <= ncol_; ++x) {
      const uint16_t* before = s.data() + static_cast<std::size_t>(x - 1) * rows;
      uint16_t* out = s.data() + static_cast<std::size_t>(x) * rows;
      const int8_t* f = flags(x);
      out[0] = 0;
      if (x < 2 || x > ncol_ - 1) {
        std::copy(before + 1, before + rows, out + 1);
        continue;
      }
      uint16_t run = 0;
      out[1] = before[1];
      for (int32_t z = 2; z <= nrow_ - 1; ++z) {
        run = static_cast<uint16_t>(run + (f[z - 1] == 0));
        out[z] = static_cast<uint16_t>(before[z] + run);
      }
      if (nrow_ >= 2) out[nrow_] = static_cast<uint16_t>(before[nrow_] + run);
    }
  }

  // Unflagged pixels strictly inside the border in the square of a local
  // mean: its divisor.
  int32_t count_of(int32_t zc, int32_t xc) const {
    const auto r0 = static_cast<int32_t>(std::max<int64_t>(int64_t{zc} - h_, 2));
    const auto r1 = static_cast<int32_t>(std::min<int64_t>(int64_t{zc} + h_, nrow_ - 1));
    const auto c0 = static_cast<int32_t>(std::max<int64_t>(int64_t{xc} - h_, 2));
    const auto c1 = static_cast<int32_t>(std::min<int64_t>(int64_t{xc} + h_, ncol_ - 1));
    if (r0 > r1 || c0 > c1) return 0;
    if (h_ > widest_summed) {
      int32_t n = 0;
      for (int32_t c = c0; c <= c1; ++c) n += set_bits_between(column_bits(c), r0 - 1, r1 - 1);
      return n;
    }
    const std::size_t rows = static_cast<std::size_t>(nrow_) + 1;
    const uint16_t* a = t_.free_sums.data() + static_cast<std::size_t>(c0 - 1) * rows;
    const uint16_t* b = t_.free_sums.data() + static_cast<std::size_t>(c1) * rows;
    return static_cast<uint16_t>(b[r1] - b[r0 - 1] - a[r1] + a[r0 - 1]);
  }

  // The ends of a run of flagged pixels: each unflagged pixel with a local
  // mean.
  void take_ends(flagged_run& run, int32_t before, int32_t after, int32_t limit, bool by_rows) {
    const int32_t at[2] = {before, after};
    run.ends = 0;
    for (int e = 0; e < 2; ++e) {
      run.end[e] = at[e];
      run.count[e] = 0;
      if (at[e] < 1 || at[e] > limit) continue;
      run.count[e] = by_rows ? count_of(tz1_ + run.line, at[e]) : count_of(at[e], tx1_ + run.line);
      run.ends += run.count[e] > 0;
    }
    run.weight = 0.0;
  }

  // One line of the bitmaps of unflagged pixels, a column or a row, with
  // its nearest set bits beyond each word and its length in pixels.
  struct bit_line {
    const uint64_t* bits;
    const int32_t* before;
    const int32_t* after;
    int32_t words, length;
    // The unflagged pixels (from 1) nearest to the flagged run a..b (from
    // 0) on either side; 0 and length + 1 stand for none.
    std::array<int32_t, 2> ends_of(int32_t a, int32_t b) const {
      const int32_t next = first_set_after(bits, after, words, b);
      return {last_set_before(bits, before, a) + 1, next < 0 ? length + 1 : next + 1};
    }
  };
  bit_line column_line(int32_t x) const {
    const std::size_t at = static_cast<std::size_t>(x - 1) * wc_;
    return {t_.by_col.data() + at, t_.col_before.data() + at, t_.col_after.data() + at, wc_, nrow_};
  }
  bit_line row_line(int32_t z) const {
    const std::size_t at = static_cast<std::size_t>(z - 1) * wr_;
    return {t_.by_row.data() + at, t_.row_before.data() + at, t_.row_after.data() + at, wr_, ncol_};
  }

  // The runs of flagged pixels of one line of the tile, its pixels lo..hi
  // (from 0), with their ends, into out as line `line` of the tile; true
  // when an end has a mean. Columns and rows alike.
  bool line_runs(const bit_line& l, int32_t line, int32_t lo, int32_t hi, bool by_rows, std::vector<flagged_run>& out) {
    bool ends = false;
    clear_runs(l.bits, lo, hi, [&](int32_t a, int32_t b) {
      // Made in place: a copy in went by the stack, each field stored
      // apart and the record loaded whole.
      flagged_run& run = out.emplace_back();
      run.line = line;
      run.a = a - lo;
      run.b = b - lo;
      const auto [first, last] = l.ends_of(a, b);
      take_ends(run, first, last, l.length, by_rows);
      ends = ends || run.ends > 0;
    });
    return ends;
  }

  // The runs of flagged pixels of the tile's columns and rows, with their
  // ends.
  void flagged_runs() {
    std::vector<flagged_run>& cr = t_.col_runs;
    std::vector<flagged_run>& rr = t_.row_runs;
    cr.clear();
    rr.clear();
    t_.col_first.resize(static_cast<std::size_t>(nx_) + 1);
    t_.row_first.resize(static_cast<std::size_t>(nz_) + 1);
    any_column_end_ = false;
    for (int32_t c = 0; c < nx_; ++c) {
      t_.col_first[static_cast<std::size_t>(c)] = static_cast<int32_t>(cr.size());
      if (line_runs(column_line(tx1_ + c), c, tz1_ - 1, tz2_ - 1, false, cr)) any_column_end_ = true;
    }
    t_.col_first[static_cast<std::size_t>(nx_)] = static_cast<int32_t>(cr.size());
    t_.rows_with_ends.clear();
    for (int32_t r = 0; r < nz_; ++r) {
      t_.row_first[static_cast<std::size_t>(r)] = static_cast<int32_t>(rr.size());
      if (line_runs(row_line(tz1_ + r), r, tx1_ - 1, tx2_ - 1, true, rr)) t_.rows_with_ends.push_back(r);
    }
    t_.row_first[static_cast<std::size_t>(nz_)] = static_cast<int32_t>(rr.size());
  }

  // Column c's part of the tile's sum of (d - w)^2 count, w the weight each
  // pixel keeps, with the hand-over of the column's stretches of runs (rows
  // a..b in order, each handing to the means of its run and of its rows:
  // see stretch_terms); the next column's counts are fetched meanwhile.
  struct stretch {
    int32_t a = 0, b = -1;
    flagged_run* run = nullptr;
  };
  double column_variance(const spread_tile& s, int32_t c, const stretch* runs = nullptr, int32_t n_runs = 0,
                         int8_t* hc = nullptr, double* parts = nullptr) const {
    const std::size_t o = static_cast<std::size_t>(c) * nz_;
    const float* yc = s.y.data() + o;
    const int32_t* sc = src_.col(tx1_ + c) + (tz1_ - 1);
    if (c + 1 < nx_)
      for (int32_t r = 0; r < nz_; r += 16) __builtin_prefetch(sc + nrow_ + r);
    const auto [lo, hi] = s.disk[static_cast<std::size_t>(c)];
    // The disk's rows dlo .. dhi - 1, none for a column outside it.
    const int32_t dlo = lo > hi ? nz_ : lo, dhi = lo > hi ? nz_ : hi + 1;
    double var = 0.0, unused = 0.0;
    int32_t k = 0;
    for (int32_t p = 0; p < nz_;) {
      int32_t q = nz_;
      if (k < n_runs && runs[k].a <= p) {
        const stretch& r = runs[k];
        q = r.b + 1;
        const std::size_t table = static_cast<std::size_t>(r.run->ends) * row_stride_ + p;
        var += stretch_terms<true>(yc + p, sc + p, t_.row_inverse.data() + table, t_.row_on.data() + table, q - p,
                                   dlo - p, dhi - p, hc + p, parts + p, r.run->weight);
        ++k;
      } else {
        if (k < n_runs) q = runs[k].a;
        var += stretch_terms<false>(yc + p, sc + p, nullptr, nullptr, q - p, dlo - p, dhi - p, nullptr, nullptr, unused);
      }
      p = q;
    }
    return var;
  }

  // The tables of row r when its run in hand has e ends with a mean.
  void set_row_ends(int32_t r, int32_t e) {
    constexpr double inv[5] = {0.0, 1.0, 0.5, 1.0 / 3.0, 0.25};
    for (int32_t ce = 0; ce <= 2; ++ce) {
      const std::size_t at = static_cast<std::size_t>(ce) * row_stride_ + r;
      t_.row_inverse[at] = inv[ce + e];
      t_.row_on[at] = static_cast<int8_t>(ce + e != 0);
    }
  }

  // The weights on the values the interpolation gave, handed back to the
  // local means: a flagged pixel of the window hands its weight in equal
  // parts to the ends with a mean of its column's run and of its row's
  // (hands, per pixel, says whether it has any; where there are none, or
  // outside the window, the pixel keeps its weight, which rests on its own
  // count). Column by column, the row runs taken up where they start, each
  // column's part of the tile's sum taken in the same pass as its pixels'
  // hand-over; each run's sum of parts then goes in equal shares over the
  // squares of its ends.
  double hand_to_means(const spread_tile& s) {
    double var = 0.0;
    std::vector<int8_t>& hands = t_.hands;
    hands.assign(static_cast<std::size_t>(nx_) * nz_, 0);
    std::vector<flagged_run>& rr = t_.row_runs;
    // The row runs by the column they start at.
    std::vector<int32_t>& first = t_.starts_first;
    std::vector<int32_t>& starts = t_.starts;
    first.assign(static_cast<std::size_t>(nx_) + 1, 0);
    for (const flagged_run& run : rr) ++first[static_cast<std::size_t>(run.a) + 1];
    for (int32_t c = 0; c < nx_; ++c) first[static_cast<std::size_t>(c) + 1] += first[static_cast<std::size_t>(c)];
    starts.resize(rr.size());
    {
      std::vector<int32_t>& fill = t_.row_now;
      fill.assign(first.begin(), first.end() - 1);
      for (std::size_t k = 0; k < rr.size(); ++k)
        starts[static_cast<std::size_t>(fill[static_cast<std::size_t>(rr[k].a)]++)] = static_cast<int32_t>(k);
    }
    std::vector<int32_t>& now = t_.row_now;  // the row run each row is in
    std::vector<double>& parts = t_.row_parts;
    now.assign(static_cast<std::size_t>(nz_), -1);
    row_stride_ = (nz_ + 7) / 8 * 8;
    t_.row_inverse.resize(3 * static_cast<std::size_t>(row_stride_));
    t_.row_on.resize(3 * static_cast<std::size_t>(row_stride_));
    for (int32_t r = 0; r < nz_; ++r) set_row_ends(r, 0);
    parts.assign(static_cast<std::size_t>(nz_), 0.0);
    const auto close = [&](int32_t r) {
      const int32_t k = now[static_cast<std::size_t>(r)];
      if (k >= 0) rr[static_cast<std::size_t>(k)].weight = parts[static_cast<std::size_t>(r)];
      parts[static_cast<std::size_t>(r)] = 0.0;
    };
    const int32_t c0 = std::max(win_.x1 - tx1_, 0), c1 = std::min(win_.x2 - tx1_, nx_ - 1);
    const int32_t r0 = std::max(win_.z1 - tz1_, 0), r1 = std::min(win_.z2 - tz1_, nz_ - 1);
    for (int32_t c = 0; c < nx_; ++c) {
      if (c < c0 || c > c1) {
        var += column_variance(s, c);
        continue;
      }
      for (int32_t k = first[static_cast<std::size_t>(c)]; k < first[static_cast<std::size_t>(c) + 1]; ++k) {
        const flagged_run& run = rr[static_cast<std::size_t>(starts[static_cast<std::size_t>(k)])];
        close(run.line);
        now[static_cast<std::size_t>(run.line)] = starts[static_cast<std::size_t>(k)];
        set_row_ends(run.line, run.ends);
      }
      // Row runs that start before the window's first column.
      if (c == c0)
        for (std::size_t k = 0; k < rr.size(); ++k)
          if (rr[k].a < c0 && rr[k].b >= c0) {
            now[static_cast<std::size_t>(rr[k].line)] = static_cast<int32_t>(k);
            set_row_ends(rr[k].line, rr[k].ends);
          }
      const std::size_t o = static_cast<std::size_t>(c) * nz_;
      for (int32_t i = t_.col_first[static_cast<std::size_t>(c)]; i < t_.col_first[static_cast<std::size_t>(c) + 1]; ++i) {
        flagged_run& run = t_.col_runs[static_cast<std::size_t>(i)];
        const int32_t a = std::max(run.a, r0), b = std::min(run.b, r1);
        if (a > b) continue;
        // A run without ends whose rows have none either hands nothing.
        if (run.ends == 0) {
          const std::vector<int32_t>& rows = t_.rows_with_ends;
          const auto it = std::lower_bound(rows.begin(), rows.end(), a);
          if (it == rows.end() || *it > b) continue;
        }
        run.weight = 0.0;
        col_stretches_.push_back({a, b, &run});
      }
      var += column_variance(s, c, col_stretches_.data(), static_cast<int32_t>(col_stretches_.size()), hands.data() + o,
                             parts.data());
      col_stretches_.clear();
    }
    for (int32_t r = 0; r < nz_; ++r) close(r);
    for (const flagged_run& run : t_.col_runs)
      for (int e = 0; e < 2; ++e)
        if (run.count[e] > 0 && run.weight != 0.0) add_square(run.end[e], tx1_ + run.line, run.weight / run.count[e]);
    for (const flagged_run& run : rr)
      for (int e = 0; e < 2; ++e)
        if (run.count[e] > 0 && run.weight != 0.0) add_square(tz1_ + run.line, run.end[e], run.weight / run.count[e]);
    return var;
  }

  // A local mean's weight on each unflagged pixel of its square, into the
  // square blocks as differences down each column of the square: the weight
  // at its first row, less it after its last (settle_squares sums them down
  // the columns; the flagged pixels then take none). Two values a column in
  // place of one per pixel: on a field flagged throughout every run that
  // meets a gap ends in it, and the squares of their ends overlap nearly
  // all over.
  void add_square(int32_t zc, int32_t xc, double each) {
    const auto r0 = static_cast<int32_t>(std::max<int64_t>(int64_t{zc} - h_, 2));
    const auto r1 = static_cast<int32_t>(std::min<int64_t>(int64_t{zc} + h_, nrow_ - 1));
    const auto c0 = static_cast<int32_t>(std::max<int64_t>(int64_t{xc} - h_, 2));
    const auto c1 = static_cast<int32_t>(std::min<int64_t>(int64_t{xc} + h_, ncol_ - 1));
    if (r0 > r1 || c0 > c1) return;
    // Every block from the first row's to the one after the last row's
    // holds the sums of the column; of the usual sizes a square meets two
    // down and two across, whose numbers are looked up once.
    const int32_t bz0 = (r0 - 1) / square_side, bz1 = r1 / square_side, bx0 = (c0 - 1) / square_side;
    const int32_t bx1 = (c1 - 1) / square_side;
    if (bx0 >= fbx0_ && bx1 <= fbx1_ && bz0 >= fbz0_ && bz1 <= fbz1_) {
      // Around the tile, where nearly every end lies, by place in the
      // frame; its blocks go to the table once the tile's ends are in.
      const int32_t nbz = fbz1_ - fbz0_ + 1;
      for (int32_t bx = bx0; bx <= bx1; ++bx)
        for (int32_t bz = bz0; bz <= bz1; ++bz) {
          const auto q = static_cast<std::size_t>((bx - fbx0_) * nbz + (bz - fbz0_));
          if (t_.frame_touched[q] != 0) continue;
          t_.frame_touched[q] = 1;
          t_.frame_blocks.push_back(static_cast<int32_t>(q));
        }
      const std::size_t za = static_cast<std::size_t>(r0 - 1 - square_side * fbz0_);
      const std::size_t zb = static_cast<std::size_t>(r1 - square_side * fbz0_);
      double* col = t_.frame.data() + static_cast<std::size_t>(c0 - 1 - square_side * fbx0_) * frame_rows_;
      for (int32_t x = c0; x <= c1; ++x, col += frame_rows_) {
        col[za] += each;
        col[zb] -= each;
      }
      return;
    }
    const bool few = (c1 - 1) / square_side - bx0 < 2 && bz1 - bz0 < 2;
    std::size_t found[2][2] = {};
    bool known[2][2] = {{false, false}, {false, false}};
    const auto block_of = [&](int32_t bx, int32_t bz) {
      const int64_t key = static_cast<int64_t>(bx) * blocks_per_column_ + bz;
      if (!few) return t_.squares.index_of(key);
      if (!known[bx - bx0][bz - bz0]) {
        found[bx - bx0][bz - bz0] = t_.squares.index_of(key);
        known[bx - bx0][bz - bz0] = true;
      }
      return found[bx - bx0][bz - bz0];
    };
    const auto at = [&](int32_t z, int32_t x) -> double& {
      const int32_t bx = (x - 1) / square_side, bz = (z - 1) / square_side;
      return t_.squares.block(block_of(bx, bz))[((x - 1) % square_side) * square_side + (z - 1) % square_side];
    };
    for (int32_t x = c0; x <= c1; ++x) {
      for (int32_t bz = bz0 + 1; bz < bz1; ++bz) block_of((x - 1) / square_side, bz);
      at(r0, x) += each;
      at(r1 + 1, x) -= each;
    }
  }

  // The blocks of the squares of the local means around the tile: the
  // tile's and those of h pixels and a band around it (the row after a
  // square is in it too). On a field flagged nearly throughout the runs of
  // a tile's columns and rows reach well beyond it before they end; the
  // ends further out are few.
  void set_frame() {
    constexpr int32_t band = 3 * square_side;
    const int32_t xa = std::max(tx1_ - h_ - band, 2), xb = std::min(tx2_ + h_ + band, ncol_ - 1);
    const int32_t za = std::max(tz1_ - h_ - band, 2), zb = std::min(tz2_ + h_ + band, nrow_ - 1);
    fbx0_ = (xa - 1) / square_side;
    fbx1_ = (xb - 1) / square_side;
    fbz0_ = (za - 1) / square_side;
    fbz1_ = zb / square_side;
    if (xa > xb || za > zb) {
      fbx0_ = fbz0_ = 0;
      fbx1_ = fbz1_ = -1;
    }
    const int32_t nbx = fbx1_ - fbx0_ + 1, nbz = fbz1_ - fbz0_ + 1;
    frame_rows_ = static_cast<std::size_t>(std::max(nbz, 0)) * square_side;
    const std::size_t blocks = static_cast<std::size_t>(std::max(nbx, 0)) * static_cast<std::size_t>(std::max(nbz, 0));
    if (t_.frame_touched.size() < blocks) t_.frame_touched.resize(blocks, 0);
    if (t_.frame.size() < blocks * square_side * square_side) t_.frame.resize(blocks * square_side * square_side, 0.0);
  }

  // The squares' weights summed down each column of blocks, in the order of
  // the blocks (by column, then row), each block's columns carried on from
  // the block above.
  void settle_squares() {
    square_blocks& sq = t_.squares;
    // The frame's blocks into the table, the frame left zero.
    const int32_t nbz = fbz1_ - fbz0_ + 1;
    for (const int32_t q : t_.frame_blocks) {
      const int32_t bx = fbx0_ + q / nbz, bz = fbz0_ + q % nbz;
      double* b = sq.block(sq.index_of(static_cast<int64_t>(bx) * blocks_per_column_ + bz));
      for (int32_t j = 0; j < square_side; ++j) {
        double* col = t_.frame.data() + static_cast<std::size_t>((bx - fbx0_) * square_side + j) * frame_rows_ +
                      static_cast<std::size_t>((bz - fbz0_) * square_side);
        for (int32_t i = 0; i < square_side; ++i) {
          b[j * square_side + i] += col[i];
          col[i] = 0.0;
        }
      }
      t_.frame_touched[static_cast<std::size_t>(q)] = 0;
    }
    t_.frame_blocks.clear();
    std::vector<int32_t>& order = t_.square_order;
    order.resize(sq.used());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int32_t>(k);
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
      return sq.key_of(static_cast<std::size_t>(a)) < sq.key_of(static_cast<std::size_t>(b));
    });
    int64_t above = -2;
    const double* carry = nullptr;
    for (const int32_t k : order) {
      const int64_t key = sq.key_of(static_cast<std::size_t>(k));
      double* b = sq.block(static_cast<std::size_t>(k));
      const bool on = key == above + 1 && key % blocks_per_column_ != 0;
      // Row by row across the sixteen columns: their sums go side by side,
      // where column by column each addition waited on the one before.
      double run[square_side];
      for (int32_t j = 0; j < square_side; ++j) run[j] = on ? carry[j * square_side + square_side - 1] : 0.0;
      for (int32_t i = 0; i < square_side; ++i)
        for (int32_t j = 0; j < square_side; ++j) b[j * square_side + i] = run[j] += b[j * square_side + i];
      above = key;
      carry = b;
    }
  }

  // The squares' part of the variance: on pixels outside the tile their
  // weights alone, on those of the tile what they change of the tile's sum
  // (where the pixel keeps a weight of its own, d - w less the square's s,
  // squared: s^2 - 2 (d - w) s more).
  double squares_variance(const spread_tile& s) const {
    double var = 0.0, around = 0.0;
    const square_blocks& sq = t_.squares;
    for (std::size_t k = 0; k < sq.used(); ++k) {
      const int64_t key = sq.key_of(k);
      const int32_t bx = static_cast<int32_t>(key / blocks_per_column_), bz = static_cast<int32_t>(key % blocks_per_column_);
      const double* b = sq.block(k);
      for (int32_t j = 0; j < square_side; ++j) {
        const int32_t x = bx * square_side + j + 1;
        if (x < 2 || x > ncol_ - 1) continue;
        // The rows of the block the squares can weigh: unflagged, off the
        // border.
        const uint64_t* line = column_bits(x);
        const int32_t p = bz * square_side;  // the block's first row, from 0
        uint32_t open = static_cast<uint32_t>(line[p / 64] >> (p % 64)) & 0xffffu;
        if (p == 0) open &= ~1u;
        if (p + square_side >= nrow_) open &= (nrow_ - 1 - p >= 32 ? ~0u : (1u << (nrow_ - 1 - p)) - 1u);
        const int32_t* counts = src_.col(x) + p;  // row p + i + 1 at i
        const double* bj = b + j * square_side;
        // Most of the blocks lie around the tile, not on it: their columns
        // need no test of each pixel against the tile.
        if (x < tx1_ || x > tx2_ || p + square_side < tz1_ || p + 1 > tz2_) {
          // All sixteen rows read: within the image for a block whole in
          // its column (the image's last column is border, never weighed).
          if (p + square_side <= nrow_) {
            if (open != 0) around += open_square_terms(bj, counts, open);
            continue;
          }
          for (; open != 0; open &= open - 1) {
            const int32_t i = std::countr_zero(open);
            around += bj[i] * bj[i] * static_cast<double>(std::max(counts[i], 0));
          }
          continue;
        }
        for (; open != 0; open &= open - 1) {
          const int32_t i = std::countr_zero(open);
          const double u = bj[i];
          if (u == 0.0) continue;
          const int32_t z = p + i + 1;
          const double count = std::max(counts[i], 0);
          if (z < tz1_ || z > tz2_) {
            var += u * u * count;
            continue;
          }
          const int32_t c = x - tx1_, r = z - tz1_;
          const std::size_t o = static_cast<std::size_t>(c) * nz_ + r;
          const auto [lo, hi] = s.disk[static_cast<std::size_t>(c)];
          const double kept = handed_ && t_.hands[o] != 0 ? 0.0 : static_cast<double>(s.y[o]);
          const double d = (r >= lo && r <= hi ? 1.0 : 0.0) - kept;
          var += (u * u - 2.0 * d * u) * count;
        }
      }
    }
    return var + around;
  }

  // The tile's bits of the pixels the smoothing moves, by columns.
  void moved_bits(spread_tile& k) {
    k.words = (nz_ + 63) / 64;
    const std::size_t words = static_cast<std::size_t>(k.words);
    k.moved.assign(words * nx_, 0);
    const int32_t cx1 = std::max(tx1_, sx1_), cx2 = std::min(tx2_, sx2_);
    const int32_t cz1 = std::max(tz1_, sz1_), cz2 = std::min(tz2_, sz2_);
    if (cx1 <= cx2 && cz1 <= cz2) {
      // The rows the smoothing moves, as bits of a column of the tile.
      const int32_t ra = cz1 - tz1_, rb = cz2 - tz1_;
      for (int32_t x = cx1; x <= cx2; ++x) {
        uint64_t* m = k.moved.data() + static_cast<std::size_t>(x - tx1_) * words;
        const uint64_t* line = column_bits(x);
        for (int32_t w = 0; w < k.words; ++w) {
          const int32_t lo = std::max(ra, 64 * w), hi = std::min(rb, 64 * w + 63);
          if (lo > hi) continue;
          // Bits lo..hi of the tile's column: the line's from tz1 - 1 + lo.
          const int32_t q = tz1_ - 1 + lo, qw = q / 64, qb = q % 64;
          uint64_t v = line[qw] >> qb;
          if (qb != 0 && qw + 1 < wc_) v |= line[qw + 1] << (64 - qb);
          const int32_t len = hi - lo + 1;
          v = ~v & (len == 64 ? ~uint64_t{0} : (uint64_t{1} << len) - 1);
          m[w] = v << (lo - 64 * w);
        }
      }
    }
  }

  // The tile cut down to the pixels a weight can reach: the disk's, and
  // the neighbours of every moved pixel reached, whatever lies beyond them
  // holding none. Spots a few pixels wide, whose flags are their own disks
  // and margins, then sweep a box of some twenty pixels in place of the
  // sixty of the tile (and many more of them are the same box), and the
  // runs and ends are looked for in it alone. The weights and the sum are
  // those of the whole tile: pixels outside the box hold no weight, hand
  // none to a mean and add nothing to the sum but what the squares give
  // them, which they give outside a tile too. The reach grows a pixel a
  // pass; once it touches all four sides of the tile there is nothing to
  // cut.
  void shrink_to_reach(spread_tile& k) {
    const int32_t words = k.words;
    const std::size_t n = static_cast<std::size_t>(words) * nx_;
    std::vector<uint64_t>& r = t_.reached;
    std::vector<uint64_t>& f = t_.passing;
    r.assign(n, 0);
    f.resize(n);
    const uint64_t last_word = nz_ % 64 == 0 ? ~uint64_t{0} : (uint64_t{1} << (nz_ % 64)) - 1;
    const auto set_rows = [&](uint64_t* col, int32_t lo, int32_t hi) {
      for (int32_t w = lo / 64; w <= hi / 64; ++w) {
        const int32_t a = std::max(lo, 64 * w) - 64 * w, b = std::min(hi, 64 * w + 63) - 64 * w;
        col[w] |= (~uint64_t{0} >> (63 - b)) & (~uint64_t{0} << a);
      }
    };
    for (int32_t c = 0; c < nx_; ++c) {
      const auto [lo, hi] = k.disk[static_cast<std::size_t>(c)];
      if (lo <= hi) set_rows(r.data() + static_cast<std::size_t>(c) * words, lo, hi);
    }
    f.assign(n, 0);
    // A column's moved pixels reached are its runs of moved pixels that
    // hold a pixel reached, from its own or from the moved pixels reached
    // in the columns beside; the columns go forwards and backwards, each
    // taking its neighbours' latest, until no column grows.
    const auto close_column = [&](int32_t c) {
      const std::size_t o = static_cast<std::size_t>(c) * words;
      uint64_t* rc = r.data() + o;
      uint64_t* fc = f.data() + o;
      const uint64_t* m = k.moved.data() + o;
      const uint64_t* left = c > 0 ? f.data() + o - static_cast<std::size_t>(words) : nullptr;
      const uint64_t* right = c + 1 < nx_ ? f.data() + o + static_cast<std::size_t>(words) : nullptr;
      uint64_t carry = 0;
      for (int32_t w = 0; w < words; ++w) {
        const uint64_t v = rc[w] | (left != nullptr ? left[w] : 0) | (right != nullptr ? right[w] : 0);
        fc[w] = fill_along((v & m[w]) | (carry & m[w] & 1u), m[w], true);
        carry = fc[w] >> 63;
      }
      carry = 0;
      bool grown = false;
      for (int32_t w = words - 1; w >= 0; --w) {
        fc[w] |= fill_along(fc[w] | (carry << 63 & m[w]), m[w], false);
        carry = fc[w] & 1u;
      }
      for (int32_t w = 0; w < words; ++w) {
        uint64_t v = rc[w] | (left != nullptr ? left[w] : 0) | (right != nullptr ? right[w] : 0) | fc[w] | fc[w] << 1 |
                     fc[w] >> 1;
        if (w > 0) v |= fc[w - 1] >> 63;
        if (w + 1 < words) v |= fc[w + 1] << 63;
        if (w + 1 == words) v &= last_word;
        grown = grown || v != rc[w];
        rc[w] = v;
      }
      return grown;
    };
    // The first pass goes out from the disk's middle column both ways: on
    // a field flagged throughout it then reaches every side at once.
    int32_t first = -1, last = 0;
    for (int32_t c = 0; c < nx_; ++c)
      if (k.disk[static_cast<std::size_t>(c)][0] <= k.disk[static_cast<std::size_t>(c)][1]) {
        if (first < 0) first = c;
        last = c;
      }
    const int32_t mid = std::max(first, 0) + (last - std::max(first, 0)) / 2;
    for (int32_t pass = 0;; ++pass) {
      bool grown = false;
      if (pass == 0) {
        for (int32_t c = mid; c < nx_; ++c) grown = close_column(c) || grown;
        for (int32_t c = mid - 1; c >= 0; --c) grown = close_column(c) || grown;
      } else if (pass % 2 == 0) {
        for (int32_t c = 0; c < nx_; ++c) grown = close_column(c) || grown;
      } else {
        for (int32_t c = nx_ - 1; c >= 0; --c) grown = close_column(c) || grown;
      }
      if (!grown) break;
      uint64_t rows_first = 0, rows_last = 0;
      for (int32_t c = 0; c < nx_; ++c) {
        rows_first |= r[static_cast<std::size_t>(c) * words];
        rows_last |= r[static_cast<std::size_t>(c + 1) * words - 1];
      }
      const bool wide = std::any_of(r.begin(), r.begin() + words, [](uint64_t v) { return v != 0; }) &&
                        std::any_of(r.end() - words, r.end(), [](uint64_t v) { return v != 0; });
      const bool tall = (rows_first & 1u) != 0 && ((rows_last >> ((nz_ - 1) % 64)) & 1u) != 0;
      if (wide && tall) return;
    }
    // The box of the pixels reached.
    int32_t c0 = nx_, c1 = -1, r0 = nz_, r1 = -1;
    for (int32_t c = 0; c < nx_; ++c)
      for (int32_t w = 0; w < words; ++w) {
        const uint64_t v = r[static_cast<std::size_t>(c) * words + static_cast<std::size_t>(w)];
        if (v == 0) continue;
        c0 = std::min(c0, c);
        c1 = c;
        r0 = std::min(r0, 64 * w + std::countr_zero(v));
        r1 = std::max(r1, 64 * w + 63 - std::countl_zero(v));
      }
    if (c0 == 0 && c1 == nx_ - 1 && r0 == 0 && r1 == nz_ - 1) return;
    for (int32_t c = c0; c <= c1; ++c) {
      auto [lo, hi] = k.disk[static_cast<std::size_t>(c)];
      k.disk[static_cast<std::size_t>(c - c0)] = lo <= hi ? std::array<int32_t, 2>{lo - r0, hi - r0} : std::array<int32_t, 2>{0, -1};
    }
    k.disk.resize(static_cast<std::size_t>(c1 - c0 + 1));
    tx2_ = tx1_ + c1;
    tx1_ += c0;
    tz2_ = tz1_ + r1;
    tz1_ += r0;
    nx_ = k.nx = c1 - c0 + 1;
    nz_ = k.nz = r1 - r0 + 1;
    moved_bits(k);
  }

  // The tile's weights after the eight sweeps backwards, or those of a tile
  // seen before with the same moved pixels and disk.
  const spread_tile& weights() {
    spread_tile& k = t_.tile;
    uint64_t hash = (static_cast<uint64_t>(nx_) << 32) ^ static_cast<uint64_t>(nz_);
    const auto mix = [&](uint64_t v) {
      hash = (hash ^ v) * 0xff51afd7ed558ccdu;
      hash ^= hash >> 29;
    };
    for (const uint64_t word : k.moved) mix(word);
    for (const auto& [lo, hi] : k.disk) mix(static_cast<uint64_t>(static_cast<uint32_t>(lo)) << 32 | static_cast<uint32_t>(hi));
    k.hash = hash;
    for (spread_tile& s : t_.seen)
      if (s.nx == k.nx && s.nz == k.nz && s.hash == k.hash && s.disk == k.disk && s.moved == k.moved) {
        ++s.used;
        return s;
      }
    sweep_tile(k, t_.wave_values, t_.waves_clear, t_.wave_flags, t_.wave_edges);
    // The tile taken least often gives way (the oldest of those): on a
    // regular grid the tile of a clean neighbourhood comes back between
    // runs of tiles that a missed spot or an edge makes each different,
    // which would push it out of a cache of the last few.
    spread_tile* out = &t_.seen[0];
    for (spread_tile& s : t_.seen)
      if (s.used < out->used || (s.used == out->used && s.born < out->born)) out = &s;
    std::swap(*out, k);
    out->used = 1;
    out->born = ++t_.clock;
    return *out;
  }

  spread_tables& t_;
  cimage_i32 src_;
  int32_t nrow_ = 0, ncol_ = 0, h_ = 0;
  window_bounds win_;
  int32_t sx1_ = 0, sx2_ = -1, sz1_ = 0, sz2_ = -1;
  int32_t wc_ = 0, wr_ = 0;
  bool usable_ = false;
  bool any_column_end_ = false;
  bool handed_ = false;  // some pixel of the tile hands its weight to a local mean
  std::vector<stretch> col_stretches_;  // of the column in hand
  int32_t row_stride_ = 0;              // of the rows' tables
  int32_t blocks_per_column_ = 0;
  int32_t tx1_ = 1, tx2_ = 0, tz1_ = 1, tz2_ = 0, nx_ = 0, nz_ = 0;
  int32_t fbx0_ = 0, fbx1_ = -1, fbz0_ = 0, fbz1_ = -1;  // the frame's blocks
  std::size_t frame_rows_ = 0;
};

}  // namespace

// The peak pixels of a list and its disks in progress, kept by the caller.
template <>
struct work_record<integration_work_tag>::tables {
  std::vector<std::array<int32_t, 2>> zx;
  std::vector<disk_sum> disks;
  std::vector<int32_t> order, active;
  std::vector<float_run> pending;
  spread_tables spread;
};
template class work_record<integration_work_tag>;

namespace {

// A peak whose background is partly its own counts is not measured: 0 with
// a sigma of -1, as a calculated spot without a background is left.
void refuse(peak_type& p) {
  p.intensity = 0.0f;
  p.sigma = -1.0f;
}

// Every peak of the list integrated as by integrated_intensity, in one pass
// over the columns; after each column, `done(x)` may report the progress.
// The spreads from the background's recipe follow, peak by peak, but for
// the peaks refused for their own background.
template <class Progress>
integration_found integrate_list(cimage_i32 image, cimage_i32 background, std::span<peak_type> peaks, int32_t radius,
                                 int32_t factor, const integration_options& options, integration_work::tables& work,
                                 Progress&& done) {
  integration_found found;
  const int32_t nrow = background.nrow, ncol = background.ncol;
  const std::optional<int32_t> full = options.full_scale;
  std::vector<disk_sum>& disks = work.disks;
  disks.assign(peaks.size(), disk_sum{});
  std::vector<int32_t>& order = work.order;  // peaks with columns, by their first column
  order.clear();
  for (std::size_t k = 0; k < peaks.size(); ++k) {
    if (!disks[k].start(peaks[k], radius, nrow, ncol)) continue;
    if (disks[k].first_column() <= disks[k].last_column())
      order.push_back(static_cast<int32_t>(k));
    else
      disks[k].finish(peaks[k], factor, full);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t a, int32_t b) { return disks[a].first_column() < disks[b].first_column(); });
  // The disks that cross the column, by their first row: their runs then
  // go down the column, as the memory lies.
  std::vector<int32_t>& active = work.active;
  std::vector<float_run>& pending = work.pending;
  active.clear();
  pending.clear();
  std::size_t next = 0;
  for (int32_t x = 1; x <= ncol; ++x) {
    for (; next < order.size() && disks[order[next]].first_column() == x; ++next) {
      const int32_t k = order[next];
      const auto at = std::upper_bound(active.begin(), active.end(), disks[k].first_row(),
                                       [&](int32_t z, int32_t a) { return z < disks[a].first_row(); });
      active.insert(at, k);
    }
    std::size_t kept = 0;
    for (const int32_t k : active) {
      disk_sum& d = disks[k];
      if (d.last_column() < x) {
        d.finish(peaks[k], factor, full);
        continue;
      }
      d.column(x, image, background, pending);
      active[kept++] = k;
    }
    active.resize(kept);
    for (std::size_t r = 0; r < pending.size(); r += 8)
      add_float_runs(pending.data() + r, static_cast<int32_t>(std::min<std::size_t>(8, pending.size() - r)));
    pending.clear();
    done(x);
  }
  for (const int32_t k : active) disks[k].finish(peaks[k], factor, full);
  if (options.recipe == nullptr) return found;
  background_spread spread(*options.recipe, work.spread);
  if (!spread.usable() || !options.recipe->source.same_shape(background)) return found;
  // The peaks in bands of columns, down one band and up the next: a peak's
  // tile then mostly overlaps the last one's, whose counts and bitmaps are
  // still in the cache (in the list's order, by intensity, each tile was
  // fetched anew from the image), and neighbours on a regular grid come in
  // turn to the last tiles swept. Each spread depends on its peak alone.
  order.clear();
  for (std::size_t k = 0; k < peaks.size(); ++k)
    if (std::isfinite(peaks[k].pos[0]) && std::isfinite(peaks[k].pos[1])) order.push_back(static_cast<int32_t>(k));
  constexpr float band = 64.0f;
  const auto band_of = [&](int32_t k) { return std::floor(std::clamp(peaks[k].pos[1], -1.0e9f, 1.0e9f) / band); };
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    const float ba = band_of(a), bb = band_of(b);
    if (ba != bb) return ba < bb;
    const bool up = std::fmod(std::fabs(ba), 2.0f) == 1.0f;
    const float za = peaks[a].pos[0], zb = peaks[b].pos[0];
    if (za != zb) return up ? za > zb : za < zb;
    return a < b;
  });
  for (const int32_t k : order) {
    if (spread.own_background(peaks[k].pos, radius)) {
      refuse(peaks[k]);
      ++found.no_background;
      continue;
    }
    peaks[k].sigma = static_cast<float>(std::sqrt(spread.variance(peaks[k].pos, radius)));
  }
  return found;
}

}  // namespace

void integrated_intensity(cimage_i32 image, cmask_i8 /*mask*/, cimage_i32 background, peak_type& peak, int32_t radius,
                          int32_t factor, const integration_options& options) {
  if (image.empty() || !image.same_shape(background)) return;
  disk_sum d;
  if (!d.start(peak, radius, background.nrow, background.ncol)) return;
  std::vector<float_run> pending;
  for (int32_t x = d.first_column(); x <= d.last_column(); ++x) {
    d.column(x, image, background, pending);
    for (const float_run& r : pending)
      for (int32_t k = 0; k < r.len; ++k) *r.sum += static_cast<float>(r.im[k] - r.bg[k]);
    pending.clear();
  }
  d.finish(peak, factor, options.full_scale);
  if (options.recipe == nullptr || !options.recipe->source.same_shape(background)) return;
  spread_tables tables;
  background_spread spread(*options.recipe, tables);
  if (!spread.usable()) return;
  if (spread.own_background(peak.pos, radius))
    refuse(peak);
  else
    peak.sigma = static_cast<float>(std::sqrt(spread.variance(peak.pos, radius)));
}

integration_found integrate_peaks(cimage_i32 image, cimage_i32 background, std::span<peak_type> peaks, int32_t radius,
                                  int32_t factor, const integration_options& options) {
  integration_work work;
  return integrate_peaks(image, background, peaks, radius, factor, options, work);
}

integration_found integrate_peaks(cimage_i32 image, cimage_i32 background, std::span<peak_type> peaks, int32_t radius,
                                  int32_t factor, const integration_options& options, integration_work& work) {
  if (image.empty() || !image.same_shape(background)) return {};
  return integrate_list(image, background, peaks, radius, factor, options, work.get(), [](int32_t) {});
}

void flag_saturated_peaks(cimage_i32 image, int32_t full_scale, std::span<peak_type> peaks, int32_t radius) {
  if (image.empty()) return;
  const int32_t r = std::max(radius, 0);
  for (peak_type& p : peaks) {
    if (!std::isfinite(p.pos[0]) || !std::isfinite(p.pos[1])) continue;
    const auto z0 = static_cast<int32_t>(std::lround(std::clamp(p.pos[0], -1.0e9f, 1.0e9f)));
    const auto x0 = static_cast<int32_t>(std::lround(std::clamp(p.pos[1], -1.0e9f, 1.0e9f)));
    const int32_t ra = std::max(z0 - r, 1), rb = std::min(z0 + r, image.nrow);
    const int32_t ca = std::max(x0 - r, 1), cb = std::min(x0 + r, image.ncol);
    bool hit = false;
    for (int32_t c = ca; c <= cb && !hit; ++c) {
      const int32_t* col = image.col(c);
      for (int32_t z = ra; z <= rb; ++z) hit = hit || col[z - 1] >= full_scale;
    }
    if (hit) p.saturated = true;
  }
}

void sort_peaklist(std::span<peak_type> peaks, int32_t n) {
  n = std::min<int32_t>(n, static_cast<int32_t>(peaks.size()));
  if (n < 2) return;
  std::vector<float> v(static_cast<std::size_t>(n));
  for (int32_t i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = peaks[static_cast<std::size_t>(i)].intensity;
  std::vector<int32_t> from = exchange_sort_order(v);
  // The records follow the order in place, a cycle of it at a time: each
  // moves once.
  for (int32_t i = 0; i < n; ++i) {
    const auto start = static_cast<std::size_t>(i);
    if (from[start] == i || from[start] < 0) continue;
    peak_type held = peaks[start];
    std::size_t to = start;
    for (;;) {
      const auto next = static_cast<std::size_t>(from[to]);
      from[to] = -1;
      if (next == start) break;
      peaks[to] = peaks[next];
      to = next;
    }
    peaks[to] = held;
  }
}

integration_found arrange_peaklist(cimage_i32 image, cmask_i8 mask, peak_list_type& peak_list,
                                   int32_t integration_radius, std::optional<cimage_i32> background,
                                   const integration_options& options) {
  integration_work work;
  return arrange_peaklist(image, mask, peak_list, integration_radius, background, work, options);
}

integration_found arrange_peaklist(cimage_i32 image, cmask_i8 mask, peak_list_type& peak_list,
                                   int32_t integration_radius, std::optional<cimage_i32> background,
                                   integration_work& work, const integration_options& options) {
  integration_found found;
  peak_list.clear();
  if (image.empty() || !mask.same_shape(image)) return found;
  if (background && !background->same_shape(image)) background.reset();
  std::vector<std::array<int32_t, 2>>& zx = work.get().zx;
  peak_pixels_by_rows(mask, zx);
  if (zx.empty()) return found;
  peak_list.n = static_cast<int32_t>(zx.size());
  peak_list.peak.assign(zx.size(), peak_type{});
  for (std::size_t k = 0; k < zx.size(); ++k) {
    const int32_t z = zx[k][0], x = zx[k][1];
    peak_type& p = peak_list.peak[k];
    p.pos = {static_cast<float>(z), static_cast<float>(x)};
    p.satellite = mask(z, x) == mask_satellite;
    if (!background) {
      p.intensity = static_cast<float>(image(z, x));
      p.saturated = options.full_scale && image(z, x) >= *options.full_scale;
    }
  }
  if (background) {
    std::puts("=> Integrating");
    // One bar per row, as for a walk down the rows: the pass over the
    // columns draws them in step with its own progress.
    const int32_t nrow = mask.nrow, ncol = mask.ncol;
    int32_t row_drawn = 0;
    console_progress_bar bar;
    const auto draw = [&](int32_t x) {
      const auto upto = static_cast<int32_t>(static_cast<int64_t>(nrow) * x / ncol);
      for (; row_drawn < upto; ++row_drawn) bar.prog_bar(1, row_drawn + 1, nrow, "Integrating");
    };
    found = integrate_list(image, *background, peak_list.peak, integration_radius, background_factor_default,
                           options, work.get(), draw);
    draw(ncol);
    std::puts("\n=> Done!");
  }
  sort_peaklist(peak_list.peak, peak_list.n);
  return found;
}

void cut_peak(float xlo, float zlo, float xhi, float zhi, cimage_i32 source, cmask_i8 mask, image_i32 destination,
              int32_t half_width, int32_t margin) {
  background_work work;
  cut_peak(xlo, zlo, xhi, zhi, source, mask, destination, half_width, margin, work);
}

void cut_peak(float xlo, float zlo, float xhi, float zhi, cimage_i32 source, cmask_i8 mask, image_i32 destination,
              int32_t half_width, int32_t margin, background_work& work) {
  background_work::tables& buf = work.get();
  if (source.empty() || !source.same_shape(destination) || !mask.same_shape(source)) return;
  // The flags with their margins, in place of the mask from here on.
  if (margin > 0) {
    buf.grown.resize(mask.size());
    grow_marks(mask, std::min(margin, std::max(mask.nrow, mask.ncol)), buf.grown.data(), buf.across);
    mask = cmask_i8(buf.grown.data(), mask.nrow, mask.ncol);
  }
  std::copy(source.data, source.data + source.size(), destination.data);
  const int32_t nrow = destination.nrow, ncol = destination.ncol;
  const window_bounds win(xlo, zlo, xhi, zhi, nrow, ncol);
  const int32_t x1 = win.x1, x2 = win.x2, z1 = win.z1, z2 = win.z2;
  const int32_t h = half_width;
  if (x1 > x2 || z1 > z2) {
    std::puts("=> Done!");
    return;
  }
  const int32_t wh = z2 - z1 + 1;
  // The nearest unflagged pixel of a direction, with its local mean once
  // asked for: a run of flagged pixels shares its ends, so each mean is
  // taken once per run end rather than once per flagged pixel.
  struct nearest {
    int32_t at = 0;  // row or column of the unflagged pixel, 0 when none
    int32_t mean = 0;
    bool known = false;
    void set(int32_t p) {
      at = p;
      known = false;
    }
  };
  local_means means(source, mask, h, buf.means);
  const auto value = [&](nearest& n, int32_t z, int32_t x) {
    if (n.at == 0) return no_value;
    if (!n.known) {
      n.mean = means(z, x);
      n.known = true;
    }
    return n.mean;
  };

  // The nearest unflagged column of each row of the window, by rows in
  // separate arrays so that a stretch of eight unflagged pixels (or of
  // eight flagged ones whose means are known) goes at once. A row with no
  // such column counts as known, with no value.
  std::vector<int32_t>& row_at = buf.row_at;
  std::vector<int32_t>& row_mean = buf.row_mean;
  std::vector<uint8_t>& row_known = buf.row_known;
  row_at.resize(static_cast<std::size_t>(wh));
  row_mean.resize(row_at.size());
  row_known.resize(row_at.size());
  // The sweeps store bytes, which may alias anything: through pointers of
  // their own the arrays are not looked up again at every pixel.
  int32_t* const at = row_at.data();
  uint8_t* const known = row_known.data();
  int32_t* const mean_of_row = row_mean.data();
  const auto clear_rows = [&] {
    std::fill(row_at.begin(), row_at.end(), 0);
    std::fill(row_mean.begin(), row_mean.end(), no_value);
    std::fill(row_known.begin(), row_known.end(), uint8_t{1});
  };
  const auto row_value = [&](std::size_t i, int32_t z) {
    if (known[i] == 0) {
      mean_of_row[i] = means(z, at[i]);
      known[i] = 1;
    }
    return mean_of_row[i];
  };
  // Rows z1..z2 of column x whose pixel is unflagged now have it nearest.
  const auto take_unflagged = [&](const int8_t* m, int32_t x) {
    take_unflagged_rows(m + (z1 - 1), wh, x, at, known);
  };

  // Right: the next unflagged column of each row, sweeping from the last
  // column down to x1; its mean waits in the destination until the
  // ascending sweep collects the other three directions.
  clear_rows();
  for (int32_t x = ncol; x >= x1; --x) {
    const int8_t* m = mask.col(x);
    if (x <= x2) {
      int32_t* d = destination.col(x);
      int32_t z = z1;
      for (; z + 7 <= z2; z += 8) {
        const std::size_t i = static_cast<std::size_t>(z - z1);
        uint64_t word, known8;
        std::memcpy(&word, m + (z - 1), 8);
        std::memcpy(&known8, known + i, 8);
        const uint64_t unflagged = zero_bytes(word);
        if (word == 0) {
          std::fill_n(at + i, 8, x);
          std::memset(known + i, 0, 8);
        } else if (unflagged == 0 && known8 == 0x0101010101010101u) {
          std::memcpy(d + (z - 1), mean_of_row + i, 8 * sizeof(int32_t));
        } else {
          for (int q = 0; q < 8; ++q) {
            if (m[z - 1 + q] != 0)
              d[z - 1 + q] = row_value(i + q, z + q);
            else {
              at[i + q] = x;
              known[i + q] = 0;
            }
          }
        }
      }
      for (; z <= z2; ++z) {
        const std::size_t i = static_cast<std::size_t>(z - z1);
        if (m[z - 1] != 0)
          d[z - 1] = row_value(i, z);
        else {
          at[i] = x;
          known[i] = 0;
        }
      }
    } else {
      take_unflagged(m, x);
    }
  }
  // Left, up and down, columns ascending.
  clear_rows();
  console_progress_bar bar;
  for (int32_t x = 1; x <= x2; ++x) {
    const int8_t* m = mask.col(x);
    if (x >= x1) {
      bar.prog_bar(x1, x, x2, "Interpolating");
      nearest above;
      for (int32_t z = z1 - 1; z >= 1; --z)
        if (m[z - 1] == 0) {
          above.set(z);
          break;
        }
      int32_t* d = destination.col(x);
      const int32_t* own = source.col(x);
      int32_t z = z1;
      while (z <= z2) {
        if (m[z - 1] == 0) {
          // The last of a stretch of unflagged pixels is the nearest above.
          const int32_t f = next_flagged(m, z, z2);
          above.set(f - 1);
          z = f;
          continue;
        }
        // A flagged run shares the unflagged pixels above and below it.
        const int32_t e = next_unflagged(m, z, nrow);
        nearest below;
        if (e <= nrow) below.set(e);
        const int32_t v_up = value(above, above.at, x), v_down = value(below, below.at, x);
        const float s_ud = (v_up != no_value ? fval(v_up) : 0.0f) + (v_down != no_value ? fval(v_down) : 0.0f);
        const int32_t n_ud = (v_up != no_value) + (v_down != no_value);
        const int32_t end = std::min(e - 1, z2);
        // Under wide disks the rows' means are mostly known already.
        for (int32_t r = z; r <= end; ++r) {
          const std::size_t i = static_cast<std::size_t>(r - z1);
          if (r + 7 <= end) {
            uint64_t known8;
            std::memcpy(&known8, known + i, 8);
            if (known8 == 0x0101010101010101u) {
              r += 7;
              continue;
            }
          }
          row_value(i, r);
        }
        interpolate_run(d + (z - 1), own + (z - 1), mean_of_row + (z - z1), end - z + 1, s_ud, n_ud);
        z = end + 1;
      }
    }
    take_unflagged(m, x);
  }
  std::puts("\n=> Done!");

  // Four smoothing passes, each a forward and a backward sweep, in place,
  // over the window's pixels inside the image's border. They read the ring
  // of pixels around that area too, which holds bits for the time.
  const int32_t sx1 = std::max(x1, 2), sx2 = std::min(x2, ncol - 1);
  const int32_t sz1 = std::max(z1, 2), sz2 = std::min(z2, nrow - 1);
  const auto holds_bits = [&](int32_t z, int32_t x) { return mask(z, x) != 0 && win.contains(z, x); };
  // Every pixel of the columns xa..xb, rows za..zb that holds a count to bits
  // (there) or back to its count (back).
  const auto convert = [&](int32_t xa, int32_t xb, int32_t za, int32_t zb, bool there) {
    for (int32_t x = xa; x <= xb; ++x) {
      int32_t* d = destination.col(x);
      for (int32_t z = za; z <= zb; ++z)
        if (!holds_bits(z, x)) d[z - 1] = there ? fbits(static_cast<float>(d[z - 1])) : source(z, x);
    }
  };
  const auto ring = [&](bool there) {
    convert(sx1 - 1, sx2 + 1, sz1 - 1, sz1 - 1, there);
    convert(sx1 - 1, sx2 + 1, sz2 + 1, sz2 + 1, there);
    convert(sx1 - 1, sx1 - 1, sz1, sz2, there);
    convert(sx2 + 1, sx2 + 1, sz1, sz2, there);
  };
  // Back to counts: the window's flagged pixels rounded down each column's
  // run with the error carried, those of the copy's columns in the copy.
  if (sx1 <= sx2 && sz1 <= sz2) {
    waves<int32_t> w(sx1, sx2, sz1, sz2);
    buf.value.resize(w.values());
    buf.flag.resize(w.flags());
    buf.need.resize(static_cast<std::size_t>(w.rows / 8));
    w.value = buf.value.data();
    w.flag = buf.flag.data();
    ring(true);
    fill_waves(destination, mask, sx1, sz1, w, buf.need.data());
    for (int32_t pass = 0; pass < 4; ++pass) {
      sweep_waves<1>(w);
      sweep_waves<-1>(w);
    }
    round_waves(w, destination, mask, sx1, sz1, z1 < sz1, z2 > sz2);
    empty_waves(w, destination, mask, sx1, sz1);
    ring(false);
    round_to_counts(destination, mask, x1, sx1 - 1, z1, z2);
    round_to_counts(destination, mask, sx2 + 1, x2, z1, z2);
  } else {
    round_to_counts(destination, mask, x1, x2, z1, z2);
  }
}

void cut_peak(const background_recipe& how, image_i32 destination, background_work& work) {
  cut_peak(how.xlo, how.zlo, how.xhi, how.zhi, how.source, how.mask, destination, how.half_width, how.margin, work);
}

void cuad_average(cimage_i32 image, int32_t z, int32_t x, int32_t n, int32_t& result) {
  int64_t sum = 0, count = 0;
  const int32_t r0 = std::max(z - n, 2), r1 = std::min(z + n, image.nrow - 1);
  const int32_t c0 = std::max(x - n, 2), c1 = std::min(x + n, image.ncol - 1);
  for (int32_t c = c0; c <= c1; ++c)
    for (int32_t r = r0; r <= r1; ++r) {
      sum += image(r, c);
      ++count;
    }
  // A square with no pixel inside the border has no mean.
  result = count > 0 ? nint_sp(static_cast<float>(sum) / static_cast<float>(count)) : 0;
}

void arrange_double_peaklist(cimage_i32 image, cmask_i8 mask, peak_list_type& first, peak_list_type& second) {
  first.clear();
  second.clear();
  if (image.empty() || !mask.same_shape(image)) return;
  // The pixels of one mark column by column, and the list of them sorted.
  const auto marked = [&](int8_t mark) {
    std::vector<std::array<int32_t, 2>> zx;
    for (int32_t x = 1; x <= mask.ncol; ++x) {
      const int8_t* m = mask.col(x);
      for (int32_t z = 1; z <= mask.nrow; ++z)
        if (m[z - 1] == mark) zx.push_back({z, x});
    }
    return zx;
  };
  const auto list_of = [&](const std::vector<std::array<int32_t, 2>>& zx, peak_list_type& out) {
    for (const auto& [z, x] : zx) {
      peak_type p;
      p.pos = {static_cast<float>(z), static_cast<float>(x)};
      p.intensity = static_cast<float>(image(z, x));
      out.peak.push_back(p);
    }
    out.n = static_cast<int32_t>(out.peak.size());
    sort_peaklist(out.peak, out.n);
  };
  list_of(marked(mask_peak), first);
  // The second list goes row by row.
  std::vector<std::array<int32_t, 2>> zx = marked(mask_selected);
  std::stable_sort(zx.begin(), zx.end(), [](const auto& a, const auto& b) { return a[0] < b[0]; });
  list_of(zx, second);
}

}  // namespace tessaryne
