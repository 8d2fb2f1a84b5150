// Rotation builders and their inverse problems: every decomposition is
// checked by rebuilding the matrix it came from, and the angles against the
// ones that built it.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "vorx/cell/crystal_metrics.hpp"
#include "vorx/geometry/geometry_calc.hpp"
#include "vorx/text_math/math_3d.hpp"

namespace vorx {
namespace {

constexpr double pi = 3.141592653589793;

double max_diff(const mat3f& a, const mat3f& b) {
  double d = 0.0;
  for (int k = 0; k < 9; ++k) d = std::max(d, std::abs(static_cast<double>(a.a[k]) - b.a[k]));
  return d;
}

// Difference of two angles in degrees, modulo 360.
double angle_diff(double a, double b) {
  double d = std::fmod(std::abs(a - b), 360.0);
  return std::min(d, 360.0 - d);
}

// 1e-5 degrees, plus the last place of a 4-byte angle (1.5e-5 above 128).
double tol(float a) { return 1e-5 + (std::nextafter(std::abs(a), 1e30f) - std::abs(a)); }

mat3f rows(vec3f r0, vec3f r1, vec3f r2) { return mat3f::from_rows(r0, r1, r2); }

TEST(ElementaryRotations, DegreesOnlyWithLeadingD) {
  const mat3f want = rows({{1, 0, 0}}, {{0, 0, -1}}, {{0, 1, 0}});
  EXPECT_LT(max_diff(matrix_rx(90.0f, "D"), want), 1e-7);
  EXPECT_LT(max_diff(matrix_rx(90.0f, "deg"), want), 1e-7);
  EXPECT_LT(max_diff(matrix_rx(90.0f, "d"), want), 1e-7);
  // Any other mode, and no mode, read the angle as radians.
  for (const char* mode : {"", "rad", "x", " D"}) {
    const mat3f r = matrix_rx(90.0f, mode);
    EXPECT_FLOAT_EQ(r(1, 1), std::cos(90.0f)) << '"' << mode << '"';
    EXPECT_FLOAT_EQ(r(2, 1), std::sin(90.0f)) << '"' << mode << '"';
  }
  EXPECT_LT(max_diff(matrix_ry(90.0f, "D"), rows({{0, 0, 1}}, {{0, 1, 0}}, {{-1, 0, 0}})), 1e-7);
  EXPECT_LT(max_diff(matrix_rz(90.0f, "D"), rows({{0, -1, 0}}, {{1, 0, 0}}, {{0, 0, 1}})), 1e-7);
  // Right-handed: a quarter turn about z takes x to y.
  const vec3f y = matrix_rz(static_cast<float>(pi / 2)) * vec3f{{1, 0, 0}};
  EXPECT_NEAR(y[1], 1.0f, 1e-7);
}

TEST(ElementaryRotations, CompositionsAreProductsInOrder) {
  mat3f r;
  set_rotation_matrix({{0, 0, 0}}, r);
  EXPECT_EQ(r, mat3f::identity());
  set_rotation_matrix({{0, 0, 90}}, r);
  EXPECT_LT(max_diff(r, matrix_rz(90.0f, "D")), 1e-7);
  set_rotation_matrix({{25, -40, 130}}, r);
  EXPECT_LT(max_diff(r, matrix_rx(25, "D") * matrix_ry(-40, "D") * matrix_rz(130, "D")), 2e-7);
  EXPECT_LT(max_diff(matrix_phithechi(10, 20, 30, "D"), matrix_rz(10, "D") * matrix_ry(20, "D") * matrix_rz(30, "D")),
            2e-7);
}

// Random angles, then the singular positions, where only the sum (or the
// difference) of the outer angles is defined and the first one is 0.
TEST(EulerAngles, PhiThetaChiRoundTrip) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> outer(-179.9f, 179.9f), middle(0.05f, 179.95f);
  for (int n = 0; n < 2000; ++n) {
    const float p = outer(gen), t = middle(gen), c = outer(gen);
    const mat3f r = matrix_phithechi(p, t, c, "D");
    float p2 = 99, t2 = 99, c2 = 99;
    init_err_geom();
    get_phithechi(r, p2, t2, c2, "D");
    ASSERT_FALSE(err_geom);
    ASSERT_LT(angle_diff(p, p2), tol(p)) << p << ' ' << t << ' ' << c;
    ASSERT_LT(std::abs(t - t2), tol(t)) << p << ' ' << t << ' ' << c;
    ASSERT_LT(angle_diff(c, c2), tol(c)) << p << ' ' << t << ' ' << c;
    ASSERT_LT(max_diff(matrix_phithechi(p2, t2, c2, "D"), r), 3e-7);
  }
  struct singular_case {
    float p, t, c, want_c;
  };
  const singular_case cases[] = {
      {0, 0, -30, -30}, {10, 0, 20, 30}, {170, 0, 40, -150}, {-20, 0, -15, -35},
      {10, 180, 20, 10}, {-30, 180, 50, 80}, {0, 180, 0, 0}, {90, 180, 0, -90},
  };
  for (const auto& s : cases) {
    const mat3f r = matrix_phithechi(s.p, s.t, s.c, "D");
    float p2, t2, c2;
    get_phithechi(r, p2, t2, c2, "D");
    EXPECT_EQ(p2, 0.0f) << s.p << ' ' << s.t << ' ' << s.c;
    EXPECT_NEAR(t2, s.t, 1e-5);
    EXPECT_LT(angle_diff(c2, s.want_c), 1e-5) << s.p << ' ' << s.t << ' ' << s.c << " gave " << c2;
    EXPECT_LT(max_diff(matrix_phithechi(p2, t2, c2, "D"), r), 3e-7);
  }
}

TEST(EulerAngles, PhiThetaChiSpecialMatrices) {
  float p, t, c;
  get_phithechi(mat3f::identity(), p, t, c);
  EXPECT_EQ(p, 0.0f);
  EXPECT_EQ(t, 0.0f);
  EXPECT_EQ(c, 0.0f);
  get_phithechi(rows({{1, 0, 0}}, {{0, -1, 0}}, {{0, 0, -1}}), p, t, c);
  EXPECT_EQ(p, 0.0f);
  EXPECT_FLOAT_EQ(t, 3.1415927f);
  EXPECT_FLOAT_EQ(std::abs(c), 3.1415927f);
  // A pure turn about z keeps its sign.
  get_phithechi(matrix_rz(-30, "D"), p, t, c, "D");
  EXPECT_EQ(p, 0.0f);
  EXPECT_EQ(t, 0.0f);
  EXPECT_NEAR(c, -30.0f, 1e-5);
  // Radians without a mode.
  get_phithechi(matrix_phithechi(0.1f, 0.2f, 0.3f), p, t, c);
  EXPECT_NEAR(p, 0.1f, 1e-6);
  EXPECT_NEAR(t, 0.2f, 1e-6);
  EXPECT_NEAR(c, 0.3f, 1e-6);
}

TEST(EulerAngles, NonOrthogonalMatrixSetsTheErrorAndKeepsTheAngles) {
  init_err_geom();
  float a = 1, b = 2, c = 3;
  get_phithechi(2.0f * mat3f::identity(), a, b, c);
  EXPECT_TRUE(err_geom);
  EXPECT_EQ(err_geom_mess, " Error in Get_PhiTheChi ... the input matrix is not orthogonal! ");
  EXPECT_EQ(a, 1.0f);
  EXPECT_EQ(b, 2.0f);
  EXPECT_EQ(c, 3.0f);
  // A later success does not clear the pair.
  get_phithechi(mat3f::identity(), a, b, c);
  EXPECT_TRUE(err_geom);

  init_err_geom();
  EXPECT_FALSE(err_geom);
  EXPECT_EQ(err_geom_mess, "");
  a = 1;
  mat3f nan_matrix = mat3f::identity();
  nan_matrix(0, 0) = std::nanf("");
  get_omegachiphi(nan_matrix, a, b, c);
  EXPECT_TRUE(err_geom);
  EXPECT_EQ(err_geom_mess, " Error in Get_OmegaChiPhi ... the input matrix is not orthogonal! ");
  EXPECT_EQ(a, 1.0f);

  // Within the tolerance: a sum of deviations of 4e-5 passes.
  init_err_geom();
  mat3f near = mat3f::identity();
  near(0, 0) = 1.00002f;
  get_phithechi(near, a, b, c);
  EXPECT_FALSE(err_geom);
}

mat3f four_circle(float om, float ch, float ph) {
  return matrix_rz(-om, "D") * matrix_ry(ch, "D") * matrix_rz(-ph, "D");
}

TEST(FourCircleAngles, OmegaChiPhiRoundTrip) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> outer(-179.9f, 179.9f), middle(0.05f, 179.95f);
  for (int n = 0; n < 2000; ++n) {
    const float om = outer(gen), ch = middle(gen), ph = outer(gen);
    const mat3f r = four_circle(om, ch, ph);
    float om2, ch2, ph2;
    init_err_geom();
    get_omegachiphi(r, om2, ch2, ph2, "D");
    ASSERT_FALSE(err_geom);
    ASSERT_LT(angle_diff(om, om2), tol(om)) << om << ' ' << ch << ' ' << ph;
    ASSERT_LT(std::abs(ch - ch2), tol(ch)) << om << ' ' << ch << ' ' << ph;
    ASSERT_LT(angle_diff(ph, ph2), tol(ph)) << om << ' ' << ch << ' ' << ph;
    ASSERT_LT(max_diff(four_circle(om2, ch2, ph2), r), 3e-7);
  }
  struct singular_case {
    float om, ch, ph, want_ph;
  };
  // chi = 0: only omega + phi counts; chi = 180: only phi - omega.
  const singular_case cases[] = {
      {0, 0, 30, 30}, {20, 0, 30, 50}, {-100, 0, -100, 160}, {0, 180, 30, 30}, {20, 180, 30, 10}, {-45, 180, 100, 145},
  };
  for (const auto& s : cases) {
    const mat3f r = four_circle(s.om, s.ch, s.ph);
    float om2, ch2, ph2;
    get_omegachiphi(r, om2, ch2, ph2, "D");
    EXPECT_EQ(om2, 0.0f);
    EXPECT_NEAR(ch2, s.ch, 1e-5);
    EXPECT_LT(angle_diff(ph2, s.want_ph), 1e-5) << s.om << ' ' << s.ch << ' ' << s.ph << " gave " << ph2;
    EXPECT_LT(max_diff(four_circle(om2, ch2, ph2), r), 3e-7);
  }
  // Set near, not at, the singular position, the angles still rebuild R.
  const mat3f r = four_circle(40, 0.01f, -70);
  float om2, ch2, ph2;
  get_omegachiphi(r, om2, ch2, ph2, "D");
  EXPECT_LT(max_diff(four_circle(om2, ch2, ph2), r), 3e-7);
  EXPECT_NEAR(ch2, 0.01f, 1e-5);
}

TEST(AxisAngle, RecoversTheAxisOfTheRotation) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> comp(-1.0f, 1.0f), ang(0.5f, 179.5f);
  for (int n = 0; n < 500; ++n) {
    vec3f ax{{comp(gen), comp(gen), comp(gen)}};
    const float len = std::sqrt(dot(ax, ax));
    if (len < 0.1f) continue;
    ax = ax / len;
    const float t = ang(gen);
    vec3f got;
    float a;
    get_anglen_axis_from_rotmat(rot_matrix(ax, t), got, a);
    ASSERT_NEAR(a, t, 2e-4) << n;
    for (int i = 0; i < 3; ++i) ASSERT_NEAR(got[i], ax[i], 1e-5) << n << ' ' << t;
  }
  // Half turns: the axis up to its sign, the first non-zero component positive.
  struct half_turn {
    vec3f axis, want;
  };
  const float h = std::sqrt(0.5f);
  const half_turn cases[] = {
      {{{1, 0, 0}}, {{1, 0, 0}}},   {{{0, 1, -1}}, {{0, h, -h}}}, {{{0, -1, 1}}, {{0, h, -h}}},
      {{{-1, 1, 0}}, {{h, -h, 0}}}, {{{0, 0, -1}}, {{0, 0, 1}}},
  };
  for (const auto& c : cases) {
    vec3f got;
    float a;
    get_anglen_axis_from_rotmat(rot_matrix(c.axis, 180.0f), got, a);
    EXPECT_FLOAT_EQ(a, 180.0f);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.want[i], 1e-6) << c.axis[0] << c.axis[1] << c.axis[2];
  }
  vec3f got;
  float a;
  get_anglen_axis_from_rotmat(mat3f::identity(), got, a);
  EXPECT_EQ(a, 0.0f);
  EXPECT_EQ(got, vec3f{});
  get_anglen_axis_from_rotmat(rows({{1, 0, 0}}, {{0, -1, 0}}, {{0, 0, -1}}), got, a);
  EXPECT_EQ(a, 180.0f);
  EXPECT_EQ(got, (vec3f{{1, 0, 0}}));
  // A quarter turn about z, built by the elementary builder.
  get_anglen_axis_from_rotmat(matrix_rz(90, "D"), got, a);
  EXPECT_FLOAT_EQ(a, 90.0f);
  EXPECT_NEAR(got[2], 1.0f, 1e-7);
}

TEST(VectorToVector, TurnsTheDirectionOfVOntoU) {
  mat3f r;
  vec3f axis;
  float angle;
  get_matrix_moving_v_to_u({{1, 0, 0}}, {{0, 1, 0}}, r, &axis, &angle);
  EXPECT_FLOAT_EQ(angle, 90.0f);
  EXPECT_EQ(axis, (vec3f{{0, 0, 1}}));
  EXPECT_LT(max_diff(r, rows({{0, -1, 0}}, {{1, 0, 0}}, {{0, 0, 1}})), 1e-7);

  get_matrix_moving_v_to_u({{1, 0, 0}}, {{2, 0, 0}}, r, &axis, &angle);
  EXPECT_EQ(r, mat3f::identity());
  EXPECT_EQ(angle, 0.0f);
  EXPECT_EQ(axis, vec3f{});

  // Opposite vectors: a proper half turn, never an inversion.
  const vec3f opposite[][2] = {{{{1, 0, 0}}, {{-3, 0, 0}}}, {{{0, 2, 1}}, {{0, -4, -2}}}, {{{1, 1, 1}}, {{-1, -1, -1}}}};
  for (const auto& p : opposite) {
    get_matrix_moving_v_to_u(p[0], p[1], r, &axis, &angle);
    EXPECT_NEAR(determ_a_r(r), 1.0f, 1e-6);
    EXPECT_EQ(angle, 180.0f);
    EXPECT_NEAR(dot(axis, axis), 1.0f, 1e-6);
    EXPECT_NEAR(dot(axis, p[0]), 0.0f, 1e-6);
    const vec3f rv = r * p[0];
    const vec3f want = p[0] * -1.0f;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(rv[i], want[i], 1e-6);
  }

  // A zero vector has no direction: identity.
  get_matrix_moving_v_to_u({{0, 0, 0}}, {{0, 0, 1}}, r, &axis, &angle);
  EXPECT_EQ(r, mat3f::identity());

  std::mt19937 gen(5);
  std::uniform_real_distribution<float> comp(-2.0f, 2.0f);
  for (int n = 0; n < 300; ++n) {
    const vec3f v{{comp(gen), comp(gen), comp(gen)}}, u{{comp(gen), comp(gen), comp(gen)}};
    get_matrix_moving_v_to_u(v, u, r, &axis, &angle);
    const vec3f rv = r * v;
    const float lv = std::sqrt(dot(v, v)), lu = std::sqrt(dot(u, u));
    for (int i = 0; i < 3; ++i) ASSERT_NEAR(rv[i] / lv, u[i] / lu, 2e-5) << n;
    ASSERT_NEAR(determ_a_r(r), 1.0f, 1e-5);
  }
}

TEST(EulerFromFract, FrameOfThreePoints) {
  float p = 9, t = 9, c = 9;
  mat3f frame;
  get_euler_from_fract({{0, 0, 1}}, {{1, 0, 0}}, {{0, 0, 0}}, mat3f::identity(), p, t, c, &frame);
  EXPECT_LT(max_diff(frame, mat3f::identity()), 1e-7);
  EXPECT_EQ(p, 0.0f);
  EXPECT_EQ(t, 0.0f);
  EXPECT_EQ(c, 0.0f);

  // An oblique cell: the frame is orthonormal, z points to the first point,
  // x lies in the plane on the side of the second, and the angles rebuild it.
  cell_type cell;
  set_crystal_cell({{5.1f, 6.3f, 7.7f}}, {{81, 95, 103}}, cell);
  const vec3f x1{{0.3f, 0.2f, 0.9f}}, x2{{0.8f, 0.1f, 0.4f}}, x3{{0.25f, 0.5f, 0.1f}};
  get_euler_from_fract(x1, x2, x3, cell.Cr_Orth_cel, p, t, c, &frame, "D");
  EXPECT_LT(max_diff(transpose(frame) * frame, mat3f::identity()), 1e-6);
  const vec3f d1 = cell.Cr_Orth_cel * (x1 - x3), d2 = cell.Cr_Orth_cel * (x2 - x3);
  const vec3f e3 = frame.column(2);
  EXPECT_NEAR(dot(e3, d1), std::sqrt(dot(d1, d1)), 1e-5);
  EXPECT_NEAR(dot(frame.column(1), d2), 0.0f, 1e-5);
  EXPECT_GT(dot(frame.column(0), d2), 0.0f);
  EXPECT_LT(max_diff(matrix_phithechi(p, t, c, "D"), frame), 1e-6);

  // Three points on a line give no frame.
  init_err_geom();
  p = 1;
  get_euler_from_fract({{0, 0, 1}}, {{0, 0, 2}}, {{0, 0, 0}}, mat3f::identity(), p, t, c);
  EXPECT_TRUE(err_geom);
  EXPECT_EQ(p, 1.0f);
  init_err_geom();
}

}  // namespace
}  // namespace vorx
