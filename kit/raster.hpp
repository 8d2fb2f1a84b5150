// kit/raster.hpp: the RGBA pixel buffer behind every drawing target: rows
// from the top, one packed colour (r + 256 g + 65536 b, alpha in the top
// byte) per pixel.
#ifndef KIT_RASTER_HPP
#define KIT_RASTER_HPP

#include <cstdint>
#include <vector>

namespace kit {

struct raster {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;

  void resize(int32_t w, int32_t h, uint32_t fill);
  bool inside(int32_t col, int32_t row) const { return col >= 0 && row >= 0 && col < width && row < height; }
  uint32_t at(int32_t col, int32_t row) const { return pixels[static_cast<std::size_t>(row) * width + col]; }
  uint32_t& at(int32_t col, int32_t row) { return pixels[static_cast<std::size_t>(row) * width + col]; }
};

inline constexpr uint32_t opaque = 0xFF000000u;
// The largest raster the kit makes (a gigabyte of pixels): a larger request
// is refused rather than left to exhaust the memory.
inline constexpr int64_t max_raster_pixels = int64_t{1} << 28;
constexpr bool raster_size_ok(int64_t w, int64_t h) { return w > 0 && h > 0 && w * h <= max_raster_pixels; }
// The packed colour of a pixel without its alpha.
constexpr int32_t rgb_of(uint32_t pixel) { return static_cast<int32_t>(pixel & 0x00FFFFFFu); }

}  // namespace kit

#endif
