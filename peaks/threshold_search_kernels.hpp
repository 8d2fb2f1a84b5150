// peaks/threshold_search_kernels.hpp: the machine kernels of the threshold
// search (threshold_search.cpp) behind one table of entry points.
//
// Each kernel is written once, over its lane width, with the compiler's
// vector types; a table holds the kernels of one width compiled for one
// instruction set. The search takes the table of its work record, the
// machine's by default: sixteen lanes on a processor with AVX-512, eight
// with AVX2, four on any other x86-64 processor. Every table gives the same
// results to the bit, and the tests run every table the processor can run,
// sixteen lanes among them (compiled as narrower operations where the
// processor has no wider ones), so that the source of every path runs on
// any machine.
#ifndef TESSARYNE_PEAKS_THRESHOLD_SEARCH_KERNELS_HPP
#define TESSARYNE_PEAKS_THRESHOLD_SEARCH_KERNELS_HPP

#include <cstddef>
#include <cstdint>
#include <span>

#include "peaks/work_memory.hpp"

namespace tessaryne {

// Four floats side by side in the lanes of one vector: four sums that run
// together, one add a pixel, each lane rounding as a sum of its own would.
using lanes4 = float __attribute__((vector_size(16)));

// The rows of one block column, summed over its columns: the sum (modulo
// 2^32), the number and the largest of the counted pixels of each row (those
// not marked -1, taken as 0 at least).
struct block_column_rows {
  uint32_t* sum;
  int32_t* count;
  int32_t* top;
};

// One pass of the background's clipping over a block's counts split at a
// level `low`: those at or below it summed, those above it and at or below
// the cut listed for the later rounds.
struct clip_split_sums {
  int64_t base_sum = 0;
  int32_t base_n = 0;
  std::size_t listed = 0;
};

// The exact sum and the number of the counts at or below a limit.
struct clip_sums {
  int64_t sum = 0;
  int32_t n = 0;
};

struct threshold_kernels {
  const char* name;          // "8 lanes, x86-64-v3": the width and the instruction set
  const char* instructions;  // "x86-64-v3": the set, by the name of its target
  int32_t lanes;             // 32-bit lanes of a vector

  // The pass over the image.
  //
  // The mask's first values of `columns` (1 or 4) adjacent columns of nrow
  // rows, `stride` apart in the image d, the exclusion mask e (null: none)
  // and the mask m alike: -1 on a zero count or an excluded pixel, else 0;
  // the counted pixels go into the block column's rows, started afresh when
  // `first`. Returns the OR of the counted values, negative when one is.
  int32_t (*first_values)(const int32_t* d, const uint8_t* e, int8_t* m, std::size_t stride, int32_t columns,
                          int32_t nrow, const block_column_rows& rows, bool first);
  // A column's words, 64 rows to a word: the counts above the threshold t of
  // their rows (open) and the pixels marked -1 (dead).
  void (*column_words)(const int32_t* d, const int32_t* t, const int8_t* m, int32_t nrow, uint64_t* open,
                       uint64_t* dead);
  // A 64 x 64 matrix of bits, a word a row, turned over: a[i] bit j and
  // a[j] bit i change places.
  void (*transpose)(uint64_t a[64]);

  // The background's clipping.
  //
  // The h counts of each of w columns of d, `stride` apart (those whose mark
  // in m is not -1; m null: all), split at low and cut into s, the listed
  // ones from list[s.listed] on (a vector may write sixteen past the last).
  void (*clip_split)(const int32_t* d, const int8_t* m, std::size_t stride, int32_t w, int32_t h, int32_t low,
                     int32_t cut, int32_t* list, clip_split_sums& s);
  // The n listed counts at or below cut kept, in order, at the start of the
  // list; their sum added to `sum`. Returns their number.
  std::size_t (*clip_keep)(int32_t* list, std::size_t n, int32_t cut, int64_t& sum);
  // The counts of d[0 .. n-1] at or below limit. `small`: no count is
  // negative and the limit is below 65536.
  clip_sums (*clip_round)(const int32_t* d, std::size_t n, int32_t limit, bool small);

  // Regions.
  //
  // A box of counts, rows ztop .. ztop + th - 1 and columns xl .. xl + tw - 1
  // of the image (column-major, `stride` rows), copied into rows of a tile,
  // `ts` counts a row from `tile`; the copy may write up to sixteen counts
  // past each row's last.
  void (*copy_box)(const int32_t* img, std::size_t stride, int32_t ztop, int32_t th, int32_t xl, int32_t tw,
                   int32_t* tile, std::size_t ts);
  // The pixels `bits` of the word of columns base .. base + 63 of a row
  // whose count of column x is row[x - cx] (readable up to sixteen past the
  // word), background bk: their terms (z v, x v, v, x) with v the count
  // above the background, in the order of the columns, from out on (a
  // vector may write sixteen records past the last), and the sum of the
  // values added to `sum`. Returns their number.
  int32_t (*fill_terms)(const int32_t* row, int32_t cx, uint64_t bits, int32_t base, int32_t bk, float fz,
                        lanes4* out, int64_t& sum);
  // The second moments' terms ((w dx) dx, (w dz) dz, (w dz) dx, 0) of the
  // pixels above the threshold th of the columns x0 .. x1 of such a row,
  // with w = (count - bk) / ri and dx = x - px, from out on. Returns their
  // number.
  int32_t (*moment_terms)(const int32_t* row, int32_t cx, int32_t x0, int32_t x1, int32_t th, int32_t bk, float ri,
                          float px, float ddz, lanes4* out);
  // The marks 3 of 64 columns (the bits a[s] of column s, `stride` apart
  // from col0, of the rows from col0's on, of which `rows` are the image's).
  void (*mark_columns)(const uint64_t a[64], int8_t* col0, std::size_t stride, int32_t rows);
};

// Every table built, the machine's choice among them.
std::span<const threshold_kernels> threshold_kernel_tables();
// Whether this processor has the instructions of a table.
bool threshold_kernels_run_here(const threshold_kernels& k);
// The widest table this processor runs at its full width.
const threshold_kernels& threshold_kernels_for_machine();
// The kernels of a work record's searches from now on (the machine's when
// none was given).
void threshold_work_use(threshold_work& work, const threshold_kernels& k);

}  // namespace tessaryne

#endif
