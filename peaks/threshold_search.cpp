// peaks/threshold_search.cpp: the threshold peak search. Spots are regions
// above a block-wise threshold, traced along their boundary, filled row by
// row, measured (centroid, ellipse, intensity) and then cleaned.
//
// Speed. The search makes no copy of the image: the pixels that regions take
// are told apart by working values of the mask, turned back into the final
// marks after the scan. The seed candidates (pixels of the seed area above
// their threshold that are not -1) are flagged in the mask itself, in the
// one pass that also builds the mask and the block sums; the scan reads them
// in row order from a bitmap of the next 64 rows, turned from the mask's
// columns when the scan reaches them. A region's pixels lose their flag as
// it marks them, so a band made later holds only what is still free, as the
// whole-image bitmap did after its regions dropped theirs; nothing the size
// of the image is allocated. After each region the scan goes on from its
// seed: the pixels of that row before the seed were already found not to be
// seeds and a region only ever takes pixels, so nothing before the seed can
// become one, except the pixel a centroid marks 1 (a pixel that was -1),
// which is looked at apart. The few work tables are kept by the caller from
// call to call.
//
// Beyond the image every pixel counts as outside a region: a spot that
// reaches the image's outer rows or columns is traced and filled like any
// other and reported as cut by the edge, where abandoning its trace lost
// it (a strong spot 4 px from the edge) and left its pixels in the way.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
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


// Working values of the mask during the scan, above the mask's own marks
// (up to 5) so that no copy of the image is needed; finish_marks turns them
// into the final values.
constexpr int8_t taken_none = 6;      // taken by a region that was too small: 0
constexpr int8_t taken_peak = 7;      // taken, and a centroid's pixel: 1
// Added to 0 or 1 on a seed candidate that no region has taken; any other
// mark written over the pixel drops it.
constexpr int8_t seed_flag = 0x40;
// Rows of the seed bitmap: one bit-matrix transpose of 64 x 64.
constexpr int32_t band_rows = 64;

// The largest region copied for its fill (1 MB of counts).
constexpr std::size_t tile_max = std::size_t{1} << 18;
// Columns fetched ahead of the one copied.
constexpr int32_t tile_ahead = 16;

inline bool is_taken(int8_t m) { return m == mask_region || m == taken_none || m == taken_peak; }
// Only free pixels (0) and the untaken pixels of centroids (1) seed regions.
inline bool may_seed(int8_t m) { return static_cast<uint8_t>(m & ~seed_flag) <= mask_peak; }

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
  work_vector<int64_t> sum;
  work_vector<uint8_t> any_negative;
  work_vector<int32_t> count;
  work_vector<int32_t> top;  // the block's largest value, 0 at least
  work_vector<int32_t> col_top;  // the largest count of each column's part of a block, excluded pixels too, one block column at a time
  // clipped_mean's copy of a block's counts (those not -1), grown as needed
  work_vector<int32_t> block_counts;
  // Seed candidates of rows band_z0 .. band_z0 + 63, one bit per pixel in
  // row order, each row in whole words: bit (x - 1) % 64 of word
  // (x - 1) / 64 of row z - band_z0.
  work_vector<uint64_t> seeds;
  std::size_t words = 0;
  // The flags of the seed candidates as bits, column by column: bit
  // (z - 1) % 64 of word (x - 1) cwords + (z - 1) / 64 is set while pixel
  // (z, x) is a flagged candidate past the band (the band is made from
  // these), so that the mask is not read again for the bands.
  work_vector<uint64_t> flags;
  std::size_t cwords = 0;
  // The pixels a region may take (above their threshold and not taken), in
  // bits laid out as `flags` over the whole image: the trace reads these,
  // a few cache lines and one page around a spot, where its counts and
  // marks lie a page apart from column to column.
  work_vector<uint64_t> open;
  // A region's counts over the rows and columns its extents span, row by
  // row, copied column by column from the image for the fill and moments.
  work_vector<int32_t> tile;
  // Columns whose marks may hold working values or flags: finish_marks
  // passes over these alone.
  work_vector<uint8_t> marked_col;
  work_vector<int32_t> xmin_r, xmax_r;
  std::vector<std::array<int32_t, 2>> extra;  // centroid pixels that became seeds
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
[[gnu::target_clones("arch=x86-64-v3", "default")]]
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
[[gnu::target_clones("arch=x86-64-v3", "default")]]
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

// The seed candidates of rows z0 .. z1 - 1 (from 0) of a column of nrow
// rows whose mask holds 0 or -1 there: a count above `thr` is open (its bit
// goes into the column's words of `open`), and where its mark is 0 also a
// candidate (the flag on its mark, its bit into `flags`). Sixteen rows at a
// time in whole vectors, from a multiple of 16 so that their bits lie in
// one word; the rows of the first and last sixteen outside the stretch are
// read and written back as they are.
void flag_candidates(const int32_t* d, int8_t* m, int32_t z0, int32_t z1, int32_t nrow, int32_t thr, uint64_t* flags,
                     uint64_t* open) {
  const auto one = [&](int32_t z) {
    const bool above = d[z] > thr;
    const bool flag = above & (m[z] == 0);
    m[z] = static_cast<int8_t>(m[z] | (flag ? seed_flag : 0));
    flags[z / 64] |= static_cast<uint64_t>(flag) << (z % 64);
    open[z / 64] |= static_cast<uint64_t>(above) << (z % 64);
  };
  int32_t z = z0;
#if defined(__SSE2__)
  const __m128i t4 = _mm_set1_epi32(thr), zero = _mm_setzero_si128(), flag_byte = _mm_set1_epi8(seed_flag);
  const __m128i rank = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  for (z = z0 & ~15; z < z1 && z + 16 <= nrow; z += 16) {
    const auto* q = reinterpret_cast<const __m128i*>(d + z);
    const __m128i a0 = _mm_cmpgt_epi32(_mm_loadu_si128(q), t4), a1 = _mm_cmpgt_epi32(_mm_loadu_si128(q + 1), t4);
    const __m128i a2 = _mm_cmpgt_epi32(_mm_loadu_si128(q + 2), t4), a3 = _mm_cmpgt_epi32(_mm_loadu_si128(q + 3), t4);
    // -1 or 0 a row, narrowed to bytes in row order, for the rows of the
    // stretch alone.
    const __m128i inside = _mm_and_si128(_mm_cmpgt_epi8(rank, _mm_set1_epi8(static_cast<char>(std::max(z0 - z, 0) - 1))),
                                         _mm_cmplt_epi8(rank, _mm_set1_epi8(static_cast<char>(std::min(z1 - z, 16)))));
    const __m128i above =
        _mm_and_si128(_mm_packs_epi16(_mm_packs_epi32(a0, a1), _mm_packs_epi32(a2, a3)), inside);
    auto* mq = reinterpret_cast<__m128i*>(m + z);
    const __m128i mm = _mm_loadu_si128(mq);
    const __m128i flag = _mm_and_si128(above, _mm_cmpeq_epi8(mm, zero));
    _mm_storeu_si128(mq, _mm_or_si128(mm, _mm_and_si128(flag, flag_byte)));
    const auto shift = static_cast<unsigned>(z % 64);
    open[z / 64] |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(above))) << shift;
    flags[z / 64] |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(flag))) << shift;
  }
  z = std::max(z, z0);
#endif
  for (; z < z1; ++z) one(z);
}

// The mask's first values (0, or -1 on zero counts and excluded pixels), the
// background and threshold of every block, and the seed candidates (pixels
// of the seed area above their threshold that are not -1) in row order: one
// pass over the image, block row by block row.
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
  k.row_base.resize(static_cast<std::size_t>(nrow) + 1);
  k.col_off.resize(static_cast<std::size_t>(ncol) + 1);
  k.row_base[0] = k.col_off[0] = 0;
  for (int32_t z = 1; z <= nrow; ++z) k.row_base[z] = std::min((z - 1) / k.height, k.nbz - 1) * k.nbx;
  for (int32_t x = 1; x <= ncol; ++x) k.col_off[x] = std::min((x - 1) / k.width, k.nbx - 1);
  const std::size_t nblocks = k.bkg.size();
  t.sum.assign(nblocks, 0);
  t.any_negative.assign(nblocks, 0);
  t.count.assign(nblocks, 0);
  t.top.assign(nblocks, 0);
  // The largest count of each column's stretch of each block row, for the
  // columns of one block column (the last takes the columns beyond it).
  t.col_top.resize(static_cast<std::size_t>(ncol - (k.nbx - 1) * k.width) * k.nbz);
  t.words = (static_cast<std::size_t>(ncol) + 63) / 64;
  t.seeds.resize(static_cast<std::size_t>(band_rows) * t.words);  // every band writes all of it
  t.cwords = (static_cast<std::size_t>(nrow) + 63) / 64;
  t.flags.assign(t.cwords * static_cast<std::size_t>(ncol), 0);
  t.open.assign(t.flags.size(), 0);
  t.marked_col.assign(static_cast<std::size_t>(ncol) + 1, 0);
  const bool have_excl = !excl.empty();
  const int32_t x_blocks = k.nbx * k.width;  // columns that belong to a block
  const int32_t zs_lo = 3, zs_hi = nrow - 2, xs_lo = 3, xs_hi = ncol - 2;

  // The mask's first values and the block sums, down the columns as the
  // image lies in memory.
  const auto first_values = [&](int32_t x, int32_t x0) {
    const int32_t* d = image.col(x);
    int8_t* m = mask.col(x);
    if (have_excl) {
      const uint8_t* e = excl.col(x);
      for (int32_t z = 0; z < nrow; ++z) m[z] = static_cast<int8_t>(-static_cast<int8_t>((d[z] == 0) | (e[z] != 0)));
    } else {
      for (int32_t z = 0; z < nrow; ++z) m[z] = static_cast<int8_t>(-static_cast<int8_t>(d[z] == 0));
    }
    if (x > x_blocks) return;
    const int32_t bc = k.col_off[x];
    for (int32_t br = 0; br < k.nbz; ++br) {
      const int32_t* dd = d + static_cast<std::size_t>(br) * k.height;
      const int8_t* mm = m + static_cast<std::size_t>(br) * k.height;
      int64_t sum = 0;
      // top over the counted pixels, for the clipping; raw_top over all of
      // them, excluded ones too, which a region may still take.
      int32_t bits = 0, alive = 0, top = 0, raw_top = 0;
      if (k.height <= 65536) {
        // In 32-bit lanes, so that it vectorises: the low and high halves
        // of the values summed apart cannot wrap over 65536 rows.
        uint32_t lo = 0;
        int32_t hi = 0;
        for (int32_t z = 0; z < k.height; ++z) {
          const int32_t keep = mm[z] + 1;  // the mask holds 0 or -1 here
          const int32_t v = dd[z] & -keep;
          lo += static_cast<uint32_t>(v) & 0xFFFFu;
          hi += v >> 16;
          bits |= v;
          alive += keep;
          top = std::max(top, v);
          raw_top = std::max(raw_top, dd[z]);
        }
        sum = static_cast<int64_t>(hi) * 65536 + lo;
      } else {
        for (int32_t z = 0; z < k.height; ++z) {
          const int32_t keep = mm[z] + 1;
          const int32_t v = dd[z] & -keep;
          sum += v;
          bits |= v;
          alive += keep;
          top = std::max(top, v);
          raw_top = std::max(raw_top, dd[z]);
        }
      }
      const std::size_t kb = static_cast<std::size_t>(br) * k.nbx + bc;
      t.sum[kb] += sum;
      t.any_negative[kb] |= bits < 0;
      t.count[kb] += alive;
      t.top[kb] = std::max(t.top[kb], top);
      t.col_top[static_cast<std::size_t>(x - x0) * k.nbz + br] = raw_top;
    }
  };

  const auto thresholds = [&](int32_t bc) {
    for (int32_t br = 0; br < k.nbz; ++br) {
      const int32_t r0 = br * k.height + 1, r1 = br * k.height + k.height;
      const std::size_t kb = static_cast<std::size_t>(br) * k.nbx + bc;
      const int32_t n = t.count[kb];
      if (n == 0) continue;  // bkg and thr stay 0
      // The sum in single precision, pixel by pixel down the columns. With
      // no negative value and a total below 2^24 every partial sum is an
      // exact integer, and the exact total is the same number.
      float s = 0.0f;
      if (!t.any_negative[kb] && t.sum[kb] < 16777216) {
        s = static_cast<float>(t.sum[kb]);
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
      if (mean > 0.0f && static_cast<double>(t.top[kb]) > clip_level(mean))
        mean = clipped_mean(image, mask, r0, r1, bc * k.width + 1, bc * k.width + k.width, mean, n, !t.any_negative[kb],
                            t.block_counts);
      // A block of negative counts has no counting sigma; its threshold is
      // held at 0 or more, so that a taken pixel can never be a seed again
      // and the scan always ends.
      const float root = mean > 0.0f ? std::sqrt(mean) : 0.0f;
      k.bkg[kb] = nint_sp(mean);
      k.thr[kb] = std::max(nint_sp(mean + cutoff * root), 0);
    }
  };

  // Seed candidates, column by column; one threshold holds for a column's
  // rows of one block row (the rows after the last whole block take the
  // last). Most stretches hold none, which a branch-free look finds first.
  // A column's stretch of a whole block whose largest count is not above
  // the threshold holds none, and is not read again.
  const bool rows_beyond = nrow > k.nbz * k.height;
  const auto seed_candidates = [&](int32_t x, int32_t x0) {
    const int32_t* d = image.col(x);
    int8_t* m = mask.col(x);
    const int32_t* thr_col = k.thr.data() + k.col_off[x];
    const bool in_blocks = x <= x_blocks;
    for (int32_t br = 0; br < k.nbz; ++br) {
      const int32_t c0 = std::max(br * k.height + 1, zs_lo);
      const int32_t c1 = std::min(br == k.nbz - 1 ? nrow : br * k.height + k.height, zs_hi);
      if (c0 > c1) continue;
      const int32_t thr = thr_col[static_cast<std::size_t>(br) * k.nbx];
      if (in_blocks && (br < k.nbz - 1 || !rows_beyond) &&
          t.col_top[static_cast<std::size_t>(x - x0) * k.nbz + br] <= thr)
        continue;
      int32_t above = 0;
      for (int32_t z = c0 - 1; z < c1; ++z) above |= d[z] > thr;
      if (above == 0) continue;
      // The mask holds 0 or -1 here: the flag goes on the 0 of a pixel
      // above the threshold, and its bit into the column's words.
      flag_candidates(d, m, c0 - 1, c1, nrow, thr, t.flags.data() + static_cast<std::size_t>(x - 1) * t.cwords,
                      t.open.data() + static_cast<std::size_t>(x - 1) * t.cwords);
      t.marked_col[x] = 1;
    }
  };

  // One pass over the image, a block column at a time (some hundreds of
  // kilobytes, which stay in cache): the mask's first values and block sums
  // of its columns, the thresholds of its blocks, then its seed candidates.
  // Columns after the last whole block take the last block column's
  // thresholds and go with it.
  for (int32_t bc = 0; bc < k.nbx; ++bc) {
    const int32_t x0 = bc * k.width + 1, x1 = bc == k.nbx - 1 ? ncol : x0 + k.width - 1;
    for (int32_t x = x0; x <= x1; ++x) first_values(x, x0);
    thresholds(bc);
    for (int32_t x = std::max(x0, xs_lo); x <= std::min(x1, xs_hi); ++x) seed_candidates(x, x0);
    if (progress != nullptr)
      progress->progressupdate(static_cast<int32_t>(30.0f * static_cast<float>(x1) / static_cast<float>(ncol)));
  }
  // The open pixels outside the seed area: its two outer rows and columns
  // on each side, which a region may still reach.
  for (int32_t x = 1; x <= ncol; ++x) {
    const int32_t* d = image.col(x);
    uint64_t* const open = t.open.data() + static_cast<std::size_t>(x - 1) * t.cwords;
    const bool inner = x >= xs_lo && x <= xs_hi;
    for (int32_t z = 1; z <= nrow; ++z) {
      if (inner && z == zs_lo && zs_lo <= zs_hi) z = zs_hi + 1;
      if (z > nrow) break;
      if (d[z - 1] > k.thr[k.index(z, x)])
        open[static_cast<std::size_t>(z - 1) / 64] |= uint64_t{1} << ((z - 1) % 64);
    }
  }
}

// The final marks from the working values: 6, 7 and the flagged 0 and 1
// leave their lowest bit, in the columns that may hold them.
void finish_marks(mask_i8 mask, const uint8_t* marked_col) {
  const auto n = static_cast<std::size_t>(mask.nrow);
  for (int32_t x = 1; x <= mask.ncol; ++x) {
    if (!marked_col[x]) continue;
    int8_t* m = mask.col(x);
    for (std::size_t i = 0; i < n; ++i) {
      const int8_t c = m[i];
      m[i] = c < taken_none ? c : static_cast<int8_t>(c & 1);
    }
  }
}

// The seed bitmap of rows z0 .. z0 + 63 (those up to z_last) from the flag
// bits of the columns (cwords words each), 64 columns at a time.
void build_band(const uint64_t* flags, std::size_t cwords, int32_t ncol, int32_t z0, int32_t z_last,
                std::size_t words, uint64_t* band) {
  const int32_t n = std::min(band_rows, z_last - z0 + 1);
  const uint64_t rows = n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
  const auto r0 = static_cast<std::size_t>(z0 - 1);
  const std::size_t w0 = r0 / 64;
  const auto shift = static_cast<unsigned>(r0 % 64);
  const bool two = shift != 0 && w0 + 1 < cwords;
  uint64_t a[64];
  for (std::size_t w = 0; w < words; ++w) {
    const int32_t x0 = static_cast<int32_t>(w * 64) + 1;
    const int32_t nx = std::min(64, ncol - x0 + 1);
    uint64_t any = 0;
    for (int32_t i = 0; i < nx; ++i) {
      const uint64_t* c = flags + static_cast<std::size_t>(x0 - 1 + i) * cwords + w0;
      const uint64_t v = (c[0] >> shift) | (two ? c[1] << (64 - shift) : 0);
      a[i] = v & rows;
      any |= a[i];
    }
    if (any == 0) {
      for (int32_t r = 0; r < band_rows; ++r) band[static_cast<std::size_t>(r) * words + w] = 0;
      continue;
    }
    for (int32_t i = nx; i < 64; ++i) a[i] = 0;
    transpose64(a);
    for (int32_t r = 0; r < band_rows; ++r) band[static_cast<std::size_t>(r) * words + w] = a[r];
  }
}

// One region's sums, in the order the fill takes its pixels.
struct region_sums {
  int32_t npix = 0;
  int64_t s = 0;  // a 32-bit sum in the original arithmetic; 64 bits cannot wrap
  float i = 0, sz = 0, sx = 0, szv = 0, sxv = 0;
  bool edge = false;  // a pixel lies on the image's outer rows or columns
};

// What the fill and the moments of a region read and write: its counts
// (count (z, x) at cnt[(z - cz) zstep + (x - cx) xstep]), extents, blocks
// and bitmaps.
struct region_view {
  const int32_t* cnt;
  std::size_t zstep, xstep;
  int32_t cz, cx;
  const int32_t* xmin;
  const int32_t* xmax;
  const int32_t* thr;
  const int32_t* bkg;
  const int32_t* row_base;
  const int32_t* col_off;
  int8_t* mask;
  std::size_t stride;  // rows of the mask
  uint64_t* open;
  std::size_t cwords;  // words of a column of `open` and `flags`
  uint64_t* seeds;     // the band of rows band_z0 ..., `words` a row
  std::size_t words;
  uint64_t* flags;
  int32_t band_z0, nrow, ncol;
  int32_t block_width, nbx;  // the blocks' columns, beyond the last whole one its own

  int32_t count(int32_t z, int32_t x) const {
    return cnt[static_cast<std::size_t>(z - cz) * zstep + static_cast<std::size_t>(x - cx) * xstep];
  }
};

// Step 7 over rows ztop..zmax: the open pixels of each row's extent are
// the region's; they are marked, closed and lose their seed. Apart from the
// search's loop, so that the sums, chains from pixel to pixel in a fixed
// order, stay in registers.
// One row's stretch xa..xb of a region within one block (background bkg):
// its open pixels are taken. `seeds` says where the row's candidates are
// dropped: 1 in the band's row `band_row`, 2 in the flags by column, 0
// nowhere (rows before the band).
template <int seeds>
inline void fill_stretch(int32_t xa, int32_t xb, int32_t bkg, const int32_t* cnt, std::size_t xstep, uint64_t* open,
                         std::size_t cwords, uint64_t zbit, int8_t* mask, std::size_t stride, uint64_t* band_row,
                         uint64_t* flags, float fz, region_sums& r) {
  const std::size_t c0 = static_cast<std::size_t>(xa - 1);
  uint64_t* o = open + c0 * cwords;
  int8_t* m = mask + c0 * stride;
  uint64_t* f = flags + c0 * cwords;
  // The sums in locals, which no store to the marks can reach.
  int32_t npix = r.npix;
  int64_t sum = r.s;
  float si = r.i, sz = r.sz, sx = r.sx, szv = r.szv, sxv = r.sxv;
  // x as a float counts up exactly: a column number is far below 2^24.
  float fx = static_cast<float>(xa);
  for (int32_t x = xa; x <= xb; ++x, o += cwords, m += stride, f += cwords, cnt += xstep, fx += 1.0f) {
    if ((*o & zbit) == 0) continue;
    *o &= ~zbit;
    const int32_t d = *cnt - bkg;
    ++npix;
    sum += d;
    const float fv = static_cast<float>(d);
    si += fv;
    sz += fz;
    sx += fx;
    szv += fz * fv;
    sxv += fx * fv;
    *m = mask_region;
    if constexpr (seeds == 1) {
      const auto col = static_cast<std::size_t>(x - 1);
      band_row[col / 64] &= ~(uint64_t{1} << (col % 64));
    } else if constexpr (seeds == 2) {
      *f &= ~zbit;
    }
  }
  r.npix = npix;
  r.s = sum;
  r.i = si;
  r.sz = sz;
  r.sx = sx;
  r.szv = szv;
  r.sxv = sxv;
}

[[gnu::noinline]] region_sums fill_region(const region_view& v, int32_t ztop, int32_t zmax) {
  // Locals of every table: a store to the mask may alias anything, and
  // fields of `v` would be loaded again after each.
  const int32_t* const xmin = v.xmin;
  const int32_t* const xmax = v.xmax;
  const int32_t* const bkg = v.bkg;
  const int32_t* const row_base = v.row_base;
  const int32_t* const col_off = v.col_off;
  const int32_t* const cnt = v.cnt;
  int8_t* const mask = v.mask;
  uint64_t* const open = v.open;
  uint64_t* const seeds = v.seeds;
  uint64_t* const flags = v.flags;
  const std::size_t cwords = v.cwords, words = v.words, stride = v.stride, zstep = v.zstep, xstep = v.xstep;
  const int32_t cz = v.cz, cx = v.cx, band_z0 = v.band_z0, nrow = v.nrow, ncol = v.ncol;
  const int32_t bw = v.block_width, last_block = v.nbx - 1;
  region_sums r;
  for (int32_t z = ztop; z <= zmax; ++z) {
    const int32_t xa = xmin[z], xb = xmax[z];
    if (xa > xb) continue;
    const int32_t* const bkg_row = bkg + row_base[z];
    const std::size_t zw = static_cast<std::size_t>(z - 1) / 64;
    const uint64_t zbit = uint64_t{1} << ((z - 1) % 64);
    // Rows of the band lose their seeds in its bitmap; rows past it keep
    // theirs as flags by column; rows before it are done with.
    const auto band_r = static_cast<uint32_t>(z - band_z0);
    uint64_t* const band_row = band_r < static_cast<uint32_t>(band_rows) ? seeds + band_r * words : nullptr;
    const int mode = band_row != nullptr ? 1 : z >= band_z0 ? 2 : 0;
    const int32_t* const cnt_row = cnt + static_cast<std::size_t>(z - cz) * zstep;
    int8_t* const mask_row = mask + static_cast<std::size_t>(z - 1);
    const float fz = static_cast<float>(z);
    const int32_t before = r.npix;
    const bool edge_cols = (xa == 1 && (open[zw] & zbit) != 0) ||
                           (xb == ncol && (open[static_cast<std::size_t>(ncol - 1) * cwords + zw] & zbit) != 0);
    // Block by block: one background over each stretch.
    for (int32_t x0 = xa; x0 <= xb;) {
      const int32_t b = col_off[x0];
      const int32_t x1 = b == last_block ? xb : std::min(xb, (b + 1) * bw);
      const int32_t* const c = cnt_row + static_cast<std::size_t>(x0 - cx) * xstep;
      uint64_t* const o = open + zw;
      uint64_t* const f = flags + zw;
      if (mode == 1)
        fill_stretch<1>(x0, x1, bkg_row[b], c, xstep, o, cwords, zbit, mask_row, stride, band_row, f, fz, r);
      else if (mode == 2)
        fill_stretch<2>(x0, x1, bkg_row[b], c, xstep, o, cwords, zbit, mask_row, stride, band_row, f, fz, r);
      else
        fill_stretch<0>(x0, x1, bkg_row[b], c, xstep, o, cwords, zbit, mask_row, stride, band_row, f, fz, r);
      x0 = x1 + 1;
    }
    // A pixel of the image's outer rows or columns taken: the open pixels
    // of the first and last columns in the extent are.
    r.edge |= ((z == 1 || z == nrow) && r.npix > before) || edge_cols;
  }
  return r;
}

// Step 9: the second moments about (pz, px) of the pixels of the extents
// above their threshold, each weighed by its share ri of the intensity.
[[gnu::noinline]] std::array<float, 3> region_moments(const region_view& v, int32_t ztop, int32_t zmax, float ri,
                                                      float pz, float px) {
  const int32_t bw = v.block_width, last_block = v.nbx - 1;
  const std::size_t xstep = v.xstep;
  float sxx = 0, szz = 0, szx = 0;
  for (int32_t z = ztop; z <= zmax; ++z) {
    const int32_t xa = v.xmin[z], xb = v.xmax[z];
    const int32_t rb = v.row_base[z];
    const int32_t* const cnt_row = v.cnt + static_cast<std::size_t>(z - v.cz) * v.zstep;
    const float ddz = static_cast<float>(z) - pz;
    // Block by block: one threshold and background over each stretch.
    for (int32_t x0 = xa; x0 <= xb;) {
      const int32_t b = v.col_off[x0];
      const int32_t x1 = b == last_block ? xb : std::min(xb, (b + 1) * bw);
      const int32_t thr = v.thr[rb + b], bkg = v.bkg[rb + b];
      const int32_t* c = cnt_row + static_cast<std::size_t>(x0 - v.cx) * xstep;
      float fx = static_cast<float>(x0);  // exact, as in the fill
      for (int32_t x = x0; x <= x1; ++x, c += xstep, fx += 1.0f) {
        const int32_t d = *c;
        if (!(d > thr)) continue;
        const float w = static_cast<float>(d - bkg) / ri;
        const float ddx = fx - px;
        sxx += w * ddx * ddx;
        szz += w * ddz * ddz;
        szx += w * ddz * ddx;
      }
      x0 = x1 + 1;
    }
  }
  return {sxx, szz, szx};
}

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

  // Plain pointers in the loops: the mask's bytes may alias anything, and
  // through the views and tables every store would reload them.
  const int32_t* const thr_p = blk.thr.data();
  const int32_t* const bkg_p = blk.bkg.data();
  const int32_t* const row_p = blk.row_base.data();
  const int32_t* const col_p = blk.col_off.data();
  const int32_t* const img_p = image.data;
  int8_t* const msk_p = mask.data;
  const std::size_t stride = static_cast<std::size_t>(nrow);
  const auto at = [=](int32_t z, int32_t x) { return static_cast<std::size_t>(z - 1) + stride * static_cast<std::size_t>(x - 1); };
  const auto thr_at = [=](int32_t z, int32_t x) { return thr_p[row_p[z] + col_p[x]]; };
  const auto is_seed = [=](int32_t z, int32_t x) {
    const std::size_t o = at(z, x);
    return may_seed(msk_p[o]) && img_p[o] > thr_at(z, x);
  };

  const int32_t zs_lo = 3, zs_hi = nrow - 2, xs_lo = 3, xs_hi = ncol - 2;
  t.xmin_r.assign(static_cast<std::size_t>(nrow) + 2, ncol + 1);
  t.xmax_r.assign(static_cast<std::size_t>(nrow) + 2, 0);
  work_vector<int32_t>& xmin_r = t.xmin_r;
  work_vector<int32_t>& xmax_r = t.xmax_r;
  work_vector<peak_type>& found = t.found;
  t.extra.clear();
  uint64_t* const seeds = t.seeds.data();
  const std::size_t words = t.words;
  uint64_t* const flag_p = t.flags.data();
  const std::size_t cwords = t.cwords;
  uint8_t* const marked_p = t.marked_col.data();
  uint64_t* const open_p = t.open.data();
  const auto is_open = [=](int32_t z, int32_t x) {
    const std::size_t i = static_cast<std::size_t>(x - 1) * cwords + static_cast<std::size_t>(z - 1) / 64;
    return ((open_p[i] >> ((z - 1) % 64)) & 1) != 0;
  };
  int32_t band_z0 = zs_lo - band_rows;  // no band yet
  // Rows past the band keep their candidates as flags, which the marks of
  // a region overwrite; rows before it are done with.
  const auto drop_seed = [&](int32_t z, int32_t x) {
    const auto r = static_cast<uint32_t>(z - band_z0);
    if (r < static_cast<uint32_t>(band_rows))
      seeds[r * words + static_cast<std::size_t>(x - 1) / 64] &= ~(uint64_t{1} << ((x - 1) % 64));
    else if (z >= band_z0)
      flag_p[static_cast<std::size_t>(x - 1) * cwords + static_cast<std::size_t>(z - 1) / 64] &=
          ~(uint64_t{1} << ((z - 1) % 64));
  };
  int32_t scan_z = zs_lo, scan_x = xs_lo;  // no candidate before this pixel is a seed
  int32_t restart = zs_lo;  // the row where the scan restarts after a region
  int32_t p = 0;
  const auto before = [](const std::array<int32_t, 2>& a, const std::array<int32_t, 2>& b) {
    return a[0] < b[0] || (a[0] == b[0] && a[1] < b[1]);
  };

  for (;;) {
    // Step 5: the next seed in row order from the start of row `restart`.
    // A candidate was above its threshold when it was set, and the image and
    // thresholds do not change: only its mark can have, and the regions
    // drop the candidates they take or reject.
    int32_t z0 = 0, x0 = 0;
    while (scan_z <= zs_hi && z0 == 0) {
      if (scan_z >= band_z0 + band_rows) {
        band_z0 = scan_z;
        build_band(flag_p, cwords, ncol, band_z0, zs_hi, words, seeds);
      }
      const uint64_t* row = seeds + static_cast<std::size_t>(scan_z - band_z0) * words;
      std::size_t w = static_cast<std::size_t>(scan_x - 1) / 64;
      uint64_t bits = row[w] & (~uint64_t{0} << ((scan_x - 1) % 64));
      while (bits == 0 && ++w < words) bits = row[w];
      if (bits == 0) {
        ++scan_z;
        scan_x = xs_lo;
        continue;
      }
      const int32_t x = static_cast<int32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits))) + 1;
      if (may_seed(msk_p[at(scan_z, x)])) {
        z0 = scan_z;
        x0 = x;
      } else {
        drop_seed(scan_z, x);
      }
      scan_x = x;
    }
    std::erase_if(t.extra, [&](const auto& e) { return e[0] < restart || !is_seed(e[0], e[1]); });
    if (!t.extra.empty() && (z0 == 0 || before(t.extra.front(), {z0, x0}))) {
      z0 = t.extra.front()[0];
      x0 = t.extra.front()[1];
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

    // Step 6: square tracing of the region's boundary. Each step's pixel
    // decides the next: the trace reads the open bits, which hold a spot's
    // neighbourhood in a few cache lines.
    int32_t zmax = z0, ztop = z0;
    {
      // Beyond the image every pixel is outside: a region that reaches the
      // image's outer rows or columns is traced as if the image went on with
      // background, and kept as a spot cut by the edge (the trace comes back
      // from one step off the image at once).
      int32_t z = z0, x = x0, dz = 0, dx = 1;
      int32_t* const xlo = xmin_r.data();
      int32_t* const xhi = xmax_r.data();
      for (;;) {
        // Inside and outside alternate without a pattern: the step is taken
        // without a branch on them.
        const bool on = z >= 1 && x >= 1 && z <= nrow && x <= ncol;
        const int32_t zc = std::clamp(z, 1, nrow), xc = std::clamp(x, 1, ncol);
        const bool in = on & is_open(zc, xc);
        // Rows 0 and nrow + 1 of the extents exist and are never filled.
        xhi[z] = std::max(xhi[z], in ? x : 0);
        xlo[z] = std::min(xlo[z], in ? x : INT32_MAX);
        zmax = std::max(zmax, in ? z : zmax);
        ztop = std::min(ztop, in ? z : ztop);
        // Inside: turn to (dx, -dz); outside: to (-dx, dz).
        const int32_t turn = in ? 1 : -1, tt = dz;
        dz = turn * dx;
        dx = -turn * tt;
        z += dz;
        x += dx;
        if (z == z0 && x == x0 && (dz == -1 || dx == 1)) break;
      }
    }

    // Step 7: fill rows ztop..zmax over their extents, row by row (the rows
    // above the seed's are the image's first two, outside the seed area,
    // which a spot at the edge reaches). The counts come from a copy of the
    // rows and columns the extents span, laid out row by row, unless that
    // is larger than tile_max: row by row over the image itself every count
    // lies on a page of its own.
    int32_t xl = ncol + 1, xr = 0;
    for (int32_t z = ztop; z <= zmax; ++z) {
      xl = std::min(xl, xmin_r[z]);
      xr = std::max(xr, xmax_r[z]);
    }
    const int32_t* cnt = img_p;  // count (z, x) at cnt[(z - cz) * zstep + (x - cx) * xstep]
    std::size_t zstep = 1, xstep = stride;
    int32_t cz = 1, cx = 1;
    if (xl <= xr) {
      const auto tw = static_cast<std::size_t>(xr - xl + 1), th = static_cast<std::size_t>(zmax - ztop + 1);
      if (tw * th <= tile_max) {
        if (t.tile.size() < tw * th) t.tile.resize(tw * th);
        int32_t* const tl = t.tile.data();
        // Each column is a page of its own: the columns a few ahead are
        // fetched while one is copied, so that their misses overlap.
        for (int32_t x = xl; x <= std::min(xr, xl + tile_ahead - 1); ++x)
          for (std::size_t i = 0; i < th; i += 16) __builtin_prefetch(img_p + at(ztop, x) + i);
        for (int32_t x = xl; x <= xr; ++x) {
          if (x + tile_ahead <= xr)
            for (std::size_t i = 0; i < th; i += 16) __builtin_prefetch(img_p + at(ztop, x + tile_ahead) + i);
          const int32_t* d = img_p + at(ztop, x);
          int32_t* o = tl + (x - xl);
          for (std::size_t i = 0; i < th; ++i) o[i * tw] = d[i];
        }
        cnt = tl;
        zstep = tw;
        xstep = 1;
        cz = ztop;
        cx = xl;
      }
    }
    const region_view rv{cnt,    zstep,  xstep, cz,     cx,    xmin_r.data(), xmax_r.data(), thr_p,   bkg_p,
                         row_p,  col_p,  msk_p, stride, open_p, cwords,       seeds,         words,   flag_p,
                         band_z0, nrow, ncol,   blk.width,     blk.nbx};
    // Columns that may now hold working values: a few of the span may hold
    // none, which finish_marks leaves as they are.
    if (xl <= xr) std::fill(marked_p + xl, marked_p + xr + 1, uint8_t{1});
    const region_sums r = fill_region(rv, ztop, zmax);
    const bool edge = r.edge;

    if (r.npix < min_area) {
      // Step 8.1: too small; its pixels stay taken.
      for (int32_t z = ztop; z <= zmax; ++z)
        for (int32_t x = xmin_r[z]; x <= xmax_r[z]; ++x)
          if (msk_p[at(z, x)] == mask_region) msk_p[at(z, x)] = taken_none;
      --p;
    } else {
      if (found.size() < static_cast<std::size_t>(p)) {
        found.resize(static_cast<std::size_t>(p));
        t.at_edge.resize(found.size());
      }
      t.at_edge[static_cast<std::size_t>(p - 1)] = edge;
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
        int8_t& m = mask(zr, xr);
        marked_p[xr] = 1;
        const bool was_dead = m == mask_no_seed;
        // A free candidate stays one, now marked 1.
        m = is_taken(m) ? taken_peak : was_dead ? mask_peak : static_cast<int8_t>(mask_peak | (m & seed_flag));
        // The one pixel a region can turn into a seed: see the file comment.
        if (was_dead && zr >= restart && zr >= zs_lo && zr <= zs_hi && xr >= xs_lo && xr <= xs_hi && is_seed(zr, xr))
          t.extra.insert(std::upper_bound(t.extra.begin(), t.extra.end(), std::array<int32_t, 2>{zr, xr}, before),
                         {zr, xr});
        // Step 9: moments over the same ranges, from the image itself.
        const auto [sxx, szz, szx] = region_moments(rv, ztop, zmax, r.i, e.pos[0], e.pos[1]);
        const mat2f mm{{{sxx, szx}, {szx, szz}}};
        sigma_ellipse(mm, e.lmax, e.lmin, e.axis_angle);
        e.npix = r.npix;
        e.intensity = static_cast<float>(r.s);
      }
    }
    for (int32_t z = ztop; z <= zmax; ++z) {
      xmin_r[z] = ncol + 1;
      xmax_r[z] = 0;
    }
  }
  finish_marks(mask, t.marked_col.data());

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
