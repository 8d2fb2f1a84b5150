// The chunked reading of 16-bit file values against a plain reading of the
// same bytes, around the edges of its chunks and blocks, in both byte
// orders, and a failing read.
#include "images/pixel_blocks.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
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
// value by value: a full-size 4000 x 2000 image and shapes that leave rows
// and columns outside the blocks of eight and the bands.
TEST(PixelBlocks, BlockedTransposeMatchesThePlainOne) {
  struct shape {
    int32_t rows, cols;
  };
  std::mt19937 gen(9);
  std::vector<unsigned char> file;
  std::vector<int32_t> fast, plain;
  for (const shape sh : {shape{2000, 4000}, shape{1, 1}, shape{7, 9}, shape{131, 17}, shape{300, 403}}) {
    const std::size_t n = static_cast<std::size_t>(sh.rows) * static_cast<std::size_t>(sh.cols);
    file.resize(5 + 2 * n);
    for (unsigned char& b : file) b = static_cast<unsigned char>(gen());
    const auto fetch = [&](unsigned char* to, int64_t first, std::size_t bytes) {
      if (first < 0 || static_cast<std::size_t>(first) + bytes > file.size()) return false;
      std::memcpy(to, file.data() + first, bytes);
      return true;
    };
    for (const bool big : {false, true}) {
      if (big && n > 1000000) continue;  // the byte order once on the smaller shapes
      fast.assign(n, -1);
      plain.assign(n, -2);
      ASSERT_TRUE(read_u16_rows_transposed(fetch, 5, sh.rows, sh.cols, fast.data(), big));
      ASSERT_TRUE(read_rows_transposed(fetch, 5, sh.rows, sh.cols, 2, plain.data(), [big](const unsigned char* p) {
        return static_cast<int32_t>(tessaryne::pixel_blocks::load_u16(p, big));
      }));
      EXPECT_TRUE(fast == plain) << sh.rows << " x " << sh.cols << (big ? " big-endian" : "");
    }
  }
}

}  // namespace
