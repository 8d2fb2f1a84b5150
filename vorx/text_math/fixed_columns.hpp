// vorx/text_math/fixed_columns.hpp: the Iw and Fw.d fields of one column
// of many records at once (the listing of every reflection of a job puts
// millions of them), behind one table of entry points per width of lanes
// and instruction set.
//
// A column's fields are formed W values at a time in the lanes of the
// compiler's vector types: the value times 10^d rounded, its eight digits,
// their leading zeros blanked, the sign and the point, each step the one
// put_i and put_f (record_block.hpp) take for a field, on every lane at
// once. A field the lanes cannot form (past eight digits, NaN, too wide for
// its room) is put by put_i or put_f. Each field is the characters of
// write_i or write_f. A field is stored as 8 bytes (w up to 8) or 16 (w up
// to 16), and what passes its w characters is for the fields after it to
// write over, as put_i and put_f store theirs: the columns of a record go
// from its first to its last, whose field must end on its own 8 or 16
// bytes (or be followed by room). Every table gives the same characters,
// and the tests run every table the processor can run against write_i and
// write_f.
#ifndef VORX_TEXT_MATH_FIXED_COLUMNS_HPP
#define VORX_TEXT_MATH_FIXED_COLUMNS_HPP

#include <cstddef>
#include <cstdint>
#include <span>

namespace vorx {

struct column_kernels {
  const char* name;          // "8 lanes, x86-64-v3": the width and the instruction set
  const char* instructions;  // "x86-64-v3": the set, by the name of its target
  int32_t lanes;

  // Fw.d of v[0..n), field i at out + i * stride (w from 1 to 16; every
  // other field goes through write_f).
  void (*fixed)(const float* v, std::size_t n, int32_t w, int32_t d, char* out, std::size_t stride);
  // Iw of v[0..n), as above.
  void (*integers)(const int32_t* v, std::size_t n, int32_t w, char* out, std::size_t stride);
};

// Every table, the widest instruction set first; those this processor runs;
// the machine's own (the first it runs).
std::span<const column_kernels> column_kernel_tables();
bool column_kernels_run_here(const column_kernels& k);
const column_kernels& column_kernels_for_machine();

}  // namespace vorx

#endif
