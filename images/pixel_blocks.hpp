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
#include <memory>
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

// Output planes of at least this many bytes are written with streaming
// stores, whole cache lines past the cache: the plane is far larger than
// the cache and will leave it anyway, and a line written whole is not read
// from memory first, which with ordinary stores doubles the traffic of the
// 32 MB of a full-size image.
inline constexpr std::size_t stream_bytes = std::size_t{4} << 20;

namespace detail {

// The instruction sets the kernels are built for: the x86-64 baseline, and
// AVX2 where the processor has it (best_simd tells, once per call).
enum class simd { sse2, avx2 };
simd best_simd();

// m file values of `in` into out as unsigned int32, their bytes swapped
// when `swap`; with `stream`, the whole 64-byte lines of out are written
// with streaming stores.
void widen_u16(int32_t* out, const uint16_t* in, std::size_t m, bool swap, bool stream, simd set = best_simd());

// Rows 0..nb-1 of a band of 16-bit file values (cols to a row, row after
// row) into the column-major plane dst of nr rows: value (r, c) to
// dst[c * nr + r], its bytes swapped when `swap`. Tiles of 16 rows x 8
// columns go through registers, in strips of columns so that each column
// of the plane is written as one run; the values of no whole tile one by
// one. With `stream` and nr a multiple of 16 (every column then starts at
// the same place in a cache line) the tiles are placed on whole lines of the
// plane and written with streaming stores.
void transpose_u16_band(const unsigned char* band, int32_t nb, int32_t cols, int32_t* dst, std::size_t nr,
                        bool swap, bool stream, simd set = best_simd());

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
  const auto buf = std::make_unique_for_overwrite<uint16_t[]>(std::min(chunk, n));
  const bool swap = big != (std::endian::native == std::endian::big);
  const bool stream = 4 * n >= stream_bytes;
  for (std::size_t done = 0; done < n;) {
    const std::size_t m = std::min(chunk, n - done);
    if (!fetch(reinterpret_cast<unsigned char*>(buf.get()), start + 2 * static_cast<int64_t>(done), 2 * m))
      return false;
    detail::widen_u16(dst + done, buf.get(), m, swap, stream);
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
  // Bands of some 4 MB of file, a multiple of 16 rows: each column of the
  // plane is then written in runs of 2 kB (512 rows of a 4000-wide image).
  // Shorter runs cost more than the band's trip through the last-level
  // cache saves: on a full-size image bands of 64 to 256 rows took 20 to
  // 40 % longer.
  constexpr std::size_t band_bytes = std::size_t{4} << 20;
  const std::size_t band = std::max<std::size_t>(band_bytes / row_bytes / 16 * 16, 16);
  const auto buf =
      std::make_unique_for_overwrite<unsigned char[]>(row_bytes * std::min(band + 15, static_cast<std::size_t>(rows)));
  const bool swap = big != (std::endian::native == std::endian::big);
  const bool stream = 4 * static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) >= stream_bytes;
  // Every band after the first starts on a cache line of the plane, so that
  // only the ends of the columns fall into lines the streaming stores do
  // not fill whole (with a plane that does not start on a line).
  std::size_t lead = 0;
  if (stream && rows % 16 == 0) lead = (16 - ((reinterpret_cast<std::uintptr_t>(dst) >> 2) & 15)) & 15;
  for (std::size_t r0 = 0; r0 < static_cast<std::size_t>(rows);) {
    const std::size_t nb = std::min(r0 == 0 ? band + lead : band, static_cast<std::size_t>(rows) - r0);
    if (!fetch(buf.get(), start + static_cast<int64_t>(r0 * row_bytes), row_bytes * nb)) return false;
    detail::transpose_u16_band(buf.get(), static_cast<int32_t>(nb), cols, dst + r0, static_cast<std::size_t>(rows),
                               swap, stream);
    r0 += nb;
  }
  return true;
}

}  // namespace tessaryne::pixel_blocks

#endif
