// images/hbin_bytes.hpp: byte order of the .hbin frame data, shared by the
// reader and the writer of this folder only. The files are little-endian;
// on such a host every conversion here is the identity and compiles away.
#ifndef TESSARYNE_IMAGES_HBIN_BYTES_HPP
#define TESSARYNE_IMAGES_HBIN_BYTES_HPP

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tessaryne::hbin_detail {

inline constexpr bool host_is_little = std::endian::native == std::endian::little;

inline uint16_t swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
inline uint32_t swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0x0000ff00u) | ((v << 8) & 0x00ff0000u) | (v << 24);
}

// n 4-byte values in place, between file order and host order.
inline void le32_in_place(void* p, std::size_t n) {
  if constexpr (!host_is_little) {
    auto* b = static_cast<unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) {
      uint32_t v;
      std::memcpy(&v, b + 4 * i, 4);
      v = swap32(v);
      std::memcpy(b + 4 * i, &v, 4);
    }
  } else {
    (void)p;
    (void)n;
  }
}

inline uint16_t le16_value(uint16_t v) {
  if constexpr (host_is_little)
    return v;
  else
    return swap16(v);
}

}  // namespace tessaryne::hbin_detail

#endif
