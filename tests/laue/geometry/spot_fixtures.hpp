// Instruments, crystals and a double-precision model of the Laue geometry
// for the spot tests. The model is written from the physics (Bragg, Ewald,
// ray and detector surface), not from the code under test.
#ifndef TESTS_LAUE_GEOMETRY_SPOT_FIXTURES_HPP
#define TESTS_LAUE_GEOMETRY_SPOT_FIXTURES_HPP

#include <cmath>
#include <random>
#include <string>

#include "laue/geometry/laue_instrument.hpp"
#include "laue/geometry/laue_spots.hpp"
#include "vorx/text_math/vecmat.hpp"

namespace laue_test {

using tessaryne::laue_diffractometer_type;
using vec3d = vorx::vec3d;
using mat3d = vorx::mat3d;

constexpr double deg = 3.141592653589793 / 180.0;

inline laue_diffractometer_type default_cylinder() {
  laue_diffractometer_type d;
  tessaryne::init_laue_instrm(d);
  return d;
}

// A cylinder with tilts (degrees, the default order xzy) and a displacement.
inline laue_diffractometer_type tilted_cylinder(float tx, float ty, float tz, vorx::vec3f rod = {}) {
  laue_diffractometer_type d = default_cylinder();
  d.tilt_x = tx;
  d.tilt_y = ty;
  d.tilt_z = tz;
  d.rod = rod;
  d.tilted = tx != 0.0f || ty != 0.0f || tz != 0.0f;
  d.displaced = rod[0] != 0.0f || rod[1] != 0.0f || rod[2] != 0.0f;
  tessaryne::calc_rd_rod(d);
  return d;
}

// A flat plate of width x height mm at distance dist, centre angles and tilts.
inline laue_diffractometer_type flat_plate(float dist, float width, float height, float gamma_c = 0.0f,
                                           float nu_c = 0.0f, float tx = 0.0f, float ty = 0.0f, float tz = 0.0f) {
  laue_diffractometer_type d = default_cylinder();
  d.det_type = "Rec";
  d.dist = dist;
  d.dim_h = width;
  d.dim_v = height;
  d.gamma_c = gamma_c;
  d.nu_c = nu_c;
  d.tilt_x = tx;
  d.tilt_y = ty;
  d.tilt_z = tz;
  d.tilted = tx != 0.0f || ty != 0.0f || tz != 0.0f;
  d.displaced = gamma_c != 0.0f || nu_c != 0.0f;
  tessaryne::calc_rd_rod(d);
  tessaryne::calc_angular_laue_limits(d);
  return d;
}

// Busing-Levy B of a cell (angstrom, degrees), in double.
inline mat3d b_matrix(double a, double b, double c, double al, double be, double ga) {
  const double ca = std::cos(al * deg), cb = std::cos(be * deg), cg = std::cos(ga * deg);
  const double sa = std::sin(al * deg), sb = std::sin(be * deg), sg = std::sin(ga * deg);
  const double v = a * b * c * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
  const double as = b * c * sa / v, bs = a * c * sb / v, cs = a * b * sg / v;
  const double cbs = (ca * cg - cb) / (sa * sg), cgs = (ca * cb - cg) / (sa * sb);
  const double sbs = std::sqrt(1 - cbs * cbs), sgs = std::sqrt(1 - cgs * cgs);
  return mat3d::from_rows({{as, bs * cgs, cs * cbs}}, {{0, bs * sgs, -cs * sbs * ca}}, {{0, 0, 1 / c}});
}

// A rotation from a random axis and angle.
inline mat3d random_rotation(unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  vec3d n;
  double len = 0;
  do {
    n = vec3d{{u(gen), u(gen), u(gen)}};
    len = std::sqrt(vorx::dot(n, n));
  } while (len < 0.1 || len > 1.0);
  n = n / len;
  const double t = u(gen) * 3.141592653589793, c = std::cos(t), s = std::sin(t), k = 1 - c;
  return mat3d::from_rows({{c + n[0] * n[0] * k, n[0] * n[1] * k - n[2] * s, n[0] * n[2] * k + n[1] * s}},
                          {{n[1] * n[0] * k + n[2] * s, c + n[1] * n[1] * k, n[1] * n[2] * k - n[0] * s}},
                          {{n[2] * n[0] * k - n[1] * s, n[2] * n[1] * k + n[0] * s, c + n[2] * n[2] * k}});
}

// The Laue reflection in double: the wavelength that puts q on the Ewald
// sphere, and the unit scattered direction kf = lambda (ki + q).
struct exact_spot {
  double d = 0, lambda = 0, gamma = 0, nu = 0, two_theta = 0;
  vec3d kf{};
};
inline exact_spot exact(const vec3d& q) {
  exact_spot e;
  const double q2 = vorx::dot(q, q);
  e.d = 1 / std::sqrt(q2);
  e.lambda = -2 * q[1] / q2;
  e.kf = vec3d{{e.lambda * q[0], e.lambda * q[1] + 1, e.lambda * q[2]}};
  e.gamma = std::atan2(e.kf[0], e.kf[1]) / deg;
  e.nu = std::asin(e.kf[2]) / deg;
  e.two_theta = std::acos(e.kf[1]) / deg;
  return e;
}

}  // namespace laue_test

#endif
