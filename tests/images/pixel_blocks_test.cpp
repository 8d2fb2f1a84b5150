// The chunked reading of 16-bit file values against a plain reading of the
// same bytes, around the edges of its chunks and blocks, in both byte
// orders, and a failing read.
#include "images/pixel_blocks.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using tessaryne::pixel_blocks::read_rows_transposed;
using tessaryne::pixel_blocks::read_u16_rows_transposed;
using tessaryne::pixel_blocks::read_u16_widened;

TEST(PixelBlocks, ReadWidenedMatchesAPlainRead) {
  constexpr int64_t start = 3;  // an odd first byte: values need no alignment in the file
  for (const bool big : {false, true}) {
    for (const std::size_t n : {0u, 1u, 1023u, 1024u, 1025u, 65535u, 65536u, 65537u, 3 * 65536u + 1031u}) {
      std::vector<unsigned char> file(static_cast<std::size_t>(start) + 2 * n);
      for (std::size_t k = 0; k < file.size(); ++k) file[k] = static_cast<unsigned char>((k * 151 + 7) % 256);
      const auto fetch = [&](unsigned char* to, int64_t first, std::size_t bytes) {
        if (first < 0 || static_cast<std::size_t>(first) + bytes > file.size()) return false;
        std::memcpy(to, file.data() + first, bytes);
        return true;
      };
      std::vector<int32_t> plane(n + 1, -5);
      ASSERT_TRUE(read_u16_widened(fetch, start, n, plane.data(), big)) << n;
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = static_cast<std::size_t>(start) + 2 * i;
        const int32_t hi = file[at + (big ? 0 : 1)], lo = file[at + (big ? 1 : 0)];
        ASSERT_EQ(plane[i], 256 * hi + lo) << "n " << n << " value " << i << (big ? " big-endian" : "");
      }
      EXPECT_EQ(plane[n], -5) << "n " << n << ": nothing written past the values";
    }
  }

  // A fetch that fails on the second chunk: false, the first chunk stays.
  int calls = 0;
  const auto failing = [&](unsigned char* to, int64_t, std::size_t bytes) {
    std::memset(to, 1, bytes);
    return ++calls == 1;
  };
  std::vector<int32_t> plane(70000, -5);
  EXPECT_FALSE(read_u16_widened(failing, 0, plane.size(), plane.data(), false));
  EXPECT_EQ(plane[0], 257);
  EXPECT_EQ(plane[65535], 257);
  EXPECT_EQ(plane[65536], -5);
}

// The blocked transpose of 16-bit rows against the plain transposing read,
// value by value: full-size images in both byte orders, written with
// streaming stores into planes that start anywhere on a 4-byte boundary,
// full-size shapes whose rows or columns fill no whole tile (a plane
// height off the cache lines takes ordinary stores), and small shapes that
// leave rows and columns outside the tiles and the bands.
TEST(PixelBlocks, BlockedTransposeMatchesThePlainOne) {
  struct shape {
    int32_t rows, cols;
    std::size_t shift;  // values from the start of the plane's storage
  };
  std::mt19937 gen(9);
  std::vector<unsigned char> file;
  std::vector<int32_t> fast, plain;
  const shape shapes[] = {{2000, 4000, 0}, {2000, 4000, 3}, {2016, 4003, 5}, {2001, 4000, 0}, {1, 1, 0},
                          {7, 9, 0},       {131, 17, 0},    {300, 403, 1},  {16, 8, 2}};
  for (const shape sh : shapes) {
    const std::size_t n = static_cast<std::size_t>(sh.rows) * static_cast<std::size_t>(sh.cols);
    file.resize(5 + 2 * n);
    for (unsigned char& b : file) b = static_cast<unsigned char>(gen());
    const auto fetch = [&](unsigned char* to, int64_t first, std::size_t bytes) {
      if (first < 0 || static_cast<std::size_t>(first) + bytes > file.size()) return false;
      std::memcpy(to, file.data() + first, bytes);
      return true;
    };
    for (const bool big : {false, true}) {
      fast.assign(n + sh.shift + 1, -1);
      plain.assign(n, -2);
      ASSERT_TRUE(read_u16_rows_transposed(fetch, 5, sh.rows, sh.cols, fast.data() + sh.shift, big));
      ASSERT_TRUE(read_rows_transposed(fetch, 5, sh.rows, sh.cols, 2, plain.data(), [big](const unsigned char* p) {
        return static_cast<int32_t>(tessaryne::pixel_blocks::load_u16(p, big));
      }));
      const std::string what = std::to_string(sh.rows) + " x " + std::to_string(sh.cols) + " at +" +
                               std::to_string(sh.shift) + (big ? " big-endian" : "");
      EXPECT_TRUE(std::equal(plain.begin(), plain.end(), fast.begin() + static_cast<std::ptrdiff_t>(sh.shift))) << what;
      EXPECT_EQ(fast[n + sh.shift], -1) << what << ": nothing written past the plane";
      for (std::size_t k = 0; k < sh.shift; ++k) EXPECT_EQ(fast[k], -1) << what << ": nothing written before it";
    }
  }
}

// The kernels of each instruction set on small shapes, against the same
// plain loops, with streaming and ordinary stores: every place of the
// plane's first value in a cache line, a band that is not the plane's
// first, and counts that end inside a line.
TEST(PixelBlocks, KernelsOnEveryPlaceInALine) {
  namespace detail = tessaryne::pixel_blocks::detail;
  using tessaryne::pixel_blocks::load_u16;
  std::vector<detail::simd> sets{detail::simd::sse2};
  if (detail::best_simd() == detail::simd::avx2) sets.push_back(detail::simd::avx2);
  std::mt19937 gen(4);
  // A band of 45 rows of 19 columns at row 3 of a plane of 64 rows.
  constexpr int32_t nb = 45, cols = 19, r_at = 3;
  constexpr std::size_t nr = 64;
  std::vector<unsigned char> band(2 * nb * cols);
  for (unsigned char& b : band) b = static_cast<unsigned char>(gen());
  alignas(64) int32_t plane[nr * cols + 16];
  std::vector<uint16_t> values(1000);
  for (uint16_t& v : values) v = static_cast<uint16_t>(gen());
  std::vector<int32_t> out(1000 + 16);
  for (const detail::simd set : sets)
    for (const bool stream : {true, false})
      for (const bool swap : {false, true})
        for (std::size_t shift = 0; shift < 16; ++shift) {
          const std::string what = std::string(set == detail::simd::avx2 ? "avx2" : "sse2") +
                                   (stream ? " streaming" : "") + (swap ? " swapped" : "") + " at +" +
                                   std::to_string(shift);
          std::fill(std::begin(plane), std::end(plane), -1);
          int32_t* dst = plane + shift;
          detail::transpose_u16_band(band.data(), nb, cols, dst + r_at, nr, swap, stream, set);
          for (std::size_t i = 0; i < std::size(plane); ++i) {
            const std::size_t c = (i - shift) / nr, r = (i - shift) % nr;
            const bool in = i >= shift && c < cols && r >= r_at && r < r_at + nb;
            const int32_t want = in ? load_u16(&band[2 * ((r - r_at) * cols + c)], swap) : -1;
            ASSERT_EQ(plane[i], want) << what << ": row " << r << " column " << c;
          }

          for (const std::size_t m : {0u, 1u, 15u, 16u, 17u, 100u, 1000u}) {
            std::fill(out.begin(), out.end(), -1);
            detail::widen_u16(out.data() + shift, values.data(), m, swap, stream, set);
            for (std::size_t i = 0; i < out.size(); ++i) {
              const bool in = i >= shift && i < shift + m;
              const uint16_t v = in ? values[i - shift] : 0;
              const int32_t want = !in ? -1 : swap ? static_cast<uint16_t>((v >> 8) | (v << 8)) : v;
              ASSERT_EQ(out[i], want) << what << ": value " << i << " of " << m;
            }
          }
        }
}

}  // namespace
