// vorx/text_math/math_3d.cpp: the module's tolerance and error pair, vector,
// skew and tensor products, determinants and inverses, rotations about the
// axes, the spherical and cylindrical coordinate conversions, and the 3x3
// inverse with a singularity verdict.
#include <cmath>
#include <cstdint>
#include <limits>

#include "vorx/text_math/constants.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/math_general.hpp"

namespace vorx {

// Computes products, determinants and inverses of 3-vectors and 3x3 matrices, rotates vectors
// about the axes and converts between Cartesian, spherical and cylindrical coordinates. Templates
// hold the shared algebra, and the public functions are mostly thin instances of them per element
// type. Two pieces of module state matter: eps, which decides when a point counts as lying on the
// z axis, and the err_math3d pair, which matrix_inverse clears on entry and raises for a singular
// matrix. The other inverses signal that case only by returning a zero matrix.
void init_err_math3d() { clear_error(err_math3d, err_math3d_mess); }
void set_eps(float value) { eps = value; }
// Must stay equal to the initializer of eps in the header, or a reset would differ from the
// starting state.
void set_eps_default() { eps = 1.0e-5f; }

namespace {

// Integer products are formed in 64 bits and narrowed, so an overflow wraps
// like the 4-byte arithmetic it stands for instead of being undefined.
template <class T>
struct wide {
  using type = T;
};
template <>
struct wide<int32_t> {
  using type = int64_t;
};

// T has to be named at the call, since it cannot be deduced through wide<T>::type. For int32_t,
// 65536 * 65536 = 2^32 is formed in 64 bits and narrows to 0; for the other types nothing changes.
template <class T>
T narrow(typename wide<T>::type v) {
  return static_cast<T>(v);
}

template <class T>
vec3<T> cross(const vec3<T>& u, const vec3<T>& v) {
  using W = typename wide<T>::type;
  // The components are widened before multiplying; widening a finished 32-bit product would come
  // too late.
  const W u0 = u[0], u1 = u[1], u2 = u[2], v0 = v[0], v1 = v[1], v2 = v[2];
  return {{narrow<T>(u1 * v2 - u2 * v1), narrow<T>(u2 * v0 - u0 * v2), narrow<T>(u0 * v1 - u1 * v0)}};
}

template <class T>
mat3<T> skew(const vec3<T>& v) {
  const T z{};
  // The signs give w x v, the opposite of the usual cross-product matrix of v: for v = (0, 0, 1)
  // and w = (1, 0, 0) the product is (0, -1, 0).
  return mat3<T>::from_rows({{z, v[2], -v[1]}}, {{-v[2], z, v[0]}}, {{v[1], -v[0], z}});
}

template <class T>
mat3<T> tensor(const vec3<T>& u, const vec3<T>& v) {
  mat3<T> t;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) t(i, j) = u[i] * v[j];
  return t;
}

template <class T>
T determinant(const mat3<T>& a) {
  using W = typename wide<T>::type;
  // Takes 1-based indices, so the expansion along the first column reads like the textbook
  // formula, and widens each element before it is multiplied.
  const auto e = [&](int i, int j) { return static_cast<W>(a(i - 1, j - 1)); };
  return narrow<T>(e(1, 1) * (e(2, 2) * e(3, 3) - e(3, 2) * e(2, 3)) +
                   e(2, 1) * (e(3, 2) * e(1, 3) - e(3, 3) * e(1, 2)) +
                   e(3, 1) * (e(2, 3) * e(1, 2) - e(2, 2) * e(1, 3)));
}

// The transposed matrix of cofactors; its first column holds the cofactors
// of the first row, so det = a11 b11 + a12 b21 + a13 b31.
template <class T>
mat3<T> adjugate(const mat3<T>& m) {
  const auto a = [&](int i, int j) { return m(i - 1, j - 1); };
  mat3<T> b;
  b(0, 0) = a(2, 2) * a(3, 3) - a(2, 3) * a(3, 2);
  b(1, 0) = a(2, 3) * a(3, 1) - a(2, 1) * a(3, 3);
  b(2, 0) = a(2, 1) * a(3, 2) - a(2, 2) * a(3, 1);
  b(0, 1) = a(1, 3) * a(3, 2) - a(1, 2) * a(3, 3);
  b(1, 1) = a(1, 1) * a(3, 3) - a(1, 3) * a(3, 1);
  b(2, 1) = a(1, 2) * a(3, 1) - a(1, 1) * a(3, 2);
  b(0, 2) = a(1, 2) * a(2, 3) - a(1, 3) * a(2, 2);
  b(1, 2) = a(1, 3) * a(2, 1) - a(1, 1) * a(2, 3);
  b(2, 2) = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
  return b;
}
template <class T>
mat3<T> cofactor_inverse(const mat3<T>& a) {
  mat3<T> b = adjugate(a);
  // Expands along the first row of a, reusing the cofactors already held in the first column of b.
  const T det = a(0, 0) * b(0, 0) + a(0, 1) * b(1, 0) + a(0, 2) * b(2, 0);
  // Written as a negated "greater than" so that a NaN determinant also ends in the zero matrix. In
  // float, a diagonal of 1e-13 has determinant 1e-39, below the smallest normal number, and is
  // treated as singular.
  if (!(std::abs(det) > std::numeric_limits<T>::min())) return mat3<T>{};
  for (T& e : b.a) e /= det;
  return b;
}

// The empty test must come first, as mode[0] needs a character to read. Leading blanks are not
// skipped, so " D" means radians.
bool degrees_mode(std::string_view mode) { return !mode.empty() && (mode[0] == 'D' || mode[0] == 'd'); }


}  // namespace

vec3f cross_product_sp(const vec3f& u, const vec3f& v) { return cross(u, v); }
vec3d cross_product_dp(const vec3d& u, const vec3d& v) { return cross(u, v); }
vec3i cross_product_in(const vec3i& u, const vec3i& v) { return cross(u, v); }
vec3cf cross_product_cmpl_sp(const vec3cf& u, const vec3cf& v) { return cross(u, v); }
vec3cd cross_product_cmpl_dp(const vec3cd& u, const vec3cd& v) { return cross(u, v); }

mat3f mat_cross_sp(const vec3f& v) { return skew(v); }
mat3d mat_cross_dp(const vec3d& v) { return skew(v); }
mat3i mat_cross_in(const vec3i& v) { return skew(v); }
mat3cf mat_cross_cmpl_sp(const vec3cf& v) { return skew(v); }
mat3cd mat_cross_cmpl_dp(const vec3cd& v) { return skew(v); }

mat3f tensor_product_sp(const vec3f& u, const vec3f& v) { return tensor(u, v); }
mat3d tensor_product_dp(const vec3d& u, const vec3d& v) { return tensor(u, v); }
mat3i tensor_product_in(const vec3i& u, const vec3i& v) { return tensor(u, v); }
mat3cf tensor_product_cmpl_sp(const vec3cf& u, const vec3cf& v) { return tensor(u, v); }
mat3cd tensor_product_cmpl_dp(const vec3cd& u, const vec3cd& v) { return tensor(u, v); }

int32_t determ_a_i(const mat3i& a) { return determinant(a); }
float determ_a_r(const mat3f& a) { return determinant(a); }
int32_t determ_v_i(const vec3i& a, const vec3i& b, const vec3i& c) {
  const vec3i bc = cross(b, c);
  // Each a component is widened so that its product is formed in 64 bits; cross has already
  // narrowed bc to 32.
  return narrow<int32_t>(int64_t{a[0]} * bc[0] + int64_t{a[1]} * bc[1] + int64_t{a[2]} * bc[2]);
}
float determ_v_r(const vec3f& a, const vec3f& b, const vec3f& c) { return dot(a, cross(b, c)); }

mat3f invert_sp(const mat3f& a) { return cofactor_inverse(a); }
mat3d invert_dp(const mat3d& a) { return cofactor_inverse(a); }

// Unlike invert_sp, a fixed limit and a verdict: callers test ifail.
void matrix_inverse(const mat3f& a, mat3f& b, int& ifail) {
  init_err_math3d();
  // a and b must be different objects: a is read again for the determinant after b has been
  // overwritten.
  b = adjugate(a);
  const float det = a(0, 0) * b(0, 0) + a(0, 1) * b(1, 0) + a(0, 2) * b(2, 0);
  // Far stricter than invert_sp: a diagonal of 1e-7 has determinant 1e-21, which is refused here
  // but still inverted there.
  if (std::abs(det) < 1.0e-20f) {
    ifail = 1;
    raise_error(err_math3d, err_math3d_mess, "Singular Matrix: inversion imposible");
    return;
  }
  for (float& e : b.a) e /= det;
  ifail = 0;
}

// A positive angle turns +y towards +z: 90 degrees takes (0, 1, 0) to (0, 0, 1) up to rounding.
vec3f rotate_ox(const vec3f& x, float angle) {
  const float c = cosd_sp(angle), s = sind_sp(angle);
  return mat3f::from_rows({{1.0f, 0.0f, 0.0f}}, {{0.0f, c, -s}}, {{0.0f, s, c}}) * x;
}
// The sine signs are swapped against the other two axes, because a positive turn about y carries
// +z towards +x.
vec3f rotate_oy(const vec3f& x, float angle) {
  const float c = cosd_sp(angle), s = sind_sp(angle);
  return mat3f::from_rows({{c, 0.0f, s}}, {{0.0f, 1.0f, 0.0f}}, {{-s, 0.0f, c}}) * x;
}
vec3f rotate_oz(const vec3f& x, float angle) {
  const float c = cosd_sp(angle), s = sind_sp(angle);
  return mat3f::from_rows({{c, -s, 0.0f}}, {{s, c, 0.0f}}, {{0.0f, 0.0f, 1.0f}}) * x;
}

float veclength(const mat3f& a, const vec3f& v) {
  const vec3f w = a * v;
  return std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
}

// The 4-byte member takes the float arc functions; the distance of theta from
// pi and the conversion to degrees are taken in double and narrowed.
void get_spheric_coord_sp(const vec3f& xyz, float& r, float& theta, float& phi, std::string_view mode) {
  r = std::sqrt(xyz[0] * xyz[0] + xyz[1] * xyz[1] + xyz[2] * xyz[2]);
  // Preset so that the origin, where no direction exists, returns zero for both angles.
  theta = 0.0f;
  phi = 0.0f;
  if (r > 0.0f) {
    float t = xyz[2] / r;
    // Rounding can push |z / r| just past 1, where acos would return NaN; the clamp keeps the
    // sign.
    if (std::abs(t) > 1.0f) t = t < 0.0f ? -1.0f : 1.0f;
    theta = std::acos(t);
    const float from_pi = static_cast<float>(static_cast<double>(theta) - pi);
    // On the z axis the azimuth is undefined and taken as 0.
    if (theta < eps || std::abs(from_pi) < eps)
      phi = 0.0f;
    else
      phi = std::atan2(xyz[1], xyz[0]);
  }
  // Converted only after the axis test, so eps is compared with radians whatever the mode.
  if (degrees_mode(mode)) {
    theta = static_cast<float>(static_cast<double>(theta) * to_deg);
    phi = static_cast<float>(static_cast<double>(phi) * to_deg);
  }
}

void get_spheric_coord_dp(const vec3d& xyz, double& r, double& theta, double& phi, std::string_view mode) {
  const double tol = static_cast<double>(eps);
  r = std::sqrt(xyz[0] * xyz[0] + xyz[1] * xyz[1] + xyz[2] * xyz[2]);
  theta = 0.0;
  phi = 0.0;
  if (r > 0.0) {
    double t = xyz[2] / r;
    if (std::abs(t) > 1.0) t = t < 0.0 ? -1.0 : 1.0;
    theta = std::acos(t);
    // The point (0, 1e-6, 1) has theta near 1e-6, under the default tolerance, so phi becomes 0
    // although atan2 would give a right angle.
    if (theta < tol || std::abs(theta - pi) < tol)
      phi = 0.0;
    else
      phi = std::atan2(xyz[1], xyz[0]);
  }
  if (degrees_mode(mode)) {
    theta *= to_deg;
    phi *= to_deg;
  }
}

void get_cart_from_spher_sp(float r, float theta, float phi, vec3f& xyz, std::string_view mode) {
  // The angles are by-value parameters, so the conversion leaves the caller's variables alone.
  if (degrees_mode(mode)) {
    theta = static_cast<float>(static_cast<double>(theta) * to_rad);
    phi = static_cast<float>(static_cast<double>(phi) * to_rad);
  }
  xyz[0] = r * std::sin(theta) * std::cos(phi);
  xyz[1] = r * std::sin(theta) * std::sin(phi);
  xyz[2] = r * std::cos(theta);
}

void get_cart_from_spher_dp(double r, double theta, double phi, vec3d& xyz, std::string_view mode) {
  if (degrees_mode(mode)) {
    theta *= to_rad;
    phi *= to_rad;
  }
  xyz[0] = r * std::sin(theta) * std::cos(phi);
  xyz[1] = r * std::sin(theta) * std::sin(phi);
  xyz[2] = r * std::cos(theta);
}

void get_cylindr_coord_sp(const vec3f& xyz, float& rho, float& phi, float& zeta, std::string_view mode) {
  zeta = xyz[2];
  rho = std::sqrt(xyz[0] * xyz[0] + xyz[1] * xyz[1]);
  // The azimuth is dropped only when both x and y are within eps; rho keeps its small value.
  // Otherwise atan2 gives a signed angle: (0, -1, 0) yields -90 in degrees mode, not 270.
  phi = std::abs(xyz[1]) > eps || std::abs(xyz[0]) > eps ? std::atan2(xyz[1], xyz[0]) : 0.0f;
  if (degrees_mode(mode)) phi = static_cast<float>(static_cast<double>(phi) * to_deg);
}

void get_cylindr_coord_dp(const vec3d& xyz, double& rho, double& phi, double& zeta, std::string_view mode) {
  const double tol = static_cast<double>(eps);
  zeta = xyz[2];
  rho = std::sqrt(xyz[0] * xyz[0] + xyz[1] * xyz[1]);
  phi = std::abs(xyz[1]) > tol || std::abs(xyz[0]) > tol ? std::atan2(xyz[1], xyz[0]) : 0.0;
  if (degrees_mode(mode)) phi *= to_deg;
}

void get_cart_from_cylin_sp(float rho, float phi, float zeta, vec3f& xyz, std::string_view mode) {
  if (degrees_mode(mode)) phi = static_cast<float>(static_cast<double>(phi) * to_rad);
  xyz[0] = rho * std::cos(phi);
  xyz[1] = rho * std::sin(phi);
  xyz[2] = zeta;
}

void get_cart_from_cylin_dp(double rho, double phi, double zeta, vec3d& xyz, std::string_view mode) {
  // Only phi is an angle here, so rho and zeta are the same in either mode.
  if (degrees_mode(mode)) phi *= to_rad;
  xyz[0] = rho * std::cos(phi);
  xyz[1] = rho * std::sin(phi);
  xyz[2] = zeta;
}

}  // namespace vorx
