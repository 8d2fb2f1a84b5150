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
// in vectors.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "peaks/peak_search.hpp"
#include "peaks/rounding.hpp"

#include <sys/mman.h>

namespace tessaryne {

namespace {


// Zeroed scratch memory of n values straight from the system, in huge pages
// where it gives them: the waves of a full image take some 40 MB, and
// faulting that in page by page costs more than the smoothing itself. Empty
// when the memory is not to be had.
template <class T>
class zeroed_pages {
 public:
  explicit zeroed_pages(std::size_t n) {
    constexpr std::size_t huge = std::size_t{2} << 20;
    const std::size_t bytes = (n * sizeof(T) + huge - 1) / huge * huge;
    if (bytes == 0) return;
    void* m = mmap(nullptr, bytes + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return;
    base_ = m;
    mapped_ = bytes + huge;
    const auto addr = reinterpret_cast<std::uintptr_t>(m);
    void* aligned = reinterpret_cast<void*>((addr + huge - 1) / huge * huge);
    madvise(aligned, bytes, MADV_HUGEPAGE);
    data_ = static_cast<T*>(aligned);
  }
  zeroed_pages(const zeroed_pages&) = delete;
  zeroed_pages& operator=(const zeroed_pages&) = delete;
  ~zeroed_pages() {
    if (base_ != nullptr) munmap(base_, mapped_);
  }
  T* data() const { return data_; }
  bool empty() const { return data_ == nullptr; }

 private:
  void* base_ = nullptr;
  std::size_t mapped_ = 0;
  T* data_ = nullptr;
};

// Marker of a direction without a value.
constexpr int32_t no_value = -1;

// nint of the mean of the source over the unflagged pixels (mask 0) of the
// square of half-width h around (z, x) that lie strictly inside the image's
// border; a square without such a pixel has no mean. Flagged pixels are left
// out because they are what is being replaced: near a spot they are its own
// flanks, and taking them in raised the background under every spot.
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
  return nint_sp(static_cast<float>(sum) / static_cast<float>(count));
}

// The local means of one image and mask from box sums: for each column the
// sums of values and of counts of unflagged pixels over the rows of each
// pixel's square, built for blocks of rows as the sweeps first ask for them,
// so that a mean costs 2 (2h + 1) look-ups in place of (2h + 1)^2 pixels.
// The means around the ends of flagged runs cluster along the runs' edges,
// and neighbouring means share most columns. The sums are the same 64-bit
// integers as the plain mean's, so the means are the same.
class local_means {
 public:
  local_means(cimage_i32 src, cmask_i8 mask, int32_t h) : src_(src), mask_(mask), h_(h) {
    // Wider squares than the columns kept: the plain mean.
    boxed_ = h >= 0 && 2 * static_cast<int64_t>(h) + 1 < slots && src.nrow > 2 && src.ncol > 2;
    if (!boxed_) return;
    blocks_ = (src.nrow + block - 1) / block;
    const std::size_t n = static_cast<std::size_t>(src.nrow) * slots;
    sum_.reset(new int64_t[n]);
    count_.reset(new int32_t[n]);
    tag_.assign(static_cast<std::size_t>(blocks_) * slots, 0);
    lo_sum_.resize(static_cast<std::size_t>(block + 2 * h + 2));
    lo_count_.resize(lo_sum_.size());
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
      int32_t& tag = tag_[slot * static_cast<std::size_t>(blocks_) + static_cast<std::size_t>(b)];
      if (tag != c) {
        fill(slot, c, b);
        tag = c;
      }
      const std::size_t at = slot * static_cast<std::size_t>(src_.nrow) + static_cast<std::size_t>(z - 1);
      sum += sum_[at];
      count += count_[at];
    }
    if (count == 0) return no_value;
    return nint_sp(static_cast<float>(sum) / static_cast<float>(count));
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
    lo_sum_[0] = 0;
    lo_count_[0] = 0;
    for (int32_t r = lo; r <= hi; ++r) {
      const bool free = m[r - 1] == 0;
      run += free ? v[r - 1] : 0;
      n += free;
      lo_sum_[static_cast<std::size_t>(r - lo + 1)] = run;
      lo_count_[static_cast<std::size_t>(r - lo + 1)] = n;
    }
    int64_t* s = sum_.get() + slot * static_cast<std::size_t>(src_.nrow);
    int32_t* k = count_.get() + slot * static_cast<std::size_t>(src_.nrow);
    for (int32_t z = za; z <= zb; ++z) {
      const int32_t r0 = std::max(z - h_, 2), r1 = std::min(z + h_, src_.nrow - 1);
      if (r0 > r1) {
        s[z - 1] = 0;
        k[z - 1] = 0;
        continue;
      }
      s[z - 1] = lo_sum_[static_cast<std::size_t>(r1 - lo + 1)] - lo_sum_[static_cast<std::size_t>(r0 - lo)];
      k[z - 1] = lo_count_[static_cast<std::size_t>(r1 - lo + 1)] - lo_count_[static_cast<std::size_t>(r0 - lo)];
    }
  }

  cimage_i32 src_;
  cmask_i8 mask_;
  int32_t h_;
  bool boxed_ = false;
  int32_t blocks_ = 0;
  std::unique_ptr<int64_t[]> sum_;
  std::unique_ptr<int32_t[]> count_;
  std::vector<int32_t> tag_;  // column whose block of sums a slot holds, 0 for none
  std::vector<int64_t> lo_sum_;
  std::vector<int32_t> lo_count_;
};

// nint(0.25 s) in integers while s converts to single precision exactly:
// the sweeps are a chain of dependent pixels, and a float round trip per
// pixel would set their pace.
inline int32_t quarter(int64_t s) {
  if (s > -16777216 && s < 16777216) return s >= 0 ? static_cast<int32_t>((s + 2) >> 2) : -static_cast<int32_t>((2 - s) >> 2);
  return nint_sp(0.25f * static_cast<float>(s));
}

// One sweep of the smoothing over columns sx1..sx2 and rows sz1..sz2, in
// place: forward (dir 1, columns and rows ascending) or backward. A flagged
// pixel becomes the rounded mean of its four neighbours, the one before it
// in its column and the column before it as the sweep left them, the two
// after it as they were. The columns go in groups of four, each a row behind
// the one before: then every pixel's inputs are ready a step earlier, the
// four chains of dependent pixels run side by side, and the order of the
// updates that matters is the plain sweep's.
template <int dir>
void smoothing_sweep_lanes(image_i32 d, cmask_i8 mask, int32_t sx1, int32_t sx2, int32_t sz1, int32_t sz2) {
  constexpr int32_t lanes = 4;
  const int32_t nx = sx2 - sx1 + 1, nz = sz2 - sz1 + 1;
  const std::ptrdiff_t step = dir;  // along a column, from the pixel before to the one after
  for (int32_t g = 0; g < nx; g += lanes) {
    const int32_t used = std::min(lanes, nx - g);
    int32_t* col[lanes];
    const int8_t* m[lanes];
    const int32_t* after[lanes];  // the column after, as it was
    int32_t prev[lanes];          // each lane's last pixel, as the sweep left it
    const int32_t first = dir > 0 ? sz1 : sz2;  // row of the first pixel
    for (int32_t j = 0; j < lanes; ++j) {
      const int32_t x = dir > 0 ? sx1 + g + std::min(j, used - 1) : sx2 - g - std::min(j, used - 1);
      col[j] = d.col(x) + (first - 1);
      m[j] = mask.col(x) + (first - 1);
      after[j] = d.col(x + dir) + (first - 1);
      prev[j] = col[j][-step];
    }
    // The column before the group, finished by this sweep.
    const int32_t* before0 = d.col((dir > 0 ? sx1 + g : sx2 - g) - dir) + (first - 1);
    for (int32_t t = 0; t < nz + used - 1; ++t) {
      // Lanes from the last down, so that prev of the lane before still
      // holds its pixel of this row.
#pragma GCC unroll 4
      for (int32_t j = lanes - 1; j >= 0; --j) {
        const int32_t i = t - j;
        if (j >= used || i < 0 || i >= nz) continue;
        const std::ptrdiff_t o = step * i;
        const int32_t before = j == 0 ? before0[o] : prev[j - 1];
        int32_t v = col[j][o];
        if (m[j][o] != 0) {
          v = quarter(static_cast<int64_t>(prev[j]) + col[j][o + step] + before + after[j][o]);
          col[j][o] = v;
        }
        prev[j] = v;
      }
    }
  }
}

using i32x8 = int32_t __attribute__((vector_size(32)));
using i8x8 = int8_t __attribute__((vector_size(8)));

// The smoothing in waves. The window's columns go in waves of wave_lanes;
// in its wave, column j keeps its row i at storage row i + j + 1, so that a
// storage row holds one anti-diagonal. The pixels of an anti-diagonal do not
// depend on one another in either sweep: a forward sweep takes the storage
// rows in ascending order, a backward one in descending order, each row in
// vectors, and every pixel still sees the neighbours the plain sweep gives
// it. Each wave carries a copy of the column before it (lane -1) and the one
// after it (lane wave_lanes), refreshed from the neighbouring waves before
// the wave is swept; rows -1 and nz are the sweep's fixed ends.
constexpr int32_t wave_vectors = 4, wave_lanes = 8 * wave_vectors, wave_stride = wave_lanes + 2;
// Every value below this in magnitude keeps the sum of four in 32-bit lanes
// and within single precision's exact integers; the rounded means of the
// smoothing never leave the range of the values they start from.
constexpr int32_t wave_bound = 1 << 22;

inline bool beyond_wave(int32_t v) { return static_cast<uint32_t>(v) + (wave_bound - 1) >= 2u * wave_bound - 1; }

// The waves of one window in memory set up by the caller.
struct waves {
  int32_t nz = 0, nx = 0, count = 0, rows = 0;
  int32_t* value = nullptr;  // count x rows x wave_stride
  int8_t* flag = nullptr;    // count x rows x wave_lanes, 0 outside the window
  waves(int32_t sx1, int32_t sx2, int32_t sz1, int32_t sz2)
      : nz(sz2 - sz1 + 1), nx(sx2 - sx1 + 1), count((nx + wave_lanes - 1) / wave_lanes), rows(nz + wave_lanes + 2) {}
  std::size_t values() const { return static_cast<std::size_t>(count) * rows * wave_stride; }
  std::size_t flags() const { return static_cast<std::size_t>(count) * rows * wave_lanes; }
  int32_t* at(int32_t g, int32_t s) const { return value + (static_cast<std::size_t>(g) * rows + s) * wave_stride; }
  const int8_t* flags(int32_t g, int32_t s) const {
    return flag + (static_cast<std::size_t>(g) * rows + s) * wave_lanes;
  }
  int32_t used(int32_t g) const { return std::min(wave_lanes, nx - g * wave_lanes); }
};

// One pass over the anti-diagonals s0 .. s1 of a wave, ascending (dir 1) or
// descending. The flagged pixel becomes nint(0.25 s) of its four neighbours,
// s < 2^24; halves go away from zero, which for an arithmetic shift is
// (s + 2 - [s < 0]) >> 2. Forward, the updated neighbours are the storage
// row before (same lane and lane - 1), backward the row after (same lane and
// lane + 1).
template <int dir>
[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
void wave_pass(int32_t* value, const int8_t* flag, int32_t s0, int32_t s1) {
  constexpr int32_t shift = dir > 0 ? -1 : 1;  // lane offset of the updated neighbour
  i32x8 prev[wave_vectors];
  const int32_t start = dir > 0 ? s0 : s1;
  for (int32_t v = 0; v < wave_vectors; ++v)
    std::memcpy(&prev[v], value + static_cast<std::size_t>(start - dir) * wave_stride + 1 + 8 * v, sizeof(i32x8));
  for (int32_t n = 0; n <= s1 - s0; ++n) {
    const int32_t srow = start + dir * n;
    int32_t* row = value + static_cast<std::size_t>(srow) * wave_stride;
    const int32_t* done = row - dir * wave_stride;  // already swept
    const int32_t* ahead = row + dir * wave_stride;  // not yet
    const i32x8 edge = i32x8{} + done[dir > 0 ? 0 : wave_lanes + 1];
    i32x8 out[wave_vectors];
#pragma GCC unroll 4
    for (int32_t v = 0; v < wave_vectors; ++v) {
      i32x8 a0, a1, cur;
      std::memcpy(&a0, ahead + 1 + 8 * v, sizeof a0);
      std::memcpy(&a1, ahead + 1 - shift + 8 * v, sizeof a1);
      std::memcpy(&cur, row + 1 + 8 * v, sizeof cur);
      i8x8 f8;
      std::memcpy(&f8, flag + static_cast<std::size_t>(srow) * wave_lanes + 8 * v, sizeof f8);
      const i32x8 f = __builtin_convertvector(f8, i32x8);
      i32x8 side;
      if constexpr (dir > 0)
        side = __builtin_shufflevector(v == 0 ? edge : prev[v - 1], prev[v], 7, 8, 9, 10, 11, 12, 13, 14);
      else
        side = __builtin_shufflevector(prev[v], v == wave_vectors - 1 ? edge : prev[v + 1], 1, 2, 3, 4, 5, 6, 7, 8);
      const i32x8 sum = prev[v] + side + a0 + a1;
      const i32x8 q = (sum + 2 + (sum >> 31)) >> 2;
      out[v] = f != 0 ? q : cur;
    }
    for (int32_t v = 0; v < wave_vectors; ++v) {
      prev[v] = out[v];
      std::memcpy(row + 1 + 8 * v, &out[v], sizeof(i32x8));
    }
  }
}

// The window's columns sx1..sx2 and rows sz1 - 1 .. sz2 + 1 into waves, with
// the columns beside the window as the outer waves' fixed neighbours.
void fill_waves(cimage_i32 d, cmask_i8 mask, int32_t sx1, int32_t sz1, waves& w) {
  for (int32_t g = 0; g < w.count; ++g) {
    const int32_t used = w.used(g), x0 = sx1 + g * wave_lanes;
    for (int32_t j = -1; j <= used; ++j) {
      const int32_t* col = d.col(x0 + j) + (sz1 - 1);
      int32_t* out = w.at(g, 0) + (j + 1);
      for (int32_t i = j < 0 ? 0 : -1; i <= w.nz; ++i) out[static_cast<std::ptrdiff_t>(i + j + 1) * wave_stride] = col[i];
      if (j < 0 || j == used) continue;
      const int8_t* m = mask.col(x0 + j) + (sz1 - 1);
      int8_t* f = w.flag + static_cast<std::size_t>(g) * w.rows * wave_lanes + j;
      for (int32_t i = 0; i < w.nz; ++i) f[static_cast<std::ptrdiff_t>(i + j + 1) * wave_lanes] = static_cast<int8_t>(m[i] != 0);
    }
  }
}

// The columns before and after wave g as their waves now hold them.
void refresh_edges(waves& w, int32_t g) {
  if (g > 0) {
    const int32_t* src = w.at(g - 1, 0) + wave_lanes;  // lane wave_lanes - 1
    int32_t* dst = w.at(g, 0);                        // lane -1
    for (int32_t i = 0; i <= w.nz; ++i)
      dst[static_cast<std::size_t>(i) * wave_stride] = src[static_cast<std::size_t>(i + wave_lanes) * wave_stride];
  }
  if (g + 1 < w.count && w.used(g) == wave_lanes) {
    const int32_t* src = w.at(g + 1, 0) + 1;           // lane 0
    int32_t* dst = w.at(g, 0) + wave_lanes + 1;        // lane wave_lanes
    for (int32_t i = -1; i <= w.nz; ++i)
      dst[static_cast<std::size_t>(i + wave_lanes + 1) * wave_stride] = src[static_cast<std::size_t>(i + 1) * wave_stride];
  }
}

template <int dir>
void sweep_waves(waves& w) {
  for (int32_t k = 0; k < w.count; ++k) {
    const int32_t g = dir > 0 ? k : w.count - 1 - k;
    refresh_edges(w, g);
    wave_pass<dir>(w.at(g, 0), w.flags(g, 0), 1, w.nz + w.used(g) - 1);
  }
}

void empty_waves(const waves& w, image_i32 d, int32_t sx1, int32_t sz1) {
  for (int32_t g = 0; g < w.count; ++g) {
    const int32_t used = w.used(g), x0 = sx1 + g * wave_lanes;
    for (int32_t j = 0; j < used; ++j) {
      int32_t* col = d.col(x0 + j) + (sz1 - 1);
      const int32_t* in = w.value + static_cast<std::size_t>(g) * w.rows * wave_stride + (j + 1);
      for (int32_t i = 0; i < w.nz; ++i) col[i] = in[static_cast<std::ptrdiff_t>(i + j + 1) * wave_stride];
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
void grow_marks(cmask_i8 mask, int32_t margin, int8_t* out) {
  const int32_t nrow = mask.nrow, ncol = mask.ncol;
  std::vector<int8_t> across(static_cast<std::size_t>(nrow));
  for (int32_t x = 1; x <= ncol; ++x) {
    std::fill(across.begin(), across.end(), int8_t{0});
    for (int32_t c = std::max(x - margin, 1); c <= std::min(x + margin, ncol); ++c) {
      const int8_t* m = mask.col(c);
      for (int32_t z = 0; z < nrow; ++z) across[static_cast<std::size_t>(z)] |= static_cast<int8_t>(m[z] > 0);
    }
    const int8_t* m = mask.col(x);
    int8_t* o = out + static_cast<std::size_t>(nrow) * static_cast<std::size_t>(x - 1);
    for (int32_t z = 0; z < nrow; ++z) o[z] = static_cast<int8_t>(m[z] != 0);
    for (int32_t d = -std::min(margin, nrow); d <= std::min(margin, nrow); ++d) {
      const int32_t lo = std::max(0, -d), hi = std::min(nrow, nrow - d);
      for (int32_t z = lo; z < hi; ++z) o[z] |= across[static_cast<std::size_t>(z + d)];
    }
  }
}

// Peak pixels of the mask (1, 2, 5) in row order: rows outer, columns inner.
void peak_pixels_by_rows(cmask_i8 mask, std::vector<std::array<int32_t, 2>>& zx) {
  zx.clear();
  for (int32_t x = 1; x <= mask.ncol; ++x) {
    const int8_t* m = mask.col(x);
    for (int32_t z = 1; z <= mask.nrow; ++z)
      if (is_peak_mark(m[z - 1])) zx.push_back({z, x});
  }
  // Collected column by column; a stable sort by row gives row order.
  std::stable_sort(zx.begin(), zx.end(), [](const auto& a, const auto& b) { return a[0] < b[0]; });
}

// Sums over one column's run of the disk: the background, the differences
// image - background and their magnitudes, in 64 bits (no image wraps them).
struct run_sums {
  int64_t background = 0, difference = 0, magnitude = 0;
};

[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
run_sums sum_run(const int32_t* im, const int32_t* bg, int32_t len) {
  int64_t bs = 0, s = 0, a = 0;
  for (int32_t k = 0; k < len; ++k) {
    const int64_t d = static_cast<int64_t>(im[k]) - bg[k];
    bs += bg[k];
    s += d;
    a += d < 0 ? -d : d;
  }
  return {bs, s, a};
}

}  // namespace

// Pages of the work, grown when an image needs more than they hold.
struct background_work::buffers {
  std::unique_ptr<zeroed_pages<int8_t>> grown, flag;
  std::unique_ptr<zeroed_pages<int32_t>> value;
  std::size_t grown_n = 0, flag_n = 0, value_n = 0;
  template <class T>
  static T* ensure(std::unique_ptr<zeroed_pages<T>>& p, std::size_t& have, std::size_t n) {
    if (n > have || !p) {
      p.reset();
      p = std::make_unique<zeroed_pages<T>>(n);
      have = p->empty() ? 0 : n;
    }
    return p->data();
  }
};

background_work::background_work() : b_(std::make_unique<buffers>()) {}
background_work::~background_work() = default;

void integrated_intensity(cimage_i32 image, cmask_i8 /*mask*/, cimage_i32 background, peak_type& peak, int32_t radius,
                          int32_t factor) {
  if (image.empty() || !image.same_shape(background)) return;
  const int32_t nrow = background.nrow, ncol = background.ncol;
  const float z0 = peak.pos[0], x0 = peak.pos[1];
  if (!std::isfinite(z0) || !std::isfinite(x0)) return;
  const float r = static_cast<float>(radius);
  const auto tr = [](float v) { return static_cast<int64_t>(std::trunc(std::clamp(v, -4.0e9f, 4.0e9f))); };
  const int32_t xa = static_cast<int32_t>(std::max<int64_t>(tr(x0 - r), 1));
  const int32_t xb = static_cast<int32_t>(std::min<int64_t>(tr(x0 + r), ncol));
  const int32_t za = static_cast<int32_t>(std::max<int64_t>(tr(z0 - r), 1));
  const int32_t zb = static_cast<int32_t>(std::min<int64_t>(tr(z0 + r), nrow));
  const int64_t r2 = static_cast<int64_t>(radius) * radius;
  int32_t n = 0;
  int64_t b = 0;  // a 32-bit sum in the original arithmetic; 64 bits cannot wrap
  float sum = 0.0f;
  // Rows of a column inside the disk: trunc(z - z0) grows with z, so those
  // with trunc(z - z0)^2 below what the column leaves of R^2 are one run,
  // found from both ends; the sum then runs over that run alone.
  const auto dz_of = [&](int32_t z) { return tr(static_cast<float>(z) - z0); };
  const auto dz2 = [&](int32_t z) {
    const int64_t dz = dz_of(z);
    return dz * dz;
  };
  // The single-precision sum is exact while the magnitudes of its terms add
  // up to less than 2^24: every partial sum is then an integer it holds.
  // Up to there the sum runs in integers, in lanes; from the column where
  // the bound would be passed on, term by term in single precision, in the
  // same order, from the same exact value.
  int64_t exact = 0, bound = 0;
  bool in_float = false;
  const int64_t zt = tr(z0);
  for (int32_t x = za <= zb ? xa : xb + 1; x <= xb; ++x) {
    const int64_t dx = tr(static_cast<float>(x) - x0);
    const int64_t room = r2 - dx * dx;
    if (room <= 0) continue;
    // trunc(z - z0) grows with z: the rows before the run are a prefix of
    // the column and those after it a suffix. Both ends lie near z0 -+ the
    // root of what is left of R^2; from there each is walked to the exact
    // test (the float offsets can move it by a row).
    const auto before = [&](int32_t z) { return dz_of(z) < 0 && dz2(z) >= room; };
    const auto after = [&](int32_t z) { return dz_of(z) > 0 && dz2(z) >= room; };
    const auto reach = static_cast<int64_t>(std::sqrt(static_cast<double>(room)));
    int32_t lo = static_cast<int32_t>(std::clamp<int64_t>(zt - reach, za, zb + 1));
    int32_t hi = static_cast<int32_t>(std::clamp<int64_t>(zt + reach, za - 1, zb));
    while (lo > za && !before(lo - 1)) --lo;
    while (lo <= zb && before(lo)) ++lo;
    while (hi < zb && !after(hi + 1)) ++hi;
    while (hi >= za && after(hi)) --hi;
    if (lo > hi) continue;
    const int32_t* im = image.col(x) + (lo - 1);
    const int32_t* bg = background.col(x) + (lo - 1);
    const int32_t len = hi - lo + 1;
    const run_sums rs = sum_run(im, bg, len);
    const int64_t s = rs.difference, a = rs.magnitude;
    b += rs.background;
    n += len;
    if (!in_float && bound + a < 16777216) {
      exact += s;
      bound += a;
      continue;
    }
    if (!in_float) {
      in_float = true;
      sum = static_cast<float>(exact);
    }
    for (int32_t k = 0; k < len; ++k) sum += static_cast<float>(im[k] - bg[k]);
  }
  if (!in_float) sum = static_cast<float>(exact);
  peak.intensity = sum;
  if (n == 0) {
    // No pixel in the disk: nothing measured, no spread.
    peak.sigma = 0.0f;
    return;
  }
  const double rb = std::sqrt(static_cast<double>(n) / std::numbers::pi);
  const int32_t nb = factor <= 1 ? static_cast<int32_t>(2.0 * std::numbers::pi * rb)
                                 : static_cast<int32_t>(4.0 * std::numbers::pi * factor * rb);
  const float bterm = static_cast<float>(b) * (1.0f + static_cast<float>(n) / static_cast<float>(nb));
  float var = sum + bterm;
  // An image well below its background gives a negative count estimate; its
  // spread is then at least that of the background itself.
  if (var < 0.0f) var = bterm > 0.0f ? bterm : 0.0f;
  peak.sigma = std::sqrt(var);
}

void sort_peaklist(std::span<peak_type> peaks, int32_t n) {
  n = std::min<int32_t>(n, static_cast<int32_t>(peaks.size()));
  if (n < 2) return;
  std::vector<float> v(static_cast<std::size_t>(n));
  for (int32_t i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = peaks[static_cast<std::size_t>(i)].intensity;
  const std::vector<int32_t> from = exchange_sort_order(v);
  std::vector<peak_type> copy(peaks.begin(), peaks.begin() + n);
  for (int32_t i = 0; i < n; ++i) peaks[static_cast<std::size_t>(i)] = copy[static_cast<std::size_t>(from[static_cast<std::size_t>(i)])];
}

void arrange_peaklist(cimage_i32 image, cmask_i8 mask, peak_list_type& peak_list, int32_t integration_radius,
                      std::optional<cimage_i32> background) {
  peak_list.clear();
  if (image.empty() || !mask.same_shape(image)) return;
  if (background && !background->same_shape(image)) background.reset();
  std::vector<std::array<int32_t, 2>> zx;
  peak_pixels_by_rows(mask, zx);
  if (zx.empty()) return;
  peak_list.n = static_cast<int32_t>(zx.size());
  peak_list.peak.assign(zx.size(), peak_type{});
  if (background) std::puts("=> Integrating");
  int32_t row_drawn = 0;
  for (std::size_t k = 0; k < zx.size(); ++k) {
    const int32_t z = zx[k][0], x = zx[k][1];
    peak_type& p = peak_list.peak[k];
    p.pos = {static_cast<float>(z), static_cast<float>(x)};
    p.satellite = mask(z, x) == mask_satellite;
    if (!background) {
      p.intensity = static_cast<float>(image(z, x));
      continue;
    }
    // One bar per row, drawn as the walk reaches the row.
    for (; row_drawn < z; ++row_drawn) prog_bar(1, row_drawn + 1, mask.nrow, "Integrating");
    integrated_intensity(image, mask, *background, p, integration_radius, background_factor_default);
  }
  if (background) {
    for (; row_drawn < mask.nrow; ++row_drawn) prog_bar(1, row_drawn + 1, mask.nrow, "Integrating");
    std::puts("\n=> Done!");
  }
  sort_peaklist(peak_list.peak, peak_list.n);
}

void cut_peak(float xlo, float zlo, float xhi, float zhi, cimage_i32 source, cmask_i8 mask, image_i32 destination,
              int32_t half_width, int32_t margin) {
  background_work work;
  cut_peak(xlo, zlo, xhi, zhi, source, mask, destination, half_width, margin, work);
}

void cut_peak(float xlo, float zlo, float xhi, float zhi, cimage_i32 source, cmask_i8 mask, image_i32 destination,
              int32_t half_width, int32_t margin, background_work& work) {
  background_work::buffers& buf = work.get();
  if (source.empty() || !source.same_shape(destination) || !mask.same_shape(source)) return;
  // The flags with their margins, in place of the mask from here on.
  if (margin > 0) {
    int8_t* grown = background_work::buffers::ensure(buf.grown, buf.grown_n, mask.size());
    if (grown == nullptr) throw std::bad_alloc();
    grow_marks(mask, std::min(margin, std::max(mask.nrow, mask.ncol)), grown);
    mask = cmask_i8(grown, mask.nrow, mask.ncol);
  }
  std::copy(source.data, source.data + source.size(), destination.data);
  const int32_t nrow = destination.nrow, ncol = destination.ncol;
  const auto rn = [](float v) { return static_cast<int32_t>(std::clamp(std::round(static_cast<double>(v)), -2.0e9, 2.0e9)); };
  const int32_t x1 = std::max(rn(xlo), 1), x2 = std::min(rn(xhi), ncol);
  const int32_t z1 = std::max(rn(zlo), 1), z2 = std::min(rn(zhi), nrow);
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
  local_means means(source, mask, h);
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
  std::vector<int32_t> row_at(static_cast<std::size_t>(wh)), row_mean(row_at.size());
  std::vector<uint8_t> row_known(row_at.size());
  const auto clear_rows = [&] {
    std::fill(row_at.begin(), row_at.end(), 0);
    std::fill(row_mean.begin(), row_mean.end(), no_value);
    std::fill(row_known.begin(), row_known.end(), uint8_t{1});
  };
  const auto row_value = [&](std::size_t i, int32_t z) {
    if (row_known[i] == 0) {
      row_mean[i] = means(z, row_at[i]);
      row_known[i] = 1;
    }
    return row_mean[i];
  };
  // Rows z1..z2 of column x whose pixel is unflagged now have it nearest.
  const auto take_unflagged = [&](const int8_t* m, int32_t x) {
    for (int32_t z = z1; z <= z2; ++z) {
      const std::size_t i = static_cast<std::size_t>(z - z1);
      const bool here = m[z - 1] == 0 && row_at[i] != x;
      row_at[i] = here ? x : row_at[i];
      row_known[i] = here ? uint8_t{0} : row_known[i];
    }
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
        uint64_t word, known;
        std::memcpy(&word, m + (z - 1), 8);
        std::memcpy(&known, row_known.data() + i, 8);
        const uint64_t zero_bytes = (word - 0x0101010101010101u) & ~word & 0x8080808080808080u;
        if (word == 0) {
          for (int q = 0; q < 8; ++q) {
            row_at[i + q] = x;
            row_known[i + q] = 0;
          }
        } else if (zero_bytes == 0 && known == 0x0101010101010101u) {
          std::memcpy(d + (z - 1), row_mean.data() + i, 8 * sizeof(int32_t));
        } else {
          for (int q = 0; q < 8; ++q) {
            if (m[z - 1 + q] != 0)
              d[z - 1 + q] = row_value(i + q, z + q);
            else {
              row_at[i + q] = x;
              row_known[i + q] = 0;
            }
          }
        }
      }
      for (; z <= z2; ++z) {
        const std::size_t i = static_cast<std::size_t>(z - z1);
        if (m[z - 1] != 0)
          d[z - 1] = row_value(i, z);
        else {
          row_at[i] = x;
          row_known[i] = 0;
        }
      }
    } else {
      for (int32_t z = z1; z <= z2; ++z) {
        const std::size_t i = static_cast<std::size_t>(z - z1);
        const bool here = m[z - 1] == 0;
        row_at[i] = here ? x : row_at[i];
        row_known[i] = here ? uint8_t{0} : row_known[i];
      }
    }
  }
  // Left, up and down, columns ascending.
  clear_rows();
  for (int32_t x = 1; x <= x2; ++x) {
    const int8_t* m = mask.col(x);
    if (x >= x1) {
      prog_bar(x1, x, x2, "Interpolating");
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
          above.set(z);
          ++z;
          continue;
        }
        // A flagged run shares the unflagged pixels above and below it.
        int32_t e = z;
        while (e <= nrow && m[e - 1] != 0) ++e;
        nearest below;
        if (e <= nrow) below.set(e);
        const int32_t v_up = value(above, above.at, x), v_down = value(below, below.at, x);
        const int32_t s_ud = (v_up != no_value ? v_up : 0) + (v_down != no_value ? v_down : 0);
        const int32_t n_ud = (v_up != no_value) + (v_down != no_value);
        for (const int32_t end = std::min(e - 1, z2); z <= end; ++z) {
          const int32_t v_left = row_value(static_cast<std::size_t>(z - z1), z), v_right = d[z - 1];
          const int64_t sum = static_cast<int64_t>(s_ud) + (v_left != no_value ? v_left : 0) +
                              (v_right != no_value ? v_right : 0);
          const int32_t cnt = n_ud + (v_left != no_value) + (v_right != no_value);
          // Without any direction there is nothing to interpolate from: the
          // pixel keeps its own value.
          d[z - 1] = cnt > 0 ? static_cast<int32_t>(static_cast<float>(sum) / static_cast<float>(cnt)) : own[z - 1];
        }
      }
    }
    take_unflagged(m, x);
  }
  std::puts("\n=> Done!");

  // Four smoothing passes, each a forward and a backward sweep, in place.
  const int32_t sx1 = std::max(x1, 2), sx2 = std::min(x2, ncol - 1);
  const int32_t sz1 = std::max(z1, 2), sz2 = std::min(z2, nrow - 1);
  if (sx1 > sx2 || sz1 > sz2) return;
  // The smoothing in waves when every value of the window and its border
  // fits their lanes, else in the scalar lanes; the results are the same.
  bool big = false;
  for (int32_t x = sx1 - 1; x <= sx2 + 1 && !big; ++x) {
    const int32_t* col = destination.col(x);
    uint32_t out = 0;
    for (int32_t z = sz1 - 1; z <= sz2 + 1; ++z) out |= static_cast<uint32_t>(beyond_wave(col[z - 1]));
    big = out != 0;
  }
  waves w(sx1, sx2, sz1, sz2);
  if (!big) {
    // Lanes outside the window must carry no flag; stale values elsewhere
    // in the copy passed the bound and only feed lanes that are not kept.
    w.value = background_work::buffers::ensure(buf.value, buf.value_n, w.values());
    w.flag = background_work::buffers::ensure(buf.flag, buf.flag_n, w.flags());
    if (w.flag != nullptr) std::memset(w.flag, 0, w.flags());
  }
  if (big || w.value == nullptr || w.flag == nullptr) {
    for (int32_t pass = 0; pass < 4; ++pass) {
      smoothing_sweep_lanes<1>(destination, mask, sx1, sx2, sz1, sz2);
      smoothing_sweep_lanes<-1>(destination, mask, sx1, sx2, sz1, sz2);
    }
    return;
  }
  fill_waves(destination, mask, sx1, sz1, w);
  for (int32_t pass = 0; pass < 4; ++pass) {
    sweep_waves<1>(w);
    sweep_waves<-1>(w);
  }
  empty_waves(w, destination, sx1, sz1);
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
  for (int32_t x = 1; x <= mask.ncol; ++x) {
    const int8_t* m = mask.col(x);
    for (int32_t z = 1; z <= mask.nrow; ++z) {
      if (m[z - 1] != mask_peak) continue;
      peak_type p;
      p.pos = {static_cast<float>(z), static_cast<float>(x)};
      p.intensity = static_cast<float>(image(z, x));
      first.peak.push_back(p);
    }
  }
  first.n = static_cast<int32_t>(first.peak.size());
  sort_peaklist(first.peak, first.n);
  std::vector<std::array<int32_t, 2>> zx;
  for (int32_t x = 1; x <= mask.ncol; ++x) {
    const int8_t* m = mask.col(x);
    for (int32_t z = 1; z <= mask.nrow; ++z)
      if (m[z - 1] == mask_selected) zx.push_back({z, x});
  }
  std::stable_sort(zx.begin(), zx.end(), [](const auto& a, const auto& b) { return a[0] < b[0]; });
  for (const auto& [z, x] : zx) {
    peak_type p;
    p.pos = {static_cast<float>(z), static_cast<float>(x)};
    p.intensity = static_cast<float>(image(z, x));
    second.peak.push_back(p);
  }
  second.n = static_cast<int32_t>(second.peak.size());
  sort_peaklist(second.peak, second.n);
}

}  // namespace tessaryne
