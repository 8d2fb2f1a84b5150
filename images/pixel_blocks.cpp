// images/pixel_blocks.cpp: the widening and transposing kernels of 16-bit
// file values. Tiles of 16 rows x 8 columns are transposed in SSE2
// registers (the x86-64 baseline); where the processor has AVX2 the values
// are widened and stored 32 bytes at a time, which took a fifth less time
// on a full-size image. The choice is made while the program runs
// (best_simd), so it runs on any x86-64; the two versions differ only in
// their store policy, one body serves both.
//
// The SSE2 unpack instructions are written out: left to the compiler, the
// same shuffles written as generic vector shuffles became permutes that
// took a third longer.
#include "images/pixel_blocks.hpp"

#include <immintrin.h>

#include <cstring>

namespace tessaryne::pixel_blocks::detail {

namespace {

// Eight 16-bit values at p, their bytes swapped with Swap.
template <bool Swap>
[[gnu::always_inline]] inline __m128i load8(const unsigned char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  if constexpr (Swap) return _mm_or_si128(_mm_srli_epi16(v, 8), _mm_slli_epi16(v, 8));
  return v;
}

// How sixteen 16-bit values (two vectors of eight) reach the plane as
// int32: with Stream by streaming stores, which need p on 64 bytes (the
// callers see to it), else by ordinary ones.
struct sse2_store {
  template <bool Stream>
  [[gnu::always_inline]] static inline void put4(int32_t* p, __m128i v) {
    if constexpr (Stream)
      _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
    else
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  }
  // Interleaved with zeros, each value becomes the low half of a 32-bit lane.
  template <bool Stream>
  [[gnu::always_inline]] static inline void put16(int32_t* p, __m128i a, __m128i b) {
    const __m128i zero = _mm_setzero_si128();
    put4<Stream>(p, _mm_unpacklo_epi16(a, zero));
    put4<Stream>(p + 4, _mm_unpackhi_epi16(a, zero));
    put4<Stream>(p + 8, _mm_unpacklo_epi16(b, zero));
    put4<Stream>(p + 12, _mm_unpackhi_epi16(b, zero));
  }
};

// Only ever inlined into the AVX2 kernels below (flatten), whose target
// allows its instructions.
struct avx2_store {
  template <bool Stream>
  [[gnu::target("avx2")]] static inline void put16(int32_t* p, __m128i a, __m128i b) {
    const __m256i wa = _mm256_cvtepu16_epi32(a), wb = _mm256_cvtepu16_epi32(b);
    if constexpr (Stream) {
      _mm256_stream_si256(reinterpret_cast<__m256i*>(p), wa);
      _mm256_stream_si256(reinterpret_cast<__m256i*>(p + 8), wb);
    } else {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), wa);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 8), wb);
    }
  }
};

// Rows r..r+7 of columns c..c+7 at p (row_bytes apart) turned into the
// eight columns d[0..7] of those rows: pairs of rows, then of pairs, then
// of fours interleaved.
template <bool Swap>
[[gnu::always_inline]] inline void transpose8(const unsigned char* p, std::size_t row_bytes, __m128i (&d)[8]) {
  const __m128i a0 = load8<Swap>(p), a1 = load8<Swap>(p + row_bytes), a2 = load8<Swap>(p + 2 * row_bytes),
                a3 = load8<Swap>(p + 3 * row_bytes), a4 = load8<Swap>(p + 4 * row_bytes),
                a5 = load8<Swap>(p + 5 * row_bytes), a6 = load8<Swap>(p + 6 * row_bytes),
                a7 = load8<Swap>(p + 7 * row_bytes);
  const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
  const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
  const __m128i b4 = _mm_unpacklo_epi16(a4, a5), b5 = _mm_unpackhi_epi16(a4, a5);
  const __m128i b6 = _mm_unpacklo_epi16(a6, a7), b7 = _mm_unpackhi_epi16(a6, a7);
  const __m128i c0 = _mm_unpacklo_epi32(b0, b2), c1 = _mm_unpackhi_epi32(b0, b2);
  const __m128i c2 = _mm_unpacklo_epi32(b1, b3), c3 = _mm_unpackhi_epi32(b1, b3);
  const __m128i c4 = _mm_unpacklo_epi32(b4, b6), c5 = _mm_unpackhi_epi32(b4, b6);
  const __m128i c6 = _mm_unpacklo_epi32(b5, b7), c7 = _mm_unpackhi_epi32(b5, b7);
  d[0] = _mm_unpacklo_epi64(c0, c4);
  d[1] = _mm_unpackhi_epi64(c0, c4);
  d[2] = _mm_unpacklo_epi64(c1, c5);
  d[3] = _mm_unpackhi_epi64(c1, c5);
  d[4] = _mm_unpacklo_epi64(c2, c6);
  d[5] = _mm_unpackhi_epi64(c2, c6);
  d[6] = _mm_unpacklo_epi64(c3, c7);
  d[7] = _mm_unpackhi_epi64(c3, c7);
}

// The tile of rows t..t+15, columns c..c+7 of the band, through `put`
// (column j, its 16 values as two vectors).
template <bool Swap, class Put>
inline void tile16(const unsigned char* band, std::size_t row_bytes, int32_t t, int32_t c, Put&& put) {
  const unsigned char* p = band + static_cast<std::size_t>(t) * row_bytes + 2 * static_cast<std::size_t>(c);
  __m128i upper[8], lower[8];
  transpose8<Swap>(p, row_bytes, upper);
  transpose8<Swap>(p + 8 * row_bytes, row_bytes, lower);
  for (int j = 0; j < 8; ++j) put(j, upper[j], lower[j]);
}

// Columns of a strip: 32 columns of 16 rows make 32 runs of the plane
// written side by side, few enough for the processor to keep each run's
// line together while the strip moves down the band; 8 or 16 columns, with
// fewer whole lines of the band read per tile, took longer.
constexpr int32_t strip_cols = 32;

// The tiles of rows [r0, r1) (16 apart) of columns [0, cols8).
template <bool Stream, bool Swap, class Store>
inline void band_tiles(const unsigned char* band, std::size_t row_bytes, int32_t r0, int32_t r1, int32_t cols8,
                       int32_t* dst, std::size_t nr) {
  for (int32_t s0 = 0; s0 < cols8; s0 += strip_cols) {
    const int32_t s1 = std::min(s0 + strip_cols, cols8);
    for (int32_t r = r0; r < r1; r += 16)
      for (int32_t c = s0; c < s1; c += 8) {
        int32_t* out = dst + static_cast<std::size_t>(c) * nr + static_cast<std::size_t>(r);
        tile16<Swap>(band, row_bytes, r, c, [out, nr](int j, __m128i a, __m128i b) {
          Store::template put16<Stream>(out + static_cast<std::size_t>(j) * nr, a, b);
        });
      }
  }
}

// Rows [from, to) of columns [0, cols8), taken from the tiles at row t
// (t <= from, to <= t + 16), with ordinary stores: the rows of a band
// outside the lines its streaming tiles cover.
template <bool Swap>
inline void band_part_rows(const unsigned char* band, std::size_t row_bytes, int32_t t, int32_t from, int32_t to,
                           int32_t cols8, int32_t* dst, std::size_t nr) {
  if (from >= to) return;
  alignas(16) int32_t tmp[8][16];
  for (int32_t c = 0; c < cols8; c += 8) {
    tile16<Swap>(band, row_bytes, t, c,
                 [&tmp](int j, __m128i a, __m128i b) { sse2_store::put16<false>(tmp[j], a, b); });
    for (int j = 0; j < 8; ++j)
      std::memcpy(dst + static_cast<std::size_t>(c + j) * nr + static_cast<std::size_t>(from), &tmp[j][from - t],
                  4 * static_cast<std::size_t>(to - from));
  }
}

template <bool Swap, class Store>
inline void transpose_band(const unsigned char* band, int32_t nb, int32_t cols, int32_t* dst, std::size_t nr,
                           bool stream) {
  const std::size_t row_bytes = 2 * static_cast<std::size_t>(cols);
  const int32_t cols8 = cols / 8 * 8;
  // With nr a multiple of 16 every column of dst starts at the same place
  // in a 64-byte line: the tiles then begin at the first row on a line
  // boundary and cover whole lines of every column, and the rows before
  // and after them come from tiles of their own. Other plane heights, and
  // bands too short for a tile, take ordinary stores.
  stream = stream && nr % 16 == 0 && nb >= 16;
  int32_t r0 = 0;
  if (stream) r0 = static_cast<int32_t>((16 - ((reinterpret_cast<std::uintptr_t>(dst) >> 2) & 15)) & 15);
  const int32_t r1 = r0 + (nb - r0) / 16 * 16;
  if (stream) {
    band_tiles<true, Swap, Store>(band, row_bytes, r0, r1, cols8, dst, nr);
    band_part_rows<Swap>(band, row_bytes, 0, 0, r0, cols8, dst, nr);
    band_part_rows<Swap>(band, row_bytes, nb - 16, r1, nb, cols8, dst, nr);
    _mm_sfence();
  } else {
    band_tiles<false, Swap, Store>(band, row_bytes, 0, r1, cols8, dst, nr);
  }
  // The values of no tile one by one: the rows below the last tile of an
  // ordinary band, and the columns that fill no tile.
  const bool big = Swap == (std::endian::native == std::endian::little);
  for (int32_t c = 0; c < cols; ++c) {
    int32_t* out = dst + static_cast<std::size_t>(c) * nr;
    const unsigned char* in = band + 2 * static_cast<std::size_t>(c);
    const int32_t first = c >= cols8 ? 0 : stream ? nb : r1;
    for (int32_t r = first; r < nb; ++r) out[r] = load_u16(in + static_cast<std::size_t>(r) * row_bytes, big);
  }
}

template <bool Swap, class Store>
inline void widen(int32_t* out, const uint16_t* in, std::size_t m, bool stream) {
  const auto one = [](uint16_t v) -> int32_t { return Swap ? static_cast<uint16_t>((v >> 8) | (v << 8)) : v; };
  const auto* bytes = reinterpret_cast<const unsigned char*>(in);
  std::size_t i = 0;
  if (stream) {
    // Up to the first line of out one by one, then whole lines.
    for (; i < m && (reinterpret_cast<std::uintptr_t>(out + i) & 63) != 0; ++i) out[i] = one(in[i]);
    for (; i + 16 <= m; i += 16)
      Store::template put16<true>(out + i, load8<Swap>(bytes + 2 * i), load8<Swap>(bytes + 2 * i + 16));
    _mm_sfence();
  } else {
    for (; i + 16 <= m; i += 16)
      Store::template put16<false>(out + i, load8<Swap>(bytes + 2 * i), load8<Swap>(bytes + 2 * i + 16));
  }
  for (; i < m; ++i) out[i] = one(in[i]);
}

// The two versions of each kernel: the whole body inlined into a function
// compiled for its instruction set.
template <bool Swap>
[[gnu::flatten]] void transpose_sse2(const unsigned char* band, int32_t nb, int32_t cols, int32_t* dst, std::size_t nr,
                                     bool stream) {
  transpose_band<Swap, sse2_store>(band, nb, cols, dst, nr, stream);
}

template <bool Swap>
[[gnu::target("avx2"), gnu::flatten]] void transpose_avx2(const unsigned char* band, int32_t nb, int32_t cols,
                                                           int32_t* dst, std::size_t nr, bool stream) {
  transpose_band<Swap, avx2_store>(band, nb, cols, dst, nr, stream);
}

template <bool Swap>
[[gnu::flatten]] void widen_sse2(int32_t* out, const uint16_t* in, std::size_t m, bool stream) {
  widen<Swap, sse2_store>(out, in, m, stream);
}

template <bool Swap>
[[gnu::target("avx2"), gnu::flatten]] void widen_avx2(int32_t* out, const uint16_t* in, std::size_t m, bool stream) {
  widen<Swap, avx2_store>(out, in, m, stream);
}

}  // namespace

simd best_simd() { return __builtin_cpu_supports("avx2") ? simd::avx2 : simd::sse2; }

void widen_u16(int32_t* out, const uint16_t* in, std::size_t m, bool swap, bool stream, simd set) {
  if (set == simd::avx2) {
    if (swap)
      widen_avx2<true>(out, in, m, stream);
    else
      widen_avx2<false>(out, in, m, stream);
  } else if (swap) {
    widen_sse2<true>(out, in, m, stream);
  } else {
    widen_sse2<false>(out, in, m, stream);
  }
}

void transpose_u16_band(const unsigned char* band, int32_t nb, int32_t cols, int32_t* dst, std::size_t nr,
                        bool swap, bool stream, simd set) {
  if (set == simd::avx2) {
    if (swap)
      transpose_avx2<true>(band, nb, cols, dst, nr, stream);
    else
      transpose_avx2<false>(band, nb, cols, dst, nr, stream);
  } else if (swap) {
    transpose_sse2<true>(band, nb, cols, dst, nr, stream);
  } else {
    transpose_sse2<false>(band, nb, cols, dst, nr, stream);
  }
}

}  // namespace tessaryne::pixel_blocks::detail
