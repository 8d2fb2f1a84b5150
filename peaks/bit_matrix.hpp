// peaks/bit_matrix.hpp: a 64 x 64 matrix of bits, one word a row, turned
// into its columns. The threshold search reads its seeds in row order from
// the mask's columns this way, and the spread of the background under peaks
// walks the image's rows in a bitmap made from its columns.
#ifndef TESSARYNE_PEAKS_BIT_MATRIX_HPP
#define TESSARYNE_PEAKS_BIT_MATRIX_HPP

#include <cstdint>

namespace tessaryne {

// a[i] bit j <-> a[j] bit i: the matrix by blocks, swapping the two
// off-diagonal halves of every block of side 64, 32, ..., 2.
inline void transpose64(uint64_t a[64]) {
  uint64_t m = 0x00000000FFFFFFFFull;
  for (int j = 32; j != 0; j >>= 1, m ^= m << j)
    for (int k = 0; k < 64; k = ((k | j) + 1) & ~j) {
      const uint64_t x = ((a[k] >> j) ^ a[k | j]) & m;
      a[k] ^= x << j;
      a[k | j] ^= x;
    }
}

}  // namespace tessaryne

#endif
