// Cell strain, deformation and metric derivatives. Strains are checked
// against the metric identity C0^T E C0 = (G1 - G0) / 2 and against each
// other to first order; the derivatives of Cr_Orth_cel against central
// differences of the crystal-to-Cartesian matrix itself.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "vorx/cell/crystal_metrics.hpp"

namespace vorx {
namespace {

constexpr double deg = 0.017453292519943295;

mat3f diag(float a, float b, float c) {
  mat3f m;
  m(0, 0) = a;
  m(1, 1) = b;
  m(2, 2) = c;
  return m;
}

void expect_mat_near(const mat3f& got, const mat3f& want, double tol, const std::string& what) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(got(i, j), want(i, j), tol) << what << " (" << i + 1 << "," << j + 1 << ")";
}

mat3f orth(const vec3f& l, const vec3f& a) {
  cell_type c;
  set_crystal_cell(l, a, c);
  return c.Cr_Orth_cel;
}

TEST(CellStrain, IdenticalCellsAndOtherModes) {
  const mat3f a = orth({{5.1f, 6.3f, 7.2f}}, {{82, 97, 108}});
  for (int mode = 1; mode <= 4; ++mode) expect_mat_near(calc_cell_strain(mode, a, a), mat3f{}, 2e-6, "mode " + std::to_string(mode));
  // Not a zero, which would read as "no strain"; not one either.
  for (int mode : {0, 5, -1}) EXPECT_EQ(calc_cell_strain(mode, a, a), 0.1f * mat3f::identity()) << mode;
}

TEST(CellStrain, StretchAlongX) {
  const mat3f id = mat3f::identity(), a1 = diag(1.01f, 1, 1);
  struct row {
    int mode;
    double want;
  };
  const row rows[] = {
      {1, 0.5 / (1.01 * 1.01) - 2 / 1.01 + 1.5}, {2, 1 - 1 / 1.01}, {3, 0.5 * (1.01 * 1.01 - 1)}, {4, 0.01}};
  for (const row& r : rows) {
    mat3f want;
    want(0, 0) = static_cast<float>(r.want);
    expect_mat_near(calc_cell_strain(r.mode, id, a1), want, 2e-7, "mode " + std::to_string(r.mode));
  }
}

TEST(CellStrain, DeformationOfTwoCells) {
  const vec3f l0{{5.1f, 6.3f, 7.2f}}, ang0{{82, 97, 108}};
  cell_type c0, c1;
  set_crystal_cell(l0, ang0, c0);
  set_crystal_cell({{5.13f, 6.28f, 7.25f}}, {{82.4f, 96.7f, 108.3f}}, c1);
  const mat3f& m0 = c0.Cr_Orth_cel;
  const mat3f& m1 = c1.Cr_Orth_cel;

  // F carries the cell vectors of one cell onto the other, and the metric of
  // the deformed first cell is the second cell's own.
  const mat3f f = calc_deformation_tensor(m0, m1);
  expect_mat_near(f * m0, m1, 2e-5, "F C0");
  expect_mat_near(calc_deformed_metric(m0, f), c1.GD, 2e-4, "deformed metric");

  // Green-Lagrange strain in metric terms.
  const mat3f e3 = calc_cell_strain(3, m0, m1);
  expect_mat_near(transpose(m0) * e3 * m0, 0.5f * (c1.GD - c0.GD), 2e-4, "C0^T E C0");
  expect_mat_near(e3, transpose(e3), 1e-7, "symmetric");

  // The four forms agree to first order on a small strain.
  const mat3f small = orth({{5.1005f, 6.3f, 7.2006f}}, {{82.02f, 97, 107.99f}});
  const mat3f ref = calc_cell_strain(4, m0, small);
  for (int mode = 1; mode <= 3; ++mode) expect_mat_near(calc_cell_strain(mode, m0, small), ref, 3e-6, "mode " + std::to_string(mode));
  EXPECT_GT(std::fabs(ref(0, 0)) + std::fabs(ref(0, 1)), 5e-5);  // the strain is not trivially zero
}

TEST(CellStrain, SingularMatrices) {
  mat3f sing = diag(1, 1, 0);
  const mat3f m1 = diag(1.2f, 0.9f, 1.1f);
  EXPECT_EQ(calc_deformation_tensor(sing, m1), mat3f::identity());
  expect_mat_near(calc_deformation_tensor(m1, m1), mat3f::identity(), 1e-7, "C0 = C1");
  // No strain is defined: every element NaN, not a plausible number.
  for (int mode : {1, 2}) {
    const mat3f e = calc_cell_strain(mode, m1, sing);
    for (float v : e.a) EXPECT_TRUE(std::isnan(v)) << mode;
  }
  for (int mode : {3, 4}) {
    const mat3f e = calc_cell_strain(mode, sing, m1);
    for (float v : e.a) EXPECT_TRUE(std::isnan(v)) << mode;
  }
  // The inverse the mode does not need may be singular.
  expect_mat_near(calc_cell_strain(3, m1, sing), 0.5f * (diag(1 / 1.44f, 1 / 0.81f, 0) - mat3f::identity()), 1e-6,
                  "only a0 inverted");
}

TEST(CellFromMetric, ParametersAndVolume) {
  std::array<float, 6> p{};
  float v = 0;
  cell_from_metric(diag(25, 36, 49), p, &v);
  const std::array<float, 6> want{5, 6, 7, 90, 90, 90};
  for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(p[k], want[k]) << k;
  EXPECT_FLOAT_EQ(v, 210.0f);

  cell_type c;
  set_crystal_cell({{5, 6, 7}}, {{80, 95, 110}}, c);
  cell_from_metric(c.GD, p, &v);
  const std::array<float, 6> back{5, 6, 7, 80, 95, 110};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(p[k], back[k], 2e-4) << k;
  EXPECT_NEAR(v, c.volume, 1e-4 * c.volume);
  cell_from_metric(c.GD, p);  // no volume asked for

  cell_from_metric(diag(0, 36, 49), p);
  EXPECT_EQ(p[0], 0.0f);
  EXPECT_TRUE(std::isnan(p[4]) && std::isnan(p[5]));
  EXPECT_FLOAT_EQ(p[3], 90.0f);
}

TEST(OrientEigenvectors, ReorderAndSign) {
  vec3f values{{1, 2, 3}};
  mat3f vectors = mat3f::from_columns({{0.1f, 0.95f, 0.2f}}, {{-0.9f, 0.1f, 0.3f}}, {{0.2f, -0.3f, -0.9f}});
  orient_eigenvectors(values, vectors);
  EXPECT_EQ(values, (vec3f{{2, 1, 3}}));
  // A vector is turned as a whole: (0.2, -0.3, -0.9) becomes (-0.2, 0.3, 0.9).
  EXPECT_EQ(vectors, mat3f::from_columns({{0.9f, -0.1f, -0.3f}}, {{0.1f, 0.95f, 0.2f}}, {{-0.2f, 0.3f, 0.9f}}));

  // The first vector dominates components 1 and 3: it fills both columns;
  // on a tie the first column wins.
  values = {{1, 2, 3}};
  vectors = mat3f::from_columns({{0.7f, 0.1f, -0.7f}}, {{0.1f, 0.9f, 0.1f}}, {{0.7f, 0.2f, 0.6f}});
  orient_eigenvectors(values, vectors);
  EXPECT_EQ(values, (vec3f{{1, 2, 1}}));
  EXPECT_EQ(vectors.column(0), (vec3f{{0.7f, 0.1f, -0.7f}}));
  EXPECT_EQ(vectors.column(2), (vec3f{{-0.7f, -0.1f, 0.7f}}));
}

// Central differences of the frame's Cr_Orth_cel, one parameter at a time.
std::array<mat3f, 6> numeric_derivatives(const vec3f& len, const vec3f& ang, const char* frame) {
  std::array<mat3f, 6> d;
  for (int k = 0; k < 6; ++k) {
    const float h = k < 3 ? 1e-2f : 0.05f;
    vec3f lp = len, lm = len, ap = ang, am = ang;
    (k < 3 ? lp[k] : ap[k - 3]) += h;
    (k < 3 ? lm[k] : am[k - 3]) -= h;
    mat3f mp, mm;
    get_cryst_orthog_matrix(lp, ap, mp, frame);
    get_cryst_orthog_matrix(lm, am, mm, frame);
    const double step = k < 3 ? 2.0 * h : 2.0 * h * deg;
    for (int e = 0; e < 9; ++e) d[k].a[e] = static_cast<float>((double(mp.a[e]) - mm.a[e]) / step);
  }
  return d;
}

TEST(DerivOrthCell, MatchesFiniteDifferences) {
  const vec3f len{{5, 6, 7}};
  for (const vec3f ang : {vec3f{{80, 95, 110}}, vec3f{{67, 104, 118}}, vec3f{{90, 90, 90}}})
    for (const char* frame : {"CA", "AB"}) {
      cell_type cell;
      set_crystal_cell(len, ang, cell);
      std::array<mat3f, 6> d;
      get_deriv_orth_cell(cell, d, frame);
      const std::array<mat3f, 6> num = numeric_derivatives(len, ang, frame);
      for (int k = 0; k < 6; ++k)
        expect_mat_near(d[k], num[k], 2e-3, std::string(frame) + " slice " + std::to_string(k + 1));
    }
}

TEST(DerivOrthCell, RightAngledAndObliqueValues) {
  cell_type cell;
  set_crystal_cell({{5, 6, 7}}, {{90, 90, 90}}, cell);
  struct entry {
    int k, i, j;
    float v;
  };
  const entry ca[] = {{0, 0, 0, 1}, {1, 1, 1, 1}, {2, 2, 2, 1}, {3, 2, 1, -6}, {4, 2, 0, -5}, {5, 1, 0, -5}};
  const entry ab[] = {{0, 0, 0, 1}, {1, 1, 1, 1}, {2, 2, 2, 1}, {3, 1, 2, -7}, {4, 0, 2, -7}, {5, 0, 1, -6}};
  for (const auto& [frame, list] : {std::pair{"CA", ca}, std::pair{"AB", ab}}) {
    std::array<mat3f, 6> d;
    get_deriv_orth_cell(cell, d, frame);
    std::array<mat3f, 6> want{};
    for (int n = 0; n < 6; ++n) want[list[n].k](list[n].i, list[n].j) = list[n].v;
    for (int k = 0; k < 6; ++k) expect_mat_near(d[k], want[k], 1e-6, std::string(frame) + " slice " + std::to_string(k + 1));
  }

  set_crystal_cell({{5, 6, 7}}, {{80, 95, 110}}, cell);
  std::array<mat3f, 6> d;
  get_deriv_orth_cell(cell, d, "AB");
  mat3f gamma;
  gamma(0, 1) = -5.6382f;
  gamma(1, 1) = -2.0521f;
  gamma(1, 2) = -0.2201f;
  gamma(2, 2) = 0.0342f;
  expect_mat_near(d[5], gamma, 1e-4, "AB slice gamma");
}

TEST(DerivOrthCell, FrameCodes) {
  cell_type cell;
  set_crystal_cell({{5, 6, 7}}, {{80, 95, 110}}, cell, "AB");  // the cell's own frame is not read
  std::array<mat3f, 6> want_ca, want_ab;
  get_deriv_orth_cell(cell, want_ca);
  get_deriv_orth_cell(cell, want_ab, "AB");
  ASSERT_FALSE(err_crys);
  ASSERT_NE(want_ca[0], want_ab[0]);

  const std::string unsupported = "CarType not supported in  Get_Deriv_Orth_Cell";
  const std::string invalid = "Invalid CarType in call to Get_Deriv_Orth_Cell";
  struct code_case {
    const char* code;
    const std::array<mat3f, 6>* want;  // null: an error
    const std::string* message;
  };
  const code_case cases[] = {
      {"a", &want_ab, nullptr},          {" a", &want_ab, nullptr},       {"ab", &want_ab, nullptr},
      {"A ", &want_ab, nullptr},         {"ABC", &want_ab, nullptr},      {"c", &want_ca, nullptr},
      {"q", &want_ca, nullptr},          {"", &want_ca, nullptr},         {"  ", &want_ca, nullptr},
      {"ca", &want_ca, nullptr},         {"b", nullptr, &unsupported},    {"BA", nullptr, &unsupported},
      {"bc", nullptr, &unsupported},     {"XY", nullptr, &invalid},       {"C1", nullptr, &invalid},
  };
  for (const code_case& c : cases) {
    init_err_crys();
    std::array<mat3f, 6> d;
    d.fill(mat3f::identity());
    get_deriv_orth_cell(cell, d, c.code);
    if (c.want) {
      EXPECT_FALSE(err_crys) << '"' << c.code << '"';
      EXPECT_EQ(d, *c.want) << '"' << c.code << '"';
    } else {
      EXPECT_TRUE(err_crys) << '"' << c.code << '"';
      EXPECT_EQ(err_crys_mess, *c.message) << '"' << c.code << '"';
      EXPECT_EQ(d, (std::array<mat3f, 6>{})) << '"' << c.code << '"';
    }
  }
  // A later good call leaves the pair as it was.
  get_deriv_orth_cell(cell, want_ab, "AB");
  EXPECT_TRUE(err_crys);
  init_err_crys();
}

}  // namespace
}  // namespace vorx
