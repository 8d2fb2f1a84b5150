// Zone-axis basis: the two shortest non-co-linear lattice vectors of the zero
// layer perpendicular to an integer direction, in the reciprocal lattice (the
// reflections of a zone) or in the direct lattice (vectors of a net plane).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/text_math/math_general.hpp"

namespace vorx {

namespace {

// Squared lengths at or beyond this are never kept.
constexpr float no_length = 1.0e5f;
constexpr float min_length = 1.0e-20f;

// One of +h and -h, the one with fewer negative indices; a vector along an
// axis points along its positive direction.
vec3i prefer_positive(const vec3i& h) {
  int negative = 0, zero = 0;
  for (int32_t v : h) {
    negative += v < 0;
    zero += v == 0;
  }
  return negative >= 2 || (negative == 1 && zero == 2) ? vec3i{{-h[0], -h[1], -h[2]}} : h;
}

int search_range(float cell_length, float dmin, bool direct, int cap) {
  const float x = direct ? dmin / cell_length + 1.0f : cell_length / dmin + 1.0f;
  return std::min(static_cast<int>(std::lround(x)), cap);
}

}  // namespace

void get_basis_from_uvw(float dmin, const vec3i& u, const cell_type& cell, zone_axis_type& zone, bool& ok,
                        std::optional<std::string_view> mode) {
  const vec3i uvw = u;  // u may be zone.uvw
  zone.nlayer = 0;
  zone.uvw = uvw;
  ok = false;

  int i0 = 0;
  for (int i = 1; i < 3; ++i)
    if (std::abs(uvw[i]) > std::abs(uvw[i0])) i0 = i;
  const int big = std::abs(uvw[i0]);
  const vec3i m = uvw[i0] < 0 ? vec3i{{-uvw[0], -uvw[1], -uvw[2]}} : uvw;
  const int j = i0 == 0 ? 1 : 0, k = i0 == 2 ? 1 : 2;

  const bool direct = mode.has_value();
  const int nj = search_range(cell.lengths[j], dmin, direct, 3 * big);
  const int nk = search_range(cell.lengths[k], dmin, direct, 3 * big);
  const float limit = direct ? dmin * dmin : 1.0f / (dmin * dmin);
  const mat3f& metric = direct ? cell.GD : cell.GR;

  vec3i r1{}, r2{};
  float l1 = no_length, l2 = no_length;
  int k1 = 0, k2 = 0;
  for (int hj = nj; hj >= -nj; --hj) {
    for (int hk = nk; hk >= -nk; --hk) {
      if (hj == 0 && hk == 0) continue;
      const int t = -(m[j] * hj + m[k] * hk);
      if (t % m[i0] != 0) continue;
      vec3i h;
      h[i0] = t / m[i0];
      h[j] = hj;
      h[k] = hk;
      const vec3f hf = h.as<float>();
      const float r = dot(hf, metric * hf);
      if (r < min_length || r > limit) continue;
      const bool apart = k1 == 0 || !co_linear_i(std::span(r1.x), std::span(h.x), 3);
      if (r < l1) {
        if (k1 > 0 && apart) {
          r2 = r1;
          l2 = l1;
          ++k2;
        }
        r1 = h;
        l1 = r;
        ++k1;
      } else if (r < l2 && apart) {
        r2 = h;
        l2 = r;
        ++k2;
      }
    }
  }
  ok = k1 > 0 && k2 > 0;
  zone.rx = prefer_positive(r1);
  zone.ry = prefer_positive(r2);
}

}  // namespace vorx
