// peaks/threshold_search.cpp: the threshold peak search. Spots are regions
// above a block-wise threshold, traced along their boundary, filled row by
// row, measured (centroid, ellipse, intensity) and then cleaned.
//
// Speed. The image is read once in full, a block column at a time while it
// stays in the cache: the mask's first values, the sums of the blocks down
// the rows of the block column, its thresholds, and which of its pixels lie
// above their threshold. Those last are two bitmaps of the whole image laid
// out by rows (64 columns to a word, turned from the columns 64 x 64 at a
// time): the pixels a region may still take ("open"), and the seeds, the
// open pixels of the seed area whose mark is not -1. The scan, the trace and
// the fill work on these by rows as the search describes them; a region's
// pixels leave both as it takes them, and a centroid that marks a -1 pixel 1
// makes it a seed when it is open. The mask takes its final values as the
// regions are found, and the image itself is read again only on the pixels
// of the regions' extents. No copy of the image is made, and the tables are
// kept by the caller from call to call.
//
// Beyond the image every pixel counts as outside a region: a spot that
// reaches the image's outer rows or columns is traced and filled like any
// other and reported as cut by the edge, where abandoning its trace lost
// it (a strong spot 4 px from the edge) and left its pixels in the way.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "peaks/bit_matrix.hpp"
#include "peaks/excluded_regions.hpp"
#include "peaks/peak_search.hpp"
#include "peaks/rounding.hpp"
#include "peaks/work_record_impl.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/math_general.hpp"

namespace tessaryne {

namespace {

// Background and threshold per block, with the tables that take a pixel to
// its block. Pixels beyond the last whole block take the nearest block; an
// image smaller than one block in a direction is one block that way.
struct block_table {
  int32_t height = 1, width = 1, nbz = 1, nbx = 1;
  work_vector<int32_t> bkg, thr;
  work_vector<int32_t> row_base;  // row z (from 1) -> block row * nbx
  work_vector<int32_t> col_off;   // column x (from 1) -> block column

  int32_t index(int32_t z, int32_t x) const { return row_base[z] + col_off[x]; }
};

// Sums that run side by side in the lanes of one vector, each lane
// rounding as a sum of its own would: one add a pixel for several chains.
using lanes4 = float __attribute__((vector_size(16)));

// The moments' terms of the regions kept whose sums are still to run, in
// the order of the regions: a region's moments change nothing the scan
// reads, so that their sums run beside the fills of the regions after it,
// whose chains they share no step with.
struct moment_queue {
  struct region {
    std::size_t entry;  // in the working list
    std::size_t end;    // its terms end here
    lanes4 sums{};      // Sxx, Szz, Szx so far
  };
  work_vector<lanes4> terms;  // (w dx dx, w dz dz, w dz dx, 0) a pixel
  std::vector<region> regions;
  std::size_t head = 0;  // the first region not summed in full
  std::size_t next = 0;  // its next term
  std::size_t tail = 0;  // the end of the last region's terms
  std::size_t done = 0;  // the regions before it have their ellipses

  bool empty() const { return head == regions.size(); }
  // Room for `more` terms after the last (and sixteen a vector may write
  // past them); the regions summed in full are gone by then.
  void reserve(std::size_t more) {
    if (empty()) {
      regions.clear();
      head = next = tail = done = 0;
    }
    if (tail + more + 16 <= terms.size()) return;
    const std::size_t shift = next;
    std::copy(terms.begin() + static_cast<std::ptrdiff_t>(next), terms.begin() + static_cast<std::ptrdiff_t>(tail),
              terms.begin());
    regions.erase(regions.begin(), regions.begin() + static_cast<std::ptrdiff_t>(head));
    for (region& r : regions) r.end -= shift;
    head = done = 0;
    next -= shift;
    tail -= shift;
    if (tail + more + 16 > terms.size()) terms.resize(std::max(tail + more + 16, 2 * terms.size()));
  }
};

// clipped_mean copies a block of up to this many pixels into one run of
// memory (1 MB); a larger block is read from the image in every round.
constexpr std::size_t clip_copy_max = std::size_t{1} << 18;

}  // namespace

// Everything the search needs besides the image and the mask, kept by the
// caller from one call to the next, so that a search allocates nothing once
// the first one has run on an image of that size.
template <>
struct work_record<threshold_work_tag>::tables {
  block_table blk;
  // The rows of one block column: the sum (modulo 2^32), the number and
  // the largest of their counted pixels (those not -1, 0 at least), and the
  // threshold of each row's block.
  work_vector<uint32_t> row_sum;
  work_vector<uint8_t> no_excl;  // a column of zeros, without an exclusion mask
  work_vector<int32_t> row_count, row_top, row_thr;
  // clipped_mean's copy of a block's counts (those not -1), grown as needed
  work_vector<int32_t> block_counts;
  // The open pixels and the seeds of the 64 columns of one word of the
  // bitmaps, column by column (cwords words a column, bit (z - 1) % 64 of
  // word (z - 1) / 64), before they are turned into rows.
  work_vector<uint64_t> stage_open, stage_seed;
  work_vector<uint64_t> seed_rows;  // the rows 3 .. nrow - 2 in a column's words
  std::size_t cwords = 0;
  // The image with a border of one pixel that is never open, so that the
  // trace needs no test of the image's edges: bit x % 64 of word
  // ((x / 64) << gshift) + z for row z (0 .. nrow + 1) and column x
  // (0 .. ncol + 1). A word holds 64 columns of a row, and the words of
  // the rows follow one another, so that a group of columns is turned from
  // the columns into one run of memory.
  work_vector<uint64_t> open, seed;
  // Which words of a row hold a seed: bit w % 64 of word w / 64 of the
  // row's sw words, so that the scan passes over a row in a load or two
  // rather than a load a word, each on a line of its own.
  work_vector<uint64_t> seed_any;
  std::size_t sw = 0;
  std::size_t wpr = 0;  // words of a row
  int gshift = 0;
  // The row extents of two regions: the marks and the moments' terms of
  // one are made once the next one is traced (see the scan).
  std::array<work_vector<int32_t>, 2> xmin_r, xmax_r;
  // A region's box of counts, row by row (tile_stride a row), copied from
  // the image's columns: the fill and the moments walk rows, and row by row
  // over the image itself every count lies on a page of its own. With it
  // the pixels of two regions (as the extents), by rows of their boxes and
  // their words of columns.
  work_vector<int32_t> tile;
  std::array<work_vector<uint64_t>, 2> taken;
  // One row of a region's extent: the terms of the fill's sums (fill_terms).
  work_vector<lanes4> term_fill;
  moment_queue waiting;  // the moments of the regions kept still to be summed
  threshold_simd simd = threshold_best_simd();
  work_vector<peak_type> found;
  work_vector<uint8_t> at_edge;  // found[i] reaches the image's outer rows or columns
};
template class work_record<threshold_work_tag>;

namespace {

using threshold_scratch = threshold_work::tables;

// Counts above this in a block of mean m stand out of its counting noise by
// more than five standard deviations: the background leaves them out.
constexpr double clip_sigmas = 5.0;
inline double clip_level(float mean) {
  const double m = mean;
  return m + clip_sigmas * std::sqrt(m);
}

// Sum and count of the counts at or below `limit` over rows z0..z1 of a
// column (the pixels not -1), and whether any lies above it. In 32-bit
// lanes so that it vectorises: the low and high halves of the values are
// summed apart, in stretches of 65536 rows that cannot wrap.
struct clipped_sums {
  int64_t sum = 0;
  int32_t n = 0;
  bool over = false;
};

void add_clipped(const int32_t* d, const int8_t* m, int32_t len, int32_t limit, clipped_sums& out) {
  for (int32_t z0 = 0; z0 < len; z0 += 65536) {
    const int32_t z1 = std::min(len, z0 + 65536);
    uint32_t lo = 0;
    int32_t hi = 0, n = 0, over = 0;
    for (int32_t z = z0; z < z1; ++z) {
      const int32_t valid = m[z] + 1;  // the mask holds 0 or -1 here
      const int32_t v = d[z];
      const int32_t keep = valid & static_cast<int32_t>(v <= limit);
      over |= valid & static_cast<int32_t>(v > limit);
      const int32_t w = v & -keep;
      lo += static_cast<uint32_t>(w) & 0xFFFFu;
      hi += w >> 16;
      n += keep;
    }
    out.sum += static_cast<int64_t>(hi) * 65536 + lo;
    out.n += n;
    out.over |= over != 0;
  }
}

// The same over a run of counts that are all counted (a block's copy).
// Cloned for wider vectors: a block's rounds are most of the preparation
// of an image full of spots.
[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
void add_clipped_run(const int32_t* d, std::size_t len, int32_t limit, clipped_sums& out) {
  for (std::size_t z0 = 0; z0 < len; z0 += 65536) {
    const std::size_t z1 = std::min(len, z0 + 65536);
    uint32_t lo = 0;
    int32_t hi = 0, n = 0;
    for (std::size_t z = z0; z < z1; ++z) {
      const int32_t v = d[z];
      const int32_t keep = static_cast<int32_t>(v <= limit);
      const int32_t w = v & -keep;
      lo += static_cast<uint32_t>(w) & 0xFFFFu;
      hi += w >> 16;
      n += keep;
    }
    out.sum += static_cast<int64_t>(hi) * 65536 + lo;
    out.n += n;
    out.over |= n != static_cast<int32_t>(z1 - z0);
  }
}

// The same where no count is negative and the limit is below 65536: a
// stretch of 65536 kept counts sums below 2^32, in one 32-bit lane.
[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
void add_clipped_small(const int32_t* d, std::size_t len, int32_t limit, clipped_sums& out) {
  for (std::size_t z0 = 0; z0 < len; z0 += 65536) {
    const std::size_t z1 = std::min(len, z0 + 65536);
    uint32_t sum = 0;
    int32_t n = 0;
    for (std::size_t z = z0; z < z1; ++z) {
      const int32_t v = d[z];
      const int32_t keep = static_cast<int32_t>(v <= limit);
      sum += static_cast<uint32_t>(v & -keep);
      n += keep;
    }
    out.sum += sum;
    out.n += n;
    out.over |= n != static_cast<int32_t>(z1 - z0);
  }
}

// The background of a block that holds a spot: the mean of its counts (the
// pixels not -1) without those above clip_level of the mean, taken again
// without the next ones until none is left out. The plain mean of a block
// that holds the core of a strong spot is the spot's: its threshold then
// stands above the spot's flanks while the next block's is the true
// background's, and the flanks beyond the block's edge came out as peaks
// of their own (a spot of sigma 10 px on blocks of 50 px as up to four). A
// block without such counts keeps the plain mean. Each round's sum is the
// exact integer sum, rounded once to single precision (below 2^24 and with
// no negative count, the plain mean's single-precision sum down the
// columns is the same number).
//
// Every round is a pass over the block's counts: a block of at most
// clip_copy_max pixels is first copied into `copy` (its `live` pixels not
// -1 alone, when some are), so that the rounds read one run of memory in
// whole vectors; a larger one is read from the image each round. With no
// negative count (`nonnegative`) a round below 65536 needs no split sums.
float clipped_mean(cimage_i32 image, cmask_i8 mask, int32_t z0, int32_t z1, int32_t x0, int32_t x1, float mean,
                   int32_t live, bool nonnegative, work_vector<int32_t>& copy) {
  const auto h = static_cast<std::size_t>(z1 - z0 + 1);
  const std::size_t pixels = h * static_cast<std::size_t>(x1 - x0 + 1);
  const bool copied = pixels <= clip_copy_max;
  std::size_t len = 0;
  if (copied) {
    if (copy.size() < pixels) copy.resize(pixels);
    int32_t* out = copy.data();
    const bool all = static_cast<std::size_t>(live) == pixels;
    for (int32_t x = x0; x <= x1; ++x) {
      const int32_t* d = image.col(x) + (z0 - 1);
      if (all) {
        std::copy(d, d + h, out + len);
        len += h;
      } else {
        const int8_t* m = mask.col(x) + (z0 - 1);
        for (std::size_t z = 0; z < h; ++z) {
          out[len] = d[z];
          len += m[z] != mask_no_seed;
        }
      }
    }
  }
  double limit = clip_level(mean);
  // Each round leaves out at least one more pixel, or ends; the rounds of a
  // smooth spot are a handful to some tens.
  for (int round = 0; round < 64; ++round) {
    // Counts are integers: "v > limit" is "v > floor(limit)".
    const auto cut = static_cast<int32_t>(std::min(std::floor(limit), 2147483647.0));
    clipped_sums c;
    if (copied) {
      if (nonnegative && cut < 65536)
        add_clipped_small(copy.data(), len, cut, c);
      else
        add_clipped_run(copy.data(), len, cut, c);
    } else {
      for (int32_t x = x0; x <= x1; ++x) add_clipped(image.col(x) + (z0 - 1), mask.col(x) + (z0 - 1), z1 - z0 + 1, cut, c);
    }
    if (c.n == 0) break;
    const float next = static_cast<float>(c.sum) / static_cast<float>(c.n);
    if (!(next > 0.0f)) {
      mean = next;
      break;
    }
    const double next_limit = clip_level(next);
    // The same pixels as the round before: the mean stands.
    if (next_limit >= limit || !c.over) {
      mean = next;
      break;
    }
    mean = next;
    limit = next_limit;
  }
  return mean;
}

// The clipping's rounds in short: one pass over the block's counts (those
// not -1) splits them at a level `low` below the cuts to come (the last
// block's final cut less a margin): those at or below it are summed once,
// those above it and at or below the first cut go into a list, and each
// later round passes over that list alone, keeping the counts at or below
// its cut. A round whose cut falls below `low` would need the counts
// summed away: the rounds are then made again in full (clipped_mean). The
// sums are exact integers either way, so both give the same mean.
struct clip_split {
  int64_t base_sum = 0;  // the counts at or below `low`
  int32_t base_n = 0;
  std::size_t listed = 0;  // the counts in (low, cut] in `list`
};

// The h counts of each of w columns from d, stride apart (those with a
// mark other than -1 when m is not null), split at low and cut.
using clip_split_fn = void (*)(const int32_t* d, const int8_t* m, std::size_t stride, int32_t w, int32_t h,
                               int32_t low, int32_t cut, int32_t* list, clip_split& s);
// The sum of the listed counts at or below cut, which are kept, in order,
// at the start of the list; returns their number.
using clip_keep_fn = std::size_t (*)(int32_t* list, std::size_t n, int32_t cut, int64_t& sum);

void clip_split_plain(const int32_t* d, const int8_t* m, std::size_t stride, int32_t w, int32_t h, int32_t low,
                      int32_t cut, int32_t* list, clip_split& s) {
  for (int32_t x = 0; x < w; ++x, d += stride, m = m != nullptr ? m + stride : nullptr)
    for (int32_t z = 0; z < h; ++z) {
      if (m != nullptr && m[z] == mask_no_seed) continue;
      const int32_t v = d[z];
      if (v <= low) {
        s.base_sum += v;
        ++s.base_n;
      } else if (v <= cut) {
        list[s.listed++] = v;
      }
    }
}

std::size_t clip_keep_plain(int32_t* list, std::size_t n, int32_t cut, int64_t& sum) {
  std::size_t k = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const int32_t v = list[i];
    list[k] = v;
    const bool keep = v <= cut;
    k += keep;
    sum += keep ? v : 0;
  }
  return k;
}

#if defined(__x86_64__)
// The exact sum of the lanes k of v, in 64 bits: the even and the odd
// lanes apart, each sign-extended in its 64-bit lane.
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512i add_lanes(__m512i acc, __mmask16 k, __m512i v) {
  const __m512i w = _mm512_maskz_mov_epi32(k, v);
  const __m512i even = _mm512_maskz_srai_epi64(0xFF, _mm512_maskz_slli_epi64(0xFF, w, 32), 32);
  const __m512i odd = _mm512_maskz_srai_epi64(0xFF, w, 32);
  return _mm512_add_epi64(acc, _mm512_add_epi64(even, odd));
}

[[gnu::target("avx512f"), gnu::always_inline]] inline int64_t lanes_sum(__m512i acc) {
  alignas(64) int64_t a[8];
  _mm512_store_si512(a, acc);
  return ((a[0] + a[1]) + (a[2] + a[3])) + ((a[4] + a[5]) + (a[6] + a[7]));
}

[[gnu::target("avx512f,avx512bw,avx512vl")]] void clip_split_avx512(const int32_t* d0, const int8_t* m0,
                                                                    std::size_t stride, int32_t w, int32_t h,
                                                                    int32_t low, int32_t cut, int32_t* list,
                                                                    clip_split& s) {
  const __m512i lowv = _mm512_set1_epi32(low), cutv = _mm512_set1_epi32(cut);
  __m512i acc = _mm512_setzero_si512();
  int32_t n = 0;
  std::size_t listed = s.listed;
  for (int32_t x = 0; x < w; ++x) {
    const int32_t* const d = d0 + static_cast<std::size_t>(x) * stride;
    const int8_t* const m = m0 != nullptr ? m0 + static_cast<std::size_t>(x) * stride : nullptr;
    for (int32_t z = 0; z < h; z += 16) {
      const int32_t r = std::min(16, h - z);
      __mmask16 live = static_cast<__mmask16>(r == 16 ? 0xFFFFu : (1u << r) - 1u);
      if (m != nullptr)
        live &= _mm_mask_cmpneq_epi8_mask(live, _mm_maskz_loadu_epi8(live, m + z), _mm_set1_epi8(mask_no_seed));
      const __m512i v = _mm512_maskz_loadu_epi32(live, d + z);
      const __mmask16 base = _mm512_mask_cmple_epi32_mask(live, v, lowv);
      const __mmask16 mid = _mm512_mask_cmple_epi32_mask(live & static_cast<__mmask16>(~base), v, cutv);
      acc = add_lanes(acc, base, v);
      n += std::popcount(static_cast<uint32_t>(base));
      _mm512_storeu_si512(list + listed, _mm512_maskz_compress_epi32(mid, v));
      listed += static_cast<std::size_t>(std::popcount(static_cast<uint32_t>(mid)));
    }
  }
  s.base_sum += lanes_sum(acc);
  s.base_n += n;
  s.listed = listed;
}

[[gnu::target("avx512f")]] std::size_t clip_keep_avx512(int32_t* list, std::size_t n, int32_t cut, int64_t& sum) {
  const __m512i cutv = _mm512_set1_epi32(cut);
  __m512i acc = _mm512_setzero_si512();
  std::size_t k = 0;
  for (std::size_t i = 0; i < n; i += 16) {
    const std::size_t r = std::min<std::size_t>(16, n - i);
    const auto in = static_cast<__mmask16>(r == 16 ? 0xFFFFu : (1u << r) - 1u);
    const __m512i v = _mm512_maskz_loadu_epi32(in, list + i);
    const __mmask16 keep = _mm512_mask_cmple_epi32_mask(in, v, cutv);
    acc = add_lanes(acc, keep, v);
    // k <= i: the store reaches no count not yet read.
    _mm512_storeu_si512(list + k, _mm512_maskz_compress_epi32(keep, v));
    k += static_cast<std::size_t>(std::popcount(static_cast<uint32_t>(keep)));
  }
  sum += lanes_sum(acc);
  return k;
}
#endif

struct clip_kernels {
  clip_split_fn split;
  clip_keep_fn keep;
};

// clipped_mean by the split above, with `low` the level of the split;
// false when a round's cut falls below it. `final_cut` receives the cut of
// the last round.
bool clipped_mean_split(cimage_i32 image, cmask_i8 mask, int32_t z0, int32_t z1, int32_t x0, int32_t x1, float& mean,
                        int32_t live, int32_t low, work_vector<int32_t>& list, const clip_kernels& kern,
                        int32_t& final_cut) {
  const auto h = static_cast<std::size_t>(z1 - z0 + 1);
  const std::size_t pixels = h * static_cast<std::size_t>(x1 - x0 + 1);
  // A vector may write sixteen past the last count listed.
  if (list.size() < pixels + 16) list.resize(pixels + 16);
  double limit = clip_level(mean);
  int32_t cut = static_cast<int32_t>(std::min(std::floor(limit), 2147483647.0));
  low = std::min(low, cut);
  const bool all = static_cast<std::size_t>(live) == pixels;
  clip_split s;
  kern.split(image.col(x0) + (z0 - 1), all ? nullptr : mask.col(x0) + (z0 - 1), static_cast<std::size_t>(image.nrow),
             x1 - x0 + 1, static_cast<int32_t>(h), low, cut, list.data(), s);
  std::size_t listed = s.listed;
  int64_t listed_sum = 0;
  for (std::size_t i = 0; i < listed; ++i) listed_sum += list[i];
  float m = mean;
  for (int round = 0; round < 64; ++round) {
    if (round > 0) {
      cut = static_cast<int32_t>(std::min(std::floor(limit), 2147483647.0));
      if (cut < low) return false;
      listed_sum = 0;
      listed = kern.keep(list.data(), listed, cut, listed_sum);
    }
    final_cut = cut;
    const int64_t sum = s.base_sum + listed_sum;
    const int32_t n = s.base_n + static_cast<int32_t>(listed);
    if (n == 0) break;
    const float next = static_cast<float>(sum) / static_cast<float>(n);
    if (!(next > 0.0f)) {
      m = next;
      break;
    }
    const double next_limit = clip_level(next);
    // The same pixels as the round before: the mean stands.
    if (next_limit >= limit || n == live) {
      m = next;
      break;
    }
    m = next;
    limit = next_limit;
  }
  mean = m;
  return true;
}

// ---------------------------------------------------------------------------
// The pass over the image
// ---------------------------------------------------------------------------

// The mask's first values of a column of n rows: -1 on a zero count or an
// excluded pixel (e may be null), else 0.
[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
void first_marks(const int32_t* __restrict d, const uint8_t* __restrict e, int8_t* __restrict m, int32_t n) {
  if (e != nullptr) {
    for (int32_t z = 0; z < n; ++z) m[z] = static_cast<int8_t>(-((d[z] == 0) | (e[z] != 0)));
  } else {
    for (int32_t z = 0; z < n; ++z) m[z] = static_cast<int8_t>(-(d[z] == 0));
  }
}

// The same for k adjacent columns of a block (stride apart, in the image,
// the exclusion mask and the mask alike), whose counted pixels go into the
// sums of the rows of its block column (started afresh by its first
// columns). Returns the OR of the counted values: negative when one is.
// Several columns to a pass over the rows' sums, which would otherwise cost
// as much as the columns themselves.
template <bool excluded, bool first>
[[gnu::always_inline]] inline int32_t first_marks_and_sums(
    const int32_t* __restrict d0, const int32_t* __restrict d1, const int32_t* __restrict d2,
    const int32_t* __restrict d3, const uint8_t* __restrict e0, const uint8_t* __restrict e1,
    const uint8_t* __restrict e2, const uint8_t* __restrict e3, int8_t* __restrict m0, int8_t* __restrict m1,
    int8_t* __restrict m2, int8_t* __restrict m3, int32_t n, uint32_t* __restrict rs, int32_t* __restrict rc,
    int32_t* __restrict rt) {
  int32_t bits = 0;
  for (int32_t z = 0; z < n; ++z) {
    uint32_t sum = 0;
    int32_t count = 0, top = 0;
    const auto one = [&](const int32_t* __restrict dj, const uint8_t* __restrict ej, int8_t* __restrict mj) {
      const int32_t v = dj[z];
      int32_t dead = v == 0;
      if constexpr (excluded) dead |= ej[z] != 0;
      mj[z] = static_cast<int8_t>(-dead);
      const int32_t w = v & (dead - 1);
      bits |= w;
      sum += static_cast<uint32_t>(w);
      count += 1 - dead;
      top = std::max(top, w);
    };
    one(d0, e0, m0);
    one(d1, e1, m1);
    one(d2, e2, m2);
    one(d3, e3, m3);
    if constexpr (first) {
      rs[z] = sum;
      rc[z] = count;
      rt[z] = top;
    } else {
      rs[z] += sum;
      rc[z] += count;
      rt[z] = std::max(rt[z], top);
    }
  }
  return bits;
}

// Four adjacent columns' first marks and their share of the rows' sums
// (the exclusion mask's columns e0 .. e3 when there is one).
[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
int32_t four_columns(const int32_t* __restrict d0, const int32_t* __restrict d1, const int32_t* __restrict d2,
                     const int32_t* __restrict d3, const uint8_t* __restrict e0, const uint8_t* __restrict e1,
                     const uint8_t* __restrict e2, const uint8_t* __restrict e3, int8_t* __restrict m0,
                     int8_t* __restrict m1, int8_t* __restrict m2, int8_t* __restrict m3, int32_t n,
                     uint32_t* __restrict rs, int32_t* __restrict rc, int32_t* __restrict rt, bool excluded,
                     bool first) {
  if (excluded)
    return first ? first_marks_and_sums<true, true>(d0, d1, d2, d3, e0, e1, e2, e3, m0, m1, m2, m3, n, rs, rc, rt)
                 : first_marks_and_sums<true, false>(d0, d1, d2, d3, e0, e1, e2, e3, m0, m1, m2, m3, n, rs, rc, rt);
  return first ? first_marks_and_sums<false, true>(d0, d1, d2, d3, e0, e1, e2, e3, m0, m1, m2, m3, n, rs, rc, rt)
               : first_marks_and_sums<false, false>(d0, d1, d2, d3, e0, e1, e2, e3, m0, m1, m2, m3, n, rs, rc, rt);
}

#if defined(__x86_64__)
// The same sixteen rows at a time in whole vectors.
[[gnu::target("avx512f,avx512bw,avx512vl")]] int32_t four_columns_avx512(
    const int32_t* __restrict d0, const int32_t* __restrict d1, const int32_t* __restrict d2,
    const int32_t* __restrict d3, const uint8_t* __restrict e0, const uint8_t* __restrict e1,
    const uint8_t* __restrict e2, const uint8_t* __restrict e3, int8_t* __restrict m0, int8_t* __restrict m1,
    int8_t* __restrict m2, int8_t* __restrict m3, int32_t n, uint32_t* __restrict rs, int32_t* __restrict rc,
    int32_t* __restrict rt, bool excluded, bool first) {
  const int32_t* const d[4] = {d0, d1, d2, d3};
  const uint8_t* const e[4] = {e0, e1, e2, e3};
  int8_t* const m[4] = {m0, m1, m2, m3};
  const std::ptrdiff_t ahead = 4 * (d1 - d0);
  const __m512i zero = _mm512_setzero_si512(), one = _mm512_set1_epi32(1);
  __m512i bits = zero;
  for (int32_t z = 0; z < n; z += 16) {
    const auto rows = static_cast<__mmask16>(n - z >= 16 ? 0xFFFFu : (1u << (n - z)) - 1u);
    __m512i sum = zero, count = zero, top = zero;
    for (int j = 0; j < 4; ++j) {
      // The same rows of the next four columns, which follow these.
      _mm_prefetch(reinterpret_cast<const char*>(d[j] + ahead + z), _MM_HINT_T0);
      const __m512i v = _mm512_maskz_loadu_epi32(rows, d[j] + z);
      __mmask16 dead = _mm512_cmpeq_epi32_mask(v, zero);
      if (excluded) dead |= _mm_cmpneq_epi8_mask(_mm_maskz_loadu_epi8(rows, e[j] + z), _mm_setzero_si128());
      _mm_mask_storeu_epi8(m[j] + z, rows, _mm_movm_epi8(dead));
      const auto live = static_cast<__mmask16>(~dead);
      const __m512i w = _mm512_maskz_mov_epi32(live, v);
      bits = _mm512_or_si512(bits, w);
      sum = _mm512_add_epi32(sum, w);
      count = _mm512_mask_add_epi32(count, live, count, one);
      top = _mm512_maskz_max_epi32(0xFFFF, top, w);
    }
    if (!first) {
      sum = _mm512_add_epi32(sum, _mm512_maskz_loadu_epi32(rows, rs + z));
      count = _mm512_add_epi32(count, _mm512_maskz_loadu_epi32(rows, rc + z));
      top = _mm512_maskz_max_epi32(0xFFFF, top, _mm512_maskz_loadu_epi32(rows, rt + z));
    }
    _mm512_mask_storeu_epi32(rs + z, rows, sum);
    _mm512_mask_storeu_epi32(rc + z, rows, count);
    _mm512_mask_storeu_epi32(rt + z, rows, top);
  }
  alignas(64) int32_t lanes[16];
  _mm512_store_si512(lanes, bits);
  int32_t out = 0;
  for (const int32_t l : lanes) out |= l;
  return out;
}
#endif

// The four columns' kernel of a search.
using four_columns_fn = int32_t (*)(const int32_t*, const int32_t*, const int32_t*, const int32_t*, const uint8_t*,
                                    const uint8_t*, const uint8_t*, const uint8_t*, int8_t*, int8_t*, int8_t*,
                                    int8_t*, int32_t, uint32_t*, int32_t*, int32_t*, bool, bool);

// The first marks of one column of a block and its share of the rows' sums.
[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
int32_t column_first_values(const int32_t* __restrict d, const uint8_t* __restrict e, int8_t* __restrict m, int32_t n,
                            uint32_t* __restrict rs, int32_t* __restrict rc, int32_t* __restrict rt, bool first) {
  int32_t bits = 0;
  for (int32_t z = 0; z < n; ++z) {
    const int32_t v = d[z];
    const int32_t dead = (v == 0) | (e != nullptr && e[z] != 0);
    m[z] = static_cast<int8_t>(-dead);
    const int32_t w = v & (dead - 1);
    bits |= w;
    rs[z] = first ? static_cast<uint32_t>(w) : rs[z] + static_cast<uint32_t>(w);
    rc[z] = first ? 1 - dead : rc[z] + 1 - dead;
    rt[z] = std::max(first ? 0 : rt[z], w);
  }
  return bits;
}

// A column's words of open pixels (count above the threshold of its row's
// block, t) and of pixels marked -1, 64 rows to a word.
using column_words_fn = void (*)(const int32_t* d, const int32_t* t, const int8_t* m, int32_t nrow, uint64_t* open,
                                 uint64_t* dead);

void column_words_tail(const int32_t* d, const int32_t* t, const int8_t* m, int32_t z0, int32_t n, uint64_t& open,
                       uint64_t& dead) {
  uint64_t o = 0, k = 0;
  for (int32_t i = 0; i < n; ++i) {
    o |= static_cast<uint64_t>(d[z0 + i] > t[z0 + i]) << i;
    k |= static_cast<uint64_t>(m[z0 + i] < 0) << i;
  }
  open = o;
  dead = k;
}

void column_words_plain(const int32_t* d, const int32_t* t, const int8_t* m, int32_t nrow, uint64_t* open,
                        uint64_t* dead) {
  int32_t z0 = 0;
  std::size_t h = 0;
#if defined(__x86_64__)
  for (; z0 + 64 <= nrow; z0 += 64, ++h) {
    uint64_t o = 0, k = 0;
    for (int32_t q = 0; q < 64; q += 16) {
      const auto* dq = reinterpret_cast<const __m128i*>(d + z0 + q);
      const auto* tq = reinterpret_cast<const __m128i*>(t + z0 + q);
      const __m128i a0 = _mm_cmpgt_epi32(_mm_loadu_si128(dq), _mm_loadu_si128(tq));
      const __m128i a1 = _mm_cmpgt_epi32(_mm_loadu_si128(dq + 1), _mm_loadu_si128(tq + 1));
      const __m128i a2 = _mm_cmpgt_epi32(_mm_loadu_si128(dq + 2), _mm_loadu_si128(tq + 2));
      const __m128i a3 = _mm_cmpgt_epi32(_mm_loadu_si128(dq + 3), _mm_loadu_si128(tq + 3));
      const __m128i above = _mm_packs_epi16(_mm_packs_epi32(a0, a1), _mm_packs_epi32(a2, a3));
      o |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(above))) << q;
      const __m128i mq = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + z0 + q));
      k |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(mq))) << q;
    }
    open[h] = o;
    dead[h] = k;
  }
#endif
  for (; z0 < nrow; z0 += 64, ++h) column_words_tail(d, t, m, z0, std::min(64, nrow - z0), open[h], dead[h]);
}

#if defined(__x86_64__)
[[gnu::target("avx512f,avx512bw")]] void column_words_avx512(const int32_t* d, const int32_t* t, const int8_t* m,
                                                              int32_t nrow, uint64_t* open, uint64_t* dead) {
  int32_t z0 = 0;
  std::size_t h = 0;
  for (; z0 + 64 <= nrow; z0 += 64, ++h) {
    const __mmask16 k0 = _mm512_cmpgt_epi32_mask(_mm512_loadu_si512(d + z0), _mm512_loadu_si512(t + z0));
    const __mmask16 k1 = _mm512_cmpgt_epi32_mask(_mm512_loadu_si512(d + z0 + 16), _mm512_loadu_si512(t + z0 + 16));
    const __mmask16 k2 = _mm512_cmpgt_epi32_mask(_mm512_loadu_si512(d + z0 + 32), _mm512_loadu_si512(t + z0 + 32));
    const __mmask16 k3 = _mm512_cmpgt_epi32_mask(_mm512_loadu_si512(d + z0 + 48), _mm512_loadu_si512(t + z0 + 48));
    open[h] = static_cast<uint64_t>(k0) | static_cast<uint64_t>(k1) << 16 | static_cast<uint64_t>(k2) << 32 |
              static_cast<uint64_t>(k3) << 48;
    dead[h] = _mm512_movepi8_mask(_mm512_loadu_si512(m + z0));
  }
  for (; z0 < nrow; z0 += 64, ++h) column_words_tail(d, t, m, z0, std::min(64, nrow - z0), open[h], dead[h]);
}
#endif


// A 64 x 64 matrix of bits turned over (transpose64).
using transpose_fn = void (*)(uint64_t a[64]);

#if defined(__x86_64__)
// The same in eight vectors: each 8 x 8 square of bits is gathered into a
// word of its own (its rows in reverse) by a permutation of bytes, turned
// over by an affine map over GF(2) whose matrix is that word, and put in
// its place by a transpose of the squares' words across the vectors and a
// second permutation of bytes. (The zeroing forms with every lane kept:
// the plain ones start from an undefined vector, which GCC takes for a
// variable used before it is set.)
[[gnu::target("avx512f,avx512bw,avx512vbmi,gfni")]] void transpose64_gfni(uint64_t a[64]) {
  // Byte 8 C + k of a vector of rows 8 R .. 8 R + 7 from byte 8 (7 - k) + C;
  // then, turned over, byte 8 i + R from byte 8 R + i.
  alignas(64) uint8_t gather[64], spread[64];
  for (int c = 0; c < 8; ++c)
    for (int k = 0; k < 8; ++k) {
      gather[8 * c + k] = static_cast<uint8_t>(8 * (7 - k) + c);
      spread[8 * c + k] = static_cast<uint8_t>(8 * k + c);
    }
  const __m512i gi = _mm512_load_si512(gather), si = _mm512_load_si512(spread);
  // Byte i of each word 1 << i: the map takes out column i of the square.
  const __m512i unit = _mm512_set1_epi64(static_cast<long long>(0x8040201008040201ull));
  __m512i g[8];
  for (int r = 0; r < 8; ++r)
    g[r] = _mm512_gf2p8affine_epi64_epi8(unit, _mm512_maskz_permutexvar_epi8(~__mmask64{0}, gi, _mm512_loadu_si512(a + 8 * r)), 0);
  // g[R] word C is square (R, C) turned over; the squares' words move to
  // h[C] word R.
  __m512i t[8], u[8];
  for (int r = 0; r < 8; r += 2) {
    t[r] = _mm512_maskz_unpacklo_epi64(0xFF, g[r], g[r + 1]);
    t[r + 1] = _mm512_maskz_unpackhi_epi64(0xFF, g[r], g[r + 1]);
  }
  const __m512i lo2 = _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13), hi2 = _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15);
  for (int h = 0; h < 8; h += 4)
    for (int q = 0; q < 2; ++q) {
      u[h + q] = _mm512_maskz_permutex2var_epi64(0xFF, t[h + q], lo2, t[h + q + 2]);
      u[h + q + 2] = _mm512_maskz_permutex2var_epi64(0xFF, t[h + q], hi2, t[h + q + 2]);
    }
  // u[h + m] holds words m and m + 4 of four rows of squares (h / 4 the half).
  const __m512i lo4 = _mm512_setr_epi64(0, 1, 2, 3, 8, 9, 10, 11), hi4 = _mm512_setr_epi64(4, 5, 6, 7, 12, 13, 14, 15);
  // u[0] = (g0..g3 word 0 | g0..g3 word 4), u[1] = word 1 | 5, u[2] = 2 | 6,
  // u[3] = 3 | 7; u[4..7] the same of g4..g7.
  for (int m = 0; m < 4; ++m) {
    const __m512i h0 = _mm512_maskz_permutex2var_epi64(0xFF, u[m], lo4, u[4 + m]);
    const __m512i h1 = _mm512_maskz_permutex2var_epi64(0xFF, u[m], hi4, u[4 + m]);
    _mm512_storeu_si512(a + 8 * m, _mm512_maskz_permutexvar_epi8(~__mmask64{0}, si, h0));
    _mm512_storeu_si512(a + 8 * (m + 4), _mm512_maskz_permutexvar_epi8(~__mmask64{0}, si, h1));
  }
}
#endif

transpose_fn transpose_of(threshold_simd set) {
#if defined(__x86_64__)
  if (set == threshold_simd::avx512 && __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("gfni"))
    return transpose64_gfni;
#endif
  (void)set;
  return transpose64;
}

// The words of rows 1 .. nrow of one group of 64 columns (`rows`, one a
// row from row 1) from their columns' words (stage, cwords a column), 64 x
// 64 bits at a time.
void turn_group(const uint64_t* stage, std::size_t cwords, int32_t nrow, uint64_t* rows, transpose_fn transpose) {
  uint64_t a[64];
  for (std::size_t h = 0; h < cwords; ++h) {
    uint64_t any = 0;
    for (std::size_t s = 0; s < 64; ++s) {
      a[s] = stage[s * cwords + h];
      any |= a[s];
    }
    const auto n = static_cast<std::size_t>(std::min(64, nrow - static_cast<int32_t>(h * 64)));
    uint64_t* out = rows + h * 64;
    if (any == 0) {
      std::fill_n(out, n, 0);
      continue;
    }
    transpose(a);
    std::copy_n(a, n, out);
  }
}

// The mask's first values (0, or -1 on zero counts and excluded pixels), the
// background and threshold of every block, and the bitmaps of open pixels
// and seeds: one pass over the image, block column by block column.
void prepare(cimage_i32 image, cexcl_u8 excl, mask_i8 mask, int32_t b, float cutoff, threshold_scratch& t,
             progress_reporter* progress) {
  const int32_t nrow = image.nrow, ncol = image.ncol;
  block_table& k = t.blk;
  k.nbz = nrow / b;
  k.nbx = ncol / b;
  k.height = b;
  k.width = b;
  if (k.nbz == 0) {
    k.nbz = 1;
    k.height = nrow;
  }
  if (k.nbx == 0) {
    k.nbx = 1;
    k.width = ncol;
  }
  k.bkg.assign(static_cast<std::size_t>(k.nbz) * k.nbx, 0);
  k.thr.assign(k.bkg.size(), 0);
  k.row_base.resize(static_cast<std::size_t>(nrow) + 2);
  k.col_off.resize(static_cast<std::size_t>(ncol) + 2);
  k.row_base[0] = k.col_off[0] = 0;
  for (int32_t z = 1; z <= nrow; ++z) k.row_base[z] = std::min((z - 1) / k.height, k.nbz - 1) * k.nbx;
  for (int32_t x = 1; x <= ncol; ++x) k.col_off[x] = std::min((x - 1) / k.width, k.nbx - 1);
  k.row_base[nrow + 1] = k.row_base[nrow];
  k.col_off[ncol + 1] = k.col_off[ncol];
  const auto rows = static_cast<std::size_t>(nrow);
  t.row_sum.resize(rows);
  t.row_count.resize(rows);
  t.row_top.resize(rows);
  t.row_thr.resize(rows);
  t.no_excl.assign(rows, 0);
  t.cwords = (rows + 63) / 64;
  t.wpr = (static_cast<std::size_t>(ncol) + 2 + 63) / 64;
  t.gshift = std::bit_width(rows + 1);  // 2^gshift > nrow + 1
  const std::size_t gsize = std::size_t{1} << t.gshift;
  t.stage_open.resize(64 * t.cwords);
  t.stage_seed.resize(64 * t.cwords);
  t.open.resize(t.wpr * gsize);
  t.seed.resize(t.open.size());
  // The border rows, and the words of a row that hold no column (the
  // border's last bit alone), are never written by the groups.
  const std::size_t groups = static_cast<std::size_t>(ncol) / 64 + 1;
  for (std::size_t g = 0; g < t.wpr; ++g) {
    uint64_t* const o = t.open.data() + g * gsize;
    uint64_t* const e = t.seed.data() + g * gsize;
    o[0] = e[0] = o[rows + 1] = e[rows + 1] = 0;
    if (g >= groups) {
      std::fill_n(o, rows + 2, 0);
      std::fill_n(e, rows + 2, 0);
    }
  }
  // The seed area's rows in a column's words.
  const int32_t zs_lo = 3, zs_hi = nrow - 2, xs_lo = 3, xs_hi = ncol - 2;
  t.seed_rows.assign(t.cwords, 0);
  for (int32_t z = zs_lo; z <= zs_hi; ++z)
    t.seed_rows[static_cast<std::size_t>(z - 1) / 64] |= uint64_t{1} << ((z - 1) % 64);

  const bool have_excl = !excl.empty();
  const int32_t x_blocks = k.nbx * k.width;  // columns that belong to a block
  const std::size_t cwords = t.cwords;
#if defined(__x86_64__)
  const column_words_fn column_words = t.simd == threshold_simd::avx512 ? column_words_avx512 : column_words_plain;
  const four_columns_fn four = t.simd == threshold_simd::avx512 ? four_columns_avx512 : four_columns;
#else
  const column_words_fn column_words = column_words_plain;
  const four_columns_fn four = four_columns;
#endif
  const transpose_fn transpose = transpose_of(t.simd);
  uint64_t dead[(65536 + 63) / 64];
  std::vector<uint64_t> dead_big;
  uint64_t* const dead_w = cwords <= std::size(dead) ? dead : (dead_big.resize(cwords), dead_big.data());

  // The sums of one block from its pixels, exactly, when the rows' sums
  // may have wrapped or hold negative counts.
  struct block_sums {
    int64_t sum = 0;
    int32_t n = 0, top = 0;
    bool negative = false;
  };
  const auto exact_sums = [&](int32_t br, int32_t bc) {
    block_sums s;
    int32_t bits = 0;
    for (int32_t x = bc * k.width + 1; x <= bc * k.width + k.width; ++x) {
      const int32_t* d = image.col(x) + static_cast<std::size_t>(br) * k.height;
      const int8_t* m = mask.col(x) + static_cast<std::size_t>(br) * k.height;
      for (int32_t z = 0; z < k.height; ++z) {
        const int32_t keep = m[z] + 1;  // the mask holds 0 or -1 here
        const int32_t v = d[z] & -keep;
        s.sum += v;
        bits |= v;
        s.n += keep;
        s.top = std::max(s.top, v);
      }
    }
    s.negative = bits < 0;
    return s;
  };

#if defined(__x86_64__)
  const clip_kernels clip_kern = t.simd == threshold_simd::avx512 ? clip_kernels{clip_split_avx512, clip_keep_avx512}
                                                                   : clip_kernels{clip_split_plain, clip_keep_plain};
#else
  const clip_kernels clip_kern{clip_split_plain, clip_keep_plain};
#endif
  int32_t last_cut = 0;  // the final cut of the last block clipped
  const auto threshold_of = [&](int32_t br, int32_t bc, const block_sums& bs) {
    const int32_t r0 = br * k.height + 1, r1 = br * k.height + k.height;
    const std::size_t kb = static_cast<std::size_t>(br) * k.nbx + bc;
    const int32_t n = bs.n;
    if (n == 0) return;  // bkg and thr stay 0
    // The sum in single precision, pixel by pixel down the columns. With
    // no negative value and a total below 2^24 every partial sum is an
    // exact integer, and the exact total is the same number.
    float s = 0.0f;
    if (!bs.negative && bs.sum < 16777216) {
      s = static_cast<float>(bs.sum);
    } else {
      for (int32_t x = bc * k.width + 1; x <= bc * k.width + k.width; ++x) {
        const int32_t* d = image.col(x);
        const int8_t* m = mask.col(x);
        for (int32_t z = r0; z <= r1; ++z)
          if (m[z - 1] != mask_no_seed) s += static_cast<float>(d[z - 1]);
      }
    }
    float mean = s / static_cast<float>(n);
    // A spot in the block is no part of its background: see clipped_mean.
    if (mean > 0.0f && static_cast<double>(bs.top) > clip_level(mean)) {
      const int32_t c0 = bc * k.width + 1, c1 = bc * k.width + k.width;
      const bool small = static_cast<std::size_t>(k.height) * static_cast<std::size_t>(k.width) <= clip_copy_max;
      // The split's level: below the last block's final cut by a margin
      // of a few of its counting sigmas.
      const int32_t low = last_cut - std::max(4, static_cast<int32_t>(std::sqrt(std::max(last_cut, 0))));
      float m = mean;
      if (small && clipped_mean_split(image, mask, r0, r1, c0, c1, m, n, low, t.block_counts, clip_kern, last_cut)) {
        mean = m;
      } else {
        mean = clipped_mean(image, mask, r0, r1, c0, c1, mean, n, !bs.negative, t.block_counts);
        last_cut = static_cast<int32_t>(std::min(std::floor(clip_level(mean)), 2147483647.0));
      }
    }
    // A block of negative counts has no counting sigma; its threshold is
    // held at 0 or more, so that a taken pixel can never be a seed again
    // and the scan always ends.
    const float root = mean > 0.0f ? std::sqrt(mean) : 0.0f;
    k.bkg[kb] = nint_sp(mean);
    k.thr[kb] = std::max(nint_sp(mean + cutoff * root), 0);
  };

  // One pass over the image, a block column at a time (some hundreds of
  // kilobytes, which stay in cache): the mask's first values and the rows'
  // sums of its columns, the thresholds of its blocks, then its open pixels
  // and seeds. Columns after the last whole block take the last block
  // column's thresholds and go with it.
  for (int32_t bc = 0; bc < k.nbx; ++bc) {
    const int32_t x0 = bc * k.width + 1, x1 = bc == k.nbx - 1 ? ncol : x0 + k.width - 1;
    int32_t bits = 0;
    for (int32_t x = x0; x <= x1;) {
      const bool in_block = x <= x_blocks;
      const uint8_t* const e = have_excl ? excl.col(x) : nullptr;
      if (in_block && x + 3 <= std::min(x1, x_blocks)) {
        const int32_t* const d = image.col(x);
        int8_t* const m = mask.col(x);
        const uint8_t* const e0 = have_excl ? e : t.no_excl.data();
        const std::size_t es = have_excl ? rows : 0;
        bits |= four(d, d + rows, d + 2 * rows, d + 3 * rows, e0, e0 + es, e0 + 2 * es, e0 + 3 * es, m,
                             m + rows, m + 2 * rows, m + 3 * rows, nrow, t.row_sum.data(), t.row_count.data(),
                             t.row_top.data(), have_excl, x == x0);
        x += 4;
      } else if (in_block) {
        bits |= column_first_values(image.col(x), e, mask.col(x), nrow, t.row_sum.data(), t.row_count.data(),
                                    t.row_top.data(), x == x0);
        ++x;
      } else {
        first_marks(image.col(x), e, mask.col(x), nrow);
        ++x;
      }
    }
    // The rows' sums are exact where no count is negative and none of the
    // block's could reach 2^32 over the block's width.
    for (int32_t br = 0; br < k.nbz; ++br) {
      block_sums s;
      const auto z0 = static_cast<std::size_t>(br) * k.height;
      uint64_t sum = 0;
      for (std::size_t z = z0; z < z0 + static_cast<std::size_t>(k.height); ++z) {
        sum += t.row_sum[z];
        s.n += t.row_count[z];
        s.top = std::max(s.top, t.row_top[z]);
      }
      s.sum = static_cast<int64_t>(sum);
      if (bits < 0 || static_cast<uint64_t>(s.top) * static_cast<uint64_t>(k.width) >= (uint64_t{1} << 32))
        s = exact_sums(br, bc);
      threshold_of(br, bc, s);
    }
    for (int32_t br = 0; br < k.nbz; ++br) {
      const int32_t th = k.thr[static_cast<std::size_t>(br) * k.nbx + bc];
      const int32_t z1 = br == k.nbz - 1 ? nrow : (br + 1) * k.height;
      std::fill(t.row_thr.data() + static_cast<std::size_t>(br) * k.height, t.row_thr.data() + z1, th);
    }
    for (int32_t x = x0; x <= x1; ++x) {
      const std::size_t s = static_cast<std::size_t>(x) % 64;
      uint64_t* const so = t.stage_open.data() + s * cwords;
      uint64_t* const ss = t.stage_seed.data() + s * cwords;
      column_words(image.col(x), t.row_thr.data(), mask.col(x), nrow, so, dead_w);
      const bool seeds = x >= xs_lo && x <= xs_hi;
      for (std::size_t h = 0; h < cwords; ++h) ss[h] = seeds ? so[h] & ~dead_w[h] & t.seed_rows[h] : 0;
      if (x == 1) {
        // Column 0 is the border.
        std::fill_n(t.stage_open.data(), cwords, 0);
        std::fill_n(t.stage_seed.data(), cwords, 0);
      }
      if (s == 63 || x == ncol) {
        if (x == ncol && s != 63) {
          std::fill(t.stage_open.data() + (s + 1) * cwords, t.stage_open.data() + 64 * cwords, 0);
          std::fill(t.stage_seed.data() + (s + 1) * cwords, t.stage_seed.data() + 64 * cwords, 0);
        }
        const std::size_t g = static_cast<std::size_t>(x) / 64;
        turn_group(t.stage_open.data(), cwords, nrow, t.open.data() + g * gsize + 1, transpose);
        turn_group(t.stage_seed.data(), cwords, nrow, t.seed.data() + g * gsize + 1, transpose);
      }
    }
    if (progress != nullptr)
      progress->progressupdate(static_cast<int32_t>(30.0f * static_cast<float>(x1) / static_cast<float>(ncol)));
  }
  t.sw = (t.wpr + 63) / 64;
  t.seed_any.assign((rows + 2) * t.sw, 0);
  for (std::size_t g = 0; g < groups; ++g) {
    const uint64_t* const e = t.seed.data() + g * gsize;
    for (std::size_t z = 1; z <= rows; ++z) t.seed_any[z * t.sw + g / 64] |= static_cast<uint64_t>(e[z] != 0) << (g % 64);
  }
}

// ---------------------------------------------------------------------------
// Regions
// ---------------------------------------------------------------------------

// One region's sums, in the order the fill takes its pixels.
struct region_sums {
  int32_t npix = 0;
  int64_t s = 0;  // a 32-bit sum in the original arithmetic; 64 bits cannot wrap
  float i = 0, sz = 0, sx = 0, szv = 0, sxv = 0;
  bool edge = false;  // a pixel lies on the image's outer rows or columns
};

// What the fill and the moments of a region read and write.
struct region_view {
  const int32_t* img;
  int8_t* mask;
  std::size_t stride;  // rows of the image and the mask
  int32_t nrow, ncol;
  uint64_t* open;
  uint64_t* seed;
  int gshift;
  const int32_t* xmin;
  const int32_t* xmax;
  const int32_t* thr;
  const int32_t* bkg;
  const int32_t* row_base;
  const int32_t* col_off;
  int32_t block_width, nbx;  // the blocks' columns, beyond the last whole one its own
  uint64_t* seed_any;
  std::size_t sw;

  // Row z's word w holds no seed any more.
  void seed_row_clear(int32_t z, int32_t w) const {
    seed_any[static_cast<std::size_t>(z) * sw + static_cast<std::size_t>(w / 64)] &= ~(uint64_t{1} << (w % 64));
  }

  // The bitmaps' word of row z that holds columns 64 w .. 64 w + 63.
  std::size_t word(int32_t z, int32_t w) const {
    return (static_cast<std::size_t>(w) << gshift) + static_cast<std::size_t>(z);
  }
};

// A region's box, rows ztop..zmax and columns xl..xr: the count of (z, x)
// at cnt[(z - ztop) zstep + (x - cx) xstep] (its tile, whose rows start at
// the column cx = 64 gl of the box's first word, or the image itself), and
// its pixels as the fill takes them, by rows of the box, ng words a row for
// the words gl .. gl + ng - 1 of the bitmaps' rows.
struct region_box {
  int32_t ztop, zmax, xl, xr;
  const int32_t* cnt;
  std::size_t zstep, xstep;
  int32_t cx;
  uint64_t* taken;
  int32_t gl, ng;
};

// Bits lo .. hi (0 .. 63) of a word.
inline uint64_t bit_range(int32_t lo, int32_t hi) { return (~uint64_t{0} << lo) & (~uint64_t{0} >> (63 - hi)); }

// The last column of the block stretch of a row's extent that starts at x0.
inline int32_t stretch_end(const region_view& v, int32_t x0, int32_t xb) {
  const int32_t b = v.col_off[x0];
  return b == v.nbx - 1 ? xb : std::min(xb, (b + 1) * v.block_width);
}

// The box's counts copied into rows of `ts` counts, column by column of
// the image; the copy may write up to the next multiple of 16 of the box's
// rows and columns.
using copy_box_fn = void (*)(const int32_t* img, std::size_t stride, int32_t ztop, int32_t th, int32_t xl, int32_t tw,
                             int32_t* tile, std::size_t ts);

void copy_box_plain(const int32_t* img, std::size_t stride, int32_t ztop, int32_t th, int32_t xl, int32_t tw,
                    int32_t* tile, std::size_t ts) {
  // Each column is a page of its own: the columns a few ahead are fetched
  // while one is copied, so that their misses overlap.
  constexpr int32_t ahead = 8;
  const auto column = [&](int32_t i) { return img + static_cast<std::size_t>(xl + i - 1) * stride + (ztop - 1); };
  for (int32_t i = 0; i < std::min(tw, ahead); ++i)
    for (int32_t j = 0; j < th; j += 16) __builtin_prefetch(column(i) + j);
  for (int32_t i = 0; i < tw; ++i) {
    if (i + ahead < tw)
      for (int32_t j = 0; j < th; j += 16) __builtin_prefetch(column(i + ahead) + j);
    const int32_t* d = column(i);
    int32_t* o = tile + i;
    for (int32_t j = 0; j < th; ++j) o[static_cast<std::size_t>(j) * ts] = d[j];
  }
}

#if defined(__x86_64__)
// Sixteen columns of sixteen counts turned into sixteen rows. (The zeroing
// forms with every lane kept: the plain ones start from an undefined
// vector, which GCC takes for a variable used before it is set.)
[[gnu::target("avx512f"), gnu::always_inline]] inline void transpose16(__m512i r[16]) {
  constexpr __mmask16 all = 0xFFFF;
  __m512i t[16], u[16];
  for (int k = 0; k < 16; k += 2) {
    t[k] = _mm512_maskz_unpacklo_epi32(all, r[k], r[k + 1]);
    t[k + 1] = _mm512_maskz_unpackhi_epi32(all, r[k], r[k + 1]);
  }
  for (int k = 0; k < 16; k += 4) {
    u[k] = _mm512_maskz_unpacklo_epi64(0xFF, t[k], t[k + 2]);
    u[k + 1] = _mm512_maskz_unpackhi_epi64(0xFF, t[k], t[k + 2]);
    u[k + 2] = _mm512_maskz_unpacklo_epi64(0xFF, t[k + 1], t[k + 3]);
    u[k + 3] = _mm512_maskz_unpackhi_epi64(0xFF, t[k + 1], t[k + 3]);
  }
  // u[4 k + m], lane l: row 4 l + m, columns 4 k .. 4 k + 3.
  for (int m = 0; m < 4; ++m) {
    const __m512i v0 = _mm512_maskz_shuffle_i32x4(all, u[m], u[4 + m], 0x44);
    const __m512i v1 = _mm512_maskz_shuffle_i32x4(all, u[m], u[4 + m], 0xEE);
    const __m512i v2 = _mm512_maskz_shuffle_i32x4(all, u[8 + m], u[12 + m], 0x44);
    const __m512i v3 = _mm512_maskz_shuffle_i32x4(all, u[8 + m], u[12 + m], 0xEE);
    r[m] = _mm512_maskz_shuffle_i32x4(all, v0, v2, 0x88);
    r[4 + m] = _mm512_maskz_shuffle_i32x4(all, v0, v2, 0xDD);
    r[8 + m] = _mm512_maskz_shuffle_i32x4(all, v1, v3, 0x88);
    r[12 + m] = _mm512_maskz_shuffle_i32x4(all, v1, v3, 0xDD);
  }
}

[[gnu::target("avx512f")]] void copy_box_avx512(const int32_t* img, std::size_t stride, int32_t ztop, int32_t th,
                                                 int32_t xl, int32_t tw, int32_t* tile, std::size_t ts) {
  const auto column = [&](int32_t i) { return img + static_cast<std::size_t>(xl + i - 1) * stride + (ztop - 1); };
  // Each column is a page of its own: the whole box is fetched first, so
  // that the misses of all its columns overlap.
  for (int32_t i = 0; i < tw; ++i)
    for (int32_t j = 0; j < th + 15; j += 16)
      _mm_prefetch(reinterpret_cast<const char*>(column(i) + std::min(j, th - 1)), _MM_HINT_T0);
  for (int32_t xc = 0; xc < tw; xc += 16) {
    const int32_t nc = std::min(16, tw - xc);
    for (int32_t zc = 0; zc < th; zc += 16) {
      const int32_t nz = std::min(16, th - zc);
      // Masked loads: the last rows of the image's last column end its data.
      const auto rows = static_cast<__mmask16>(nz == 16 ? 0xFFFFu : (1u << nz) - 1u);
      __m512i r[16];
      for (int32_t i = 0; i < 16; ++i)
        r[i] = i < nc ? _mm512_maskz_loadu_epi32(rows, column(xc + i) + zc) : _mm512_setzero_si512();
      transpose16(r);
      for (int32_t j = 0; j < nz; ++j) _mm512_storeu_si512(tile + static_cast<std::size_t>(zc + j) * ts + xc, r[j]);
    }
  }
}
#endif

// One row's pixels of a region, in the order of its columns: the terms
// (row times value, column times value, value, column) of the fill's sums
// (the values above the background), and the integer sum of the values.
struct fill_terms {
  lanes4* rec;
  int64_t sum_v = 0;
};

// The taken pixels (bits) of the word of columns base .. base + 63 of a row
// whose count of column x is crow[(x - cx) xstep], background bk: their
// terms from entry n on, and their sums. Returns the new count.
using fill_word_fn = int32_t (*)(const int32_t* crow, std::size_t xstep, int32_t cx, uint64_t bits, int32_t base,
                                 int32_t bk, float fz, fill_terms& out, int32_t n);

int32_t fill_word_plain(const int32_t* crow, std::size_t xstep, int32_t cx, uint64_t bits, int32_t base, int32_t bk,
                        float fz, fill_terms& out, int32_t n) {
  for (; bits != 0; bits &= bits - 1, ++n) {
    const int32_t x = base + std::countr_zero(bits);
    const int32_t d = crow[static_cast<std::size_t>(x - cx) * xstep] - bk;
    const float fv = static_cast<float>(d);
    const float fx = static_cast<float>(x);
    out.sum_v += d;
    out.rec[n] = lanes4{fz * fv, fx * fv, fv, fx};
  }
  return n;
}

// The moments' terms ((w dx) dx, (w dz) dz, (w dz) dx, 0) of the pixels
// above the threshold th of the columns x0 .. x1 of a row (background bk),
// from entry n on, with w = (count - bk) / ri. Returns the new count.
using moment_row_fn = int32_t (*)(const int32_t* crow, std::size_t xstep, int32_t cx, int32_t x0, int32_t x1,
                                  int32_t th, int32_t bk, float ri, float px, float ddz, lanes4* out, int32_t n);

int32_t moment_row_plain(const int32_t* crow, std::size_t xstep, int32_t cx, int32_t x0, int32_t x1, int32_t th,
                         int32_t bk, float ri, float px, float ddz, lanes4* out, int32_t n) {
  for (int32_t x = x0; x <= x1; ++x) {
    const int32_t d = crow[static_cast<std::size_t>(x - cx) * xstep];
    if (!(d > th)) continue;
    const float w = static_cast<float>(d - bk) / ri;
    const float ddx = static_cast<float>(x) - px;
    out[n] = lanes4{w * ddx * ddx, w * ddz * ddz, w * ddz * ddx, 0.0f};
    ++n;
  }
  return n;
}

#if defined(__x86_64__)
// The first n lanes of a, b, c and d as records (a, b, c, d) from out on,
// four records to a vector (which may write up to three records past them).
[[gnu::target("avx512f"), gnu::always_inline]] inline void store_records(lanes4* out, int32_t n, __m512 a, __m512 b,
                                                                         __m512 c, __m512 d) {
  // Record r of vector j: lane 4 j + r of a and of b (index 16 on), then
  // of c and of d.
  const __m512i ab = _mm512_setr_epi32(0, 16, 0, 0, 1, 17, 0, 0, 2, 18, 0, 0, 3, 19, 0, 0);
  const __m512i cd = _mm512_setr_epi32(0, 0, 0, 16, 0, 0, 1, 17, 0, 0, 2, 18, 0, 0, 3, 19);
  float* const o = reinterpret_cast<float*>(out);
  for (int32_t j = 0; 4 * j < n; ++j) {
    const __m512i step = _mm512_set1_epi32(4 * j);
    const __m512 lo = _mm512_maskz_permutex2var_ps(0x3333, a, _mm512_add_epi32(ab, step), b);
    const __m512 hi = _mm512_maskz_permutex2var_ps(0xCCCC, c, _mm512_add_epi32(cd, step), d);
    _mm512_storeu_ps(o + 16 * j, _mm512_mask_mov_ps(lo, 0xCCCC, hi));
  }
}

// The same sixteen columns at a time from a row of the tile (xstep 1), the
// chosen ones packed together in their order.
[[gnu::target("avx512f")]] int32_t fill_word_avx512(const int32_t* crow, std::size_t /*xstep*/, int32_t cx,
                                                     uint64_t bits, int32_t base, int32_t bk, float fz,
                                                     fill_terms& out, int32_t n) {
  const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i bkv = _mm512_set1_epi32(bk);
  const __m512 fzv = _mm512_set1_ps(fz);
  __m512i sv = _mm512_setzero_si512();
  for (int32_t q = 0; q < 64; q += 16) {
    const auto k = static_cast<__mmask16>(bits >> q);
    if (k == 0) continue;
    const __m512i d = _mm512_sub_epi32(_mm512_maskz_loadu_epi32(k, crow + (base + q - cx)), bkv);
    const __m512 fv = _mm512_maskz_cvtepi32_ps(0xFFFF, d);
    const __m512i xi = _mm512_add_epi32(lane, _mm512_set1_epi32(base + q));
    const __m512 fx = _mm512_maskz_cvtepi32_ps(0xFFFF, xi);
    sv = add_lanes(sv, k, d);
    const int32_t c = std::popcount(static_cast<uint32_t>(k));
    store_records(out.rec + n, c, _mm512_maskz_compress_ps(k, _mm512_mul_ps(fzv, fv)),
                  _mm512_maskz_compress_ps(k, _mm512_mul_ps(fx, fv)), _mm512_maskz_compress_ps(k, fv),
                  _mm512_maskz_compress_ps(k, fx));
    n += c;
  }
  out.sum_v += lanes_sum(sv);
  return n;
}

[[gnu::target("avx512f")]] int32_t moment_row_avx512(const int32_t* crow, std::size_t /*xstep*/, int32_t cx,
                                                      int32_t x0, int32_t x1, int32_t th, int32_t bk, float ri,
                                                      float px, float ddz, lanes4* out, int32_t n) {
  const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i bkv = _mm512_set1_epi32(bk), thv = _mm512_set1_epi32(th);
  const __m512 riv = _mm512_set1_ps(ri), pxv = _mm512_set1_ps(px), dzv = _mm512_set1_ps(ddz);
  for (int32_t x = x0; x <= x1; x += 16) {
    const int32_t m = std::min(16, x1 - x + 1);
    const auto in = static_cast<__mmask16>(m == 16 ? 0xFFFFu : (1u << m) - 1u);
    const __m512i c = _mm512_maskz_loadu_epi32(in, crow + (x - cx));
    const __mmask16 k = _mm512_mask_cmpgt_epi32_mask(in, c, thv);
    if (k == 0) continue;
    const __m512 w = _mm512_div_ps(_mm512_maskz_cvtepi32_ps(0xFFFF, _mm512_sub_epi32(c, bkv)), riv);
    const __m512 ddx = _mm512_sub_ps(_mm512_maskz_cvtepi32_ps(0xFFFF, _mm512_add_epi32(lane, _mm512_set1_epi32(x))), pxv);
    const __m512 wz = _mm512_mul_ps(w, dzv);
    const int32_t r = std::popcount(static_cast<uint32_t>(k));
    store_records(out + n, r, _mm512_maskz_compress_ps(k, _mm512_mul_ps(_mm512_mul_ps(w, ddx), ddx)),
                  _mm512_maskz_compress_ps(k, _mm512_mul_ps(wz, dzv)), _mm512_maskz_compress_ps(k, _mm512_mul_ps(wz, ddx)),
                  _mm512_setzero_ps());
    n += r;
  }
  return n;
}
#endif

// The kernels of one search: the portable ones, or for AVX-512 where the
// box lies in a tile.
struct region_kernels {
  fill_word_fn fill_word;
  moment_row_fn moment_row;
};

// Step 7 over the box's rows: the open pixels of each row's extent are the
// region's; they leave the open pixels and the seeds, and go into the
// box's words. Each row's terms are made first, then summed in order: the
// sums chain from pixel to pixel, four of the fill side by side in the
// lanes of one vector, and beside them the three of the moments waiting in
// the queue in another, region after region.
//
// The sum of the rows is taken as an integer: while all of a sum's terms
// are whole numbers of one sign and its total lies within 2^24, every
// partial sum in single precision is exact, and the integer total is the
// same number (fill_and_sum makes it again in single precision where that
// does not hold).
struct fill_totals {
  int64_t v = 0, z = 0;
};

[[gnu::noinline]] region_sums fill_region(const region_view& v, const region_box& bx, fill_terms& rt,
                                          fill_word_fn fill_word, moment_queue& q, fill_totals& totals) {
  const lanes4* const mt = q.terms.data();
  lanes4 msum{};
  std::size_t mi = q.next, mend = 0;
  const auto load_head = [&] {
    if (q.empty()) return;
    msum = q.regions[q.head].sums;
    mend = q.regions[q.head].end;
  };
  load_head();
  uint64_t* const open = v.open;
  uint64_t* const seed = v.seed;
  const int32_t nrow = v.nrow, ncol = v.ncol;
  int32_t npix = 0;
  int64_t sumz = 0;
  lanes4 fsum{};  // Szv, Sxv, I, Sx
  rt.sum_v = 0;
  bool edge = false;
  for (int32_t z = bx.ztop; z <= bx.zmax; ++z) {
    const int32_t xa = v.xmin[z], xb = v.xmax[z];
    if (xa > xb) continue;
    const int32_t* const crow = bx.cnt + static_cast<std::size_t>(z - bx.ztop) * bx.zstep;
    uint64_t* const trow = bx.taken + static_cast<std::size_t>(z - bx.ztop) * bx.ng - bx.gl;
    const int32_t* const bkg_row = v.bkg + v.row_base[z];
    const float fz = static_cast<float>(z);
    edge |= (xa == 1 && (open[v.word(z, 0)] & 2) != 0) ||
            (xb == ncol && ((open[v.word(z, ncol / 64)] >> (ncol % 64)) & 1) != 0);
    int32_t n = 0;
    // Block by block: one background over each stretch.
    for (int32_t x0 = xa; x0 <= xb;) {
      const int32_t x1 = stretch_end(v, x0, xb);
      const int32_t bk = bkg_row[v.col_off[x0]];
      for (int32_t w = x0 / 64; w <= x1 / 64; ++w) {
        const int32_t base = w * 64;
        const std::size_t i = v.word(z, w);
        const uint64_t bits = open[i] & bit_range(std::max(x0 - base, 0), std::min(x1 - base, 63));
        if (bits == 0) continue;
        open[i] &= ~bits;
        if ((seed[i] & bits) != 0 && (seed[i] &= ~bits) == 0) v.seed_row_clear(z, w);
        trow[w] |= bits;
        n = fill_word(crow, bx.xstep, bx.cx, bits, base, bk, fz, rt, n);
      }
      x0 = x1 + 1;
    }
    const lanes4* const ft = rt.rec;
    int32_t k = 0;
    while (k < n && !q.empty()) {
      const auto both = static_cast<int32_t>(std::min<std::size_t>(static_cast<std::size_t>(n - k), mend - mi));
      for (int32_t j = 0; j < both; ++j, ++k, ++mi) {
        fsum += ft[k];
        msum += mt[mi];
      }
      if (mi == mend) {
        q.regions[q.head].sums = msum;
        ++q.head;
        load_head();
      }
    }
    for (; k < n; ++k) fsum += ft[k];
    npix += n;
    sumz += static_cast<int64_t>(z) * n;
    // A pixel of the image's outer rows taken.
    edge |= (z == 1 || z == nrow) && n > 0;
  }
  q.next = mi;
  if (!q.empty()) q.regions[q.head].sums = msum;
  totals = {rt.sum_v, sumz};
  region_sums r;
  r.npix = npix;
  r.s = rt.sum_v;
  r.szv = fsum[0];
  r.sxv = fsum[1];
  r.i = fsum[2];
  r.sx = fsum[3];
  r.edge = edge;
  return r;
}

// Whole numbers of one sign whose total is within 2^24 sum exactly.
constexpr int64_t exact_float_sum = int64_t{1} << 24;

// The region's fill and its sums; the sum of the rows, where its integer
// total cannot give it, made in single precision, pixel after pixel.
region_sums fill_and_sum(const region_view& v, const region_box& bx, fill_terms& rt, fill_word_fn fill_word,
                         moment_queue& q) {
  fill_totals tot;
  region_sums r = fill_region(v, bx, rt, fill_word, q, tot);
  r.sz = static_cast<float>(tot.z);
  if (tot.z <= exact_float_sum) return r;
  float sz = 0;
  for (int32_t z = bx.ztop; z <= bx.zmax; ++z) {
    const uint64_t* const trow = bx.taken + static_cast<std::size_t>(z - bx.ztop) * bx.ng;
    const float fz = static_cast<float>(z);
    for (int32_t g = 0; g < bx.ng; ++g)
      for (int32_t k = std::popcount(trow[g]); k > 0; --k) sz += fz;
  }
  r.sz = sz;
  return r;
}

// The marks 3 of 64 columns' pixels (bits a[s] for column x0 + s, rows
// from that of col(x0)), written into the columns.
using mark_columns_fn = void (*)(const uint64_t* a, int8_t* col0, std::size_t stride);

void mark_columns_plain(const uint64_t* a, int8_t* col0, std::size_t stride) {
  for (std::size_t s = 0; s < 64; ++s)
    for (uint64_t bits = a[s]; bits != 0; bits &= bits - 1) col0[s * stride + std::countr_zero(bits)] = mask_region;
}

#if defined(__x86_64__)
[[gnu::target("avx512f,avx512bw")]] void mark_columns_avx512(const uint64_t* a, int8_t* col0, std::size_t stride) {
  const __m512i marks = _mm512_set1_epi8(mask_region);
  for (std::size_t s = 0; s < 64; ++s)
    if (a[s] != 0) _mm512_mask_storeu_epi8(col0 + s * stride, a[s], marks);
}
#endif

// The region's pixels marked 3. A few are marked one by one; the others
// column by column, their words turned 64 x 64 at a time, so that each
// column's page is visited once.
void mark_region(const region_view& v, const region_box& bx, int32_t npix, mark_columns_fn mark_columns,
                 transpose_fn transpose) {
  const int32_t th = bx.zmax - bx.ztop + 1;
  const auto ng = static_cast<std::size_t>(bx.ng);
  if (npix < 256) {
    for (int32_t z = bx.ztop; z <= bx.zmax; ++z) {
      const uint64_t* const trow = bx.taken + static_cast<std::size_t>(z - bx.ztop) * ng;
      for (std::size_t g = 0; g < ng; ++g)
        for (uint64_t bits = trow[g]; bits != 0; bits &= bits - 1) {
          const int32_t x = (bx.gl + static_cast<int32_t>(g)) * 64 + std::countr_zero(bits);
          v.mask[static_cast<std::size_t>(x - 1) * v.stride + static_cast<std::size_t>(z - 1)] = mask_region;
        }
    }
    return;
  }
  uint64_t a[64];
  for (int32_t r0 = 0; r0 < th; r0 += 64) {
    const int32_t n = std::min(64, th - r0);
    for (std::size_t g = 0; g < ng; ++g) {
      uint64_t any = 0;
      for (int32_t j = 0; j < 64; ++j) {
        a[j] = j < n ? bx.taken[static_cast<std::size_t>(r0 + j) * ng + g] : 0;
        any |= a[j];
      }
      if (any == 0) continue;
      transpose(a);
      // Column 0 is the border and holds no pixel: x0 - 1 is never taken.
      const int32_t x0 = (bx.gl + static_cast<int32_t>(g)) * 64;
      if (x0 == 0) a[0] = 0;
      int8_t* const col0 = v.mask + static_cast<std::ptrdiff_t>(x0 - 1) * static_cast<std::ptrdiff_t>(v.stride) +
                           (bx.ztop + r0 - 1);
      mark_columns(a, col0, v.stride);
    }
  }
}

// Step 9: the terms of the second moments about (pz, px) of the pixels of
// the extents above their threshold, each weighed by its share ri of the
// intensity, in order, after the last of the queue; `room` is the number
// of pixels in the extents.
void queue_moment_terms(const region_view& v, const region_box& bx, moment_row_fn moment_row, float ri, float pz,
                        float px, std::size_t entry, std::size_t room, moment_queue& q) {
  q.reserve(room);
  lanes4* const out = q.terms.data() + q.tail;
  int32_t n = 0;
  for (int32_t z = bx.ztop; z <= bx.zmax; ++z) {
    const int32_t xa = v.xmin[z], xb = v.xmax[z];
    if (xa > xb) continue;
    const int32_t rb = v.row_base[z];
    const int32_t* const crow = bx.cnt + static_cast<std::size_t>(z - bx.ztop) * bx.zstep;
    const float ddz = static_cast<float>(z) - pz;
    for (int32_t x0 = xa; x0 <= xb;) {
      const int32_t x1 = stretch_end(v, x0, xb);
      const int32_t b = v.col_off[x0];
      n = moment_row(crow, bx.xstep, bx.cx, x0, x1, v.thr[rb + b], v.bkg[rb + b], ri, px, ddz, out, n);
      x0 = x1 + 1;
    }
  }
  q.tail += static_cast<std::size_t>(n);
  q.regions.push_back({entry, q.tail});
}

// The image's counts and marks of a region's box, fetched into the second
// level of the cache while the last region's marks and moments' terms are
// made.
void fetch_box(const region_view& v, int32_t ztop, int32_t zmax, int32_t xl, int32_t xr) {
  for (int32_t x = xl; x <= xr; ++x) {
    const std::size_t c = static_cast<std::size_t>(x - 1) * v.stride;
    for (int32_t z = ztop; z <= zmax + 15; z += 16) __builtin_prefetch(v.img + c + (std::min(z, zmax) - 1), 0, 2);
    for (int32_t z = ztop; z <= zmax + 63; z += 64) __builtin_prefetch(v.mask + c + (std::min(z, zmax) - 1), 1, 2);
  }
}

// The largest box copied into a tile (1 MB of counts); a larger one is read
// from the image itself.
constexpr std::size_t tile_max = std::size_t{1} << 18;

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

threshold_simd threshold_best_simd() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return threshold_simd::avx512;
#endif
  return threshold_simd::portable;
}

void threshold_work_use(threshold_work& work, threshold_simd set) {
  work.get().simd = set == threshold_simd::avx512 ? threshold_best_simd() : threshold_simd::portable;
}

threshold_found peak_find_threshold(fnd_params fnd_param, cimage_i32 image, mask_i8 mask, cexcl_u8 mask_excl,
                                    peak_list_type& peak_list, progress_reporter* progress) {
  threshold_work work;
  return peak_find_threshold(fnd_param, image, mask, mask_excl, peak_list, work, progress);
}

threshold_found peak_find_threshold(fnd_params fnd_param, cimage_i32 image, mask_i8 mask, cexcl_u8 mask_excl,
                                    peak_list_type& peak_list, threshold_work& work, progress_reporter* progress) {
  threshold_found found_out;
  peak_list.clear();
  if (progress != nullptr) progress->progresschangesub("Preparation");
  const int32_t nrow = image.nrow, ncol = image.ncol;
  if (image.empty() || !mask.same_shape(image)) {
    std::puts("=> Threshold peak search: the peak mask does not match the image; nothing searched");
    return found_out;
  }
  const bool have_excl = !mask_excl.empty();
  if (have_excl && !mask_excl.same_shape(image)) {
    std::puts("=> Threshold peak search: the exclusion mask does not match the image; nothing searched");
    return found_out;
  }
  const int32_t b = fnd_param[5];
  if (b < 1) {
    std::puts("=> Threshold peak search: the block size must be 1 or more; nothing searched");
    return found_out;
  }
  const int32_t min_dist = fnd_param[0];
  const int32_t min_area = fnd_param[2];
  const float cutoff = static_cast<float>(fnd_param[4]);

  if (progress != nullptr) progress->progresschangesub("Local background calculation");
  threshold_scratch& t = work.get();
  prepare(image, have_excl ? mask_excl : cexcl_u8(), mask, b, cutoff, t, progress);
  const block_table& blk = t.blk;
  if (progress != nullptr) progress->progresschangesub("Processing frames");

  int8_t* const msk_p = mask.data;
  const std::size_t stride = static_cast<std::size_t>(nrow);
  const auto at = [=](int32_t z, int32_t x) { return static_cast<std::size_t>(z - 1) + stride * static_cast<std::size_t>(x - 1); };
  const int gshift = t.gshift;
  uint64_t* const open_p = t.open.data();
  uint64_t* const seed_p = t.seed.data();
  const bool avx512 = t.simd == threshold_simd::avx512;
#if defined(__x86_64__)
  const copy_box_fn copy_box = avx512 ? copy_box_avx512 : copy_box_plain;
  const mark_columns_fn mark_columns = avx512 ? mark_columns_avx512 : mark_columns_plain;
  const region_kernels tile_kernels = avx512 ? region_kernels{fill_word_avx512, moment_row_avx512}
                                             : region_kernels{fill_word_plain, moment_row_plain};
#else
  const copy_box_fn copy_box = copy_box_plain;
  const mark_columns_fn mark_columns = mark_columns_plain;
  const region_kernels tile_kernels{fill_word_plain, moment_row_plain};
#endif
  const region_kernels image_kernels{fill_word_plain, moment_row_plain};
  const transpose_fn transpose = transpose_of(t.simd);

  const int32_t zs_lo = 3, zs_hi = nrow - 2, xs_lo = 3, xs_hi = ncol - 2;
  // Rows 0 and nrow + 1 of the extents are where the trace steps off the
  // image; they are never filled.
  for (int q = 0; q < 2; ++q) {
    t.xmin_r[q].assign(static_cast<std::size_t>(nrow) + 2, ncol + 1);
    t.xmax_r[q].assign(static_cast<std::size_t>(nrow) + 2, 0);
  }
  int pair = 0;  // the extents of the region being traced
  // A row's terms, and the sixteen that a vector may write past its last.
  t.term_fill.resize(static_cast<std::size_t>(ncol) + 16);
  fill_terms rt{t.term_fill.data()};
  work_vector<peak_type>& found = t.found;
  const region_view rv0{image.data,     msk_p,          stride,         nrow,    ncol,      open_p,
                        seed_p,         gshift,         nullptr,        nullptr, blk.thr.data(), blk.bkg.data(),
                        blk.row_base.data(), blk.col_off.data(), blk.width, blk.nbx, t.seed_any.data(), t.sw};
  // The moments of the regions kept wait in the queue, and their sums run
  // beside the fills of the regions after them (see moment_queue).
  moment_queue& queue = t.waiting;
  queue.regions.clear();
  queue.head = queue.next = queue.tail = queue.done = 0;
  const auto finish_moments = [&] {
    for (; queue.done < queue.head; ++queue.done) {
      const moment_queue::region& w = queue.regions[queue.done];
      peak_type& e = found[w.entry];
      const float sxx = w.sums[0], szz = w.sums[1], szx = w.sums[2];
      const mat2f mm{{{sxx, szx}, {szx, szz}}};
      sigma_ellipse(mm, e.lmax, e.lmin, e.axis_angle);
    }
  };
  // What is left of a region once its sums are made and the scan has what
  // it reads (its pixels gone from the bitmaps, its centre's seed): its
  // marks and the terms of its moments, made once the next region is traced
  // and its box is being fetched, so that the fetch's misses overlap them.
  struct later_region {
    bool on = false;
    region_view v;
    region_box box;
    region_kernels kernels;
    int32_t npix = 0;
    bool small = false, kept = false;
    int32_t zr = 0, xr = 0;
    float ri = 0, pz = 0, px = 0;
    std::size_t entry = 0, extent = 0;
  } later;
  const auto finish_later = [&] {
    if (!later.on) return;
    const later_region& d = later;
    mark_region(d.v, d.box, d.npix, mark_columns, transpose);
    int32_t* const lo = const_cast<int32_t*>(d.v.xmin);
    int32_t* const hi = const_cast<int32_t*>(d.v.xmax);
    if (d.small) {
      // Step 8.1: too small; its pixels stay taken.
      for (int32_t z = d.box.ztop; z <= d.box.zmax; ++z)
        for (int32_t x = lo[z]; x <= hi[z]; ++x)
          if (msk_p[at(z, x)] == mask_region) msk_p[at(z, x)] = mask_none;
    } else if (d.kept) {
      mask(d.zr, d.xr) = mask_peak;
      // Step 9: the moments' terms over the same ranges; their sums wait in
      // the queue.
      queue_moment_terms(d.v, d.box, d.kernels.moment_row, d.ri, d.pz, d.px, d.entry, d.extent, queue);
    }
    for (int32_t z = d.box.ztop; z <= d.box.zmax; ++z) {
      lo[z] = ncol + 1;
      hi[z] = 0;
    }
    later.on = false;
  };
  int32_t restart = zs_lo;  // the row where the scan restarts after a region
  int32_t p = 0;

  for (;;) {
    // Step 5: the first seed in row order from the start of row `restart`.
    int32_t z0 = 0, x0 = 0;
    for (int32_t z = restart; z <= zs_hi && z0 == 0; ++z)
      for (std::size_t j = 0; j < t.sw; ++j) {
        const uint64_t any = t.seed_any[static_cast<std::size_t>(z) * t.sw + j];
        if (any != 0) {
          const std::size_t w = j * 64 + static_cast<std::size_t>(std::countr_zero(any));
          z0 = z;
          x0 = static_cast<int32_t>(w * 64) + std::countr_zero(seed_p[(w << gshift) + static_cast<std::size_t>(z)]);
          break;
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
    restart = z0;
    int32_t* const xlo = t.xmin_r[pair].data();
    int32_t* const xhi = t.xmax_r[pair].data();
    region_view rv = rv0;
    rv.xmin = xlo;
    rv.xmax = xhi;

    // Step 6: square tracing of the region's boundary over the open bits.
    // Beyond the image every pixel is outside (the bitmaps' border): a
    // region that reaches the image's outer rows or columns is traced as
    // if the image went on with background, and kept as a spot cut by the
    // edge (the trace comes back from one step off the image at once).
    int32_t zmax = z0, ztop = z0;
    {
      // The steps from one pixel inside to the next taken at once: inside,
      // the trace turns to (dx, -dz) and steps, outside to (-dx, dz). From
      // a pixel P inside, reached going d, it comes to P + l (l = (dx,
      // -dz)), then P + l + d, then P + d, then P again, and stops at the
      // first of them inside, going l, d, r = (-dx, dz) or -d. The three
      // pixels are read side by side, and inside and outside, which
      // alternate without a pattern, are taken without a branch on them.
      const auto open_at = [&](int32_t z, int32_t x) {
        return ((open_p[(static_cast<std::size_t>(x >> 6) << gshift) + static_cast<std::size_t>(z)] >> (x & 63)) & 1) != 0;
      };
      int32_t z = z0, x = x0, dz = 0, dx = 1;
      xhi[z0] = std::max(xhi[z0], x0);
      xlo[z0] = std::min(xlo[z0], x0);
      for (;;) {
        const int32_t lz = dx, lx = -dz;
        const bool in1 = open_at(z + lz, x + lx), in2 = open_at(z + lz + dz, x + lx + dx), in3 = open_at(z + dz, x + dx);
        const int32_t nz = in1 ? z + lz : in2 ? z + lz + dz : in3 ? z + dz : z;
        const int32_t nx = in1 ? x + lx : in2 ? x + lx + dx : in3 ? x + dx : x;
        const int32_t ndz = in1 ? lz : in2 ? dz : in3 ? -lz : -dz;
        const int32_t ndx = in1 ? lx : in2 ? dx : in3 ? -lx : -dx;
        z = nz;
        x = nx;
        dz = ndz;
        dx = ndx;
        if (z == z0 && x == x0 && (dz == -1 || dx == 1)) break;
        xhi[z] = std::max(xhi[z], x);
        xlo[z] = std::min(xlo[z], x);
        zmax = std::max(zmax, z);
        ztop = std::min(ztop, z);
      }
    }

    // Step 7: fill rows ztop..zmax over their extents, row by row (the rows
    // above the seed's are the image's first two, outside the seed area,
    // which a spot at the edge reaches), from a copy of the counts of the
    // rows and columns the extents span unless that is larger than
    // tile_max.
    int32_t xl = ncol + 1, xr = 0;
    std::size_t extent = 0;  // pixels of the extents
    for (int32_t z = ztop; z <= zmax; ++z) {
      xl = std::min(xl, xlo[z]);
      xr = std::max(xr, xhi[z]);
      extent += static_cast<std::size_t>(std::max(xhi[z] - xlo[z] + 1, 0));
    }
    const int32_t th = zmax - ztop + 1, tw = xr - xl + 1;
    fetch_box(rv, ztop, zmax, xl, xr);
    finish_later();
    region_box box{ztop, zmax, xl, xr, image.data + (ztop - 1), 1, stride, 1, nullptr, xl / 64, xr / 64 - xl / 64 + 1};
    // The tile's rows start at the box's first word and leave room for a
    // vector past its last column.
    const auto ts = static_cast<std::size_t>(box.ng) * 64 + 16;
    region_kernels kernels = image_kernels;
    if (ts * static_cast<std::size_t>(th) <= tile_max) {
      if (t.tile.size() < ts * static_cast<std::size_t>(th)) t.tile.resize(ts * static_cast<std::size_t>(th));
      box.cx = box.gl * 64;
      copy_box(image.data, stride, ztop, th, xl, tw, t.tile.data() + (xl - box.cx), ts);
      box.cnt = t.tile.data();
      box.zstep = ts;
      box.xstep = 1;
      kernels = tile_kernels;
    }
    const std::size_t words = static_cast<std::size_t>(th) * static_cast<std::size_t>(box.ng);
    work_vector<uint64_t>& taken = t.taken[pair];
    if (taken.size() < words) taken.resize(words);
    std::fill_n(taken.data(), words, 0);
    box.taken = taken.data();
    const region_sums r = fill_and_sum(rv, box, rt, kernels.fill_word, queue);
    finish_moments();
    later = {true, rv, box, kernels, r.npix};
    pair ^= 1;

    if (r.npix < min_area) {
      later.small = true;
      --p;
    } else {
      if (found.size() < static_cast<std::size_t>(p)) {
        found.resize(static_cast<std::size_t>(p));
        t.at_edge.resize(found.size());
      }
      t.at_edge[static_cast<std::size_t>(p - 1)] = r.edge;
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
        // A pixel marked -1 becomes a seed once marked 1, when it is open
        // (the region's own pixels are not: its marks can wait).
        const int8_t m = mask(zr, xr);
        const std::size_t wi = rv.word(zr, xr / 64);
        const uint64_t bit = uint64_t{1} << (xr % 64);
        if (m == mask_no_seed && zr >= zs_lo && zr <= zs_hi && xr >= xs_lo && xr <= xs_hi && (open_p[wi] & bit) != 0)
        {
          seed_p[wi] |= bit;
          t.seed_any[static_cast<std::size_t>(zr) * t.sw + static_cast<std::size_t>(xr / 64 / 64)] |= uint64_t{1}
                                                                                                 << (xr / 64 % 64);
        }
        e.npix = r.npix;
        e.intensity = static_cast<float>(r.s);
        later.kept = true;
        later.zr = zr;
        later.xr = xr;
        later.ri = r.i;
        later.pz = e.pos[0];
        later.px = e.pos[1];
        later.entry = static_cast<std::size_t>(p - 1);
        later.extent = extent;
      }
    }
  }
  finish_later();
  // The moments still waiting, alone.
  for (; queue.head < queue.regions.size(); ++queue.head) {
    moment_queue::region& w = queue.regions[queue.head];
    for (; queue.next < w.end; ++queue.next) w.sums += queue.terms[queue.next];
  }
  finish_moments();

  // Step 10 onwards: cleaning.
  if (progress != nullptr) {
    progress->progressupdate(90);
    progress->progresschangesub("Cleaning found peaks");
  }
  if (p == 0) return found_out;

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
  std::vector<uint8_t> kept_at_edge;
  kept.reserve(ordered.size());
  for (int32_t i = 0; i < p; ++i)
    if (!gone[i]) {
      kept.push_back(ordered[i]);
      kept_at_edge.push_back(t.at_edge[static_cast<std::size_t>(order[i] - 1)]);
    }
  const int32_t n = static_cast<int32_t>(kept.size());
  std::vector<float> inten(kept.size());
  for (int32_t i = 0; i < n; ++i) inten[i] = kept[i].intensity;
  std::vector<int32_t> idx(kept.size());
  if (n > 0) vorx::sort_r(inten, n, idx);
  peak_list.n = n;
  peak_list.peak.resize(kept.size());
  for (int32_t i = 0; i < n; ++i) {
    const auto from = static_cast<std::size_t>(idx[n - 1 - i] - 1);
    peak_list.peak[i] = kept[from];
    if (kept_at_edge[from] != 0) found_out.edge_peaks.push_back(i + 1);
  }
  if (progress != nullptr) progress->progressupdate(100);
  return found_out;
}

threshold_found peak_find_threshold(fnd_params fnd_param, cimage_i32 image, mask_i8 mask,
                                    const excluded_regions_type& /*exclr*/, const excl_mask_type& mask_excl,
                                    peak_list_type& peak_list, threshold_work& work, progress_reporter* progress) {
  return peak_find_threshold(fnd_param, image, mask, mask_excl.view(), peak_list, work, progress);
}

}  // namespace tessaryne
