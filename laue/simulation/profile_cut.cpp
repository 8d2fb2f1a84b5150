// A profile cut: the image sampled along a line, with the reflection whose
// calculated spot is marked at each sample.
#include <cmath>

#include "laue/simulation/laue_pattern.hpp"

namespace tessaryne {

namespace {

int32_t nint_clamped(float v) {
  if (!(v > -1.0e9f)) return -1000000000;
  if (v > 1.0e9f) return 1000000000;
  return static_cast<int32_t>(std::lround(v));
}

// The reflection marked at (z, x) of hkl_mask: its number when the mask
// covers the pixel and the number names an entry of ref_lst, else 0.
int32_t marked(job_state& js, int32_t z, int32_t x) {
  if (!js.hkl_mask.allocated() || z < 1 || x < 1 || z > js.hkl_mask.nrow() || x > js.hkl_mask.ncol()) return 0;
  const int32_t v = js.hkl_mask(z, x);
  return v >= 1 && v <= js.ref_lst.count && static_cast<std::size_t>(v) <= js.ref_lst.reflections.size() ? v : 0;
}

}  // namespace

void prof_cut(job_state& js, image_view<const int32_t> image, float dx, float dz, float x0, float z0, float& npts,
              std::span<int32_t> profile, std::span<int32_t> indices) {
  npts = std::sqrt(dx * dx + dz * dz) + 1.0f;
  const float whole = std::isfinite(npts) ? std::trunc(npts) : 0.0f;
  std::fill(profile.begin(), profile.end(), 0);
  std::fill(indices.begin(), indices.end(), 0);
  const int32_t step = dx * dz > 0.0f ? -1 : 1;
  const float theta = std::atan2(dz, dx);
  const float c = std::cos(theta), s = std::sin(theta);
  const int32_t nrow = image.nrow, ncol = image.ncol;
  // Samples beyond the caller's arrays are not taken.
  const std::size_t room = std::min(profile.size(), indices.size() / 3);
  const std::size_t n = whole < static_cast<float>(room) ? static_cast<std::size_t>(whole) : room;
  for (std::size_t k = 1; k <= n; ++k) {
    const int32_t x = nint_clamped(x0 + static_cast<float>(k) * c);
    const int32_t z = nint_clamped(z0 + static_cast<float>(k) * s);
    if (!(x > 1 && x < ncol - 1 && z > 1 && z < nrow - 1)) continue;
    profile[k - 1] = image(z, x) + image(z + step, x + 1);
    int32_t r = marked(js, z, x);
    if (r == 0) r = marked(js, z + step, x + 1);
    if (r == 0) continue;
    const vorx::vec3f& h = js.ref_lst.reflection(r).indices;
    for (int i = 0; i < 3; ++i) indices[3 * (k - 1) + static_cast<std::size_t>(i)] = nint_clamped(h[i]);
  }
}

}  // namespace tessaryne
