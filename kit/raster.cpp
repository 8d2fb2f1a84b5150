// kit/raster.cpp: raster storage.
#include "kit/raster.hpp"

namespace kit {

void raster::resize(int32_t w, int32_t h, uint32_t fill) {
  width = w > 0 ? w : 0;
  height = h > 0 ? h : 0;
  pixels.assign(static_cast<std::size_t>(width) * height, fill);
}

}  // namespace kit
