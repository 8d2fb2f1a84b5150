// vorx/text_math/math_3d.hpp: 3-vectors, 3x3 matrices and the tolerance that
// compares them: vector, tensor and skew products, determinants and inverses,
// rotations about the axes, spherical and cylindrical coordinates, small
// integer linear systems in parametric form, the 3x3 symmetric eigenproblem,
// and point sets and planes. Cell, symmetry and Laue geometry build on these.
//
// Vectors and matrices are vec3/mat3 (column-major, R * v). Point sets are
// spans of vec3f, one point per element.
#ifndef VORX_TEXT_MATH_MATH_3D_HPP
#define VORX_TEXT_MATH_MATH_3D_HPP

#include <array>
#include <complex>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "vorx/text_math/vecmat.hpp"

namespace vorx {

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

// Tolerance of the coordinate conversions, the small linear systems and the
// plane fit; the 8-byte members compare against it widened.
inline float eps = 1.0e-5f;
inline bool err_math3d = false;
inline std::string err_math3d_mess;

void init_err_math3d();
void set_eps(float value);  // no check of the value
void set_eps_default();

using vec3cf = vec3<std::complex<float>>;
using vec3cd = vec3<std::complex<double>>;
using mat3cf = mat3<std::complex<float>>;
using mat3cd = mat3<std::complex<double>>;

// ---------------------------------------------------------------------------
// Products, determinants, inverses
// ---------------------------------------------------------------------------

// u x v; complex members without conjugation; integers wrap on overflow.
vec3f cross_product_sp(const vec3f& u, const vec3f& v);
vec3d cross_product_dp(const vec3d& u, const vec3d& v);
vec3i cross_product_in(const vec3i& u, const vec3i& v);
vec3cf cross_product_cmpl_sp(const vec3cf& u, const vec3cf& v);
vec3cd cross_product_cmpl_dp(const vec3cd& u, const vec3cd& v);

// Skew matrix with mat_cross(v) * w = w x v and transpose(mat_cross(v)) * w = v x w.
mat3f mat_cross_sp(const vec3f& v);
mat3d mat_cross_dp(const vec3d& v);
mat3i mat_cross_in(const vec3i& v);
mat3cf mat_cross_cmpl_sp(const vec3cf& v);
mat3cd mat_cross_cmpl_dp(const vec3cd& v);

// T(i, j) = u(i) v(j).
mat3f tensor_product_sp(const vec3f& u, const vec3f& v);
mat3d tensor_product_dp(const vec3d& u, const vec3d& v);
mat3i tensor_product_in(const vec3i& u, const vec3i& v);
mat3cf tensor_product_cmpl_sp(const vec3cf& u, const vec3cf& v);
mat3cd tensor_product_cmpl_dp(const vec3cd& u, const vec3cd& v);

int32_t determ_a_i(const mat3i& a);
float determ_a_r(const mat3f& a);
// a . (b x c), the determinant of the matrix with columns a, b, c.
int32_t determ_v_i(const vec3i& a, const vec3i& b, const vec3i& c);
float determ_v_r(const vec3f& a, const vec3f& b, const vec3f& c);

// Inverse by cofactors; the zero matrix when |det| is not above the smallest
// normal number of the precision. Nothing is reported.
mat3f invert_sp(const mat3f& a);
mat3d invert_dp(const mat3d& a);

// ---------------------------------------------------------------------------
// Rotations, lengths, coordinate conversions. Angles in degrees; a mode whose
// first character is "D" or "d" makes the angles of the conversions degrees,
// anything else (and no mode) radians.
// ---------------------------------------------------------------------------

vec3f rotate_ox(const vec3f& x, float angle);
vec3f rotate_oy(const vec3f& x, float angle);
vec3f rotate_oz(const vec3f& x, float angle);
// |a . v| in 4-byte reals: the length of v given in the basis a turns to Cartesian.
float veclength(const mat3f& a, const vec3f& v);

// theta from +z in [0, pi]; phi from +x towards +y, 0 on the z axis.
void get_spheric_coord_sp(const vec3f& xyz, float& r, float& theta, float& phi, std::string_view mode = {});
void get_spheric_coord_dp(const vec3d& xyz, double& r, double& theta, double& phi, std::string_view mode = {});
void get_cart_from_spher_sp(float r, float theta, float phi, vec3f& xyz, std::string_view mode = {});
void get_cart_from_spher_dp(double r, double theta, double phi, vec3d& xyz, std::string_view mode = {});
void get_cylindr_coord_sp(const vec3f& xyz, float& rho, float& phi, float& zeta, std::string_view mode = {});
void get_cylindr_coord_dp(const vec3d& xyz, double& rho, double& phi, double& zeta, std::string_view mode = {});
void get_cart_from_cylin_sp(float rho, float phi, float zeta, vec3f& xyz, std::string_view mode = {});
void get_cart_from_cylin_dp(double rho, double phi, double zeta, vec3d& xyz, std::string_view mode = {});

// The families under their stems, overloaded on the element type.
inline vec3f cross_product(const vec3f& u, const vec3f& v) { return cross_product_sp(u, v); }
inline vec3d cross_product(const vec3d& u, const vec3d& v) { return cross_product_dp(u, v); }
inline vec3i cross_product(const vec3i& u, const vec3i& v) { return cross_product_in(u, v); }
inline vec3cf cross_product(const vec3cf& u, const vec3cf& v) { return cross_product_cmpl_sp(u, v); }
inline vec3cd cross_product(const vec3cd& u, const vec3cd& v) { return cross_product_cmpl_dp(u, v); }
inline mat3f mat_cross(const vec3f& v) { return mat_cross_sp(v); }
inline mat3d mat_cross(const vec3d& v) { return mat_cross_dp(v); }
inline mat3i mat_cross(const vec3i& v) { return mat_cross_in(v); }
inline mat3cf mat_cross(const vec3cf& v) { return mat_cross_cmpl_sp(v); }
inline mat3cd mat_cross(const vec3cd& v) { return mat_cross_cmpl_dp(v); }
inline mat3f tensor_product(const vec3f& u, const vec3f& v) { return tensor_product_sp(u, v); }
inline mat3d tensor_product(const vec3d& u, const vec3d& v) { return tensor_product_dp(u, v); }
inline mat3i tensor_product(const vec3i& u, const vec3i& v) { return tensor_product_in(u, v); }
inline mat3cf tensor_product(const vec3cf& u, const vec3cf& v) { return tensor_product_cmpl_sp(u, v); }
inline mat3cd tensor_product(const vec3cd& u, const vec3cd& v) { return tensor_product_cmpl_dp(u, v); }
inline void get_spheric_coord(const vec3f& xyz, float& r, float& theta, float& phi, std::string_view mode = {}) {
  get_spheric_coord_sp(xyz, r, theta, phi, mode);
}
inline void get_spheric_coord(const vec3d& xyz, double& r, double& theta, double& phi, std::string_view mode = {}) {
  get_spheric_coord_dp(xyz, r, theta, phi, mode);
}
inline void get_cart_from_spher(float r, float theta, float phi, vec3f& xyz, std::string_view mode = {}) {
  get_cart_from_spher_sp(r, theta, phi, xyz, mode);
}
inline void get_cart_from_spher(double r, double theta, double phi, vec3d& xyz, std::string_view mode = {}) {
  get_cart_from_spher_dp(r, theta, phi, xyz, mode);
}
inline void get_cylindr_coord(const vec3f& xyz, float& rho, float& phi, float& zeta, std::string_view mode = {}) {
  get_cylindr_coord_sp(xyz, rho, phi, zeta, mode);
}
inline void get_cylindr_coord(const vec3d& xyz, double& rho, double& phi, double& zeta, std::string_view mode = {}) {
  get_cylindr_coord_dp(xyz, rho, phi, zeta, mode);
}
inline void get_cart_from_cylin(float rho, float phi, float zeta, vec3f& xyz, std::string_view mode = {}) {
  get_cart_from_cylin_sp(rho, phi, zeta, xyz, mode);
}
inline void get_cart_from_cylin(double rho, double phi, double zeta, vec3d& xyz, std::string_view mode = {}) {
  get_cart_from_cylin_dp(rho, phi, zeta, xyz, mode);
}

// ---------------------------------------------------------------------------
// Small linear systems, 3x3 inverse with a verdict, 3x3 symmetric eigenproblem
// ---------------------------------------------------------------------------

// b = inverse of a, ifail 0; for |det| < 1.0e-20 ifail 1, b the undivided
// adjugate and "Singular Matrix: inversion imposible".
void matrix_inverse(const mat3f& a, mat3f& b, int& ifail);

// Cyclic Jacobi by reflections on the upper triangle (the lower one is never
// read). Eigenvalue i goes with column i; the values are not sorted.
void matrix_diageigen(const mat3f& a, vec3f& eigenvalues, mat3f& eigenvectors);

// Solution sets of small integer systems in parametric form: component k is
// ts(k) when ix(k) = 0, else ts(k) + x(k) p(ix(k)), with p(1..3) free
// parameters named after x, y, z. Codes are 1-based. 2x2 and 2x3 coefficient
// arrays are column-major (element (i, j), 0-based, at w[i + 2 j]).
void resolv_sist_1x2(std::span<const int32_t, 2> w, float t, std::span<float, 2> ts, std::span<float, 2> x,
                     std::span<int32_t, 2> ix);
void resolv_sist_1x3(const vec3i& w, float t, vec3f& ts, vec3f& x, vec3i& ix);
void resolv_sist_2x2(std::span<const int32_t, 4> w, std::span<const float, 2> t, std::span<float, 2> ts,
                     std::span<float, 2> x, std::span<int32_t, 2> ix);
void resolv_sist_2x3(std::span<const int32_t, 6> w, std::span<const float, 2> t, vec3f& ts, vec3f& x, vec3i& ix);
void resolv_sist_3x3(const mat3i& w, const vec3f& t, vec3f& ts, vec3f& x, vec3i& ix);

// ---------------------------------------------------------------------------
// Point sets and planes. n names the used leading points; a plane is
// (a, b, c, d) with a x + b y + c z + d = 0 and (a, b, c) a unit normal.
// ---------------------------------------------------------------------------

// Volume of a convex polyhedron from its vertices and a point inside it.
float polyhedron_volume(int n, std::span<const vec3f> vertices, const vec3f& centre);

// Mean of the points; with sigmas (one per point) also the mean |sigma|.
void get_baricentre(int n, std::span<const vec3f> points, vec3f& baricentre, std::span<const vec3f> sigmas = {},
                    vec3f* baricentre_sigmas = nullptr);

// Centroid: the point equidistant from three points in their plane, or the
// centre of the least-squares sphere through more; barycentre: their mean.
void get_centroid_coord(int n, std::span<const vec3f> points, vec3f& centroid, vec3f& baricentre);

// Plane through three points; no test for collinear points.
void get_plane_from_3points(const vec3f& p1, const vec3f& p2, const vec3f& p3, float& a, float& b, float& c,
                            float& d);

// State of the sign generator that perturbs the points of the plane fit. It
// carries over from call to call of one owner and is never reset; a fresh
// one starts from the generator's seed.
struct plane_sign_generator {
  float plane_sign_state[3] = {32007780.0f, 23717810.0f, 52636372.0f};
};

// Weighted least-squares plane with sigmas of its coefficients from 200
// perturbed refits, drawing the perturbations from signs. A mode whose first non-blank character is "F" or "f"
// takes fractional coordinates, turned Cartesian by metric.
void get_plane_from_points(int n, std::span<const vec3f> points, std::span<const vec3f> sigmas,
                           std::array<float, 4>& plane, plane_sign_generator& signs,
                           std::array<float, 4>* plane_sigmas = nullptr,
                           std::string_view mode = {}, const mat3f* metric = nullptr);

}  // namespace vorx

#endif
