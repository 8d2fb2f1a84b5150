// vorx/reflections/ub_matrices.cpp: the Busing-Levy B matrix, orthonormal
// triads, UB from two reflections and the cell deduced from a UB matrix.
#include <cmath>

#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/reflections/geometry_sxtal.hpp"
#include "vorx/reflections/geometry_sxtal_detail.hpp"
#include "vorx/text_math/error_pair.hpp"
#include "vorx/text_math/fortran_format.hpp"
#include "vorx/text_math/math_3d.hpp"
#include "vorx/text_math/math_general.hpp"
#include "vorx/text_math/string_utilities.hpp"

namespace vorx {

// Converts between cell constants, measured directions and UB matrices. triple builds right-handed
// orthonormal triads; genub sets the triad of two crystal vectors against that of their observed
// directions to get the rotation, and get_ub_from_hkl_hkl_omega works out those directions from a
// wavelength and a single omega before handing over to genub. cell_fr_ub goes the opposite way,
// from a UB matrix to cell constants, with an optional listing. Results travel through reference
// or pointer arguments.
void init_err_sxtgeom() { clear_error(err_sxtgeom, err_sxtgeom_mess); }

// Column j holds reciprocal axis j in Cartesian components: a* along x, b* in the xy plane, c*
// completing the set. The matrix is therefore upper triangular, and b * h gives the Cartesian
// scattering vector of h.
void genb(const cell_type& cell, mat3f& b) {
  const vec3f& rl = cell.rec_lengths;
  const vec3f& ra = cell.rec_angles;
  b = mat3f{};
  b(0, 0) = rl[0];
  b(0, 1) = rl[1] * cosd_sp(ra[2]);
  b(0, 2) = rl[2] * cosd_sp(ra[1]);
  b(1, 1) = rl[1] * sind_sp(ra[2]);
  // Mixes reciprocal and direct angles on purpose: with the direct alpha here, the z component of
  // c* is simply 1/c. That fixes the scale as reciprocal lengths without a factor 2 pi, so
  // rec_lengths must follow the same convention.
  b(1, 2) = -rl[2] * sind_sp(ra[1]) * cosd_sp(cell.angles[0]);
  b(2, 2) = 1.0f / cell.lengths[2];
}

// Gram-Schmidt by cross products: p keeps its direction, q keeps only its part perpendicular to p,
// and the third column is p x q. Both p and q are overwritten, and t is written only when the end
// is reached. With p = (2,0,0) and q = (1,1,0) the columns become (1,0,0), (0,1,0) and (0,0,1).
void triple(vec3f& p, vec3f& q, mat3f& t, int32_t& ierr) {
  float pp = dot(p, p);
  if (pp > 0.0f) {
    ierr = 0;
    p = p / std::sqrt(pp);
  } else {
    ierr = -1;
  }
  vec3f t3 = cross_product_sp(p, q);
  const float tt = dot(t3, t3);
  // With p of unit length tt = |q|^2 sin^2 of their angle: vectors parallel
  // to the precision of single reals leave a cross product of rounding
  // errors, whose direction means nothing.
  if (tt > 1.0e-10f * dot(q, q)) {
    ierr = 0;
    t3 = t3 / std::sqrt(tt);
  } else {
    ierr = -1;
  }
  q = cross_product_sp(t3, p);
  const float qq = dot(q, q);
  if (!(qq > 0.0f)) {
    ierr = -1;
    return;
  }
  q = q / std::sqrt(qq);
  ierr = 0;
  t = mat3f::from_columns(p, q, t3);
}

// Picks a reference direction that is not parallel to h. An h of zeros has no direction and
// returns -1 with vs and vz unchanged.
void refvec(const vec3f& h, const mat3f& ub, vec3f& vs, vec3f& vz, int32_t& ierr) {
  if (std::abs(h[0]) + std::abs(h[1]) + std::abs(h[2]) < 1.0e-4f) {
    ierr = -1;
    return;
  }
  ierr = 0;
  vec3f r{{0.0f, 0.0f, 1.0f}};
  const vec3f c = cross_product_sp(h, r);
  // The default r = (0,0,1) is useless for 00l reflections: h = (0,0,2) gives a zero cross product
  // and switches to (0,1,0), while h = (1,0,0) gives (0,-1,0) and keeps the default.
  if (std::abs(c[0]) + std::abs(c[1]) + std::abs(c[2]) <= 1.0e-4f) r = {{0.0f, 1.0f, 0.0f}};
  vs = ub * r;
  vz = {{0.0f, 0.0f, 1.0f}};
}

void genub(const mat3f& b, const vec3f& h1, const vec3f& h2, const vec3f& o1, const vec3f& o2, mat3f& ub,
           int32_t& ierr) {
  ierr = 0;
  // Working copies, since triple overwrites the vectors it is given.
  vec3f c1 = b * h1, c2 = b * h2, p1 = o1, p2 = o2;
  mat3f tc, to;
  triple(c1, c2, tc, ierr);
  if (ierr == 0) triple(p1, p2, to, ierr);
  if (ierr != 0) {
    ub = mat3f{};
    ierr = -1;
    return;
  }
  // tc is orthonormal, so its transpose is its inverse and to * transpose(tc) is a pure rotation.
  // The direction of h1 is reproduced exactly, while h2 only fixes the plane and the side; the
  // lengths of o1 and o2 do not matter.
  ub = to * transpose(tc) * b;
}

namespace {

using sxtal_detail::horizontal_vector;

}  // namespace

// The given omega belongs to h2, not h1, so swapping the two reflections changes the result.
// Co-linear reflections leave ub untouched, whereas a failure inside genub sets it to zero.
void get_ub_from_hkl_hkl_omega(float wave, const cell_type& cell, const vec3f& h1, const vec3f& h2, float omega,
                               mat3f& ub, bool& ok, std::string& message) {
  ok = true;
  message = " ";
  if (co_linear_r(std::span(h1.x), std::span(h2.x), 3)) {
    ok = false;
    message = "The two provided reflections are co-linear, no UB-matrix can be calculated";
    return;
  }
  const mat3f& g = cell.GR;
  // d1 and d2 are lengths in reciprocal space, that is 1/d, so Bragg's law reads sin(theta) = d1 *
  // wave / 2. With d1 = 0.4 and wave = 1.5 the sine is 0.3 and theta1 about 17.46 degrees. The
  // sine has to stay within 1 for the reflection to be reachable.
  const float d1 = std::sqrt(dot(h1, g * h1)), d2 = std::sqrt(dot(h2, g * h2));
  const float theta1 = asind_sp(0.5f * d1 * wave), theta2 = asind_sp(0.5f * d2 * wave);
  const float phi12 = acosd_sp(dot(h1, g * h2) / d1 / d2);
  const vec3f o2 = horizontal_vector(d2, theta2, omega);
  // The vector angle is omega minus theta, so h1 ends up phi12 ahead of h2. With omega 20, theta1
  // 10, theta2 15 and phi12 90, h2 lies at 5 degrees and h1, at omega 105, lies at 95.
  const vec3f o1 = horizontal_vector(d1, theta1, omega + theta1 - theta2 + phi12);
  int32_t ierr = 0;
  genub(cell.BL_M, h1, h2, o1, o2, ub, ierr);
  if (ierr != 0) {
    ok = false;
    message = "Error in the calculation of UB-matrix ";
  }
}

namespace {

// Angle in degrees between two axes of a metric; 0 when an axis has no length
// (a singular metric), and the cosine held to [-1, 1] against rounding.
double metric_angle(const mat3d& g, int i, int j) {
  const double d = std::sqrt(g(i, i)) * std::sqrt(g(j, j));
  // Written as a negation so that a NaN, from the root of a negative diagonal term, also returns
  // 0.
  if (!(d > 0.0)) return 0.0;
  double x = g(i, j) / d;
  x = x > 1.0 ? 1.0 : (x < -1.0 ? -1.0 : x);
  return acosd_dp(x);
}

}  // namespace

// Either output pointer may be null, and the listing is written only when unit has a value. The
// six numbers are three lengths followed by three angles in degrees.
void cell_fr_ub(const mat3f& ub, std::optional<int32_t> unit, std::array<float, 6>* direct,
                std::array<float, 6>* reciprocal) {
  // The dot products of the columns form the reciprocal metric tensor. A rotation leaves them
  // unchanged, so the crystal orientation drops out and only the cell remains.
  mat3d gr;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) gr(i, j) = static_cast<double>(dot(ub.column(i), ub.column(j)));
  // The inverse of the reciprocal metric is the direct one. A UB with diagonal 0.25, 0.2, 0.1
  // gives gr 0.0625, 0.04, 0.01 and gd 16, 25, 100, hence axes of 4, 5 and 10.
  const mat3d gd = invert_dp(gr);
  double rc[6], dc[6];
  for (int i = 0; i < 3; ++i) {
    rc[i] = std::sqrt(gr(i, i));
    dc[i] = std::sqrt(gd(i, i));
  }
  // alpha between axes 2 and 3, beta between 3 and 1, gamma between 1 and 2.
  const int pair[3][2] = {{1, 2}, {2, 0}, {0, 1}};
  for (int k = 0; k < 3; ++k) {
    rc[3 + k] = metric_angle(gr, pair[k][0], pair[k][1]);
    dc[3 + k] = metric_angle(gd, pair[k][0], pair[k][1]);
  }
  if (direct)
    for (int k = 0; k < 6; ++k) (*direct)[k] = static_cast<float>(dc[k]);
  if (reciprocal)
    for (int k = 0; k < 6; ++k) (*reciprocal)[k] = static_cast<float>(rc[k]);
  if (!unit) return;

  const mat3f ubinv = invert_sp(ub);
  // Angle between diffractometer axis i and reciprocal axis j. The ratio can
  // only pass 1 by rounding, so it is held to [-1, 1] rather than refused.
  double angle[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Dividing a column by the length of its axis leaves direction cosines. An axis without
      // length gets cosine 0 and is listed at 90 degrees.
      double x = rc[j] > 0.0 ? static_cast<double>(ub(i, j)) / rc[j] : 0.0;
      x = x > 1.0 ? 1.0 : (x < -1.0 ? -1.0 : x);
      angle[i][j] = acosd_dp(x);
    }

  put_line(unit, "");
  put_line(unit, " => Parameters deduced from the UB matrix ");
  put_line(unit, fmt("(a,3f12.5,4x,3f9.4)", {" => Direct     cell dimensions: ", static_cast<float>(dc[0]),
                                         static_cast<float>(dc[1]), static_cast<float>(dc[2]),
                                         static_cast<float>(dc[3]), static_cast<float>(dc[4]),
                                         static_cast<float>(dc[5])}));
  put_line(unit, fmt("(a,3f12.8,4x,3f9.4)", {" => Reciprocal cell dimensions: ", static_cast<float>(rc[0]),
                                         static_cast<float>(rc[1]), static_cast<float>(rc[2]),
                                         static_cast<float>(rc[3]), static_cast<float>(rc[4]),
                                         static_cast<float>(rc[5])}));
  put_line(unit, "");
  put_line(unit, " =>               UB-Matrix                                          Inverse of UB-Matrix ");
  put_line(unit, "           A*            B*            C*                 X(PH=0,CH=0)  Y(PH=90,CH=0)    Z(CHI=90)");
  const char* row_label[3] = {"  X", "  Y", "  Z"};
  const char* inv_label[3] = {"          H", "          K", "          L"};
  for (int r = 0; r < 3; ++r)
    put_line(unit, fmt("(a,3f14.8,a,3f14.8)", {row_label[r], ub(r, 0), ub(r, 1), ub(r, 2), inv_label[r], ubinv(r, 0),
                                          ubinv(r, 1), ubinv(r, 2)}));
  put_line(unit, "");
  put_line(unit, "    With all diffractometer angles set to 0, the angles between the ");
  put_line(unit, "    reciprocal (A*,B*,C*) and diffractometer (X,Y,Z) axes are ...");
  const char* angle_label[3] = {"    (A*-X  B*-X  C*-X)  (", "    (A*-Y  B*-Y  C*-Y)  (", "    (A*-Z  B*-Z  C*-Z)  ("};
  for (int i = 0; i < 3; ++i)
    put_line(unit, fmt("(a,3f12.4,a)", {angle_label[i], static_cast<float>(angle[i][0]), static_cast<float>(angle[i][1]),
                                   static_cast<float>(angle[i][2]), ")"}));
}

}  // namespace vorx
