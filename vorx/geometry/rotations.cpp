// vorx/geometry/rotations.cpp: rotations about the axes and from three
// angles, their inverse problems (z-y-z and four-circle angles, axis and
// angle), the rotation between two directions and the frame of three points.
//
// Matrices are built and taken apart in 8-byte arithmetic from the 4-byte
// inputs and narrowed once at the end, so that a composition followed by its
// decomposition loses only the final roundings.
#include <cmath>

#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/math_general.hpp"

namespace vorx {

namespace {


bool degrees(std::string_view mode) { return !mode.empty() && (mode[0] == 'D' || mode[0] == 'd'); }

double to_radians(float angle, std::string_view mode) {
  return degrees(mode) ? static_cast<double>(angle) * to_rad : static_cast<double>(angle);
}

float from_radians(double angle, std::string_view mode) {
  return static_cast<float>(degrees(mode) ? angle * to_deg : angle);
}

mat3d rx_dp(double a) {
  const double c = std::cos(a), s = std::sin(a);
  return mat3d::from_rows({{1.0, 0.0, 0.0}}, {{0.0, c, -s}}, {{0.0, s, c}});
}
mat3d ry_dp(double a) {
  const double c = std::cos(a), s = std::sin(a);
  return mat3d::from_rows({{c, 0.0, s}}, {{0.0, 1.0, 0.0}}, {{-s, 0.0, c}});
}
mat3d rz_dp(double a) {
  const double c = std::cos(a), s = std::sin(a);
  return mat3d::from_rows({{c, -s, 0.0}}, {{s, c, 0.0}}, {{0.0, 0.0, 1.0}});
}

// Below this sin(theta) the stored elements of an orthogonal matrix no longer
// tell the first and the last turn apart: only their sum (theta = 0) or
// difference (theta = pi) is fixed, and the first one is set to 0.
constexpr double singular_sine = 1.0e-6;

struct zyz_angles {
  double first, middle, last;  // R = Rz(first) Ry(middle) Rz(last)
};

// The one decomposition behind both angle conventions. The first angle comes
// from the third column; the last from the second row of Rz(-first) R =
// Ry(middle) Rz(last), which is (sin last, cos last, 0) whatever the middle
// angle, so the angles rebuild R at and near the singular positions alike.
zyz_angles decompose_zyz(const mat3f& r) {
  const double r13 = r(0, 2), r23 = r(1, 2), r33 = r(2, 2);
  const double st = std::hypot(r13, r23);
  zyz_angles z{};
  if (st > singular_sine) {
    z.first = std::atan2(r23, r13);
    z.middle = std::atan2(st, r33);
  } else {
    z.first = 0.0;
    z.middle = r33 >= 0.0 ? 0.0 : pi;
  }
  const double c = std::cos(z.first), s = std::sin(z.first);
  const double m21 = c * r(1, 0) - s * r(0, 0);
  const double m22 = c * r(1, 1) - s * r(0, 1);
  z.last = std::atan2(m21, m22);
  return z;
}

// Sum of |R^T R - I| within 5e-5; anything else (NaN included) fails.
bool orthogonal(const mat3f& r) {
  double sum = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double t = 0.0;
      for (int k = 0; k < 3; ++k) t += static_cast<double>(r(k, i)) * static_cast<double>(r(k, j));
      sum += std::abs(t - (i == j ? 1.0 : 0.0));
    }
  return sum <= 5.0e-5;
}

mat3f narrow(const mat3d& m) { return m.as<float>(); }

}  // namespace

void init_err_geom() { clear_error(err_geom, err_geom_mess); }

mat3f matrix_rx(float angle, std::string_view mode) { return narrow(rx_dp(to_radians(angle, mode))); }
mat3f matrix_ry(float angle, std::string_view mode) { return narrow(ry_dp(to_radians(angle, mode))); }
mat3f matrix_rz(float angle, std::string_view mode) { return narrow(rz_dp(to_radians(angle, mode))); }

mat3f matrix_phithechi(float phi, float theta, float chi, std::string_view mode) {
  const double p = to_radians(phi, mode), t = to_radians(theta, mode), c = to_radians(chi, mode);
  return narrow(rz_dp(p) * ry_dp(t) * rz_dp(c));
}

void set_rotation_matrix(const vec3f& angles, mat3f& rot) {
  rot = narrow(rx_dp(angles[0] * to_rad) * ry_dp(angles[1] * to_rad) * rz_dp(angles[2] * to_rad));
}

void get_phithechi(const mat3f& r, float& phi, float& theta, float& chi, std::string_view mode) {
  if (!orthogonal(r)) {
    raise_error(err_geom, err_geom_mess, " Error in Get_PhiTheChi ... the input matrix is not orthogonal! ");
    return;
  }
  const zyz_angles z = decompose_zyz(r);
  phi = from_radians(z.first, mode);
  theta = from_radians(z.middle, mode);
  chi = from_radians(z.last, mode);
}

void get_omegachiphi(const mat3f& r, float& omega, float& chi, float& phi, std::string_view mode) {
  if (!orthogonal(r)) {
    raise_error(err_geom, err_geom_mess, " Error in Get_OmegaChiPhi ... the input matrix is not orthogonal! ");
    return;
  }
  // Rz(-omega) Ry(chi) Rz(-phi) is the z-y-z form with the outer angles negated;
  // 0 - x keeps a zero angle from turning into -0.
  const zyz_angles z = decompose_zyz(r);
  omega = from_radians(0.0 - z.first, mode);
  chi = from_radians(z.middle, mode);
  phi = from_radians(0.0 - z.last, mode);
}

void get_anglen_axis_from_rotmat(const mat3f& r, vec3f& axis, float& angle) {
  const mat3d m = r.as<double>();
  double c = 0.5 * ((m(0, 0) - 1.0) + m(1, 1) + m(2, 2));
  c = c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
  // w = 2 sin(angle) n for R = rotation by angle about the unit axis n.
  const vec3d w{{m(2, 1) - m(1, 2), m(0, 2) - m(2, 0), m(1, 0) - m(0, 1)}};
  const double wn = std::sqrt(dot(w, w));
  const double a = std::atan2(0.5 * wn, c) * to_deg;
  angle = static_cast<float>(a);
  vec3d n{};
  if (c >= 0.0) {
    if (wn > 0.0) n = w / wn;
  } else {
    // Past 90 degrees w shrinks towards zero; the symmetric part
    // (R + R^T)/2 - cos I = (1 - cos) n n^T holds the axis, best read from
    // its column with the largest diagonal element.
    mat3d s;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) s(i, j) = 0.5 * (m(i, j) + m(j, i)) - (i == j ? c : 0.0);
    int k = 0;
    for (int i = 1; i < 3; ++i)
      if (s(i, i) > s(k, k)) k = i;
    n = s.column(k);
    const double nn = std::sqrt(dot(n, n));
    if (nn > 0.0) n = n / nn;
    if (180.0 - a < 0.001) {
      // A half turn about n is one about -n: the first non-zero component
      // is taken positive.
      for (int i = 0; i < 3; ++i) {
        if (std::abs(n[i]) > 1.0e-6) {
          if (n[i] < 0.0) n = -n;
          break;
        }
      }
    } else if (dot(n, w) < 0.0) {
      n = -n;
    }
  }
  axis = n.as<float>();
}

void get_matrix_moving_v_to_u(const vec3f& v, const vec3f& u, mat3f& r, vec3f* axis, float* angle) {
  if (angle) *angle = 0.0f;
  if (axis) *axis = vec3f{};
  r = mat3f::identity();
  // A zero vector has no direction to turn.
  if (dot(v, v) == 0.0f || dot(u, u) == 0.0f) return;

  int mv = 0, mu = 0;
  for (int i = 1; i < 3; ++i) {
    if (std::abs(v[i]) > std::abs(v[mv])) mv = i;
    if (std::abs(u[i]) > std::abs(u[mu])) mu = i;
  }
  bool colinear = false;
  if (mv == mu) {
    colinear = true;
    if (std::abs(u[mu]) > 1.0e-5f) {
      const float f = v[mv] / u[mu];
      for (int i = 0; i < 3; ++i)
        if (std::abs(v[i] - f * u[i]) > 1.0e-5f) colinear = false;
    }
  }
  if (colinear) {
    if (v[mv] * u[mu] >= 0.0f) return;
    // Opposite directions: a half turn about an axis normal to v (the
    // negated identity would be an inversion, not a rotation).
    int k = 0;
    for (int i = 1; i < 3; ++i)
      if (std::abs(v[i]) < std::abs(v[k])) k = i;
    vec3d e{};
    e[k] = 1.0;
    vec3d p = cross_product_dp(v.as<double>(), e);
    p = p / std::sqrt(dot(p, p));
    const vec3f pf = p.as<float>();
    r = rot_matrix(pf, 180.0f);
    if (axis) *axis = pf;
    if (angle) *angle = 180.0f;
    return;
  }
  const vec3f w = cross_product_sp(v, u);
  const float cosine = dot(v, u) / std::sqrt(dot(v, v)) / std::sqrt(dot(u, u));
  const float a = acosd_sp(cosine);
  r = rot_matrix(w, a);
  if (angle) *angle = a;
  if (axis) *axis = w;
}

void get_euler_from_fract(const vec3f& x1, const vec3f& x2, const vec3f& x3, const mat3f& cr_orth, float& phi,
                          float& theta, float& chi, mat3f* frame, std::string_view mode) {
  const vec3f d1 = cr_orth * (x1 - x3);
  const vec3f d2 = cr_orth * (x2 - x3);
  const float l1 = std::sqrt(dot(d1, d1)), l2 = std::sqrt(dot(d2, d2));
  vec3f e2;
  float l3 = 0.0f;
  if (l1 > 0.0f && l2 > 0.0f) {
    e2 = cross_product_sp(d1 / l1, d2 / l2);
    l3 = std::sqrt(dot(e2, e2));
  }
  if (!(l3 > 0.0f)) {
    raise_error(err_geom, err_geom_mess,
                " Error in Get_Euler_From_Fract ... the three points do not define a plane! ");
    return;
  }
  const vec3f e3 = d1 / l1;
  e2 = e2 / l3;
  const vec3f e1 = cross_product_sp(e2, e3);
  const mat3f f = mat3f::from_columns(e1, e2, e3);
  if (frame) *frame = f;
  get_phithechi(f, phi, theta, chi, mode);
}

}  // namespace vorx
