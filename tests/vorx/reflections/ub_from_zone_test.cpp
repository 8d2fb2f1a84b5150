// UB from a vertical zone axis and one reflection: a UB is built by hand with
// the zone axis along +z and the reflection at a chosen angle, its omega is
// derived from it, and the routine must give that UB back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/reflections/geometry_sxtal.hpp"
#include "vorx/text_math/math_3d.hpp"

namespace vorx {
namespace {

constexpr double deg = 0.017453292519943295;

vec3d unit(const vec3d& v) { return v / std::sqrt(dot(v, v)); }
vec3d cross(const vec3d& a, const vec3d& b) {
  return {{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}};
}

// U B with B h along x rotated by phi about z and the direct vector uvw
// along s z (s = +1 or -1), all in double precision.
mat3d known_ub(const cell_type& cell, const vec3i& uvw, const vec3f& h, double phi, double s) {
  const mat3d b = cell.BL_M.as<double>();
  const mat3d b_inv_t = transpose(cell.BL_Minv.as<double>());
  const vec3d e1 = unit(b * h.as<double>());
  const vec3d e3 = s * unit(b_inv_t * uvw.as<double>());  // a direct vector in the frame of B
  const vec3d e2 = cross(e3, e1);
  const mat3d align = mat3d::from_rows(e1, e2, e3);
  const double c = std::cos(phi * deg), sn = std::sin(phi * deg);
  const mat3d rz = mat3d::from_rows({{c, -sn, 0}}, {{sn, c, 0}}, {{0, 0, 1}});
  return rz * align * b;
}

TEST(UBFromZone, GivesTheKnownUBBack) {
  cell_type cell;
  set_crystal_cell({{5.43f, 7.11f, 9.87f}}, {{78.3f, 101.7f, 113.2f}}, cell);
  const float wave = 1.1f;
  struct zone_case {
    vec3i uvw;
    vec3f h;
    double phi;
  };
  const zone_case cases[] = {
      {{{0, 0, 1}}, {{1, 0, 0}}, 30},
      {{{0, 0, 1}}, {{2, 0, 0}}, -75},  // h along the first basis vector: the second is used
      {{{1, -1, 0}}, {{1, 1, 2}}, 140},
      {{{2, 1, -1}}, {{0, 1, 1}}, 10},
      {{{1, 2, 3}}, {{1, 1, -1}}, 250},
      {{{-1, 0, 2}}, {{2, 3, 1}}, -10},
  };
  for (const zone_case& c : cases) {
    ASSERT_EQ(dot(c.uvw.as<float>(), c.h), 0.0f);
    zone_axis_type zone;
    zone.uvw = c.uvw;
    const double dstar = std::sqrt(dot(c.h.as<double>(), cell.GR.as<double>() * c.h.as<double>()));
    const double theta = std::asin(0.5 * dstar * wave) / deg;
    mat3f ub;
    bool ok = false;
    std::string mess = "x";
    get_ub_from_uvw_hkl_omega(wave, cell, zone, c.h, static_cast<float>(c.phi + theta), ub, ok, mess);
    ASSERT_TRUE(ok) << c.uvw[0] << c.uvw[1] << c.uvw[2];
    EXPECT_EQ(mess, " ");
    EXPECT_EQ(zone.uvw, c.uvw);

    // The second reflection is placed on the positive side of h, which puts
    // the zone axis up or down by the sense of h x h2 along it.
    const vec3d h = c.h.as<double>();
    const vec3i h2 = cross(h, zone.rx.as<double>()) == vec3d{} ? zone.ry : zone.rx;
    const vec3d n = cross(h, h2.as<double>());
    const double s = dot(n, c.uvw.as<double>()) > 0 ? 1.0 : -1.0;
    const mat3d want = known_ub(cell, c.uvw, c.h, c.phi, s);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(ub.a[k], want.a[k], 2e-5) << c.uvw[0] << c.uvw[1] << c.uvw[2] << " " << k;

    // Crystallography of the result: every reflection of the zone is
    // horizontal, the axis itself vertical.
    for (const vec3i& g : {zone.rx, zone.ry}) EXPECT_NEAR((ub * g.as<float>())[2], 0.0f, 2e-6);
    const vec3f axis = transpose(invert_sp(ub)) * c.uvw.as<float>();
    EXPECT_NEAR(std::abs(axis[2]), std::sqrt(dot(axis, axis)), 1e-4f * std::sqrt(dot(axis, axis)));
  }
}

TEST(UBFromZone, Failures) {
  cell_type cell;
  set_crystal_cell({{5, 6, 7}}, {{90, 90, 90}}, cell);
  const mat3f before = 3.0f * mat3f::identity();
  struct fail_case {
    vec3i uvw;
    vec3f h;
    bool ok;
    const char* message;
    bool ub_zero;
  };
  const fail_case cases[] = {
      {{{0, 0, 1}}, {{1, 0, 0.005f}}, true, " ", false},
      {{{0, 0, 1}}, {{1, 0, 0.02f}}, false,
       "The given reflection:    1.000   0.000   0.020 is not perpendicular to:    0.000   0.000   1.000", false},
      {{{0, 0, -1}}, {{1, -2.5f, 0.02f}}, false,
       "The given reflection:    1.000  -2.500   0.020 is not perpendicular to:    0.000   0.000  -1.000", false},
      {{{0, 0, 0}}, {{1, 0, 0}}, false, "Error in the calculation of reflection plane ", false},
      {{{0, 0, 1}}, {{0, 0, 0}}, false, "Error in the calculation of UB-matrix ", true},
  };
  for (const fail_case& c : cases) {
    zone_axis_type zone;
    zone.uvw = c.uvw;
    mat3f ub = before;
    bool ok = !c.ok;
    std::string mess;
    get_ub_from_uvw_hkl_omega(1.0f, cell, zone, c.h, 20.0f, ub, ok, mess);
    EXPECT_EQ(ok, c.ok) << c.message;
    EXPECT_EQ(mess, c.message);
    if (c.ub_zero) {
      EXPECT_EQ(ub, mat3f{});
    } else if (!c.ok) {
      EXPECT_EQ(ub, before) << c.message;
    }
  }
}

}  // namespace
}  // namespace vorx
