// peaks/threshold_search.cpp: the threshold peak search. Spots are regions
// of pixels above a threshold of their block, background + cut-off x
// sigma: each is traced along its boundary, filled row by row, measured
// (centre of mass, intensity-weighted centre, ellipse, intensity), and the
// peaks are then cleaned and ordered by intensity. peak_find_threshold
// below reads as the steps; the steps follow it in their order.
//
// How it is fast. The image is read once in full, a block column at a time
// while it stays in the cache: the mask's first values, the sums of the
// block column's rows, its blocks' thresholds, and which of its pixels lie
// above their threshold. Those last are two bitmaps of the whole image laid
// out by rows, 64 columns to a word (turned from the columns 64 x 64 at a
// time): the pixels a region may still take ("open"), and the seeds, the
// open pixels of the seed area whose mark is not -1. The scan, the trace
// and the fill work on these; a region's pixels leave both as it takes
// them, as they would leave a work image by becoming 0, so that no copy of
// the image is made. The image is read again only in the regions' boxes,
// copied by rows. The machine kernels are in threshold_search_kernels.cpp;
// the tables are kept by the caller from call to call (work_memory.hpp).
//
// Beyond the image every pixel counts as outside a region: a spot that
// reaches the image's outer rows or columns is traced and filled like any
// other and reported as cut by the edge, where abandoning its trace lost
// it (a strong spot 4 px from the edge) and left its pixels in the way.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "peaks/excluded_regions.hpp"
#include "peaks/peak_search.hpp"
#include "peaks/rounding.hpp"
#include "peaks/threshold_search_kernels.hpp"
#include "peaks/work_record_impl.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/math_general.hpp"

namespace tessaryne {

namespace {

// The seed area: rows and columns 3 .. n - 2.
constexpr int32_t seed_margin = 3;

// Background and threshold per block, with the tables that take a pixel to
// its block. Pixels beyond the last whole block take the nearest block; an
// image smaller than one block in a direction is one block that way.
struct block_table {
  int32_t height = 1, width = 1, nbz = 1, nbx = 1;
  work_vector<int32_t> bkg, thr;
  work_vector<int32_t> row_base;  // row z (from 1) -> block row * nbx
  work_vector<int32_t> col_off;   // column x (from 1) -> block column

  // The last column of the stretch of one block that starts at column x0,
  // within a row's extent that ends at xb.
  int32_t stretch_end(int32_t x0, int32_t xb) const {
    const int32_t b = col_off[x0];
    return b == nbx - 1 ? xb : std::min(xb, (b + 1) * width);
  }
};

// The bitmaps of open pixels and seeds: bit x % 64 of word ((x / 64) <<
// gshift) + z for row z (0 .. nrow + 1) and column x (0 .. ncol + 1), with a
// border of one pixel that is never open, so that the trace needs no test
// of the image's edges. A word holds 64 columns of a row, and the words of
// the rows follow one another, so that a group of columns is turned from
// the columns into one run of memory. Beside them, which words of a row
// hold a seed (bit w % 64 of word w / 64 of the row's sw words), so that the
// scan passes over a row in a load or two.
struct bitmaps {
  work_vector<uint64_t> open, seed, seed_any;
  std::size_t words_per_row = 0;  // of the groups of 64 columns
  std::size_t sw = 0;
  int gshift = 0;

  std::size_t word(int32_t z, int32_t w) const { return (static_cast<std::size_t>(w) << gshift) + static_cast<std::size_t>(z); }
  bool is_open(int32_t z, int32_t x) const { return ((open[word(z, x >> 6)] >> (x & 63)) & 1) != 0; }
  void seed_word_set(int32_t z, int32_t w) {
    seed_any[static_cast<std::size_t>(z) * sw + static_cast<std::size_t>(w / 64)] |= uint64_t{1} << (w % 64);
  }
  void seed_word_clear(int32_t z, int32_t w) {
    seed_any[static_cast<std::size_t>(z) * sw + static_cast<std::size_t>(w / 64)] &= ~(uint64_t{1} << (w % 64));
  }
};

// The moments' terms of the kept regions whose sums are still to run, in
// the order of the regions. A region's moments change nothing the scan
// reads, so that their sums run beside the fills of the regions after it,
// whose chains of adds they share no step with: two chains at once where
// each alone waits on its own adds.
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
  void clear() {
    regions.clear();
    head = next = tail = done = 0;
  }
  // Room for `more` terms after the last (and sixteen a vector may write
  // past them); the regions summed in full are gone by then.
  void reserve(std::size_t more) {
    if (empty()) clear();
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

// A box copied into a tile of at most this many counts (1 MB); the rows of
// a larger one are gathered from the image one at a time.
constexpr std::size_t tile_max = std::size_t{1} << 18;

}  // namespace

// Everything the search needs besides the image and the mask, kept by the
// caller from one call to the next, so that a search allocates nothing once
// the first one has run on an image of that size.
template <>
struct work_record<threshold_work_tag>::tables {
  const threshold_kernels* kernels = &threshold_kernels_for_machine();
  block_table blk;
  // The rows of the block column in hand (block_column_rows), the same for
  // the columns after the last whole block, which count in no block, and
  // the threshold of each row's block.
  work_vector<uint32_t> row_sum, spare_sum;
  work_vector<int32_t> row_count, row_top, spare_count, spare_top, row_thr;
  // The clipping's copy of a block's counts, or its list of those above
  // the split.
  work_vector<int32_t> block_counts;
  // The open pixels and the seeds of the 64 columns of one word of the
  // bitmaps, column by column (cwords words a column, bit (z - 1) % 64 of
  // word (z - 1) / 64), before they are turned into rows; a column's words
  // of pixels marked -1; the seed area's rows in a column's words.
  work_vector<uint64_t> stage_open, stage_seed, dead, seed_rows;
  std::size_t cwords = 0;
  bitmaps bits;
  // The row extents of the region in hand: the first and the last column at
  // which its trace stood on an inside pixel of each row (rows 0 and
  // nrow + 1 are where the trace steps off the image).
  work_vector<int32_t> xmin, xmax;
  // A region's box of counts by rows, or one row of a box too large for it,
  // and its pixels as the fill takes them, by rows of the box and words of
  // the bitmaps' rows.
  work_vector<int32_t> tile, row_counts;
  work_vector<uint64_t> taken;
  work_vector<lanes4> row_terms;  // the fill's terms of one row (fill_terms)
  moment_queue waiting;
  work_vector<peak_type> found;
  work_vector<uint8_t> at_edge;  // found[i] reaches the image's outer rows or columns
};
template class work_record<threshold_work_tag>;

void threshold_work_use(threshold_work& work, const threshold_kernels& k) { work.get().kernels = &k; }

namespace {

using threshold_scratch = threshold_work::tables;

void first_pass(cimage_i32 image, cexcl_u8 excl, mask_i8 mask, int32_t b, float cutoff, threshold_scratch& t,
                progress_reporter* progress);
int32_t find_regions(fnd_params fnd_param, cimage_i32 image, mask_i8 mask, threshold_scratch& t,
                     progress_reporter* progress);
void clean_and_order(fnd_params fnd_param, mask_i8 mask, cexcl_u8 mask_excl, int32_t p, const threshold_scratch& t,
                     peak_list_type& peak_list, threshold_found& found);

}  // namespace

threshold_found peak_find_threshold(fnd_params fnd_param, cimage_i32 image, mask_i8 mask, cexcl_u8 mask_excl,
                                    peak_list_type& peak_list, threshold_work& work, progress_reporter* progress) {
  threshold_found found;
  // Step 1.
  peak_list.clear();
  if (progress != nullptr) progress->progresschangesub("Preparation");
  if (image.empty() || !mask.same_shape(image)) {
    std::puts("=> Threshold peak search: the peak mask does not match the image; nothing searched");
    return found;
  }
  if (!mask_excl.empty() && !mask_excl.same_shape(image)) {
    std::puts("=> Threshold peak search: the exclusion mask does not match the image; nothing searched");
    return found;
  }
  const int32_t b = fnd_param[5];
  if (b < 1) {
    std::puts("=> Threshold peak search: the block size must be 1 or more; nothing searched");
    return found;
  }
  threshold_scratch& t = work.get();

  // Steps 2 and 3: the mask's first values and every block's background and
  // threshold, in the pass that also makes the bitmaps of steps 4 to 7.
  if (progress != nullptr) progress->progresschangesub("Local background calculation");
  first_pass(image, mask_excl, mask, b, static_cast<float>(fnd_param[4]), t, progress);

  // Steps 4 to 9: the regions, seed after seed.
  if (progress != nullptr) progress->progresschangesub("Processing frames");
  const int32_t p = find_regions(fnd_param, image, mask, t, progress);

  // Step 10.
  if (progress != nullptr) {
    progress->progressupdate(90);
    progress->progresschangesub("Cleaning found peaks");
  }
  if (p == 0) return found;

  // Steps 11 to 15.
  clean_and_order(fnd_param, mask, mask_excl, p, t, peak_list, found);
  if (progress != nullptr) progress->progressupdate(100);
  return found;
}

threshold_found peak_find_threshold(fnd_params fnd_param, cimage_i32 image, mask_i8 mask, cexcl_u8 mask_excl,
                                    peak_list_type& peak_list, progress_reporter* progress) {
  threshold_work work;
  return peak_find_threshold(fnd_param, image, mask, mask_excl, peak_list, work, progress);
}

threshold_found peak_find_threshold(fnd_params fnd_param, cimage_i32 image, mask_i8 mask,
                                    const excluded_regions_type& /*exclr*/, const excl_mask_type& mask_excl,
                                    peak_list_type& peak_list, threshold_work& work, progress_reporter* progress) {
  return peak_find_threshold(fnd_param, image, mask, mask_excl.view(), peak_list, work, progress);
}

namespace {

// ---------------------------------------------------------------------------
// Steps 2 and 3: the mask's first values, the blocks' background and
// threshold, and the bitmaps
// ---------------------------------------------------------------------------

// The blocks' geometry and every table sized for the image.
void size_tables(int32_t nrow, int32_t ncol, int32_t b, threshold_scratch& t) {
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
  for (auto* v : {&t.row_count, &t.row_top, &t.spare_count, &t.spare_top, &t.row_thr}) v->resize(rows);
  t.row_sum.resize(rows);
  t.spare_sum.resize(rows);
  t.cwords = (rows + 63) / 64;
  t.stage_open.resize(64 * t.cwords);
  t.stage_seed.resize(64 * t.cwords);
  t.dead.resize(t.cwords);
  t.seed_rows.assign(t.cwords, 0);
  for (int32_t z = seed_margin; z <= nrow - seed_margin + 1; ++z)
    t.seed_rows[static_cast<std::size_t>(z - 1) / 64] |= uint64_t{1} << ((z - 1) % 64);

  bitmaps& bm = t.bits;
  bm.words_per_row = (static_cast<std::size_t>(ncol) + 2 + 63) / 64;
  bm.gshift = std::bit_width(rows + 1);  // 2^gshift > nrow + 1
  const std::size_t gsize = std::size_t{1} << bm.gshift;
  bm.open.resize(bm.words_per_row * gsize);
  bm.seed.resize(bm.open.size());
  // The border rows, and the words of a row that hold no column (the
  // border's last bit alone), are never written by the groups.
  const std::size_t groups = static_cast<std::size_t>(ncol) / 64 + 1;
  for (std::size_t g = 0; g < bm.words_per_row; ++g) {
    uint64_t* const o = bm.open.data() + g * gsize;
    uint64_t* const e = bm.seed.data() + g * gsize;
    o[0] = e[0] = o[rows + 1] = e[rows + 1] = 0;
    if (g >= groups) {
      std::fill_n(o, rows + 2, 0);
      std::fill_n(e, rows + 2, 0);
    }
  }
}

// The mask's first values of a block column's columns (-1 on a zero count or
// an excluded pixel, else 0), and the sums of its rows over the columns of
// its blocks, four columns to a pass over the rows' sums, which would
// otherwise cost as much as the columns themselves. Returns the OR of the
// counted values: negative when one is.
int32_t first_values_of_columns(cimage_i32 image, cexcl_u8 excl, mask_i8 mask, int32_t x0, int32_t x1,
                                threshold_scratch& t) {
  const threshold_kernels& k = *t.kernels;
  const int32_t nrow = image.nrow, x_blocks = t.blk.nbx * t.blk.width;  // columns that belong to a block
  const auto stride = static_cast<std::size_t>(nrow);
  const block_column_rows rows{t.row_sum.data(), t.row_count.data(), t.row_top.data()};
  const block_column_rows spare{t.spare_sum.data(), t.spare_count.data(), t.spare_top.data()};
  int32_t bits = 0;
  for (int32_t x = x0; x <= x1;) {
    const uint8_t* const e = excl.empty() ? nullptr : excl.col(x);
    if (x > x_blocks) {
      k.first_values(image.col(x), e, mask.col(x), stride, 1, nrow, spare, true);
      ++x;
      continue;
    }
    const int32_t columns = x + 3 <= std::min(x1, x_blocks) ? 4 : 1;
    bits |= k.first_values(image.col(x), e, mask.col(x), stride, columns, nrow, rows, x == x0);
    x += columns;
  }
  return bits;
}

// The sums of one block's counted pixels (those not -1).
struct block_sums {
  int64_t sum = 0;
  int32_t n = 0, top = 0;
  bool negative = false;
};

// The sums of block row br of the block column bc from its rows' sums, which
// are exact where no count is negative and none of the block's could reach
// 2^32 over the block's width; else from its pixels.
block_sums sums_of_block(cimage_i32 image, cmask_i8 mask, int32_t br, int32_t bc, int32_t bits,
                         const threshold_scratch& t) {
  const block_table& k = t.blk;
  block_sums s;
  const auto z0 = static_cast<std::size_t>(br) * k.height;
  uint64_t sum = 0;
  for (std::size_t z = z0; z < z0 + static_cast<std::size_t>(k.height); ++z) {
    sum += t.row_sum[z];
    s.n += t.row_count[z];
    s.top = std::max(s.top, t.row_top[z]);
  }
  s.sum = static_cast<int64_t>(sum);
  if (bits >= 0 && static_cast<uint64_t>(s.top) * static_cast<uint64_t>(k.width) < (uint64_t{1} << 32)) return s;
  s = block_sums{};
  int32_t all = 0;
  for (int32_t x = bc * k.width + 1; x <= bc * k.width + k.width; ++x) {
    const int32_t* d = image.col(x) + z0;
    const int8_t* m = mask.col(x) + z0;
    for (int32_t z = 0; z < k.height; ++z) {
      const int32_t keep = m[z] + 1;  // the mask holds 0 or -1 here
      const int32_t v = d[z] & -keep;
      s.sum += v;
      all |= v;
      s.n += keep;
      s.top = std::max(s.top, v);
    }
  }
  s.negative = all < 0;
  return s;
}

// Counts above this in a block of mean m stand out of its counting noise by
// more than five standard deviations: the background leaves them out.
constexpr double clip_sigmas = 5.0;
double clip_level(float mean) {
  const double m = mean;
  return m + clip_sigmas * std::sqrt(m);
}
// Counts are integers: "v > limit" is "v > floor(limit)".
int32_t cut_of(double limit) { return static_cast<int32_t>(std::min(std::floor(limit), 2147483647.0)); }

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
struct block_of_counts {
  int32_t z0, z1, x0, x1;  // rows and columns
  int32_t live;            // its pixels not -1
  bool nonnegative;        // no count of them is negative
  std::size_t pixels() const { return static_cast<std::size_t>(z1 - z0 + 1) * static_cast<std::size_t>(x1 - x0 + 1); }
};

// The rounds in short: one pass over the block's counts splits them at a
// level `low` below the cuts to come (the last block's final cut less a
// margin): those at or below it are summed once, those above it and at or
// below the first cut go into a list, and each later round passes over the
// list alone, keeping the counts at or below its cut. A round whose cut
// falls below `low` would need the counts summed away: then false, and the
// rounds are made again in full (rounds_over_copy). The sums are exact
// integers either way, so both give the same mean. `final_cut` receives
// the cut of the last round.
bool rounds_over_split(cimage_i32 image, cmask_i8 mask, const block_of_counts& blk, float& mean, int32_t low,
                       threshold_scratch& t, int32_t& final_cut) {
  const threshold_kernels& k = *t.kernels;
  const std::size_t need = blk.pixels() + 16;  // a vector may write sixteen past the last
  if (t.block_counts.size() < need) t.block_counts.resize(need);
  int32_t* const list = t.block_counts.data();
  double limit = clip_level(mean);
  int32_t cut = cut_of(limit);
  low = std::min(low, cut);
  const bool all = static_cast<std::size_t>(blk.live) == blk.pixels();
  clip_split_sums s;
  k.clip_split(image.col(blk.x0) + (blk.z0 - 1), all ? nullptr : mask.col(blk.x0) + (blk.z0 - 1),
               static_cast<std::size_t>(image.nrow), blk.x1 - blk.x0 + 1, blk.z1 - blk.z0 + 1, low, cut, list, s);
  std::size_t listed = s.listed;
  int64_t listed_sum = 0;
  for (std::size_t i = 0; i < listed; ++i) listed_sum += list[i];
  float m = mean;
  // Each round leaves out at least one more pixel, or ends; the rounds of a
  // smooth spot are a handful to some tens.
  for (int round = 0; round < 64; ++round) {
    if (round > 0) {
      cut = cut_of(limit);
      if (cut < low) return false;
      listed_sum = 0;
      listed = k.clip_keep(list, listed, cut, listed_sum);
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
    if (next_limit >= limit || n == blk.live) {
      m = next;
      break;
    }
    m = next;
    limit = next_limit;
  }
  mean = m;
  return true;
}

// The rounds in full, each a pass over a copy of the block's counts (its
// pixels not -1 alone, when some are), which the rounds read as one run of
// memory; `copy` holds the block's pixels. With no negative count a round
// below 65536 needs no split sums.
float rounds_over_copy(cimage_i32 image, cmask_i8 mask, const block_of_counts& blk, float mean,
                       const threshold_kernels& k, int32_t* copy) {
  const auto h = static_cast<std::size_t>(blk.z1 - blk.z0 + 1);
  std::size_t len = 0;
  const bool all = static_cast<std::size_t>(blk.live) == blk.pixels();
  for (int32_t x = blk.x0; x <= blk.x1; ++x) {
    const int32_t* d = image.col(x) + (blk.z0 - 1);
    if (all) {
      std::copy(d, d + h, copy + len);
      len += h;
    } else {
      const int8_t* m = mask.col(x) + (blk.z0 - 1);
      for (std::size_t z = 0; z < h; ++z) {
        copy[len] = d[z];
        len += m[z] != mask_no_seed;
      }
    }
  }
  double limit = clip_level(mean);
  for (int round = 0; round < 64; ++round) {
    const int32_t cut = cut_of(limit);
    const clip_sums c = k.clip_round(copy, len, cut, blk.nonnegative && cut < 65536);
    if (c.n == 0) break;
    const float next = static_cast<float>(c.sum) / static_cast<float>(c.n);
    if (!(next > 0.0f)) {
      mean = next;
      break;
    }
    const double next_limit = clip_level(next);
    if (next_limit >= limit || static_cast<std::size_t>(c.n) == len) {
      mean = next;
      break;
    }
    mean = next;
    limit = next_limit;
  }
  return mean;
}

// The clipped background of a block; `last_cut`, the final cut of the last
// block clipped, puts the split of the next a few of its counting sigmas
// below it.
float clipped_background(cimage_i32 image, cmask_i8 mask, const block_of_counts& blk, float mean,
                         threshold_scratch& t, int32_t& last_cut) {
  const int32_t low = last_cut - std::max(4, static_cast<int32_t>(std::sqrt(std::max(last_cut, 0))));
  float m = mean;
  if (rounds_over_split(image, mask, blk, m, low, t, last_cut)) return m;
  if (t.block_counts.size() < blk.pixels()) t.block_counts.resize(blk.pixels());
  m = rounds_over_copy(image, mask, blk, mean, *t.kernels, t.block_counts.data());
  last_cut = cut_of(clip_level(m));
  return m;
}

// Step 3 for one block: its background bkg = nint(m) and threshold
// thr = nint(m + c sqrt(m)), from the mean m of its counted pixels (without
// a spot's, clipped_background).
void block_threshold(cimage_i32 image, cmask_i8 mask, int32_t br, int32_t bc, const block_sums& bs, float cutoff,
                     threshold_scratch& t, int32_t& last_cut) {
  block_table& k = t.blk;
  const block_of_counts blk{br * k.height + 1, br * k.height + k.height, bc * k.width + 1, bc * k.width + k.width,
                            bs.n, !bs.negative};
  const std::size_t kb = static_cast<std::size_t>(br) * k.nbx + bc;
  if (bs.n == 0) {
    k.bkg[kb] = k.thr[kb] = 0;
    return;
  }
  // The sum in single precision, pixel by pixel down the columns. With no
  // negative value and a total below 2^24 every partial sum is an exact
  // integer, and the exact total is the same number.
  float s = 0.0f;
  if (!bs.negative && bs.sum < 16777216) {
    s = static_cast<float>(bs.sum);
  } else {
    for (int32_t x = blk.x0; x <= blk.x1; ++x) {
      const int32_t* d = image.col(x);
      const int8_t* m = mask.col(x);
      for (int32_t z = blk.z0; z <= blk.z1; ++z)
        if (m[z - 1] != mask_no_seed) s += static_cast<float>(d[z - 1]);
    }
  }
  float mean = s / static_cast<float>(bs.n);
  if (mean > 0.0f && static_cast<double>(bs.top) > clip_level(mean))
    mean = clipped_background(image, mask, blk, mean, t, last_cut);
  // A block of negative counts has no counting sigma; its threshold is held
  // at 0 or more, so that a taken pixel can never be a seed again and the
  // scan always ends.
  const float root = mean > 0.0f ? std::sqrt(mean) : 0.0f;
  k.bkg[kb] = nint_sp(mean);
  k.thr[kb] = std::max(nint_sp(mean + cutoff * root), 0);
}

// The words of rows 1 .. nrow of one group of 64 columns (`rows`, one a
// row from row 1) from their columns' words (stage, cwords a column), 64 x
// 64 bits at a time.
void turn_group(const uint64_t* stage, std::size_t cwords, int32_t nrow, uint64_t* rows, const threshold_kernels& k) {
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
    k.transpose(a);
    std::copy_n(a, n, out);
  }
}

// The open pixels and the seeds of a block column's columns, whose rows'
// thresholds are in row_thr, into the bitmaps a group of 64 columns at a
// time.
void bitmaps_of_columns(cimage_i32 image, cmask_i8 mask, int32_t x0, int32_t x1, threshold_scratch& t) {
  const threshold_kernels& k = *t.kernels;
  const int32_t nrow = image.nrow, ncol = image.ncol;
  const std::size_t cwords = t.cwords, gsize = std::size_t{1} << t.bits.gshift;
  for (int32_t x = x0; x <= x1; ++x) {
    const std::size_t s = static_cast<std::size_t>(x) % 64;
    uint64_t* const so = t.stage_open.data() + s * cwords;
    uint64_t* const ss = t.stage_seed.data() + s * cwords;
    k.column_words(image.col(x), t.row_thr.data(), mask.col(x), nrow, so, t.dead.data());
    const bool seeds = x >= seed_margin && x <= ncol - seed_margin + 1;
    for (std::size_t h = 0; h < cwords; ++h) ss[h] = seeds ? so[h] & ~t.dead[h] & t.seed_rows[h] : 0;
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
      turn_group(t.stage_open.data(), cwords, nrow, t.bits.open.data() + g * gsize + 1, k);
      turn_group(t.stage_seed.data(), cwords, nrow, t.bits.seed.data() + g * gsize + 1, k);
    }
  }
}

// One pass over the image, a block column at a time (some hundreds of
// kilobytes, which stay in the cache): the mask's first values and the sums
// of the block column's rows, the background and threshold of its blocks,
// then its open pixels and seeds. Columns after the last whole block go
// with the last block column and take its thresholds.
void first_pass(cimage_i32 image, cexcl_u8 excl, mask_i8 mask, int32_t b, float cutoff, threshold_scratch& t,
                progress_reporter* progress) {
  const int32_t nrow = image.nrow, ncol = image.ncol;
  size_tables(nrow, ncol, b, t);
  const block_table& k = t.blk;
  int32_t last_cut = 0;  // the final cut of the last block clipped
  for (int32_t bc = 0; bc < k.nbx; ++bc) {
    const int32_t x0 = bc * k.width + 1, x1 = bc == k.nbx - 1 ? ncol : x0 + k.width - 1;
    const int32_t bits = first_values_of_columns(image, excl, mask, x0, x1, t);
    for (int32_t br = 0; br < k.nbz; ++br) {
      block_threshold(image, mask, br, bc, sums_of_block(image, mask, br, bc, bits, t), cutoff, t, last_cut);
      const int32_t z1 = br == k.nbz - 1 ? nrow : (br + 1) * k.height;
      std::fill(t.row_thr.data() + static_cast<std::size_t>(br) * k.height, t.row_thr.data() + z1,
                k.thr[static_cast<std::size_t>(br) * k.nbx + bc]);
    }
    bitmaps_of_columns(image, mask, x0, x1, t);
    if (progress != nullptr)
      progress->progressupdate(static_cast<int32_t>(30.0f * static_cast<float>(x1) / static_cast<float>(ncol)));
  }
  bitmaps& bm = t.bits;
  const std::size_t groups = static_cast<std::size_t>(ncol) / 64 + 1, gsize = std::size_t{1} << bm.gshift;
  bm.sw = (bm.words_per_row + 63) / 64;
  bm.seed_any.assign((static_cast<std::size_t>(nrow) + 2) * bm.sw, 0);
  for (std::size_t g = 0; g < groups; ++g) {
    const uint64_t* const e = bm.seed.data() + g * gsize;
    for (int32_t z = 1; z <= nrow; ++z)
      if (e[z] != 0) bm.seed_word_set(z, static_cast<int32_t>(g));
  }
}

// ---------------------------------------------------------------------------
// Steps 4 to 9: the regions
// ---------------------------------------------------------------------------

struct pixel {
  int32_t z = 0, x = 0;
};

// Step 5: the first seed in row order from the start of row `from`; none
// (z = 0) when no row down to the seed area's last holds one.
pixel next_seed(const bitmaps& bm, int32_t from, int32_t last_row) {
  for (int32_t z = from; z <= last_row; ++z)
    for (std::size_t j = 0; j < bm.sw; ++j) {
      const uint64_t any = bm.seed_any[static_cast<std::size_t>(z) * bm.sw + j];
      if (any == 0) continue;
      const auto w = static_cast<int32_t>(j * 64) + std::countr_zero(any);
      return {z, w * 64 + std::countr_zero(bm.seed[bm.word(z, w)])};
    }
  return {};
}

// Step 6: the square tracing of the region's boundary over the open pixels,
// from the seed going (dz, dx) = (0, +1): inside, the trace records the
// pixel in the extents and turns to (dx, -dz), outside it turns to
// (-dx, dz); then it steps, and it stops on the seed going up or right.
// Beyond the image every pixel is outside (the bitmaps' border): a region
// that reaches the image's outer rows or columns is traced as if the image
// went on with background (the trace comes back from one step off the
// image at once). Returns the region's top and bottom rows.
//
// The steps from one pixel inside to the next are taken at once: from a
// pixel P inside, reached going d, the trace comes to P + l (l = (dx, -dz)),
// then P + l + d, then P + d, then P again, and stops at the first of them
// inside, going l, d, r = (-dx, dz) or -d. The three pixels are read side
// by side, and inside and outside, which alternate without a pattern, are
// taken without a branch on them.
std::pair<int32_t, int32_t> trace_boundary(const bitmaps& bm, pixel seed, int32_t* xmin, int32_t* xmax) {
  const int32_t z0 = seed.z, x0 = seed.x;
  int32_t ztop = z0, zmax = z0;
  int32_t z = z0, x = x0, dz = 0, dx = 1;
  xmax[z0] = std::max(xmax[z0], x0);
  xmin[z0] = std::min(xmin[z0], x0);
  for (;;) {
    const int32_t lz = dx, lx = -dz;
    const bool in1 = bm.is_open(z + lz, x + lx), in2 = bm.is_open(z + lz + dz, x + lx + dx),
               in3 = bm.is_open(z + dz, x + dx);
    const int32_t nz = in1 ? z + lz : in2 ? z + lz + dz : in3 ? z + dz : z;
    const int32_t nx = in1 ? x + lx : in2 ? x + lx + dx : in3 ? x + dx : x;
    const int32_t ndz = in1 ? lz : in2 ? dz : in3 ? -lz : -dz;
    const int32_t ndx = in1 ? lx : in2 ? dx : in3 ? -lx : -dx;
    z = nz;
    x = nx;
    dz = ndz;
    dx = ndx;
    if (z == z0 && x == x0 && (dz == -1 || dx == 1)) break;
    xmax[z] = std::max(xmax[z], x);
    xmin[z] = std::min(xmin[z], x);
    zmax = std::max(zmax, z);
    ztop = std::min(ztop, z);
  }
  return {ztop, zmax};
}

// A region's box, rows ztop .. zmax and columns xl .. xr, and how its
// counts are read: from a tile of its rows (ts counts a row, whose first is
// that of column cx = 64 gl, the first of the box's first word) or, for a
// box too large for one, row by row from the image. Its pixels as the fill
// takes them: by rows of the box, ng words a row for the words
// gl .. gl + ng - 1 of the bitmaps' rows.
struct region_box {
  int32_t ztop, zmax, xl, xr;
  int32_t gl, ng, cx;
  bool tiled;
  std::size_t ts;
  uint64_t* taken;
  std::size_t taken_words(int32_t z) const { return static_cast<std::size_t>(z - ztop) * static_cast<std::size_t>(ng); }
};

// The box of the traced region, with its counts copied into the tile when
// they fit.
region_box box_of(cimage_i32 image, int32_t ztop, int32_t zmax, threshold_scratch& t) {
  int32_t xl = image.ncol + 1, xr = 0;
  for (int32_t z = ztop; z <= zmax; ++z) {
    xl = std::min(xl, t.xmin[z]);
    xr = std::max(xr, t.xmax[z]);
  }
  region_box box{ztop, zmax, xl, xr, xl / 64, xr / 64 - xl / 64 + 1, 64 * (xl / 64), false, 0, nullptr};
  const auto th = static_cast<std::size_t>(zmax - ztop + 1);
  // The tile's rows leave room for a vector past the box's last column.
  box.ts = static_cast<std::size_t>(box.ng) * 64 + 16;
  if (box.ts * th <= tile_max) {
    if (t.tile.size() < box.ts * th) t.tile.assign(box.ts * th, 0);
    box.tiled = true;
    t.kernels->copy_box(image.data, static_cast<std::size_t>(image.nrow), ztop, static_cast<int32_t>(th), xl,
                        xr - xl + 1, t.tile.data() + (xl - box.cx), box.ts);
  } else if (t.row_counts.size() < box.ts) {
    t.row_counts.assign(box.ts, 0);
  }
  const std::size_t words = th * static_cast<std::size_t>(box.ng);
  if (t.taken.size() < words) t.taken.resize(words);
  std::fill_n(t.taken.data(), words, 0);
  box.taken = t.taken.data();
  return box;
}

// The counts of row z of the box from column cx on, at least over the
// columns xa .. xb: the tile's row, or the row gathered from the image.
const int32_t* box_row(cimage_i32 image, const region_box& box, int32_t z, int32_t xa, int32_t xb,
                       threshold_scratch& t) {
  if (box.tiled) return t.tile.data() + static_cast<std::size_t>(z - box.ztop) * box.ts;
  int32_t* const row = t.row_counts.data();
  for (int32_t x = xa; x <= xb; ++x) row[x - box.cx] = image(z, x);
  return row;
}

// Bits lo .. hi (0 .. 63) of a word.
uint64_t bit_range(int32_t lo, int32_t hi) { return (~uint64_t{0} << lo) & (~uint64_t{0} >> (63 - hi)); }

// One region's sums, in the order the fill takes its pixels.
struct region_sums {
  int32_t npix = 0;
  int64_t s = 0;  // a 32-bit sum in the original arithmetic; 64 bits cannot wrap
  float i = 0, sz = 0, sx = 0, szv = 0, sxv = 0;
  bool edge = false;  // a pixel lies on the image's outer rows or columns
};

// Whole numbers of one sign whose total is within 2^24 sum exactly.
constexpr int64_t exact_float_sum = int64_t{1} << 24;

// Step 7 over the box's rows: the open pixels of each row's extent are the
// region's; they leave the open pixels and the seeds, and go into the box's
// words. Each row's terms are made first, then summed in order: the sums
// chain from pixel to pixel, four of the fill side by side in the lanes of
// one vector (Szv, Sxv, I, Sx), and beside them the three of the moments
// waiting in the queue in another, region after region.
//
// The sum of the rows, Sz, is taken as an integer: while all of a sum's
// terms are whole numbers of one sign and its total lies within 2^24, every
// partial sum in single precision is exact, and the integer total is the
// same number; beyond that it is made again in single precision.
region_sums fill_region(cimage_i32 image, const region_box& box, threshold_scratch& t) {
  const threshold_kernels& k = *t.kernels;
  const block_table& blk = t.blk;
  bitmaps& bm = t.bits;
  moment_queue& q = t.waiting;
  const int32_t nrow = image.nrow, ncol = image.ncol;
  const lanes4* const mt = q.terms.data();
  lanes4 msum{};
  std::size_t mi = q.next, mend = 0;
  const auto load_head = [&] {
    if (q.empty()) return;
    msum = q.regions[q.head].sums;
    mend = q.regions[q.head].end;
  };
  load_head();
  lanes4* const terms = t.row_terms.data();
  region_sums r;
  int64_t sumz = 0;
  lanes4 fsum{};
  for (int32_t z = box.ztop; z <= box.zmax; ++z) {
    const int32_t xa = t.xmin[z], xb = t.xmax[z];
    if (xa > xb) continue;
    const int32_t* const row = box_row(image, box, z, xa, xb, t);
    uint64_t* const taken = box.taken + box.taken_words(z);
    const int32_t* const bkg_row = blk.bkg.data() + blk.row_base[z];
    const auto fz = static_cast<float>(z);
    r.edge |= (xa == 1 && bm.is_open(z, 1)) || (xb == ncol && bm.is_open(z, ncol));
    int32_t n = 0;
    // Block by block: one background over each stretch.
    for (int32_t x0 = xa; x0 <= xb;) {
      const int32_t x1 = blk.stretch_end(x0, xb);
      const int32_t bk = bkg_row[blk.col_off[x0]];
      for (int32_t w = x0 / 64; w <= x1 / 64; ++w) {
        const int32_t base = w * 64;
        const std::size_t i = bm.word(z, w);
        const uint64_t bits = bm.open[i] & bit_range(std::max(x0 - base, 0), std::min(x1 - base, 63));
        if (bits == 0) continue;
        bm.open[i] &= ~bits;
        if ((bm.seed[i] & bits) != 0 && (bm.seed[i] &= ~bits) == 0) bm.seed_word_clear(z, w);
        taken[w - box.gl] |= bits;
        n += k.fill_terms(row, box.cx, bits, base, bk, fz, terms + n, r.s);
      }
      x0 = x1 + 1;
    }
    int32_t j = 0;
    while (j < n && !q.empty()) {
      const auto both = static_cast<int32_t>(std::min<std::size_t>(static_cast<std::size_t>(n - j), mend - mi));
      for (int32_t e = 0; e < both; ++e, ++j, ++mi) {
        fsum += terms[j];
        msum += mt[mi];
      }
      if (mi == mend) {
        q.regions[q.head].sums = msum;
        ++q.head;
        load_head();
      }
    }
    for (; j < n; ++j) fsum += terms[j];
    r.npix += n;
    sumz += static_cast<int64_t>(z) * n;
    // A pixel of the image's outer rows taken.
    r.edge |= (z == 1 || z == nrow) && n > 0;
  }
  q.next = mi;
  if (!q.empty()) q.regions[q.head].sums = msum;
  r.szv = fsum[0];
  r.sxv = fsum[1];
  r.i = fsum[2];
  r.sx = fsum[3];
  r.sz = static_cast<float>(sumz);
  if (sumz > exact_float_sum) {
    float sz = 0;
    for (int32_t z = box.ztop; z <= box.zmax; ++z) {
      const uint64_t* const taken = box.taken + box.taken_words(z);
      const auto fz = static_cast<float>(z);
      for (int32_t g = 0; g < box.ng; ++g)
        for (int32_t c = std::popcount(taken[g]); c > 0; --c) sz += fz;
    }
    r.sz = sz;
  }
  return r;
}

// The region's pixels marked 3. A few are marked one by one; the others
// column by column, their words turned 64 x 64 at a time, so that each
// column's page is visited once.
void mark_region(mask_i8 mask, const region_box& box, int32_t npix, const threshold_kernels& k) {
  const int32_t th = box.zmax - box.ztop + 1;
  const auto ng = static_cast<std::size_t>(box.ng);
  const auto stride = static_cast<std::size_t>(mask.nrow);
  if (npix < 256) {
    for (int32_t z = box.ztop; z <= box.zmax; ++z) {
      const uint64_t* const taken = box.taken + box.taken_words(z);
      for (std::size_t g = 0; g < ng; ++g)
        for (uint64_t bits = taken[g]; bits != 0; bits &= bits - 1)
          mask((z), (box.gl + static_cast<int32_t>(g)) * 64 + std::countr_zero(bits)) = mask_region;
    }
    return;
  }
  uint64_t a[64];
  for (int32_t r0 = 0; r0 < th; r0 += 64) {
    const int32_t n = std::min(64, th - r0);
    for (std::size_t g = 0; g < ng; ++g) {
      uint64_t any = 0;
      for (int32_t j = 0; j < 64; ++j) {
        a[j] = j < n ? box.taken[static_cast<std::size_t>(r0 + j) * ng + g] : 0;
        any |= a[j];
      }
      if (any == 0) continue;
      k.transpose(a);
      // Column 0 is the border and holds no pixel: x0 - 1 is never taken.
      const int32_t x0 = (box.gl + static_cast<int32_t>(g)) * 64, z0 = box.ztop + r0;
      if (x0 == 0) a[0] = 0;
      int8_t* const col0 =
          mask.data + static_cast<std::ptrdiff_t>(x0 - 1) * static_cast<std::ptrdiff_t>(stride) + (z0 - 1);
      k.mark_columns(a, col0, stride, mask.nrow - (z0 - 1));
    }
  }
}

// Step 8.1 for a region too small: every mark 3 in its rows' extents
// becomes 0; its pixels stay taken.
void unmark_region(mask_i8 mask, const region_box& box, const threshold_scratch& t) {
  for (int32_t z = box.ztop; z <= box.zmax; ++z)
    for (int32_t x = t.xmin[z]; x <= t.xmax[z]; ++x)
      if (mask(z, x) == mask_region) mask(z, x) = mask_none;
}

// Step 9: the terms of the second moments about (pz, px) of the pixels of
// the extents above their threshold (in the image, so that pixels of
// earlier regions count too), each weighed by its share 1 / ri of the
// intensity, in order, after the last of the queue.
void queue_moment_terms(cimage_i32 image, const region_box& box, float ri, float pz, float px, std::size_t entry,
                        threshold_scratch& t) {
  const threshold_kernels& k = *t.kernels;
  const block_table& blk = t.blk;
  moment_queue& q = t.waiting;
  std::size_t room = 0;
  for (int32_t z = box.ztop; z <= box.zmax; ++z) room += static_cast<std::size_t>(std::max(t.xmax[z] - t.xmin[z] + 1, 0));
  q.reserve(room);
  lanes4* const out = q.terms.data() + q.tail;
  int32_t n = 0;
  for (int32_t z = box.ztop; z <= box.zmax; ++z) {
    const int32_t xa = t.xmin[z], xb = t.xmax[z];
    if (xa > xb) continue;
    const int32_t rb = blk.row_base[z];
    const int32_t* const row = box_row(image, box, z, xa, xb, t);
    const float ddz = static_cast<float>(z) - pz;
    for (int32_t x0 = xa; x0 <= xb;) {
      const int32_t x1 = blk.stretch_end(x0, xb);
      const int32_t b = blk.col_off[x0];
      n += k.moment_terms(row, box.cx, x0, x1, blk.thr[rb + b], blk.bkg[rb + b], ri, px, ddz, out + n);
      x0 = x1 + 1;
    }
  }
  q.tail += static_cast<std::size_t>(n);
  q.regions.push_back({entry, q.tail});
}

// The ellipses of the regions whose moments' sums are complete.
void ellipses_of_summed(threshold_scratch& t) {
  moment_queue& q = t.waiting;
  for (; q.done < q.head; ++q.done) {
    const moment_queue::region& w = q.regions[q.done];
    peak_type& e = t.found[w.entry];
    const float sxx = w.sums[0], szz = w.sums[1], szx = w.sums[2];
    sigma_ellipse(mat2f{{{sxx, szx}, {szx, szz}}}, e.lmax, e.lmin, e.axis_angle);
  }
}

int32_t find_regions(fnd_params fnd_param, cimage_i32 image, mask_i8 mask, threshold_scratch& t,
                     progress_reporter* progress) {
  const int32_t nrow = image.nrow, ncol = image.ncol, min_area = fnd_param[2];
  bitmaps& bm = t.bits;
  t.xmin.assign(static_cast<std::size_t>(nrow) + 2, ncol + 1);
  t.xmax.assign(static_cast<std::size_t>(nrow) + 2, 0);
  // A row's terms, and the sixteen that a vector may write past its last.
  t.row_terms.resize(static_cast<std::size_t>(ncol) + 16);
  t.waiting.clear();
  int32_t restart = seed_margin;  // the row where the scan restarts after a region
  int32_t p = 0;
  for (;;) {
    // Step 5: the next seed.
    const pixel seed = next_seed(bm, restart, nrow - seed_margin + 1);
    if (seed.z != 0) ++p;
    if (progress != nullptr) progress->progressupdate(30 + p % 60);
    if (p == max_threshold_peaks) {
      std::puts(("=> WARNING! maximum number of peaks reached! " + vorx::write_i(max_threshold_peaks - 1, 6) +
                 " ... Increase the CutOff!, now at: " + vorx::write_i(fnd_param[4], 3))
                    .c_str());
      p = max_threshold_peaks - 1;
      break;
    }
    if (seed.z == 0) break;
    restart = seed.z;

    // Step 6: its boundary.
    const auto [ztop, zmax] = trace_boundary(bm, seed, t.xmin.data(), t.xmax.data());

    // Step 7: its pixels taken and marked 3, from its top row: a region may
    // reach above its seed's row over open pixels that are no seeds (those
    // marked -1, and those of the image's first two rows and columns),
    // which are its pixels like the others.
    const region_box box = box_of(image, ztop, zmax, t);
    const region_sums r = fill_region(image, box, t);
    ellipses_of_summed(t);
    mark_region(mask, box, r.npix, *t.kernels);

    // Step 8: a peak, or not.
    if (r.npix < min_area) {
      unmark_region(mask, box, t);
      --p;
    } else {
      peak_type e;
      e.cdm = {r.sz / static_cast<float>(r.npix), r.sx / static_cast<float>(r.npix)};
      e.pos = {r.szv / r.i, r.sxv / r.i};
      // A region whose values do not stand above its background (a negative
      // cut-off) has no weighted centre; it is dropped like one whose centre
      // lies off the image.
      const bool centred = std::isfinite(e.pos[0]) && std::isfinite(e.pos[1]) && std::fabs(e.pos[0]) < 2.0e9f &&
                           std::fabs(e.pos[1]) < 2.0e9f;
      const int32_t zr = centred ? nint_sp(e.pos[0]) : 0, xr = centred ? nint_sp(e.pos[1]) : 0;
      if (zr < 1 || xr < 1 || zr > nrow || xr > ncol) {
        std::puts("  WARNING: indices of peak outside the frame!  ... peak discarded");
        --p;
      } else {
        // A pixel marked -1 becomes a seed once marked 1, when it is open.
        if (mask(zr, xr) == mask_no_seed && zr >= seed_margin && zr <= nrow - seed_margin + 1 &&
            xr >= seed_margin && xr <= ncol - seed_margin + 1 && bm.is_open(zr, xr)) {
          bm.seed[bm.word(zr, xr / 64)] |= uint64_t{1} << (xr % 64);
          bm.seed_word_set(zr, xr / 64);
        }
        mask(zr, xr) = mask_peak;
        // Step 9: the moments' terms over the same ranges, whose sums run
        // beside the fills of the regions after this one; then the entry.
        queue_moment_terms(image, box, r.i, e.pos[0], e.pos[1], static_cast<std::size_t>(p - 1), t);
        e.npix = r.npix;
        e.intensity = static_cast<float>(r.s);
        if (t.found.size() < static_cast<std::size_t>(p)) {
          t.found.resize(static_cast<std::size_t>(p));
          t.at_edge.resize(t.found.size());
        }
        t.found[static_cast<std::size_t>(p - 1)] = e;
        t.at_edge[static_cast<std::size_t>(p - 1)] = r.edge;
      }
    }
    for (int32_t z = ztop; z <= zmax; ++z) {
      t.xmin[z] = ncol + 1;
      t.xmax[z] = 0;
    }
  }
  // The moments still waiting, alone.
  moment_queue& q = t.waiting;
  for (; q.head < q.regions.size(); ++q.head) {
    moment_queue::region& w = q.regions[q.head];
    for (; q.next < w.end; ++q.next) w.sums += q.terms[q.next];
  }
  ellipses_of_summed(t);
  return p;
}

// ---------------------------------------------------------------------------
// Steps 11 to 15: the cleaning and the order by intensity
// ---------------------------------------------------------------------------

void clean_and_order(fnd_params fnd_param, mask_i8 mask, cexcl_u8 mask_excl, int32_t p, const threshold_scratch& t,
                     peak_list_type& peak_list, threshold_found& found) {
  // Step 11: by nearest column, then nearest row, then the order found.
  std::vector<int32_t> key_z(static_cast<std::size_t>(p)), key_x(key_z.size()), ident(key_z.size()),
      by_z(key_z.size()), order(key_z.size());
  for (int32_t i = 0; i < p; ++i) {
    key_z[i] = nint_sp(t.found[i].pos[0]);
    key_x[i] = nint_sp(t.found[i].pos[1]);
    ident[i] = i + 1;
  }
  vorx::in_sort(key_z, p, ident, by_z);
  vorx::in_sort(key_x, p, by_z, order);
  std::vector<peak_type> ordered(static_cast<std::size_t>(p));
  for (int32_t i = 0; i < p; ++i) ordered[i] = t.found[static_cast<std::size_t>(order[i] - 1)];
  std::vector<uint8_t> gone(ordered.size(), 0);
  const auto remove = [&](int32_t i) {
    gone[i] = 1;
    mask(nint_sp(ordered[i].pos[0]), nint_sp(ordered[i].pos[1])) = mask_none;
  };
  // Step 12: centres on excluded pixels.
  if (!mask_excl.empty())
    for (int32_t i = 0; i < p; ++i)
      if (mask_excl(nint_sp(ordered[i].pos[0]), nint_sp(ordered[i].pos[1])) != 0) remove(i);
  // Step 13: weak peaks.
  for (int32_t i = 0; i < p; ++i)
    if (ordered[i].intensity < 1.0f) remove(i);
  // Step 14: the weaker of two closer than d; d squared in 64 bits, as a
  // distance from a job file may exceed 46340.
  const int32_t min_dist = fnd_param[0];
  const float d2 = static_cast<float>(static_cast<int64_t>(min_dist) * min_dist);
  for (int32_t i = 0; i + 1 < p; ++i) {
    const peak_type& a = ordered[i];
    const int32_t ax = nint_sp(a.pos[1]);
    for (int32_t j = i + 1; j < p; ++j) {
      const peak_type& c = ordered[j];
      if (nint_sp(c.pos[1]) - ax > min_dist) break;
      const float ddz = a.pos[0] - c.pos[0], ddx = a.pos[1] - c.pos[1];
      if (ddz * ddz + ddx * ddx < d2) remove(a.intensity <= c.intensity ? i : j);
    }
  }
  // Step 15: the peaks kept, by decreasing intensity.
  std::vector<peak_type> kept;
  std::vector<uint8_t> kept_at_edge;
  kept.reserve(ordered.size());
  for (int32_t i = 0; i < p; ++i)
    if (!gone[i]) {
      kept.push_back(ordered[i]);
      kept_at_edge.push_back(t.at_edge[static_cast<std::size_t>(order[i] - 1)]);
    }
  const auto n = static_cast<int32_t>(kept.size());
  std::vector<float> inten(kept.size());
  for (int32_t i = 0; i < n; ++i) inten[i] = kept[i].intensity;
  std::vector<int32_t> idx(kept.size());
  if (n > 0) vorx::sort_r(inten, n, idx);
  peak_list.n = n;
  peak_list.peak.resize(kept.size());
  for (int32_t i = 0; i < n; ++i) {
    const auto from = static_cast<std::size_t>(idx[n - 1 - i] - 1);
    peak_list.peak[i] = kept[from];
    if (kept_at_edge[from] != 0) found.edge_peaks.push_back(i + 1);
  }
}

}  // namespace

float clipped_block_background(cimage_i32 image, int32_t z0, int32_t z1, int32_t x0, int32_t x1,
                               std::vector<int32_t>& counts) {
  int64_t sum = 0;
  int32_t top = std::numeric_limits<int32_t>::min();
  bool nonnegative = true;
  for (int32_t x = x0; x <= x1; ++x) {
    const int32_t* d = image.col(x);
    for (int32_t z = z0; z <= z1; ++z) {
      const int32_t v = d[z - 1];
      sum += v;
      top = std::max(top, v);
      nonnegative = nonnegative && v >= 0;
    }
  }
  const block_of_counts blk{z0, z1, x0, x1, (z1 - z0 + 1) * (x1 - x0 + 1), nonnegative};
  float mean = static_cast<float>(sum) / static_cast<float>(blk.live);
  if (mean > 0.0f && static_cast<double>(top) > clip_level(mean)) {
    if (counts.size() < blk.pixels()) counts.resize(blk.pixels());
    mean = rounds_over_copy(image, cmask_i8(), blk, mean, threshold_kernels_for_machine(), counts.data());
  }
  return mean;
}

// ---------------------------------------------------------------------------
// The ellipse of a region
// ---------------------------------------------------------------------------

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

}  // namespace tessaryne
