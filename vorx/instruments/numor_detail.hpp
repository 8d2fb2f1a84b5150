// vorx/instruments/numor_detail.hpp: what the numor readers share.
#ifndef VORX_INSTRUMENTS_NUMOR_DETAIL_HPP
#define VORX_INSTRUMENTS_NUMOR_DETAIL_HPP

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vorx/instruments/qvt_instrm_data.hpp"

namespace vorx::numor_detail {

void fail(std::string_view why);

// The file as 80-character lines; empty when it has none.
std::vector<std::string> load_lines(std::string_view filename);

// First and last line of block l (from 1) of kind k (1..7), zeros when the
// file has no such block.
struct block {
  int32_t first = 0, last = 0;
  bool exists() const { return first > 0; }
};
block block_of(const numor_blocks_type& blocks, int k, int32_t l);

// The frame number written as the readers name it: an I5 field, trimmed.
std::string frame_text(int32_t frame);
// A numor in six digits with leading zeros.
std::string numor_text(int32_t numor);

// Whether groups of per_group values each, per_line to a line, fit in the
// given number of lines: what a header announces must be in the file.
bool file_holds(int64_t lines, int64_t groups, int64_t per_group, int64_t per_line);
// The refusal of a header that asks for more (what: "counts", "angles")
// than its file holds.
void header_exceeds_file(int32_t numor, std::string_view what);

// The refusal of a header that announces fewer than no frames, detector
// cells or angles ("frames", "detector cells", "angles"); false then.
bool counts_not_negative(int32_t numor, int32_t frames, int32_t cells, int32_t angles);

// Characters i..j (from 1) of a text, blank past its end.
std::string chars(std::string_view s, std::size_t i, std::size_t j);

// Value k (from 1) of the block just read, reals or integers; 0 past the
// values it holds.
inline float fval(const numor_blocks_type& blocks, int32_t k) {
  return k >= 1 && k <= static_cast<int32_t>(blocks.rvalues.size()) ? blocks.rvalues[static_cast<std::size_t>(k - 1)] : 0.0f;
}
inline int32_t ival(const numor_blocks_type& blocks, int32_t k) {
  return k >= 1 && k <= static_cast<int32_t>(blocks.ivalues.size()) ? blocks.ivalues[static_cast<std::size_t>(k - 1)] : 0;
}

// The scan's integers of the first I block, which the powder and the
// single-crystal numors hold at the same places.
template <class Numor>
void take_scan_integers(const numor_blocks_type& blocks, Numor& num) {
  num.principal_angle = ival(blocks, 4);
  num.n_angles = ival(blocks, 5);
  num.n_frames = ival(blocks, 7);
  num.angle_calc_type = ival(blocks, 9);
  num.nbdata = ival(blocks, 24);
  for (int k = 0; k < 7; ++k) num.acquisition_flags[static_cast<std::size_t>(k)] = ival(blocks, 25 + k);
}

}  // namespace vorx::numor_detail

#endif
