// vorx/geometry/angles_distances.cpp: angles between vectors, reductions of
// angles and coordinates to one period, dihedral angles, distances, and the
// propagation of coordinate and cell standard deviations into distances,
// bond angles and torsion angles. 4-byte arithmetic, as the listings that
// print these numbers expect, unless a step says otherwise.
#include <cmath>

#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/math_general.hpp"

namespace vorx {

namespace {

// The one angle routine behind the integer and real members.
template <class T>
float angle_uv_impl(std::span<const T> u, std::span<const T> v, std::span<const float> g) {
  // An empty g means orthonormal axes; otherwise g is an n by n metric stored column by column.
  // Sizes that do not match give 0, the same value as for parallel vectors.
  const std::size_t n = u.size();
  if (v.size() != n) return 0.0f;
  if (!g.empty() && g.size() != n * n) return 0.0f;
  float uu = 0.0f, vv = 0.0f, uv = 0.0f;
  if (g.empty()) {
    for (std::size_t i = 0; i < n; ++i) {
      const float a = static_cast<float>(u[i]), b = static_cast<float>(v[i]);
      uu += a * a;
      vv += b * b;
      uv += a * b;
    }
  } else {
    for (std::size_t j = 0; j < n; ++j) {
      float gu = 0.0f, gv = 0.0f;  // column j of g applied as (u^T g)_j, (v^T g)_j
      for (std::size_t i = 0; i < n; ++i) {
        gu += static_cast<float>(u[i]) * g[i + n * j];
        gv += static_cast<float>(v[i]) * g[i + n * j];
      }
      uu += gu * static_cast<float>(u[j]);
      vv += gv * static_cast<float>(v[j]);
      uv += gu * static_cast<float>(v[j]);
    }
  }
  const float nu = std::sqrt(uu), nv = std::sqrt(vv);
  // A vector this short has no usable direction, and its length is a divisor below.
  if (nu < 1.0e-5f || nv < 1.0e-5f) return 0.0f;
  // No clamp: acosd_sp gives 0 and 180 for cosines rounded past +-1.
  return acosd_sp(uv / nu / nv);
}

float length(const vec3f& v) { return std::sqrt(dot(v, v)); }

// Lets torsion_and_sigma carry standard deviations through the cell matrix without terms of
// opposite sign cancelling.
mat3f abs_elements(const mat3f& m) {
  mat3f r;
  for (int k = 0; k < 9; ++k) r.a[k] = std::abs(m.a[k]);
  return r;
}

constexpr char zero_distance[] = "Some of the distances between atoms are zero! ";
constexpr char torsion_problem[] = "Problem in Torsion and Sigma routine!. Please check!";

}  // namespace

float angle_uvi(std::span<const int32_t> u, std::span<const int32_t> v, std::span<const float> metric) {
  return angle_uv_impl(u, v, metric);
}
float angle_uvr(std::span<const float> u, std::span<const float> v, std::span<const float> metric) {
  return angle_uv_impl(u, v, metric);
}

// Brings an angle in radians into the range from -pi to pi. The three added turns make the fmod
// argument positive, because fmod keeps the sign; the angle must therefore not lie below -6 pi.
// For -pi/2 the sum is 5.5 pi, the remainder 1.5 pi, and taking off one turn gives -pi/2 again.
float angle_modn(float angle) {
  constexpr double six_pi = 6.0 * pi;
  const float t = static_cast<float>(std::fmod(static_cast<double>(angle) + six_pi, two_pi));
  return t > pi ? static_cast<float>(t - two_pi) : t;
}

std::vector<float> angle_modv(std::span<const float> angles) {
  std::vector<float> r(angles.size());
  for (std::size_t i = 0; i < angles.size(); ++i) r[i] = angle_modn(angles[i]);
  return r;
}

// Fraction of x from 0 up to but not including 1, for x not below -10: adding a whole number
// leaves the fraction alone and makes the sum positive for trunc. So -0.25 becomes 9.75 and then
// 0.75.
float coord_modn(float x) {
  const float a = x + 10.0f;
  return a - std::trunc(a);
}

std::vector<float> coord_modv(std::span<const float> x) {
  std::vector<float> r(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) r[i] = coord_modn(x[i]);
  return r;
}

// The size is the angle between the normals of the planes (u, v) and (v, w); the sign comes from
// whether the cross product of the normals runs along v or against it. With u, v, w along x, z, y
// the result is +90. If v is parallel to u or w, a normal vanishes and the result is 0.
float angle_dihedral_uvw(const vec3f& u, const vec3f& v, const vec3f& w) {
  const vec3f a = cross_product_sp(u, v), b = cross_product_sp(v, w);
  const float na = length(a), nb = length(b);
  if (na < 1.0e-5f || nb < 1.0e-5f) return 0.0f;
  const vec3f c = cross_product_sp(a, b);
  const float s = dot(c, v) < 0.0f ? -1.0f : 1.0f;
  return -s * acosd_sp(dot(a, b) / na / nb);
}

// Takes Cartesian points, as no cell enters; the three differences must run on in one direction
// from i to n.
float angle_dihedral_ijkn(const vec3f& ri, const vec3f& rj, const vec3f& rk, const vec3f& rn) {
  return angle_dihedral_uvw(rj - ri, rk - rj, rn - rk);
}

// The difference of the fractional coordinates is taken as given; no nearer lattice image is
// looked for.
float distance_fr(const vec3f& x0, const vec3f& x1, const cell_type& cell) {
  return length(cell.Cr_Orth_cel * (x1 - x0));
}

double distance_fr_dp(const vec3d& x0, const vec3d& x1, const cell_type& cell) {
  const vec3d d = cell.Cr_Orth_cel.as<double>() * (x1 - x0);
  return std::sqrt(dot(d, d));
}

// Without a code the points are Cartesian. With S they are radius, angle from z and azimuth, in
// degrees: (1, 90, 0) and (1, 90, 90) lie 1.414 apart. An empty or other code gives 0.
float distance_sc(const vec3f& p1, const vec3f& p2, std::optional<std::string_view> code) {
  const char c = !code ? 'c' : (code->empty() ? ' ' : (*code)[0]);
  if (c == 'C' || c == 'c') return length(p2 - p1);
  if (c == 'S' || c == 's') {
    auto cart = [](const vec3f& p) {
      const float st = sind_sp(p[1]);
      return vec3f{{p[0] * st * cosd_sp(p[2]), p[0] * st * sind_sp(p[2]), p[0] * cosd_sp(p[1])}};
    };
    return length(cart(p2) - cart(p1));
  }
  return 0.0f;
}

// Propagates the coordinate and cell deviations as independent errors. In a cubic cell of 10 with
// exact edges, a step of 0.1 along x has length 1; a deviation of 0.001 on one x gives var = (10 *
// 0.001)^2 and sigma 0.01.
void distance_and_sigma(const cell_type& cell, orth_cell_derivatives deriv, const vec3f& x0, const vec3f& x1,
                        const vec3f& s0, const vec3f& s1, float& dis, float& sigma) {
  const vec3f dx = x1 - x0;
  const vec3f xc = cell.Cr_Orth_cel * dx;
  dis = length(xc);
  // d times the derivatives of d: by the coordinates of x1 (those by x0 are
  // their negatives) and by the six cell parameters.
  const vec3f df = transpose(cell.Cr_Orth_cel) * xc;
  float dc[6];
  for (int k = 0; k < 6; ++k) dc[k] = dot(xc, deriv[k] * dx);
  // The order must match deriv: three lengths, then three angles. The angle deviations go to
  // radians, so deriv must be per radian.
  const float cs[6] = {cell.length_sigmas[0],
                       cell.length_sigmas[1],
                       cell.length_sigmas[2],
                       static_cast<float>(cell.angle_sigmas[0] * to_rad),
                       static_cast<float>(cell.angle_sigmas[1] * to_rad),
                       static_cast<float>(cell.angle_sigmas[2] * to_rad)};
  float var = 0.0f;
  for (int i = 0; i < 3; ++i) var += df[i] * df[i] * (s1[i] * s1[i] + s0[i] * s0[i]);
  for (int k = 0; k < 6; ++k) var += (dc[k] * cs[k]) * (dc[k] * cs[k]);
  // Coincident points: the distance has no derivative, hence no sigma.
  sigma = dis > 0.0f ? std::sqrt(var) / dis : 0.0f;
}

// The angle is at x0, found from three distances by the cosine rule: for 3, 4 and 5 the bracket is
// 0.75 + 1.3333 - 2.0833 = 0, hence 90 degrees. On error both results stay 0 and err_geom is set.
void angle_and_sigma(const cell_type& cell, orth_cell_derivatives deriv, const vec3f& x1, const vec3f& x0,
                     const vec3f& x2, const vec3f& s1, const vec3f& s0, const vec3f& s2, float& angle, float& sigma) {
  init_err_geom();
  angle = 0.0f;
  sigma = 0.0f;
  float d1, d2, d3, sd1, sd2, sd3;
  distance_and_sigma(cell, deriv, x1, x0, s1, s0, d1, sd1);
  distance_and_sigma(cell, deriv, x2, x0, s2, s0, d2, sd2);
  distance_and_sigma(cell, deriv, x1, x2, s1, s2, d3, sd3);
  if (d1 <= 1.0e-4f || d2 <= 1.0e-4f || d3 <= 1.0e-4f) {
    raise_error(err_geom, err_geom_mess, zero_distance);
    return;
  }
  angle = acosd_sp((d1 / d2 + d2 / d1 - d3 * d3 / d1 / d2) * 0.5f);
  const float a = sd3 * d3 / d1 / d2, b = sd1 / d1, c = sd2 / d2;
  sigma = static_cast<float>(to_deg * std::sqrt(a * a + b * b + c * c));
}

void torsion_and_sigma(const cell_type& cell, const vec3f& x1, const vec3f& x2, const vec3f& x3, const vec3f& x4,
                       const vec3f& s1, const vec3f& s2, const vec3f& s3, const vec3f& s4, float& torsion,
                       float& sigma) {
  init_err_geom();
  torsion = 0.0f;
  sigma = 0.0f;
  const mat3f& m = cell.Cr_Orth_cel;
  const mat3f am = abs_elements(m);
  const vec3f c1 = m * x1, c2 = m * x2, c3 = m * x3, c4 = m * x4;
  const vec3f t[4] = {am * s1, am * s2, am * s3, am * s4};
  // b2 runs from atom 3 back to atom 2, so that cos2 and cos3 are the cosines of the bond angles
  // at atoms 2 and 3.
  const vec3f b1 = c2 - c1, b2 = c2 - c3, b3 = c4 - c3;
  const float d12 = length(b1), d23 = length(b2), d34 = length(b3);
  if (d12 <= 1.0e-4f || d23 <= 1.0e-4f || d34 <= 1.0e-4f) {
    raise_error(err_geom, err_geom_mess, zero_distance);
    return;
  }
  const vec3f e1 = b1 / d12, e2 = b2 / d23, e3 = b3 / d34;
  const float cos2 = dot(e1, e2), cos3 = dot(e2, e3);
  // Within about 0.8 degrees of a straight or folded bond angle the torsion is undefined and the
  // sines divided by below come close to 0.
  if (std::abs(cos2) > 0.9999f || std::abs(cos3) > 0.9999f) {
    raise_error(err_geom, err_geom_mess, torsion_problem);
    return;
  }
  const float sin2 = std::sqrt(1.0f - cos2 * cos2), sin3 = std::sqrt(1.0f - cos3 * cos3);
  const vec3f na = cross_product_sp(e2, e1), nb = cross_product_sp(e3, e2);
  // The normals na and nb have the lengths sin2 and sin3, so this division leaves the pure cosine
  // and sine for atan2, which yields the full range of -180 to 180.
  const float cos_t = dot(nb, na) / (sin2 * sin3);
  const float sin_t = dot(e3, na) / (sin2 * sin3);
  const float tor = static_cast<float>(std::atan2(sin_t, cos_t) * to_deg);
  float sig[4];
  // One deviation per atom: the root mean square of its three Cartesian components.
  for (int k = 0; k < 4; ++k) sig[k] = std::sqrt(dot(t[k], t[k]) / 3.0f);
  const float p = (d23 - d12 * cos2) / (d12 * sin2), q = (d23 - d34 * cos3) / (d34 * sin3);
  const float cot2 = cos2 / sin2, cot3 = cos3 / sin3;
  // d12 * sin2 is the distance of atom 1 from the axis through atoms 2 and 3, so f1 is its
  // deviation as an angle in radians; f4 is the same for atom 4.
  const float f1 = sig[0] / (d12 * sin2), f2 = sig[1] / d23, f3 = sig[2] / d23, f4 = sig[3] / (d34 * sin3);
  const float var = f1 * f1 + f2 * f2 * (cot3 * cot3 - 2.0f * p * cos_t * cot3 + p * p) +
                    f3 * f3 * (cot2 * cot2 - 2.0f * q * cos_t * cot2 + q * q) + f4 * f4;
  // The negated test catches NaN as well. The results are stored only after it, so on error they
  // stay 0.
  if (!(var >= 0.0f)) {
    raise_error(err_geom, err_geom_mess, torsion_problem);
    return;
  }
  torsion = tor;
  sigma = static_cast<float>(to_deg * std::sqrt(var));
}

}  // namespace vorx
