// images/pixel_blocks.cpp: the transposing kernel of 16-bit rows, eight by
// eight values at a time.
#include "images/pixel_blocks.hpp"

#include <cstring>

namespace tessaryne::pixel_blocks::detail {

namespace {

using u16x8 = uint16_t __attribute__((vector_size(16)));
using i32x8 = int32_t __attribute__((vector_size(32)));

// GCC's two-vector shuffle takes its lane numbers as a vector, clang's as
// constants (the fuzz build compiles with clang).
#if defined(__clang__)
#define TESS_SHUFFLE(a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#else
#define TESS_SHUFFLE(a, b, ...) __builtin_shuffle(a, b, u16x8{__VA_ARGS__})
#endif
[[gnu::always_inline]] inline u16x8 lo16(u16x8 a, u16x8 b) { return TESS_SHUFFLE(a, b, 0, 8, 1, 9, 2, 10, 3, 11); }
[[gnu::always_inline]] inline u16x8 hi16(u16x8 a, u16x8 b) { return TESS_SHUFFLE(a, b, 4, 12, 5, 13, 6, 14, 7, 15); }
[[gnu::always_inline]] inline u16x8 lo32(u16x8 a, u16x8 b) { return TESS_SHUFFLE(a, b, 0, 1, 8, 9, 2, 3, 10, 11); }
[[gnu::always_inline]] inline u16x8 hi32(u16x8 a, u16x8 b) { return TESS_SHUFFLE(a, b, 4, 5, 12, 13, 6, 7, 14, 15); }
[[gnu::always_inline]] inline u16x8 lo64(u16x8 a, u16x8 b) { return TESS_SHUFFLE(a, b, 0, 1, 2, 3, 8, 9, 10, 11); }
[[gnu::always_inline]] inline u16x8 hi64(u16x8 a, u16x8 b) { return TESS_SHUFFLE(a, b, 4, 5, 6, 7, 12, 13, 14, 15); }
#undef TESS_SHUFFLE

}  // namespace

[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
void transpose_u16_band(const unsigned char* band, int32_t nb, int32_t cols, int32_t* dst, std::size_t nr,
                        bool swap) {
  const std::size_t row_bytes = 2 * static_cast<std::size_t>(cols);
  const int32_t nb8 = nb / 8 * 8, cols8 = cols / 8 * 8;
  for (int32_t c = 0; c < cols8; c += 8) {
    int32_t* out = dst + static_cast<std::size_t>(c) * nr;
    for (int32_t r = 0; r < nb8; r += 8) {
      // Rows r..r+7 of columns c..c+7, turned into columns of rows.
      u16x8 a[8];
      for (int i = 0; i < 8; ++i) {
        std::memcpy(&a[i], band + static_cast<std::size_t>(r + i) * row_bytes + 2 * static_cast<std::size_t>(c), 16);
        if (swap) a[i] = static_cast<u16x8>((a[i] >> 8) | (a[i] << 8));
      }
      const u16x8 b0 = lo16(a[0], a[1]), b1 = hi16(a[0], a[1]), b2 = lo16(a[2], a[3]), b3 = hi16(a[2], a[3]);
      const u16x8 b4 = lo16(a[4], a[5]), b5 = hi16(a[4], a[5]), b6 = lo16(a[6], a[7]), b7 = hi16(a[6], a[7]);
      const u16x8 c0 = lo32(b0, b2), c1 = hi32(b0, b2), c2 = lo32(b1, b3), c3 = hi32(b1, b3);
      const u16x8 c4 = lo32(b4, b6), c5 = hi32(b4, b6), c6 = lo32(b5, b7), c7 = hi32(b5, b7);
      const u16x8 d[8] = {lo64(c0, c4), hi64(c0, c4), lo64(c1, c5), hi64(c1, c5),
                          lo64(c2, c6), hi64(c2, c6), lo64(c3, c7), hi64(c3, c7)};
      for (int j = 0; j < 8; ++j) {
        const i32x8 w = __builtin_convertvector(d[j], i32x8);
        std::memcpy(out + static_cast<std::size_t>(j) * nr + r, &w, sizeof w);
      }
    }
  }
  // The rows and columns that fill no block of eight.
  for (int32_t c = 0; c < cols; ++c) {
    int32_t* out = dst + static_cast<std::size_t>(c) * nr;
    for (int32_t r = c < cols8 ? nb8 : 0; r < nb; ++r) {
      const unsigned char* p = band + static_cast<std::size_t>(r) * row_bytes + 2 * static_cast<std::size_t>(c);
      out[r] = load_u16(p, swap == (std::endian::native == std::endian::little));
    }
  }
}

}  // namespace tessaryne::pixel_blocks::detail
