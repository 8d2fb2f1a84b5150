// images/pixel_blocks.hpp: the pixel loops shared by the readers of
// headerless and TIFF images in this folder. 4-byte values are read in
// large blocks straight into the destination and put in host order there;
// 16-bit values go through a small buffer and are widened into it; a file
// that holds its rows one after the other is read band by band and
// transposed into the column-major plane (row index fastest) of the image
// stack.
#ifndef TESSARYNE_IMAGES_PIXEL_BLOCKS_HPP
#define TESSARYNE_IMAGES_PIXEL_BLOCKS_HPP

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tessaryne::pixel_blocks {

inline uint16_t load_u16(const unsigned char* p, bool big) {
  return big ? static_cast<uint16_t>((p[0] << 8) | p[1]) : static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t load_u32(const unsigned char* p, bool big) {
  return big ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]}
             : uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

inline float load_f32(const unsigned char* p, bool big) { return std::bit_cast<float>(load_u32(p, big)); }

inline void store_u16(unsigned char* p, uint16_t v, bool big) {
  const auto lo = static_cast<unsigned char>(v & 0xffu), hi = static_cast<unsigned char>(v >> 8);
  p[0] = big ? hi : lo;
  p[1] = big ? lo : hi;
}

inline void store_u32(unsigned char* p, uint32_t v, bool big) {
  for (int k = 0; k < 4; ++k) {
    const auto b = static_cast<unsigned char>((v >> (8 * k)) & 0xffu);
    p[big ? 3 - k : k] = b;
  }
}

namespace detail {

// m file values of `in` into out as unsigned int32; whole blocks of a fixed
// length give the compiler a loop it turns into vector code.
template <bool Swap>
inline void widen_u16(int32_t* out, const uint16_t* in, std::size_t m) {
  constexpr std::size_t block = 1024;
  auto widen = [](int32_t* o, const uint16_t* v, std::size_t k) {
    for (std::size_t i = 0; i < k; ++i) o[i] = Swap ? static_cast<uint16_t>((v[i] >> 8) | (v[i] << 8)) : v[i];
  };
  std::size_t i = 0;
  for (; i + block <= m; i += block) widen(out + i, in + i, block);
  widen(out + i, in + i, m - i);
}

// Rows 0..nb-1 of a band of 16-bit file values (cols to a row, row after
// row) into the column-major plane dst of nr rows: value (r, c) to
// dst[c * nr + r], its bytes swapped when `swap`. Blocks of 8 x 8 values go
// through registers; the values of no whole block one by one.
void transpose_u16_band(const unsigned char* band, int32_t nb, int32_t cols, int32_t* dst, std::size_t nr,
                        bool swap);

}  // namespace detail

// n 16-bit file values from byte `start` on into dst as unsigned int32
// values, read chunk by chunk through a buffer that stays in cache: the
// plane is written once, rather than filled with the file's bytes and then
// passed over again to widen them (twice the memory traffic on a
// full-size image). fetch(buffer, first byte, byte count) reads bytes of
// the file and returns false on failure. Returns false when a fetch fails;
// the chunks read before stay in dst.
template <class Fetch>
bool read_u16_widened(Fetch&& fetch, int64_t start, std::size_t n, int32_t* dst, bool big) {
  constexpr std::size_t chunk = std::size_t{1} << 16;  // values per read: 128 kB of file
  std::vector<uint16_t> buf(std::min(chunk, n));
  const bool swap = big != (std::endian::native == std::endian::big);
  for (std::size_t done = 0; done < n;) {
    const std::size_t m = std::min(chunk, n - done);
    if (!fetch(reinterpret_cast<unsigned char*>(buf.data()), start + 2 * static_cast<int64_t>(done), 2 * m))
      return false;
    if (swap)
      detail::widen_u16<true>(dst + done, buf.data(), m);
    else
      detail::widen_u16<false>(dst + done, buf.data(), m);
    done += m;
  }
  return true;
}

// n 4-byte file values in place into host order.
template <class T>
inline void order_32_in_place(T* dst, std::size_t n, bool big) {
  static_assert(sizeof(T) == 4);
  if (big == (std::endian::native == std::endian::big)) return;
  auto* bytes = reinterpret_cast<unsigned char*>(dst);
  for (std::size_t i = 0; i < n; ++i) {
    uint32_t v;
    std::memcpy(&v, bytes + 4 * i, 4);
    v = (v >> 24) | ((v >> 8) & 0x0000ff00u) | ((v << 8) & 0x00ff0000u) | (v << 24);
    std::memcpy(bytes + 4 * i, &v, 4);
  }
}

// A file region of `rows` rows of `cols` values (value_size bytes each),
// the column index fastest, starting at byte `start`, into the column-major
// plane dst (rows x cols). fetch(buffer, first byte, byte count) reads bytes
// of the file and returns false on failure; convert(pointer) gives the
// value of one file value. Returns false when a fetch fails; the bands read
// before stay in dst.
template <class T, class Fetch, class Convert>
bool read_rows_transposed(Fetch&& fetch, int64_t start, int32_t rows, int32_t cols, std::size_t value_size, T* dst,
                          Convert&& convert) {
  if (rows <= 0 || cols <= 0) return true;
  const std::size_t row_bytes = static_cast<std::size_t>(cols) * value_size;
  // Bands of some 256 kB: the band and the columns it feeds stay in cache.
  const int32_t band = static_cast<int32_t>(std::clamp<std::size_t>((std::size_t{1} << 18) / row_bytes, 1, 64));
  std::vector<unsigned char> buf(row_bytes * static_cast<std::size_t>(band));
  const std::size_t nr = static_cast<std::size_t>(rows);
  for (int32_t r0 = 0; r0 < rows; r0 += band) {
    const int32_t nb = std::min(band, rows - r0);
    if (!fetch(buf.data(), start + static_cast<int64_t>(r0) * static_cast<int64_t>(row_bytes),
               row_bytes * static_cast<std::size_t>(nb)))
      return false;
    for (int32_t c = 0; c < cols; ++c) {
      T* out = dst + static_cast<std::size_t>(c) * nr + static_cast<std::size_t>(r0);
      const unsigned char* in = buf.data() + static_cast<std::size_t>(c) * value_size;
      for (int32_t r = 0; r < nb; ++r) out[r] = convert(in + static_cast<std::size_t>(r) * row_bytes);
    }
  }
  return true;
}

// read_rows_transposed of unsigned 16-bit values into int32 (`big` the
// file's byte order), through the blocked transpose.
template <class Fetch>
bool read_u16_rows_transposed(Fetch&& fetch, int64_t start, int32_t rows, int32_t cols, int32_t* dst, bool big) {
  if (rows <= 0 || cols <= 0) return true;
  const std::size_t row_bytes = 2 * static_cast<std::size_t>(cols);
  // Bands of some 1 MB, a multiple of 8 rows where the rows are short
  // enough: each column of the plane is then written in runs of 512 bytes
  // or more (128 rows of a 4000-wide image); bands of 256 kB, runs of two
  // cache lines a page apart, took twice as long, bound by the writes.
  int32_t band = static_cast<int32_t>(std::clamp<std::size_t>((std::size_t{1} << 20) / row_bytes, 1, 256));
  if (band >= 8) band = band / 8 * 8;
  std::vector<unsigned char> buf(row_bytes * static_cast<std::size_t>(band));
  const bool swap = big != (std::endian::native == std::endian::big);
  for (int32_t r0 = 0; r0 < rows; r0 += band) {
    const int32_t nb = std::min(band, rows - r0);
    if (!fetch(buf.data(), start + static_cast<int64_t>(r0) * static_cast<int64_t>(row_bytes),
               row_bytes * static_cast<std::size_t>(nb)))
      return false;
    detail::transpose_u16_band(buf.data(), nb, cols, dst + r0, static_cast<std::size_t>(rows), swap);
  }
  return true;
}

}  // namespace tessaryne::pixel_blocks

#endif
